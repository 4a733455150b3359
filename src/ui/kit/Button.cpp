/*
 * Draws a push button by hand on top of QAbstractButton, which still supplies the text, the
 * checked and pressed state and the clicked signal. The setters store an icon, a kind or a colour
 * and ask for a repaint; paintEvent then works out fill and foreground afresh from that state.
 * Enter goes through clickOnEnter to click(), so it reaches the same handlers as the mouse.
 * sizeHint and paintEvent share the size constants below, so a change to one of these affects
 * both.
 */
#include "ui/kit/Button.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Theme.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace ov::ui {

namespace {
constexpr int kIconSize = 24;
constexpr int kPadding = 12;
constexpr int kGap = 8;
}  // namespace

Button::Button(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::font(FontRole::Body, 0, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A screen reader's press is the button's click, checkable or not: the toolkit offers a checkable button only
    // a toggle, which lights it without doing what it does.
    setAccessibleRole(this, QAccessible::Button);
    setAccessiblePress(this);
}

Button::Button(Icon icon, const QString& tooltip, QWidget* parent) : Button(parent) {
    setIcon(icon);
    setToolTipAndName(tooltip);
}

Button::Button(const QString& text, QWidget* parent) : Button(parent) {
    setText(text);
    // The base class's setText does not call updateAccessibleName, so the name is brought up to
    // date here.
    updateAccessibleName();
}

void Button::setIcon(Icon icon) {
    m_icon = icon;
    // sizeHint counts the icon, so a layout has to measure again.
    updateGeometry();
    update();
}

void Button::setKind(Kind kind) {
    m_kind = kind;
    // A tab is pressed to show its page; the toggle a reader offers for a checkable button would only light it.
    if (kind == Kind::Tab) {
        setAccessibleRole(this, QAccessible::PageTab);
        setAccessiblePress(this);
    }
    update();
}

void Button::setToolTipAndName(const QString& tooltip) {
    setToolTip(tooltip);
    updateAccessibleName();
}

Button& Button::onClick(std::function<void()> fn) {
    // Handlers add up: a second call does not replace the first. The connection has the button as
    // its context and ends with it. `fn` must hold a callable, as an empty function throws when
    // called.
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(fn)] { fn(); });
    return *this;
}

void Button::updateAccessibleName() { setAccessibleName(text().isEmpty() ? toolTip() : text()); }

// With an icon and a 50 px text the width is 24 + 24 + 50 + 8 = 106; an icon alone gives 48. The
// floor of kTouch covers very short texts.
QSize Button::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 2 * kPadding;
    if (m_icon != Icon::None) w += kIconSize;
    if (!text().isEmpty()) w += fm.horizontalAdvance(text()) + (m_icon != Icon::None ? kGap : 0);
    return {std::max(w, metrics::kTouch), metrics::kTouch};
}

// Leaves the text out, so a layout may squeeze the button below its hint; paintEvent then elides
// the text.
QSize Button::minimumSizeHint() const { return {metrics::kTouch, metrics::kTouch}; }

void Button::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}

void Button::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

bool clickOnEnter(QAbstractButton& button, QKeyEvent* e) {
    // Enter on the number pad carries KeypadModifier, so that one is masked out; Ctrl+Enter, for
    // one, is left to the caller.
    if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) ||
        (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A repeat or a disabled button still takes the key, so holding Enter clicks once. After the
    // click only the event is touched, which matters if a handler deletes the button.
    if (!e->isAutoRepeat() && button.isEnabled()) button.click();
    e->accept();
    return true;
}

void Button::keyPressEvent(QKeyEvent* e) {
    if (!clickOnEnter(*this, e)) QAbstractButton::keyPressEvent(e);
}

void Button::setTextColor(const QColor& color) {
    if (color == m_textColor) return;
    m_textColor = color;
    update();
}

void Button::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(e);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 px keeps the smoothed edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = Qt::transparent;
    QColor fg = isEnabled() ? colors::kText : colors::kCaption.darker(140);
    switch (m_kind) {
        case Kind::Plain:
        case Kind::Tab:
            break;
        case Kind::Filled:
            fill = colors::grey(0.27);  // stands out on cards and popovers alike
            break;
        case Kind::Accent:
            fill = colors::kAccent.darker(170);
            fg = Qt::white;
            break;
        case Kind::Destructive:
            fg = colors::kDestructive;
            fill = colors::grey(0.27);
            break;
    }
    // The order decides who wins: the custom colour replaces the kind's, and the checked state
    // below replaces both.
    if (m_textColor.isValid() && isEnabled()) fg = m_textColor;
    if (isChecked() && m_kind == Kind::Tab) {
        fg = colors::kAccent;
    } else if (isChecked()) {
        fill = colors::kAccent.darker(220);
        fg = colors::kAccent.lighter(110);
    }
    if (fill.alpha()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, metrics::kRadius, metrics::kRadius);
    }
    // Laid over the fill but under icon and text, so hover and press tint the background alone.
    const QColor overlay = isEnabled() ? Theme::stateOverlay(m_hovered, isDown()) : QColor(Qt::transparent);
    if (overlay.alpha()) {
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(r, metrics::kRadius, metrics::kRadius);
    }
    const QFontMetrics fm(font());
    const bool hasIcon = m_icon != Icon::None;
    const bool hasText = !text().isEmpty();
    if (m_kind == Kind::Tab && hasIcon && hasText) {
        // Tabs stack the icon over a caption, so that five fit a phone's width.
        const double iconTop = (height() - kIconSize - fm.height()) / 2.0;
        paintIcon(p, m_icon, QRectF((width() - kIconSize) / 2.0, iconTop, kIconSize, kIconSize), fg);
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRectF(2, iconTop + kIconSize, width() - 4, fm.height()), Qt::AlignCenter,
                   fm.elidedText(text(), Qt::ElideRight, width() - 4));
        if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect());
        return;
    }
    int contentW =
        (hasIcon ? kIconSize : 0) + (hasText ? fm.horizontalAdvance(text()) : 0) + (hasIcon && hasText ? kGap : 0);
    // Keeps 4 px free at each side. In a 100 px button an icon and a 90 px text want 122, which is
    // cut to 92: the icon starts at 4, the text at 36, and the text is elided to 60 px.
    contentW = std::min(contentW, width() - 2 * 4);
    double x = (width() - contentW) / 2.0;
    if (hasIcon) {
        paintIcon(p, m_icon, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), fg);
        x += kIconSize + kGap;
    }
    if (hasText) {
        p.setPen(fg);
        p.setFont(font());
        const QRectF tr(x, 0, width() - x - 4, height());
        p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, int(tr.width())));
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect());
}

}  // namespace ov::ui
