/*
 * Draws a centred row of page dots and turns clicks and arrow keys into page choices. Painting and
 * hit testing divide the width into the same slots, so the two calculations have to change
 * together. User input emits pageChosen after the current page is set, while calls from code stay
 * silent.
 */
#include "ui/kit/PageDots.h"

#include "ui/kit/Accessibility.h"

#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ov::ui {

namespace {
constexpr double kDot = 8;
constexpr double kPitch = 20;  // wide enough apart to hit with a finger on a 44 px strip
}  // namespace

PageDots::PageDots(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::PageTabList);
    setAccessibleName(tr("Page"));
}

void PageDots::setCount(int count) {
    m_count = std::max(0, count);
    // Pulls the current page back into range: index 4 becomes 2 when the count drops to 3. The
    // inner max keeps the bounds ordered when there are no pages.
    m_current = std::clamp(m_current, 0, std::max(0, m_count - 1));
    updateGeometry();
    update();
}

void PageDots::setCurrent(int index) {
    // The count has to be set first, since with no pages every index is rejected.
    if (index < 0 || index >= m_count) return;
    m_current = index;
    setAccessibleDescription(tr("%1 of %2").arg(index + 1).arg(m_count));
    update();
}

QSize PageDots::sizeHint() const { return {int(std::max(1, m_count) * kPitch + 16), 44}; }

void PageDots::mousePressEvent(QMouseEvent* e) {
    const double start = (width() - m_count * kPitch) / 2.0;
    // With 3 pages in 76 px the row starts at 8, so a click at x = 50 gives 42 / 20 and picks
    // index 2.
    const int i = int((e->position().x() - start) / kPitch);
    if (i >= 0 && i < m_count && i != m_current) {
        setCurrent(i);
        emit pageChosen(i);
    }
}

void PageDots::keyPressEvent(QKeyEvent* e) {
    int i = m_current;
    if (e->key() == Qt::Key_Left)
        --i;
    else if (e->key() == Qt::Key_Right)
        ++i;
    else
        return QWidget::keyPressEvent(e);
    // Stops at both ends without wrapping.
    if (i >= 0 && i < m_count) {
        setCurrent(i);
        emit pageChosen(i);
    }
}

void PageDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double start = (width() - m_count * kPitch) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        p.setBrush(i == m_current ? colors::kText : colors::grey(0.9, 0.3));
        p.drawEllipse(QPointF(start + (i + 0.5) * kPitch, height() / 2.0), kDot / 2, kDot / 2);
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect());
}

}  // namespace ov::ui
