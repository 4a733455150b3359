/*
 * Draws the note names around the wheel. toneWheelLabels turns a size and a notation into a list
 * of placed, styled lines, and ToneWheelView keeps that list and paints from it. The list is
 * rebuilt only by update(), which a resize and setLabelsAccessible call, so a change of notation
 * shows only after another update(). Positions, boxes and font sizes are all shares of the
 * widget's size and scale together.
 */
#include "ui/common/ToneWheelView.h"

#include <QPainter>
#include <QResizeEvent>

#include <array>

#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

// Rows and columns of a 7 x 7 placement grid, as shares of the height and width; the far side mirrors the near
// one, nudged outwards a little so the names clear the ring's edge.
constexpr float kNudge = 0.015f;
// Entries 4 to 6 mirror 2 to 0: entry 5 is 1 - 0.16 + 0.015 = 0.855. Entry 3 is the middle line,
// so on a width of 400 its centre is at 204.
constexpr std::array<float, 7> kGrid{
    0.112f, 0.16f, 0.315f, 0.51f, 1 - 0.315f + kNudge, 1 - 0.16f + kNudge, 1 - 0.112f + kNudge};

struct Place {
    int row, col;
    bool asksSharp;  // also offer the sharp spelling
    bool asksFlat;   // also offer the flat spelling
};
// The index is the pitch class, clockwise from the top: class 0 is at the top middle, 3 at the far
// right, 6 at the bottom and 9 at the far left. The order must not change, since the same index
// asks for the name.
constexpr std::array<Place, 12> kPlaces{{
    {0, 3, false, true},
    {1, 4, true, true},
    {2, 5, false, false},
    {3, 6, true, true},
    {4, 5, true, false},
    {5, 4, false, true},
    {6, 3, true, true},
    {5, 2, false, false},
    {4, 1, true, true},
    {3, 0, false, false},
    {2, 1, true, true},
    {1, 2, true, false},
}};

constexpr double kLabelHeight = 0.18;  // of the wheel's height
constexpr double kLabelWidth = 0.15;   // of its width

QString name(int pitchClass, int accidentals) {
    return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(pitchClass, true, accidentals));
}

}  // namespace

// The sizes are pixels cut down to whole numbers: a height of 400 gives 32, 25 and 36 in field
// order. A very small height gives 0, which paintEvent raises to 1.
ToneWheelFonts toneWheelFonts(double height) {
    const double m = kLabelHeight * height;
    return {int(0.45 * m), int(0.35 * m), int(0.5 * m)};
}

QList<ToneWheelLabel> toneWheelLabels(QSizeF size, int notation) {
    QList<ToneWheelLabel> out;
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return out;
    using Face = ToneWheelLabel::Face;
    // These notations get a single name per pitch class, so the sharp and flat flags are not used
    // for them.
    const bool indian = notation == QuilAudio::kNotationCarnatic || notation == QuilAudio::kNotationHindustani;
    for (int i = 0; i < 12; ++i) {
        const Place& p = kPlaces[size_t(i)];
        ToneWheelLabel label;
        label.centre = QPointF(w * double(kGrid[size_t(p.col)]), h * double(kGrid[size_t(p.row)]));
        label.size = QSizeF(kLabelWidth * w, kLabelHeight * h);
        if (indian) {
            label.lines = {{name(i, QuilAudio::kOverrideNone), Face::Regular}};
            out.append(label);
            continue;
        }
        QString sharp = p.asksSharp ? name(i, QuilAudio::kOverrideSharp) : QString();
        QString flat = p.asksFlat ? name(i, QuilAudio::kOverrideFlat) : QString();
        // Classes 1, 3 and 6 list the flat first, 8 and 10 the sharp.
        if (p.asksSharp && p.asksFlat) {
            // Both spellings, the one nearer the top of the wheel first.
            if (i > 6)
                label.lines = {{sharp, Face::Regular}, {flat, Face::Regular}};
            else
                label.lines = {{flat, Face::Regular}, {sharp, Face::Regular}};
        } else {
            // At most one other spelling was asked for here. If it equals the plain name it is
            // dropped, and the name stands alone in the large face instead of being shown twice.
            const QString own = name(i, QuilAudio::kOverrideNone);
            if (sharp == own) sharp.clear();
            if (flat == own) flat.clear();
            const QString other = !flat.isEmpty() ? flat : sharp;
            if (other.isEmpty())
                label.lines = {{own, Face::LargeBold}};
            else
                label.lines = {{own, Face::SmallBold}, {other, Face::Regular}};
        }
        out.append(label);
    }
    return out;
}

