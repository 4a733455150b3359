/*
 * Builds two dialogs out of labels, fields and buttons, and hands them to Presentation to be put
 * on screen. Actions are gathered first, and the show methods then fix a preferred size and
 * present. Button clicks, Return in a field, Esc and trigger() all end in one place per class:
 * run() for Alert, trigger() for ActionSheet. There the handler is copied, the presentation
 * dismissed and the copy called, in that order.
 */
#include "ui/kit/Alert.h"

#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace ov::ui {

namespace {
// Also the width the message is wrapped at when the height is worked out, so the two uses have to
// agree.
constexpr int kAlertWidth = 320;
}

Alert::Alert(const QString& title, const QString& message, QWidget* parent)
    : ViewController(parent), m_layout(new QVBoxLayout(this)), m_buttons(new QWidget(this)) {
    setTitle(title);
    m_layout->setContentsMargins(16, 16, 16, 8);
    m_layout->setSpacing(8);
    auto* t = new QLabel(title, this);
    t->setFont(Theme::font(FontRole::Title));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    m_layout->addWidget(t);
    if (!message.isEmpty()) {
        auto* m = new QLabel(message, this);
        m->setWordWrap(true);
        m->setAlignment(Qt::AlignCenter);
        Theme::setTextColor(m, colors::grey(0.8));
        m_layout->addWidget(m);
    }
    // Stays the last item of the layout: addTextField() puts each field just before it.
    m_layout->addWidget(m_buttons);
    setAccessibleName(title);
    setAccessibleDescription(message);
}

Alert& Alert::addAction(const QString& text, std::function<void()> handler, ActionStyle style) {
    m_actions.append({text, std::move(handler), style});
    rebuildButtons();
    return *this;
}

QLineEdit* Alert::addTextField(const QString& placeholder, const QString& text) {
    auto* f = new QLineEdit(text, this);
    f->setPlaceholderText(placeholder);
    f->setAccessibleName(placeholder);
    // Taking the index of the button row keeps fields in the order they were added. With a title
    // and no message the row is at 1, so the first field lands at 1 and the second at 2.
    m_layout->insertWidget(m_layout->indexOf(m_buttons), f);
    m_fields.append(f);
    // The action is looked up when Return is pressed, so actions may be added after the field.
    // With only Cancel actions Return runs nothing.
    connect(f, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < m_actions.size(); ++i)
            if (m_actions[i].style != ActionStyle::Cancel) return run(i);
    });
    return f;
}

// An index past the last field gives an empty string.
QString Alert::textAt(int field) const { return field < m_fields.size() ? m_fields[field]->text() : QString(); }

// Makes the whole row again after each added action, since both the direction of the row and the
// indices the buttons capture depend on the full list.
void Alert::rebuildButtons() {
    // The old layout has to go first: Qt refuses to install a second layout on a widget that has
    // one.
    delete m_buttons->layout();
    qDeleteAll(m_buttons->findChildren<Button*>(QString(), Qt::FindDirectChildrenOnly));
    // Exactly two actions sit side by side; one, or three and more, are stacked.
    const bool row = m_actions.size() == 2;
    QBoxLayout* l = row ? static_cast<QBoxLayout*>(new QHBoxLayout(m_buttons)) : new QVBoxLayout(m_buttons);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(8);
    for (int i = 0; i < m_actions.size(); ++i) {
        auto* b = new Button(m_actions[i].text, m_buttons);
        b->setKind(m_actions[i].style == ActionStyle::Destructive ? Button::Kind::Destructive
                   : m_actions[i].style == ActionStyle::Cancel    ? Button::Kind::Filled
                                                                  : Button::Kind::Accent);
        connect(b, &QAbstractButton::clicked, this, [this, i] { run(i); });
        l->addWidget(b);
    }
}

