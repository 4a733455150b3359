#include "ui/shell/MainWindow.h"

#include "ui/kit/Presentation.h"
#include "ui/shell/MainTabBarController.h"

#include <QKeyEvent>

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
    if (e->type() == QEvent::WindowStateChange) {
        if (windowState() & Qt::WindowMinimized)
            m_tabs->stopTimer();
        else
            m_tabs->metronomeStateChanged();
    }
    QWidget::changeEvent(e);
}

}  // namespace ov::ui
