/*
 * Paints a rounded background and, with an inset of zero or more, a hairline along the top of
 * visible child widgets after the first.
 */
#include "ui/kit/Card.h"

#include "ui/kit/Theme.h"

#include <QPainter>

namespace ov::ui {

void Card::setSeparatorInset(int inset) {
    m_separatorInset = inset;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::kCard);
    p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
    if (m_separatorInset < 0) return;
    bool first = true;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Hidden rows do not count as first, so the first shown row gets no line.
        if (!w || w->isHidden()) continue;
        if (!first) p.fillRect(QRect(m_separatorInset, w->y(), width() - m_separatorInset, 1), colors::kSeparator);
        first = false;
    }
}

}  // namespace ov::ui