// The title label wraps, so the height depends on the width and is asked for at the fixed width;
// the size hint serves when no such height is given.
Presentation* Alert::show(QWidget* over) {
    setPreferredContentSize(
        QSize(kAlertWidth, heightForWidth(kAlertWidth) > 0 ? heightForWidth(kAlertWidth) : sizeHint().height()));
    auto* p = Presentation::modal(this, over, false);
    if (!m_fields.isEmpty()) m_fields.first()->setFocus();
    return p;
}

Presentation* Alert::showNotice(QWidget* over) {
    setPreferredContentSize(
        QSize(kAlertWidth, heightForWidth(kAlertWidth) > 0 ? heightForWidth(kAlertWidth) : sizeHint().height()));
    return Presentation::notice(this, over);
}

// An index out of range is ignored. An action without a handler, such as a plain Cancel, just
// closes the alert.
void Alert::run(int index) {
    if (index < 0 || index >= m_actions.size()) return;
    auto handler = m_actions[index].handler;  // the alert goes with its presentation
    if (auto* p = presentation()) p->dismiss();
    if (handler) handler();
}

// With two actions of the same text the first one runs; a click goes by index instead. Unknown
// text does nothing.
void Alert::trigger(const QString& actionText) {
    for (int i = 0; i < m_actions.size(); ++i)
        if (m_actions[i].text == actionText) return run(i);
}

// Without a Cancel action Esc closes the alert and runs no handler. Either way the key stops here;
// other keys go on to the base class.
void Alert::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        for (int i = 0; i < m_actions.size(); ++i)
            if (m_actions[i].style == ActionStyle::Cancel) return run(i);
        if (auto* p = presentation()) p->dismiss();
        return;
    }
    ViewController::keyPressEvent(e);
}

ActionSheet::ActionSheet(const QString& title, QWidget* parent)
    : ViewController(parent), m_layout(new QVBoxLayout(this)) {
    setTitle(title);
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(4);
    if (!title.isEmpty()) {
        auto* t = new QLabel(title, this);
        t->setAlignment(Qt::AlignCenter);
        t->setFont(Theme::font(FontRole::Caption));
        Theme::setTextColor(t, colors::kCaption);
        m_layout->addWidget(t);
    }
}

ActionSheet& ActionSheet::addAction(const QString& text, std::function<void()> handler, ActionStyle style, Icon icon) {
    auto* b = new Button(text, this);
    if (icon != Icon::None) b->setIcon(icon);
    if (style == ActionStyle::Destructive)
        b->setKind(Button::Kind::Destructive);
    else if (style == ActionStyle::Cancel)
        b->setKind(Button::Kind::Filled);
    m_actions.append({text, std::move(handler)});
    m_layout->addWidget(b);
    // Cancel counts as safe too. For Delete (destructive), Rename, Cancel this picks Rename; if
    // every action is destructive it stays null and show() moves no focus.
    if (!m_firstSafe && style != ActionStyle::Destructive) m_firstSafe = b;
    // The row is found again by its text, so texts within one sheet need to differ for each row to
    // reach its own handler.
    connect(b, &QAbstractButton::clicked, this, [this, text] { trigger(text); });
    return *this;
}

// The anchor must not be null: the size of its window decides between sheet and popover.
Presentation* ActionSheet::show(QWidget* anchor) {
    setPreferredContentSize(QSize(280, sizeHint().height()));
    Presentation* shown = nullptr;
    if (sizeClassFor(anchor->window()->size()) == SizeClass::Compact) {
        shown = Presentation::sheet(this, anchor);
    } else {
        PopoverOptions o;
        o.anchor = anchor;
        shown = Presentation::popover(this, std::move(o));
    }
    if (m_firstSafe) m_firstSafe->setFocus(Qt::PopupFocusReason);
    return shown;
}

void ActionSheet::trigger(const QString& actionText) {
    for (const auto& [text, handler] : m_actions) {
        if (text != actionText) continue;
        // A copy, because the loop variables refer into m_actions, and the call must not depend on
        // that list outliving the dismissal.
        auto h = handler;
        if (auto* p = presentation()) p->dismiss();
        if (h) h();
        return;
    }
}

}  // namespace ov::ui
