/*
 * Draws a row of string pads and turns finger positions into pad presses, slides and releases,
 * told by signals. The pad list holds what is painted, and the setters only change it and ask for
 * a repaint. Painting and hit testing both take their geometry from padRect, which is computed
 * afresh from the widget's size and the chosen segment, so a pad that is not drawn cannot be
 * touched. The segment buttons are real child widgets and are laid out separately, on a resize or
 * when the segments are set.
 */
#include "ui/sounds/KeyStringGrid.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/common/PlayTouches.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {
const QColor kPadOn = colors::rgb(0.147, 0.268, 0.229, 0.65);
const QColor kPadOff = colors::grey(1, 0.04);
const QColor kNear = colors::rgb(1, 0.5, 0, 0.8);
const QColor kFar = colors::rgb(0.9, 0, 0, 0.8);
const QColor kInTuneBack = colors::rgb(0.1, 0.6, 0.1);
const QColor kString = colors::grey(0.75);
const QColor kWound = colors::rgb(0.72, 0.6, 0.42);
constexpr int kMargin = 5;
constexpr int kLabelHeight = 24;
constexpr int kPlainTop = 4;
// The part of the picture's height an indicator takes: 80 of 200 pixels. At less than a half it
// ends short of the string's middle.
constexpr double kIndicatorShare = 0.4;
}  // namespace

KeyStringGrid::KeyStringGrid(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("String Play Area"));
    m_touches = new PlayTouches(this);
    m_touches->handler = [this](const QList<PlayTouches::Touch>& list) {
        for (const auto& t : list) {
            switch (t.phase) {
                case PlayTouches::Phase::Began:
                    // A finger is recorded only when it lands on a pad; elsewhere nothing is told.
                    if (const int i = padAt(t.pos); i >= 0) {
                        m_fingers[t.id] = i;
                        emit itemPressed(i, t.id);
                    }
                    break;
                case PlayTouches::Phase::Moved: {
                    const int i = padAt(t.pos);
                    const int was = m_fingers.value(t.id, 0);
                    // In the gap between pads, or outside them, the finger keeps its last pad.
                    // Coming back to that pad tells nothing, and reaching another tells one move
                    // straight from the old one.
                    if (i >= 0 && i != was) {
                        m_fingers[t.id] = i;
                        emit itemMoved(was, i, t.id);
                    }
                    break;
                }
                case PlayTouches::Phase::Ended:
                case PlayTouches::Phase::Cancelled:
                    // take() removes the finger as it reports it, so a press is released once, and
                    // a cancelled touch ends like a lifted one.
                    if (m_fingers.contains(t.id)) emit itemReleased(m_fingers.take(t.id), t.id);
                    break;
            }
        }
    };
}

// The width does not rise steadily with the gauge: 10 gives 7, while 11 and 12 start again at 2.
// Those two are tested first because the later test for up to 14 would give them 2.5. Anything
// above 20 gets 3.
double KeyStringGrid::gaugeWidth(int gauge) {
    if (gauge <= 3 || (gauge >= 11 && gauge <= 12)) return 2;
    if (gauge <= 5) return 3;
    if (gauge <= 6) return 4;
    if (gauge <= 8) return 5;
    if (gauge <= 10) return 7;
    if (gauge <= 14) return 2.5;
    if (gauge <= 16) return 4;
    if (gauge <= 18) return 6;
    if (gauge <= 20) return 8;
    return 3;
}

// Pads that remain keep their label, gauge and state; added ones start with the defaults. A
// negative count empties the grid.
void KeyStringGrid::setItems(int items) {
    m_pads.resize(std::max(0, items));
    update();
}

// Rebuilds the buttons from nothing and selects the last segment without emitting segmentChanged.
// A missing name gives an empty caption, and a single segment gets a button that stays hidden.
void KeyStringGrid::setSegments(const QList<int>& sizes, const QStringList& names) {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_sizes = sizes;
    m_names = names;
    m_selectedSegment = std::max(0, int(sizes.size()) - 1);
    for (int i = 0; i < sizes.size(); ++i) {
        auto* b = new Button(names.value(i), this);
        b->setCheckable(true);
        b->setChecked(i == m_selectedSegment);
        b->onClick([this, i] { chooseSegment(i); });
        b->setVisible(segmented());
        m_buttons.append(b);
    }
    layoutButtons();
    update();
}

bool KeyStringGrid::segmented() const { return m_sizes.size() > 1 && m_selectedSegment < m_sizes.size(); }

void KeyStringGrid::chooseSegment(int segment) {
    if (segment == m_selectedSegment || segment < 0 || segment >= m_sizes.size()) {
        // Choosing the current segment again must leave its button checked, and it emits no
        // signal.
        if (segment >= 0 && segment < m_buttons.size()) m_buttons[segment]->setChecked(true);
        return;
    }
    m_selectedSegment = segment;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == segment);
    update();
    emit segmentChanged(segment);
}

void KeyStringGrid::setLabel(const QString& text, int item) {
    if (!valid(item)) return;
    m_pads[item].label = text;
    update();
}

void KeyStringGrid::setStringSize(int gauge, int item) {
    if (!valid(item)) return;
    m_pads[item].gauge = gauge;
    update();
}

