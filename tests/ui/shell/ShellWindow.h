#pragma once

// The program's main window with every page, on the test harness's application and its fake clock.

#include <QApplication>

#include <functional>
#include <memory>
#include <optional>

#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"

namespace ov::ui {

struct ShellWindow {
    test::AppHarness h;
    std::optional<ScopedUiScheduler> scope;
    TunerAppDelegate* app = nullptr;
    std::unique_ptr<AppShellHost> host;
    std::unique_ptr<MainWindow> window;

    /// `prepare` runs before the application starts, for what it should find (instruments, files).
    explicit ShellWindow(const std::function<void(test::AppHarness&)>& prepare = {}) {
        scope.emplace(h.scheduler);
        if (prepare) prepare(h);
        app = &h.launch();
        host = std::make_unique<AppShellHost>(*app);
        window = std::make_unique<MainWindow>(*host);
        host->follow(*window->tabs());
        installPages(*window->tabs(), *app);
        window->resize(1024, 768);
        window->show();
    }
    /// A second of the fake clock, and the events it posted.
    void settle() {
        h.scheduler.advance(1.0);
        QApplication::processEvents();
    }
    OVConfig& config() { return app->globals().config; }
};

}  // namespace ov::ui
