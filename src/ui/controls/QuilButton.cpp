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

/// Styles 1–4, a quarter shape: from `from` a straight edge to `curveStart`, a curve bowed towards `control` to
/// `curveEnd`, and closed along the other straight edge. Only the curve is stroked.
void quarter(ButtonShape& s, QPointF from, QPointF curveStart, QPointF control, QPointF curveEnd) {
    s.fill.moveTo(from);
    s.fill.lineTo(curveStart);
    s.fill.quadTo(control, curveEnd);
    s.fill.closeSubpath();
    s.border.moveTo(curveStart);
    s.border.quadTo(control, curveEnd);
}

/// Styles 5–8, a half-dome: half of a dome twice the button's width, centred on its left edge (5, 7) or its right
/// edge (6, 8). 5 and 6 are filled above the arc, 7 and 8 below it.
void halfDome(ButtonShape& s, int style, double W, double H) {
    QPainterPath& f = s.fill;
    QPainterPath& b = s.border;
    const double r58 = W * W / (2 * H) + H / 2, c58 = std::max(2 * W, H) / 2;
    switch (style) {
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
        default: {
            const QPointF c(c58, r58);
            f.moveTo(0, H);
            arc(f, c, r58, std::atan2(H - r58, c58 - 2 * W), std::atan2(H - r58, W - c58), true);
            f.lineTo(W, H);
            f.closeSubpath();
            b = f;
            break;
        }
    }
}

/// Styles 9 and 10, a cap: flat on the side at `flatX`, rounded towards the side at `roundX`. The flat side is
/// not stroked.
void cap(ButtonShape& s, double flatX, double roundX, double H) {
    for (QPainterPath* path : {&s.fill, &s.border}) {
        path->moveTo(flatX, 0);
        path->quadTo(roundX, 0, roundX, H / 2);
        path->quadTo(roundX, H, flatX, H);
    }
    s.fill.closeSubpath();
}

/// Style 11, a bowl: the top edge, with a curve that hangs from its ends.
void bowl(ButtonShape& s, double W, double H) {
    for (QPainterPath* path : {&s.fill, &s.border}) {
        path->moveTo(0, 0);
        path->quadTo(W / 2, H, W, 0);
    }
    s.fill.closeSubpath();
}

/// Style 12, an arch: a circular arc over the bottom edge, touching the top in the middle.
void arch(ButtonShape& s, double W, double H) {
    const double r12 = W * W / (8 * H) + H / 2, c12 = std::max(W, H) / 2;
    const QPointF c(c12, r12);
    s.fill.moveTo(0, H);
    arc(s.fill, c, r12, std::atan2(H - r12, c12 - W), std::atan2(H - r12, W - c12), true);
    s.fill.closeSubpath();
    s.border = s.fill;
}

}  // namespace

ButtonShape buttonShape(int style, double W, double H, double radius) {
    ButtonShape s;
    switch (style) {
        case 1:
            quarter(s, {0, 0}, {W, 0}, {W, H}, {0, H});
            break;
        case 2:
            quarter(s, {W, 0}, {W, H}, {0, H}, {0, 0});
            break;
        case 3:
            quarter(s, {0, H}, {0, 0}, {W, 0}, {W, H});
            break;
        case 4:
            quarter(s, {W, H}, {0, H}, {0, 0}, {W, 0});
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            halfDome(s, style, W, H);
            break;
        case 9:
            cap(s, 0, W, H);
            break;
        case 10:
            cap(s, W, 0, H);
            break;
        case 11:
            bowl(s, W, H);
            break;
        case 12:
            arch(s, W, H);
            break;
        default:
            s.fill.addRoundedRect(QRectF(0, 0, W, H), radius, radius);
            s.border = s.fill;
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

namespace {
const QColor kTextOnLight = colors::grey(0.1);
const QColor kCaptionOnLight = colors::grey(0.35);

/// Whether a background, laid over the page, is light enough that light text on it is hard to read.
bool litBackground(const QColor& c) {
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    const double page = colors::kPage.redF();
    return c.alphaF() * luminance + (1 - c.alphaF()) * page > 0.5;
}
}  // namespace

void QuilButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ButtonShape shape = buttonShape(buttonStyle, width(), height(), cornerRadius);
    const QColor background = m_selected ? selectedBackgroundColor : normalBackgroundColor;
    p.fillPath(shape.fill, background);
    if (isDown())
        p.fillPath(shape.fill, highlightedBackgroundColor);
    else if (m_hovered && isEnabled())
        p.fillPath(shape.fill, colors::kHover);
    if (borderWidth > 0) {
        QPen pen(borderColor, borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(shape.border, pen);
    }
    // Light text on the dark page; dark text where the owner gave the button a light colour.
    const QColor fg = litBackground(background) ? (isEnabled() ? kTextOnLight : kCaptionOnLight)
                                                : (isEnabled() ? colors::kText : colors::kCaption);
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
