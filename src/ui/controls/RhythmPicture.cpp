#include "ui/controls/RhythmPicture.h"

#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ov::ui {

namespace {

int beamCount(int denominator) {
    int n = 0;
    for (int d = denominator; d > 4; d /= 2)
        ++n;
    return n;
}

double duration(const RhythmNote& n) {
    double d = 1.0 / std::max(1, n.denominator), add = d / 2;
    for (int i = 0; i < n.dots; ++i, add /= 2)
        d += add;
    return d;
}

}  // namespace

void paintRhythm(QPainter& p, const QRectF& rect, const QList<RhythmNote>& notes, const QColor& color) {
    if (notes.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = rect.height();
    const double head = h * 0.16;  // notehead height
    const double stem = h * 0.55;
    const double baseline = rect.top() + h * 0.78;  // notehead centre line
    const double stemTop = baseline - stem;
    const double line = std::max(1.0, h * 0.04);
    // Space by duration, with a floor so that short notes stay readable.
    QList<double> widths;
    double total = 0;
    for (const auto& n : notes) {
        const double w = std::sqrt(duration(n)) + 0.2;
        widths.append(w);
        total += w;
    }
    const double scale = rect.width() / total;
    QList<double> xs;
    double x = rect.left();
    for (double w : widths) {
        xs.append(x + head * 0.7);
        x += w * scale;
    }
    // A lone note stands in the middle of its picture, not at its left edge.
    if (notes.size() == 1) xs.front() = rect.center().x();
    p.setPen(QPen(color, line));
    p.setBrush(color);
    for (int i = 0; i < notes.size(); ++i) {
        const RhythmNote& n = notes[i];
        const double cx = xs[i];
        if (n.rest) {
            // Rests: a block for whole and half, a zig-zag for the quarter, hooks for shorter.
            if (n.denominator <= 2) {
                const double y = n.denominator == 1 ? baseline - stem * 0.5 : baseline - stem * 0.5 - head * 0.5;
                p.fillRect(QRectF(cx - head * 0.6, y, head * 1.2, head * 0.5), color);
            } else if (n.denominator == 4) {
                QPainterPath z;
                z.moveTo(cx - head * 0.3, stemTop + head);
                z.lineTo(cx + head * 0.4, stemTop + head * 2.2);
                z.lineTo(cx - head * 0.3, stemTop + head * 3.2);
                z.lineTo(cx + head * 0.4, stemTop + head * 4.4);
                p.setBrush(Qt::NoBrush);
                p.drawPath(z);
                p.setBrush(color);
            } else {
                const int hooks = beamCount(n.denominator);
                p.drawLine(QPointF(cx + head * 0.4, stemTop + head), QPointF(cx - head * 0.1, baseline));
                for (int k = 0; k < hooks; ++k)
                    p.drawEllipse(QPointF(cx - head * 0.1, stemTop + head * (1.2 + k * 1.1)), head * 0.25, head * 0.25);
            }
        } else {
            // Notehead: tilted ellipse, open for whole and half notes.
            p.save();
            p.translate(cx, baseline);
            p.rotate(-20);
            if (n.denominator <= 2) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(color, line * 1.2));
            }
            p.drawEllipse(QPointF(0, 0), head * 0.65, head * 0.45);
            p.restore();
            p.setPen(QPen(color, line));
            p.setBrush(color);
            if (n.denominator >= 2)
                p.drawLine(QPointF(cx + head * 0.58, baseline - head * 0.15), QPointF(cx + head * 0.58, stemTop));
            // Flags on unbeamed short notes.
            const bool beamed = n.beamGroup >= 0 &&
                                ((i > 0 && notes[i - 1].beamGroup == n.beamGroup && !notes[i - 1].rest) ||
                                 (i + 1 < notes.size() && notes[i + 1].beamGroup == n.beamGroup && !notes[i + 1].rest));
            if (!beamed)
                for (int k = 0; k < beamCount(n.denominator); ++k) {
                    QPainterPath f;
                    const double y0 = stemTop + k * head * 0.9;
                    f.moveTo(cx + head * 0.58, y0);
                    f.cubicTo(cx + head * 1.3, y0 + head * 0.6, cx + head * 1.4, y0 + head * 1.2, cx + head * 1.0,
                              y0 + head * 2.0);
                    p.setBrush(Qt::NoBrush);
                    p.drawPath(f);
                    p.setBrush(color);
                }
        }
        for (int d = 0; d < n.dots; ++d)
            p.drawEllipse(QPointF(cx + head * (1.2 + 0.5 * d), baseline - head * 0.3), line, line);
    }
    // Beams: one thick bar per level across each run of beamed notes of the same group; a tuplet's number over its
    // beam.
    QList<bool> numbered(notes.size(), false);
    for (int i = 0; i < notes.size();) {
        const int g = notes[i].beamGroup;
        int j = i;
        while (j + 1 < notes.size() && g >= 0 && notes[j + 1].beamGroup == g)
            ++j;
        if (g >= 0 && j > i) {
            int levels = 0;
            for (int k = i; k <= j; ++k)
                levels = std::max(levels, notes[k].rest ? 0 : beamCount(notes[k].denominator));
            for (int level = 0; level < levels; ++level) {
                const double y = stemTop + level * head * 0.6;
                for (int k = i; k < j; ++k) {
                    if (beamCount(notes[k].denominator) > level && beamCount(notes[k + 1].denominator) > level)
                        p.fillRect(QRectF(xs[k] + head * 0.58, y, xs[k + 1] - xs[k], head * 0.4), color);
                    else if (beamCount(notes[k].denominator) > level &&
                             (k == i || beamCount(notes[k - 1].denominator) <= level))
                        p.fillRect(QRectF(xs[k] + head * 0.58, y, head * 0.8, head * 0.4), color);
                }
                if (beamCount(notes[j].denominator) > level && beamCount(notes[j - 1].denominator) <= level)
                    p.fillRect(QRectF(xs[j] + head * 0.58 - head * 0.8, y, head * 0.8, head * 0.4), color);
            }
            if (notes[i].tuplet > 0) {
                p.setFont(Theme::font(FontRole::Body, head * 1.1, QFont::DemiBold));
                p.drawText(QRectF(xs[i], rect.top(), xs[j] - xs[i] + head, stemTop - rect.top()), Qt::AlignCenter,
                           QString::number(notes[i].tuplet));
                for (int k = i; k <= j; ++k)
                    numbered[k] = true;
            }
        }
        i = j + 1;
    }
    // A tuplet that no beam joins (quarter or half notes): its number in the gap of a bracket over its notes.
    for (int i = 0; i < notes.size();) {
        const int t = notes[i].tuplet;
        if (t <= 0 || numbered[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < notes.size() && j + 1 - i < t && notes[j + 1].tuplet == t && !numbered[j + 1])
            ++j;
        const QFont font = Theme::font(FontRole::Body, head * 1.1, QFont::DemiBold);
        p.setFont(font);
        const QString number = QString::number(t);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(number);
        const double top = rect.top() + line, y = (top + stemTop) / 2 - line;
        const double left = xs[i] - head * 0.4, right = xs[j] + head * 1.0, mid = (left + right) / 2;
        const double gap = textWidth / 2 + head * 0.3;
        p.setPen(QPen(color, line, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        if (right - left > 2 * gap + head) {
            p.drawPolyline(QPolygonF{{left, y + head * 0.5}, {left, y}, {mid - gap, y}});
            p.drawPolyline(QPolygonF{{mid + gap, y}, {right, y}, {right, y + head * 0.5}});
        }
        p.drawText(QRectF(mid - gap, top - line, 2 * gap, 2 * (y - top + line)), Qt::AlignCenter, number);
        p.setBrush(color);
        i = j + 1;
    }
    p.restore();
}

}  // namespace ov::ui
