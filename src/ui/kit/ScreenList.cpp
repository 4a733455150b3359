/*
 * Keeps a name for each attached QScreen and answers by that name where screens lie, which one
 * shows a window and how to put a window on one. The constructor takes in the screens already
 * there and then follows Qt's added and removed signals. Both paths fill m_ids through follow(),
 * and the other methods translate between pointers and names through idOf().
 */
#include "ui/kit/ScreenList.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ov::ui {

QtScreenList::QtScreenList(QObject* parent) : ScreenList(parent) {
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        emit screenAdded(idOf(screen));
    });
    // Qt tells of the removal before it moves the screen's windows onto another: a direct connection, so that
    // whoever listens can take its window down first.
    connect(
        qApp, &QGuiApplication::screenRemoved, this,
        [this](QScreen* screen) {
            // The name is read before the entry goes: afterwards idOf() would fall back to the
            // plain Qt name, and "screen 2" would be reported as "screen".
            const QString id = idOf(screen);
            std::erase_if(m_ids, [screen](const auto& entry) { return entry.first == screen; });
            emit screenRemoved(id);
        },
        Qt::DirectConnection);
}

void QtScreenList::follow(QScreen* screen) {
    QString id = screen->name();
    // Numbering starts at 2: with "screen" taken, the next one becomes "screen 2", then "screen
    // 3".
    for (int n = 2; std::any_of(m_ids.begin(), m_ids.end(), [&id](const auto& e) { return e.second == id; }); ++n)
        id = screen->name() + QLatin1Char(' ') + QString::number(n);
    m_ids.emplace_back(screen, id);
    connect(screen, &QScreen::geometryChanged, this, [this, screen] { emit screenChanged(idOf(screen)); });
}

QString QtScreenList::idOf(const QScreen* screen) const {
    for (const auto& [s, id] : m_ids)
        if (s == screen) return id;
    return screen ? screen->name() : QString();
}

std::vector<ScreenInfo> QtScreenList::screens() const {
    std::vector<ScreenInfo> list;
    for (QScreen* screen : QGuiApplication::screens())
        list.push_back({idOf(screen), screen->geometry()});
    return list;
}

QString QtScreenList::screenOf(const QWidget* window) const {
    if (!window) return {};
    const QScreen* screen = window->screen();
    return screen ? idOf(screen) : QString();
}

void QtScreenList::showOn(QWidget* window, const QString& name, const QRect& geometry) {
    QScreen* target = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (idOf(screen) == name) target = screen;
    // An unknown name leaves the window untouched, neither moved nor shown.
    if (!target) return;
    window->setScreen(target);
    window->setGeometry(geometry);
    window->show();
}

}  // namespace ov::ui
