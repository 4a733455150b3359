#include "ui/kit/ScreenList.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ov::ui {

QtScreenList::QtScreenList(QObject* parent) : ScreenList(parent) {
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        emit screenAdded(screen->name());
    });
    // Qt tells of the removal before it moves the screen's windows onto another: a direct connection, so that
    // whoever listens can take its window down first.
    connect(
        qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { emit screenRemoved(screen->name()); },
        Qt::DirectConnection);
}

void QtScreenList::follow(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this, screen] { emit screenChanged(screen->name()); });
}

std::vector<ScreenInfo> QtScreenList::screens() const {
    std::vector<ScreenInfo> list;
    for (QScreen* screen : QGuiApplication::screens())
        list.push_back({screen->name(), screen->geometry()});
    return list;
}

QString QtScreenList::screenOf(const QWidget* window) const {
    if (!window) return {};
    const QScreen* screen = window->screen();
    return screen ? screen->name() : QString();
}

void QtScreenList::showOn(QWidget* window, const QString& name, const QRect& geometry) {
    QScreen* target = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) target = screen;
    if (!target) return;
    window->setScreen(target);
    window->setGeometry(geometry);
    window->show();
}

}  // namespace ov::ui
