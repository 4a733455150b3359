#include "ui/shell/MainWindow.h"

#include "ui/kit/Presentation.h"
#include "ui/shell/MainTabBarController.h"

#include <QKeyEvent>
#include <QWindow>

namespace ov::ui {

MainWindow::MainWindow(ShellHost& host, QWidget* parent)
    : QWidget(parent), m_tabs(new MainTabBarController(host, this)) {
    setWindowTitle(tr("Orvalta"));
    setMinimumSize(kMinimumSide, kMinimumSide);
    resize(kInitialWidth, kInitialHeight);
    m_tabs->selectStoredPage();
}

void MainWindow::resizeEvent(QResizeEvent*) { m_tabs->setGeometry(rect()); }

void MainWindow::keyPressEvent(QKeyEvent* e) {
    // Closing the window ends the program, which saves on its way out. Ctrl+Q also where the desktop's own
    // key scheme knows no quit key.
    if (e->matches(QKeySequence::Quit) || e->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Escape && Presentation::top(this)) {
        Presentation::top(this)->dismiss();
        return;
    }
    const int tab = e->key() - Qt::Key_1;
    if ((e->modifiers() & Qt::ControlModifier) && tab >= 0 && tab < MainTabBarController::TabCount) {
        m_tabs->tapTab(tab);
        return;
    }
    QWidget::keyPressEvent(e);
}

void MainWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) updateBackground();
    QWidget::changeEvent(e);
}

void MainWindow::showEvent(QShowEvent* e) {
    // The platform window exists from the first show on; its exposure tells whether anything of it is seen.
    if (QWindow* w = windowHandle()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
    QWidget::showEvent(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // Closing ends the program, which saves for itself: the hiding that comes with it is not the background.
    m_closing = true;
    QWidget::closeEvent(e);
    if (!e->isAccepted()) m_closing = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window's exposure is already updated when its expose event arrives.
    if (watched == windowHandle() && event->type() == QEvent::Expose) updateBackground();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::updateBackground() {
    if (m_closing) return;
    const QWindow* w = windowHandle();
    const bool exposed = w && w->isExposed();
    if (exposed) m_everExposed = true;
    // Before it was first seen the window is only starting: not exposed yet, but not in the background.
    m_tabs->setInBackground(isMinimized() || (m_everExposed && !exposed));
}

}  // namespace ov::ui
