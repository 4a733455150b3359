#include "ui/common/plot/staff/StaffDrawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "app/media/PlotFeed.h"

namespace ov::ui::staffdraw {

QColor grey(double w, double a) { return QColor::fromRgbF(float(w), float(w), float(w), float(a)); }
QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// The place of plotted point `i` on the source's grid of points, for the marks of a kept picture.
std::int64_t placeOf(const PlotFrame& f, double i) { return f.window.firstPlace + static_cast<std::int64_t>(i); }

/// A position of x in the kept picture's terms: device pixels from the source's start, to a 4096th.
std::int64_t absoluteX(const PlotFrame& f, double x, double dpr) {
    return std::llround((x * dpr + static_cast<double>(f.window.origin)) * 4096.0);
}

/// Time of plotted point i: the gathered time, the recording's bin time, or the live bin's stamp.
bool pointTime(const PlotFrame& f, const StaffSettings& s, int i, double& time) {
    if (s.showWave && f.derived->levelsGathered) {
        time = (*f.pointTimes)[static_cast<std::size_t>(i) + 1];
        return time > 0.0;
    }
    const double bin = f.window.binscale * i + f.window.startBin;
    if (f.recording) {
        time = bin * f.window.secsBin;
        return true;
    }
    const int b = static_cast<int>(bin);
    if (!f.peaks || b < 0 || b >= f.peaks->held()) return false;
    time = f.peaks->times[static_cast<std::size_t>(b)];
    return true;
}

/// Pitch and timbre at a point's time, from the recording's cache or the detector's track.
bool pitchAt(const PlotFrame& f, double time, float& pitch, float& timbre) {
    if (f.recording) return f.data->file.pitchAt(time, pitch, timbre);
    QuilAudio::PitchTrackEntry e;
    if (!f.data->pitch.at(time, e)) return false;
    pitch = e.pitch;
    timbre = e.timbre;
    return true;
}

void drawText(QPainter& p, const StaffPlotStyle::Text& t, const QRectF& r, const QString& text) {
    p.setFont(t.font);
    const int flags = (t.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip;
    if (t.shadow) {
        p.setPen(t.shadowColour);
        p.drawText(r.translated(0, 1), flags, text);
    }
    p.setPen(t.colour);
    p.drawText(r, flags, text);
}

QSizeF measure(const StaffPlotStyle::Text& t, const QString& text, QSizeF within) {
    const QFontMetricsF m(t.font);
    const QRectF b = m.boundingRect(QRectF(0, 0, within.width(), within.height()), Qt::AlignLeft | Qt::AlignTop, text);
    return {std::min(b.width(), within.width()), std::min(b.height(), within.height())};
}

/// Draws text centred on `centre`, turned by `angle` radians.
void drawTurned(QPainter& p, const StaffPlotStyle::Text& t, QPointF centre, double angle, const QString& text) {
    p.save();
    p.translate(centre);
    p.rotate(angle * 180.0 / M_PI);
    const QSizeF sz = measure(t, text, {1000, 1000});
    StaffPlotStyle::Text c = t;
    c.centred = false;
    drawText(p, c, QRectF(-sz.width() / 2, -sz.height() / 2, sz.width() + 1, sz.height() + 1), text);
    p.restore();
}

int nameOverride(const StaffSettings& s, int note, bool rose) {
    if (!s.moveableDo) return 0;
    const int pc = ((note % 12) + 12) % 12;
    if (!rose) return 1;
    if (s.keyMinor && (pc == 3 || pc == 8 || pc == 10)) return 1;
    return 2;
}

/// The waveform's shape from the gathered levels of points [from, to], mirrored unless one-sided.
QPainterPath waveShape(const PlotFrame& f, int from, int to, double mid, double scaleY, bool closeToZero) {
    const auto& levels = *f.levels;
    const double s = f.window.pointSpacing();
    QPainterPath path;
    if (to < from) return path;
    auto pointAt = [&](int k, double sign) {
        const QPointF& pt = levels[static_cast<std::size_t>(k)];
        return QPointF(s * pt.x(), mid - sign * scaleY * pt.y());
    };
    if (f.magnitude) {
        path.moveTo(pointAt(from, 1));
        for (int k = from + 1; k <= to; ++k)
            path.lineTo(pointAt(k, 1));
        return path;
    }
    for (double sign : {1.0, -1.0}) {
        const QPointF start = pointAt(from, sign);
        if (closeToZero) {
            path.moveTo(s * levels[static_cast<std::size_t>(from)].x(), mid);
            path.lineTo(start);
        } else {
            path.moveTo(start);
        }
        for (int k = from + 1; k <= to; ++k)
            path.lineTo(pointAt(k, sign));
        if (closeToZero) path.lineTo(s * levels[static_cast<std::size_t>(to)].x(), mid);
        path.closeSubpath();
    }
    return path;
}

void paintTimbreRuns(QPainter& p, const PlotFrame& f, const StaffSettings& s, int from, int to, bool everyRun) {
    const double sp = f.window.pointSpacing();
    forEachTimbreRun(f, s, from, to, everyRun, [&](int start, int end, const QColor& c) {
        const double x = sp * start, w = sp * (end - start);
        if (s.showTimbreFull) {
            p.fillRect(QRectF(x, -f.size.height(), w, 3 * f.size.height()), c);
        } else {
            p.fillRect(QRectF(x, f.topBoxY - 16, w, 12), c);
            p.fillRect(QRectF(x, f.bottomBoxY + 4, w, 12), c);
        }
    });
}

double traceWidth(const PlotFrame& f, const StaffSettings& s, double* raw) {
    const double pps = f.window.pixelsPerSecond();
    const double r = std::clamp(std::min(f.boxHeight / 20, pps / 16), 2.0, 5.0);
    if (raw) *raw = r;
    if (s.staffMode) return 0.9 * (f.boxHeight / (s.clef == 0 ? 21.0 : 15.0));
    if (s.size == PitchPlotSize::Bar) return 10;
    return s.showWave ? std::clamp(std::min(f.boxHeight / 20, pps / 16), 2.0, 3.0) : r;
}

/// Mode-0 value of a deviation in semitones: the band spans the plot range either way.
double bandValue(double d, const StaffSettings& s) {
    const double r = s.plotRange / 100.0;
    return std::clamp(d, -r, r) * 0.5 / r;
}

double legendWordWidth(const StaffPlotStyle& style, const QString& text) {
    return std::ceil(measure(style.keyBar, text, {400, 16}).width()) + 1;
}

}  // namespace ov::ui::staffdraw
