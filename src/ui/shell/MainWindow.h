#pragma once

#include <QWidget>

namespace ov::ui {

class MainTabBarController;
class ShellHost;
}  // namespace ov::ui
namespace ov {
class OVConfig;
}
namespace ov::ui {

/// The application's window: the tab bar controller fills it. Ctrl+1 to Ctrl+5 choose a tab, Esc closes what is
/// presented on top, Ctrl+Q closes the window and so ends the program, Ctrl+Z and Ctrl+Shift+Z undo and redo in
/// the history of the editor shown (see nameUndoHistory). A window that is minimised or hidden (unmapped,
/// so not exposed anywhere) puts the application in the background, and showing it again brings it back; the tab bar
/// controller tells the rest. Losing the focus is not the background. Its place, size and maximised state are
/// kept in the settings and come back at the next start, on a screen that is there. Main thread only.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 1024;
    static constexpr int kInitialHeight = 768;
    static constexpr int kMinimumSide = 360;

    explicit MainWindow(ShellHost& host, QWidget* parent = nullptr);
    MainTabBarController* tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Reads the window's state now and passes a change on.
    void updateBackground();
    void restorePlace();
    /// Keeps the window's normal place and size and its maximised state in the settings.
    void storePlace();

    OVConfig& m_config;
    MainTabBarController* m_tabs;
    bool m_everExposed = false;
    bool m_closing = false;
};

}  // namespace ov::ui
