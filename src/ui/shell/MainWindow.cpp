#include "ui/shell/MainWindow.h"

#include "model/OVConfig.h"
#include "ui/common/EditMenu.h"
#include "ui/kit/Presentation.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/ShellHost.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <QWindow>
#include <algorithm>

namespace ov::ui {

MainWindow::MainWindow(ShellHost& host, QWidget* parent)
    : QWidget(parent), m_config(host.config()), m_tabs(new MainTabBarController(host, this)) {
    setWindowTitle(tr("Orvalta"));
    setMinimumSize(kMinimumSide, kMinimumSide);
    resize(kInitialWidth, kInitialHeight);
    restorePlace();
    m_tabs->selectStoredPage();
}

void MainWindow::restorePlace() {
    const QStringList parts = QString::fromStdString(m_config.window_geometry).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() == 4) {
        bool ok = true;
        int v[4];
        for (int i = 0; i < 4 && ok; ++i)
            v[i] = parts[i].toInt(&ok);
        const QRect stored(v[0], v[1], std::max(v[2], kMinimumSide), std::max(v[3], kMinimumSide));
        // A place on a screen that has gone since (or a bad value) gives way to the first size on the main screen.
        const auto screens = QGuiApplication::screens();
        const bool onAScreen = std::any_of(screens.begin(), screens.end(), [&](const QScreen* s) {
            return s->availableGeometry().intersected(stored).width() >= 100 &&
                   s->availableGeometry().intersected(stored).height() >= 50;
        });
        if (ok && v[2] > 0 && v[3] > 0 && onAScreen) setGeometry(stored);
    }
    if (m_config.window_maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::storePlace() {
    if (windowState() & Qt::WindowMinimized) return;
    const bool maximized = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (m_config.window_maximized != maximized) m_config.window_maximized.set(maximized);
    if (maximized || !isVisible()) return;
    const QRect g = geometry();
    const std::string place =
        QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString();
    if (m_config.window_geometry != place) m_config.window_geometry.set(place);
}

void MainWindow::resizeEvent(QResizeEvent*) {
    m_tabs->setGeometry(rect());
    storePlace();
}

void MainWindow::moveEvent(QMoveEvent*) { storePlace(); }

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
    if (handleUndoKeys(this, *e)) return;
    const int tab = e->key() - Qt::Key_1;
    if ((e->modifiers() & Qt::ControlModifier) && tab >= 0 && tab < MainTabBarController::TabCount) {
        m_tabs->tapTab(tab);
        return;
    }
    QWidget::keyPressEvent(e);
}

void MainWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) {
        updateBackground();
        storePlace();
    }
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
