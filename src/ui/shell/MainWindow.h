#pragma once

#include <QWidget>

namespace ov::ui {

class MainTabBarController;
class ShellHost;

/// The application's window: the tab bar controller fills it. Ctrl+1 to Ctrl+5 choose a tab, Esc closes what is
/// presented on top, and minimising stops the visual metronome until the window comes back. Main thread only.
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
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;

private:
    MainTabBarController* m_tabs;
};

}  // namespace ov::ui
