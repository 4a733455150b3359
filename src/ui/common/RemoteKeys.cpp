#include "ui/common/RemoteKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "midi/HidKeys.h"
#include "midi/RemoteControl.h"

namespace ov::ui {

RemoteKeys::RemoteKeys(RemoteControlManager& manager, QObject* parent) : QObject(parent), m_manager(manager) {
    qApp->installEventFilter(this);
}

RemoteKeys::~RemoteKeys() { qApp->removeEventFilter(this); }

bool RemoteKeys::takesTyping(const QWidget* widget) {
    if (!widget) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

bool RemoteKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // A key press travels from the window to the focused widget and up through its parents: take it once, where
    // it is first delivered to a widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (!widget || widget != (focus ? focus : widget->window())) return false;
    if (takesTyping(focus)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key held down repeats; a keyboard key counts once for each press.
    if (key->isAutoRepeat()) return false;
    const std::int64_t usage = hidUsageFromQtKey(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
    // The bindings only listen: a bound key still does what it does on the page. A key being learned is the
    // binding screen's alone.
    const bool learning = m_manager.isLearning();
    return m_manager.processKeyCode(usage) && learning;
}

}  // namespace ov::ui
