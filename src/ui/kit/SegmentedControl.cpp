/*
 * Draws a row of equally wide segments and lets the user pick one. Clicks, arrow keys and the
 * wheel all end in choose(), which turns down what can't be chosen, stores the rest through
 * setCurrentIndex() and emits activated. Code that calls setCurrentIndex() directly therefore
 * changes the choice silently. The titles set the number of segments even when icons are drawn in
 * their place.
 */
#include "ui/kit/SegmentedControl.h"

#include "ui/kit/Accessibility.h"

#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace ov::ui {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent), m_titles(titles) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::PageTabList);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(Theme::font(FontRole::Body, 14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

void SegmentedControl::setTitles(const QStringList& titles) {
    m_titles = titles;
    m_icons.clear();
    // Keeps the choice inside the new row: going from five titles to three turns index 4 into 2.
    // The inner max keeps the clamp's bounds in order when there are no titles.
    m_current = std::clamp(m_current, 0, std::max(0, count() - 1));
    updateGeometry();
    update();
}

void SegmentedControl::setIcons(const QList<Icon>& icons, const QStringList& tooltips) {
    m_icons = icons;
    m_titles = tooltips;
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index) {
    // Whether the segment is enabled is not asked here, so code may select a disabled one; only
    // choose() refuses it.
    if (index < 0 || index >= count() || index == m_current) return;
    m_current = index;
    setAccessibleDescription(m_titles.value(index));
    update();
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled) {
    // Returning when nothing changes keeps each index in m_disabled at most once.
    if (enabled == segmentEnabled(index)) return;
    if (enabled)
        m_disabled.removeAll(index);
    else
        m_disabled.append(index);
    update();
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 0;
    for (const auto& t : m_titles)
        w = std::max(w, m_icons.isEmpty() ? fm.horizontalAdvance(t) + 24 : 48);
    // The widest title sets the width for all, as segments are drawn equal: a 60 pixel text makes
    // 84 with its padding, so three segments ask for 256.
    return {std::max(w, 44) * std::max(1, count()) + 4, 40};
}

int SegmentedControl::indexAt(double x) const {
    if (count() == 0) return -1;
    // With three segments over 300 pixels, x = 150 gives 1; x = 300 gives 3, which the clamp
    // brings back to 2.
    return std::clamp(int(x * count() / std::max(1, width())), 0, count() - 1);
}

void SegmentedControl::choose(int index) {
    // The range check also stops the arrow keys and the wheel at the ends, since they pass
    // m_current - 1 or + 1 unchecked.
    if (index < 0 || index >= count() || index == m_current || !segmentEnabled(index)) return;
    setCurrentIndex(index);
    emit activated(index);
}

void SegmentedControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) choose(indexAt(e->position().x()));
}

void SegmentedControl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left)
        choose(m_current - 1);
    else if (e->key() == Qt::Key_Right)
        choose(m_current + 1);
    else
        QWidget::keyPressEvent(e);
}

void SegmentedControl::wheelEvent(QWheelEvent* e) {
    if (Theme::passesWheelOn(this)) return e->ignore();
    const int d = e->angleDelta().y() + e->angleDelta().x();
    // Turning down goes to the right, one segment per event however large the delta.
    if (d != 0) choose(m_current + (d < 0 ? 1 : -1));
    e->accept();
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::grey(0.18));
    p.drawRoundedRect(r, metrics::kRadius, metrics::kRadius);
    const int n = std::max(1, count());
    const double w = r.width() / n;
    for (int i = 0; i < count(); ++i) {
        const QRectF seg(r.left() + i * w, r.top(), w, r.height());
        if (i == m_current) {
            p.setBrush(colors::kAccent.darker(190));
            // A separator is left out on both sides of the highlighted segment. With the second of
            // four chosen, only the line between the third and fourth is drawn.
            p.drawRoundedRect(seg.adjusted(2, 2, -2, -2), metrics::kRadius - 2, metrics::kRadius - 2);
        } else if (i > 0 && i - 1 != m_current) {
            p.setBrush(colors::kSeparator);
            p.drawRect(QRectF(seg.left(), seg.top() + 8, 1, seg.height() - 16));
        }
        QColor fg = !isEnabled() ? colors::kCaption : (i == m_current ? colors::kText : colors::kCaption.lighter(120));
        if (!segmentEnabled(i)) fg.setAlphaF(0.35f);
        if (!m_icons.isEmpty()) {
            paintIcon(p, m_icons.value(i), seg.adjusted(0, 8, 0, -8), fg);
        } else {
            p.setPen(fg);
            p.setFont(font());
            const QFontMetrics fm(font());
            p.drawText(seg, Qt::AlignCenter, fm.elidedText(m_titles[i], Qt::ElideRight, int(seg.width()) - 8));
            // The text needed a pen; the shapes of the next segment must be filled without an
            // outline.
            p.setPen(Qt::NoPen);
        }
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect());
}

}  // namespace ov::ui
