#include "ui/controls/QuilButton.h"

#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

/// Appends a circular arc with angles measured by atan2 in the y-down system; `clockwise` as seen on screen.
void arc(QPainterPath& path, QPointF centre, double r, double start, double end, bool clockwise) {
    // QPainterPath measures angles counter-clockwise in a y-up sense, so the screen angle is negated.
    double sweep = end - start;
    if (clockwise && sweep < 0) sweep += 2 * std::numbers::pi;
    if (!clockwise && sweep > 0) sweep -= 2 * std::numbers::pi;
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const QPointF startPoint(centre.x() + r * std::cos(start), centre.y() + r * std::sin(start));
    if (path.elementCount() == 0)
        path.moveTo(startPoint);
    else
        path.lineTo(startPoint);
    path.arcTo(box, -start * kDegrees, -sweep * kDegrees);
}

}  // namespace

ButtonShape buttonShape(int style, double W, double H, double radius) {
    ButtonShape s;
    QPainterPath& f = s.fill;
    QPainterPath& b = s.border;
    const double r58 = W * W / (2 * H) + H / 2, c58 = std::max(2 * W, H) / 2;
    const double r12 = W * W / (8 * H) + H / 2, c12 = std::max(W, H) / 2;
    switch (style) {
        case 1:
            f.moveTo(0, 0);
            f.lineTo(W, 0);
            f.quadTo(W, H, 0, H);
            f.closeSubpath();
            b.moveTo(W, 0);
            b.quadTo(W, H, 0, H);
            break;
        case 2:
            f.moveTo(W, 0);
            f.lineTo(W, H);
            f.quadTo(0, H, 0, 0);
            f.closeSubpath();
            b.moveTo(W, H);
            b.quadTo(0, H, 0, 0);
            break;
        case 3:
            f.moveTo(0, H);
            f.lineTo(0, 0);
            f.quadTo(W, 0, W, H);
            f.closeSubpath();
            b.moveTo(0, 0);
            b.quadTo(W, 0, W, H);
            break;
        case 4:
            f.moveTo(W, H);
            f.lineTo(0, H);
            f.quadTo(0, 0, W, 0);
            f.closeSubpath();
            b.moveTo(0, H);
            b.quadTo(0, 0, W, 0);
            break;
        case 5: {
            const QPointF c(c58 - W, H - r58);
            f.moveTo(0, 0);
            f.lineTo(0, H);
            arc(f, c, r58, std::atan2(r58 - H, W - c58), std::atan2(r58 - H, 2 * W - c58), false);
            f.closeSubpath();
            b.moveTo(0, H);
            arc(b, c, r58, std::atan2(r58 - H, W - c58), std::atan2(r58 - H, 2 * W - c58), false);
            b.lineTo(0, 0);
            break;
        }
        case 6: {
            const QPointF c(c58, H - r58);
            f.moveTo(0, 0);
            arc(f, c, r58, std::atan2(r58 - H, c58 - 2 * W), std::atan2(r58 - H, W - c58), false);
            f.lineTo(W, 0);
            f.closeSubpath();
            b.moveTo(0, 0);
            arc(b, c, r58, std::atan2(r58 - H, c58 - 2 * W), std::atan2(r58 - H, W - c58), false);
            b.moveTo(W, 0);
            b.lineTo(0, 0);
            break;
        }
        case 7: {
            const QPointF c(c58 - W, r58);
            f.moveTo(0, H);
            f.lineTo(0, 0);
            arc(f, c, r58, std::atan2(H - r58, W - c58), std::atan2(H - r58, 2 * W - c58), true);
            f.closeSubpath();
            b = f;
            break;
        }
        case 8: {
            const QPointF c(c58, r58);
            f.moveTo(0, H);
            arc(f, c, r58, std::atan2(H - r58, c58 - 2 * W), std::atan2(H - r58, W - c58), true);
            f.lineTo(W, H);
            f.closeSubpath();
            b = f;
            break;
        }
        case 9:
            f.moveTo(0, 0);
            f.quadTo(W, 0, W, H / 2);
            f.quadTo(W, H, 0, H);
            f.closeSubpath();
            b.moveTo(0, 0);
            b.quadTo(W, 0, W, H / 2);
            b.quadTo(W, H, 0, H);
            break;
        case 10:
            f.moveTo(W, 0);
            f.quadTo(0, 0, 0, H / 2);
            f.quadTo(0, H, W, H);
            f.closeSubpath();
            b.moveTo(W, 0);
            b.quadTo(0, 0, 0, H / 2);
            b.quadTo(0, H, W, H);
            break;
        case 11:
            f.moveTo(0, 0);
            f.quadTo(W / 2, H, W, 0);
            f.closeSubpath();
            b.moveTo(0, 0);
            b.quadTo(W / 2, H, W, 0);
            break;
        case 12: {
            const QPointF c(c12, r12);
            f.moveTo(0, H);
            arc(f, c, r12, std::atan2(H - r12, c12 - W), std::atan2(H - r12, W - c12), true);
            f.closeSubpath();
            b = f;
            break;
        }
        default:
            f.addRoundedRect(QRectF(0, 0, W, H), radius, radius);
            b = f;
            break;
    }
    return s;
}

QuilButton::QuilButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::font(FontRole::Body, 15, QFont::DemiBold));
}

QuilButton::QuilButton(const QString& text, QWidget* parent) : QuilButton(parent) {
    setText(text);
    setAccessibleName(text);
}

void QuilButton::setSelected(bool selected) {
    // Selection belongs to the owner: a click reports, the owner sets the state.
    m_selected = selected;
    update();
}

QSize QuilButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {std::max(44, fm.horizontalAdvance(text()) + 24 + (icon().isNull() ? 0 : 28)), 44};
}

void QuilButton::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}

void QuilButton::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void QuilButton::keyPressEvent(QKeyEvent* e) {
    if (!clickOnEnter(*this, e)) QAbstractButton::keyPressEvent(e);
}

void QuilButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ButtonShape shape = buttonShape(buttonStyle, width(), height(), cornerRadius);
    p.fillPath(shape.fill, m_selected ? selectedBackgroundColor : normalBackgroundColor);
    if (isDown())
        p.fillPath(shape.fill, highlightedBackgroundColor);
    else if (m_hovered && isEnabled())
        p.fillPath(shape.fill, colors::kHover);
    if (borderWidth > 0) {
        QPen pen(borderColor, borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(shape.border, pen);
    }
    QColor fg = isEnabled() ? colors::kText : colors::kCaption;
    const QRect content = rect().adjusted(6, 2, -6, -2);
    int x = content.left();
    if (!icon().isNull()) {
        const QSize is(24, 24);
        const int total = is.width() + (text().isEmpty() ? 0 : 6 + fontMetrics().horizontalAdvance(text()));
        x = std::max(content.left(), content.center().x() - total / 2);
        icon().paint(&p, QRect(QPoint(x, content.center().y() - 12), is), Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled, m_selected ? QIcon::On : QIcon::Off);
        x += is.width() + 6;
        p.setPen(fg);
        p.drawText(QRect(x, content.top(), content.right() - x, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    } else {
        // The title shrinks to fit.
        QFont f = font();
        const int natural = QFontMetrics(f).horizontalAdvance(text());
        if (natural > content.width() && natural > 0)
            f.setPixelSize(std::max(8, int(f.pixelSize() * double(content.width()) / natural)));
        p.setFont(f);
        p.setPen(fg);
        p.drawText(content, Qt::AlignCenter, text());
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect(), cornerRadius);
}

}  // namespace ov::ui
