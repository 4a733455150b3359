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

/// Where a rhythm's parts go in its rectangle: the sizes follow its height, the notes' places their durations.
struct RhythmLayout {
    double head = 0;      // notehead height
    double stem = 0;      // stem length
    double baseline = 0;  // notehead centre line
    double stemTop = 0;
    double line = 0;   // stroke width
    QList<double> xs;  // each note's notehead centre
};

RhythmLayout layoutRhythm(const QRectF& rect, const QList<RhythmNote>& notes) {
    RhythmLayout l;
    const double h = rect.height();
    l.head = h * 0.16;
    l.stem = h * 0.55;
    l.baseline = rect.top() + h * 0.78;
    l.stemTop = l.baseline - l.stem;
    l.line = std::max(1.0, h * 0.04);
    // Space by duration, with a floor so that short notes stay readable.
    QList<double> widths;
    double total = 0;
    for (const auto& n : notes) {
        const double w = std::sqrt(duration(n)) + 0.2;
        widths.append(w);
        total += w;
    }
    const double scale = rect.width() / total;
    double x = rect.left();
    for (double w : widths) {
        l.xs.append(x + l.head * 0.7);
        x += w * scale;
    }
    // A lone note stands in the middle of its picture, not at its left edge.
    if (notes.size() == 1) l.xs.front() = rect.center().x();
    return l;
}

/// A block for whole and half, a zig-zag for the quarter, hooks for shorter.
void paintRest(QPainter& p, const RhythmLayout& l, const RhythmNote& n, double cx, const QColor& color) {
    const double head = l.head;
    if (n.denominator <= 2) {
        const double y = n.denominator == 1 ? l.baseline - l.stem * 0.5 : l.baseline - l.stem * 0.5 - head * 0.5;
        p.fillRect(QRectF(cx - head * 0.6, y, head * 1.2, head * 0.5), color);
    } else if (n.denominator == 4) {
        QPainterPath z;
        z.moveTo(cx - head * 0.3, l.stemTop + head);
        z.lineTo(cx + head * 0.4, l.stemTop + head * 2.2);
        z.lineTo(cx - head * 0.3, l.stemTop + head * 3.2);
        z.lineTo(cx + head * 0.4, l.stemTop + head * 4.4);
        p.setBrush(Qt::NoBrush);
        p.drawPath(z);
        p.setBrush(color);
    } else {
        const int hooks = beamCount(n.denominator);
        p.drawLine(QPointF(cx + head * 0.4, l.stemTop + head), QPointF(cx - head * 0.1, l.baseline));
        for (int k = 0; k < hooks; ++k)
            p.drawEllipse(QPointF(cx - head * 0.1, l.stemTop + head * (1.2 + k * 1.1)), head * 0.25, head * 0.25);
    }
}

/// A tilted notehead (open for whole and half notes), its stem, and its flags unless a beam joins it.
void paintNote(QPainter& p, const RhythmLayout& l, const RhythmNote& n, double cx, bool beamed, const QColor& color) {
    const double head = l.head;
    p.save();
    p.translate(cx, l.baseline);
    p.rotate(-20);
    if (n.denominator <= 2) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, l.line * 1.2));
    }
    p.drawEllipse(QPointF(0, 0), head * 0.65, head * 0.45);
    p.restore();
    p.setPen(QPen(color, l.line));
    p.setBrush(color);
    if (n.denominator >= 2)
        p.drawLine(QPointF(cx + head * 0.58, l.baseline - head * 0.15), QPointF(cx + head * 0.58, l.stemTop));
    if (beamed) return;
    for (int k = 0; k < beamCount(n.denominator); ++k) {
        QPainterPath f;
        const double y0 = l.stemTop + k * head * 0.9;
        f.moveTo(cx + head * 0.58, y0);
        f.cubicTo(cx + head * 1.3, y0 + head * 0.6, cx + head * 1.4, y0 + head * 1.2, cx + head * 1.0, y0 + head * 2.0);
        p.setBrush(Qt::NoBrush);
        p.drawPath(f);
        p.setBrush(color);
    }
}

/// Whether a beam joins note `i` to a neighbour: both in its beam group, neither a rest.
bool isBeamed(const QList<RhythmNote>& notes, int i) {
    const RhythmNote& n = notes[i];
    return n.beamGroup >= 0 && ((i > 0 && notes[i - 1].beamGroup == n.beamGroup && !notes[i - 1].rest) ||
                                (i + 1 < notes.size() && notes[i + 1].beamGroup == n.beamGroup && !notes[i + 1].rest));
}

/// One thick bar per level across each run of beamed notes of the same group, and a tuplet's number over its
/// beam. Returns, for each note, whether its tuplet's number is drawn.
QList<bool> paintBeams(QPainter& p, const QRectF& rect, const RhythmLayout& l, const QList<RhythmNote>& notes,
                       const QColor& color) {
    const double head = l.head;
    const QList<double>& xs = l.xs;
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
                const double y = l.stemTop + level * head * 0.6;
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
                p.drawText(QRectF(xs[i], rect.top(), xs[j] - xs[i] + head, l.stemTop - rect.top()), Qt::AlignCenter,
                           QString::number(notes[i].tuplet));
                for (int k = i; k <= j; ++k)
                    numbered[k] = true;
            }
        }
        i = j + 1;
    }
    return numbered;
}

/// A tuplet that no beam joins (quarter or half notes): its number in the gap of a bracket over its notes.
void paintTupletBrackets(QPainter& p, const QRectF& rect, const RhythmLayout& l, const QList<RhythmNote>& notes,
                         const QList<bool>& numbered, const QColor& color) {
    const double head = l.head, line = l.line;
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
        const double top = rect.top() + line, y = (top + l.stemTop) / 2 - line;
        const double left = l.xs[i] - head * 0.4, right = l.xs[j] + head * 1.0, mid = (left + right) / 2;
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
}

}  // namespace

void paintRhythm(QPainter& p, const QRectF& rect, const QList<RhythmNote>& notes, const QColor& color) {
    if (notes.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const RhythmLayout layout = layoutRhythm(rect, notes);
    p.setPen(QPen(color, layout.line));
    p.setBrush(color);
    for (int i = 0; i < notes.size(); ++i) {
        const RhythmNote& n = notes[i];
        const double cx = layout.xs[i];
        if (n.rest)
            paintRest(p, layout, n, cx, color);
        else
            paintNote(p, layout, n, cx, isBeamed(notes, i), color);
        for (int d = 0; d < n.dots; ++d)
            p.drawEllipse(QPointF(cx + layout.head * (1.2 + 0.5 * d), layout.baseline - layout.head * 0.3), layout.line,
                          layout.line);
    }
    const QList<bool> numbered = paintBeams(p, rect, layout, notes, color);
    paintTupletBrackets(p, rect, layout, notes, numbered, color);
    p.restore();
}

}  // namespace ov::ui
