#pragma once

#include <QObject>

class QWidget;

namespace ov {
class RemoteControlManager;
}

namespace ov::ui {

/// Hands every key pressed in the application's windows to the remote control, as its HID usage, unless the
/// user is typing into a text field. A key that runs a command still reaches the page; one being learned goes no
/// further. Main thread.
class RemoteKeys final : public QObject {
public:
    /// Watches the whole application from now until it is destroyed. `manager` outlives it.
    explicit RemoteKeys(RemoteControlManager& manager, QObject* parent = nullptr);
    ~RemoteKeys() override;

    /// A widget that takes typing: a line or text editor, a spin box, an editable combo box.
    static bool takesTyping(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RemoteControlManager& m_manager;
};

}  // namespace ov::ui