void KeyStringGrid::setSelected(bool on, int item) {
    if (!valid(item) || m_pads[item].selected == on) return;
    m_pads[item].selected = on;
    update();
}

void KeyStringGrid::setActive(int indicator, int item) {
    if (!valid(item) || m_pads[item].active == indicator) return;
    m_pads[item].active = indicator;
    update();
}

// The width left after the margin and one pixel per pad is divided in whole pixels: 400 wide with
// 6 pads gives (400 - 6 - 5) / 6 = 64, so the third pad starts at 5 + 2 * 65 = 135. With segments
// of 4 and 5 and the second chosen, only items 4 to 8 have a rectangle.
QRectF KeyStringGrid::padRect(int item) const {
    if (!valid(item)) return {};
    int first = 0, count = int(m_pads.size()), top = kPlainTop;
    if (segmented()) {
        for (int s = 0; s < m_selectedSegment; ++s)
            first += m_sizes[s];
        count = m_sizes[m_selectedSegment];
        top = metrics::kTouch + metrics::kGrid;
    }
    if (item < first || item >= first + count || count < 1) return {};
    const int w = (width() - count - kMargin) / count;
    return QRectF(kMargin + (item - first) * (w + 1), top, w, height() - top);
}

int KeyStringGrid::padAt(QPointF pos) const {
    for (int i = 0; i < m_pads.size(); ++i)
        if (padRect(i).contains(pos)) return i;
    return -1;
}

void KeyStringGrid::layoutButtons() {
    if (m_buttons.isEmpty()) return;
    // Keeps 25 pixels on the left; the 2-pixel gaps come out of the right margin. Two buttons in
    // 400 pixels are 175 wide, at 25 and 202, and end at 377.
    const int bw = (width() - 50) / int(m_buttons.size());
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setGeometry(25 + i * (bw + 2), 0, bw, metrics::kTouch);
        m_buttons[i]->setVisible(segmented());
    }
}

void KeyStringGrid::resizeEvent(QResizeEvent*) { layoutButtons(); }

namespace {

/// An indicator: square where it meets the pad's edge, its corners towards the string rounded by up to half its
/// width (less on a band lower than that, so that it stays a band and never becomes a disc).
QPainterPath indicatorShape(const QRectF& band, bool above) {
    // A band 54 wide and 80 high gets a radius of 27, one only 10 high a radius of 10. The arcs
    // run in Qt's degrees, counter-clockwise from three o'clock, so the upper shape turns by -90
    // and the lower by 90.
    const double r = std::min(band.width() / 2, band.height());
    QPainterPath path;
    if (above) {
        path.moveTo(band.topLeft());
        path.lineTo(band.topRight());
        path.lineTo(band.right(), band.bottom() - r);
        path.arcTo(QRectF(band.right() - 2 * r, band.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(band.left() + r, band.bottom());
        path.arcTo(QRectF(band.left(), band.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
    } else {
        path.moveTo(band.bottomLeft());
        path.lineTo(band.bottomRight());
        path.lineTo(band.right(), band.top() + r);
        path.arcTo(QRectF(band.right() - 2 * r, band.top(), 2 * r, 2 * r), 0, 90);
        path.lineTo(band.left() + r, band.top());
        path.arcTo(QRectF(band.left(), band.top(), 2 * r, 2 * r), 90, 90);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

void KeyStringGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_pads.size(); ++i) {
        const QRectF r = padRect(i);
        if (r.isEmpty()) continue;
        const Pad& pad = m_pads[i];
        // Reset for each pad, since the string and label of the one before left their own pens
        // set.
        p.setPen(Qt::NoPen);
        p.setBrush(pad.selected ? kPadOn : kPadOff);
        p.drawRoundedRect(r, metrics::kRadius / 2.0, metrics::kRadius / 2.0);
        const QRectF picture = r.adjusted(kMargin, kLabelHeight, -kMargin, 0);
        const double ih = kIndicatorShare * picture.height();
        if (pad.active == kInTune) {
            p.setBrush(kInTuneBack);
            p.drawRoundedRect(picture, 4, 4);
        } else if (pad.active >= kSharpNear && pad.active <= kFlatFar) {
            const bool above = pad.active <= kSharpFar;
            p.setBrush((pad.active == kSharpFar || pad.active == kFlatFar) ? kFar : kNear);
            const QRectF band = above ? QRectF(picture.left(), picture.top(), picture.width(), ih)
                                      : QRectF(picture.left(), picture.bottom() - ih, picture.width(), ih);
            p.drawPath(indicatorShape(band, above));
        }
        // Drawn after the indicator so that the string lies over it. The flat cap ends the line
        // exactly at the picture's edges, however thick it is.
        const double gw = gaugeWidth(pad.gauge);
        p.setPen(QPen(pad.gauge > 4 ? kWound : kString, gw, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(picture.center().x(), picture.top()), QPointF(picture.center().x(), picture.bottom()));
        p.setPen(pad.active != kNone ? colors::rgb(0, 1, 1) : colors::kText);
        p.setFont(Theme::font(FontRole::Title, 18, QFont::DemiBold));
        p.drawText(QRectF(r.left(), r.top(), r.width(), kLabelHeight), Qt::AlignCenter, pad.label);
    }
}

}  // namespace ov::ui
