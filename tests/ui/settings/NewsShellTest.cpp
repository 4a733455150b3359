// News from the host set in the settings reaches the window of the running program as "Latest News".
#include "app/links/LinkParts.h"
#include "app/media/NewsService.h"
#include "platform/UserDefaults.h"
#include "support/app/AppHarness.h"
#include "support/app/LoopbackHttpServer.h"
#include "ui/common/NewsList.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"

#include <QApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <gtest/gtest.h>

namespace ov::ui {
namespace {

TEST(NewsShell, UnseenNewsFromTheHostFloatsOverTheWindow) {
    test::AppHarness h;
    test::TempDir dir;
    UserDefaults defaults(QString::fromStdString((dir / "defaults.ini").string()));
    QNetworkAccessManager network;
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());
    server.enqueue({"HTTP/1.1 200 OK",
                    R"(<?xml version="1.0" encoding="UTF-8"?>
<NewsCollection update_time="2026-12-20 09:00"><NewsItems>
<NewsItem title="New Sounds" body="Three new drones (free)." date="2026-12-20 09:00"/>
</NewsItems></NewsCollection>)"});
    // This version has handled news for more than a day.
    defaults.setFirstRunTime(QString(), h.wallClock.secondsSince1970() - NewsService::kSeconds1970To2001 - 200000.0);
    h.userDefaults = &defaults;
    h.network = &network;
    h.globals.config.news_host.set(server.host().toStdString());

    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();  // the launch asks for the news
    AppShellHost host(app);
    MainWindow window(host);
    installPages(*window.tabs(), app);
    window.show();
    QEventLoop loop;
    QTimer guard;  // a safety net for a broken transfer, not a wait for time
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(app.links().news(), &NewsService::transferFinished, &loop, &QEventLoop::quit);
    guard.start(10000);
    loop.exec();
    QApplication::processEvents();

    Presentation* top = Presentation::top(&window);
    ASSERT_NE(top, nullptr);
    auto* list = qobject_cast<NewsList*>(top->content());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->title(), QStringLiteral("Latest News"));
}

}  // namespace
}  // namespace ov::ui