ToneWheelView::ToneWheelView(QWidget* parent) : QWidget(parent), m_color(colors::kText) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Hides QWidget::update(), which is not virtual: called through a QWidget pointer, update()
// repaints the old labels without rebuilding them. With an empty size the previous labels are
// kept.
void ToneWheelView::update() {
    if (width() <= 0 || height() <= 0) return;
    m_labels = toneWheelLabels(size(), QuilAudio::QuilUtility::getNotationType());
    QStringList names;
    for (const auto& l : m_labels) {
        QStringList lines;
        for (const auto& line : l.lines)
            lines << line.text;
        names << lines.join(QStringLiteral(" / "));
    }
    // Spellings of one note are joined by a slash and notes by commas. Switched off, the
    // description is cleared so no old names stay behind.
    setAccessibleDescription(m_accessible ? names.join(QStringLiteral(", ")) : QString());
    QWidget::update();
}

void ToneWheelView::setLabelsAccessible(bool on) {
    m_accessible = on;
    update();
}

void ToneWheelView::setTextColor(const QColor& color) {
    m_color = color;
    QWidget::update();
}

void ToneWheelView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (e->size() != m_lastSize) update();
    m_lastSize = e->size();
}

void ToneWheelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_color);
    const ToneWheelFonts sizes = toneWheelFonts(height());
    // The at-least-1 limit matters because a font's pixel size must be above zero. Regular leaves
    // the switch and takes the last return.
    auto fontFor = [&](ToneWheelLabel::Face face) {
        switch (face) {
            case ToneWheelLabel::Face::SmallBold:
                return Theme::font(FontRole::Body, std::max(sizes.smallBold, 1), QFont::DemiBold);
            case ToneWheelLabel::Face::LargeBold:
                return Theme::font(FontRole::Body, std::max(sizes.largeBold, 1), QFont::DemiBold);
            case ToneWheelLabel::Face::Regular:
                break;
        }
        return Theme::font(FontRole::Body, std::max(sizes.regular, 1));
    };
    for (const ToneWheelLabel& l : m_labels) {
        // Lines sit close (0.7 of the line height), the block centred on the label's centre.
        double total = 0;
        QList<double> heights;
        for (const auto& line : l.lines) {
            const double lh = QFontMetricsF(fontFor(line.face)).height() * 0.7;
            heights << lh;
            total += lh;
        }
        double y = l.centre.y() - total / 2;
        for (int i = 0; i < l.lines.size(); ++i) {
            QFont f = fontFor(l.lines[i].face);
            QFontMetricsF fm(f);
            const double avail = l.size.width();
            const double tw = fm.horizontalAdvance(l.lines[i].text);
            // A name too wide for its label is scaled down to fit: 80 pixels of text in 60
            // available turns a 32 pixel font into 24. The line heights were measured before this,
            // so the spacing stays the same.
            if (tw > avail && tw > 0) f.setPixelSize(std::max(1, int(f.pixelSize() * avail / tw)));
            p.setFont(f);
            const QRectF box(l.centre.x() - avail / 2, y, avail, heights[i]);
            // The box is only 0.7 of a line high, so it is extended equally above and below; the
            // text keeps its centre and has room for its full height.
            p.drawText(box.adjusted(0, -heights[i], 0, heights[i]), Qt::AlignCenter, l.lines[i].text);
            y += heights[i];
        }
    }
}

}  // namespace ov::ui
