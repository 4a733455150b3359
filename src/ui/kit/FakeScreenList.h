#pragma once

#include "ui/kit/ScreenList.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>

namespace ov::ui {

/// Screens that a test adds, removes and resizes. A window it is asked to show stands on that screen; every
/// other window stands on the first screen. `shownOn` keeps every screen a window was ever shown on.
class FakeScreenList : public ScreenList {
public:
    using ScreenList::ScreenList;

    void add(const QString& name, QRect geometry) {
        m_screens.push_back({name, geometry});
        emit screenAdded(name);
    }
    void remove(const QString& name) {
        emit screenRemoved(name);
        std::erase_if(m_screens, [&](const ScreenInfo& s) { return s.name == name; });
        // As Qt does: what was left on the screen moves to the first one.
        for (auto& [window, screen] : m_placed)
            if (screen == name && window) {
                screen = m_screens.empty() ? QString() : m_screens.front().name;
                if (window->isVisible()) m_history.push_back({window, screen});
            }
    }
    void resize(const QString& name, QRect geometry) {
        for (ScreenInfo& s : m_screens)
            if (s.name == name) s.geometry = geometry;
        emit screenChanged(name);
    }

    std::vector<ScreenInfo> screens() const override { return m_screens; }
    QString screenOf(const QWidget* window) const override {
        for (const auto& [w, screen] : m_placed)
            if (w == window) return screen;
        return m_screens.empty() ? QString() : m_screens.front().name;
    }
    void showOn(QWidget* window, const QString& name, const QRect& geometry) override {
        std::erase_if(m_placed, [](const auto& p) { return !p.first; });
        m_placed.push_back({window, name});
        m_history.push_back({window, name});
        window->setGeometry(QRect(QPoint(0, 0), geometry.size()));
        window->show();
    }

    /// Whether `window` was ever shown on the screen `name`.
    bool everShownOn(const QWidget* window, const QString& name) const {
        return std::any_of(m_history.begin(), m_history.end(),
                           [&](const auto& p) { return p.first == window && p.second == name; });
    }
    int showCount() const { return int(m_history.size()); }

private:
    std::vector<ScreenInfo> m_screens;
    std::vector<std::pair<QPointer<QWidget>, QString>> m_placed;
    std::vector<std::pair<const QWidget*, QString>> m_history;
};

}  // namespace ov::ui
