/*
 * Covers news from the XML text to the signal that shows it: reading, choosing the new items,
 * checking addresses, and fetching with an ETag. The service tests send real requests to a
 * loopback server, and the answer to a check has to be queued before that check starts. Time is a
 * number in the fixture that the service reads through a callback, so hours pass by adding to it.
 * Tag, stored document and news in memory are compared after each kind of answer, since they must
 * stay in step for a 304 to be of use.
 */
#include "app/media/NewsService.h"

#include "app/media/QtApp.h"
#include "base/FileIO.h"
#include "model/OVConfig.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "support/app/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <memory>

namespace ov {
namespace {
namespace fs = std::filesystem;

/// Seconds since 1970 of a local time "yyyy-MM-dd HH:mm", computed apart from the code under test.
std::int64_t localTime(const char* text) {
    // Read as local time, so the expected values hold in whatever time zone the tests run.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).toSecsSinceEpoch();
}

TEST(NewsCollectionTest, ReadsItemsAndUpdateTime) {
    NewsCollection news;
    // The raw string needs its `xml` delimiter: the text contains `(aside)"`, and a bare `)"`
    // would end it there.
    ASSERT_TRUE(news.load({}, R"xml(<NewsCollection update_time="2026-03-01 12:30">
        <NewsItems>
          <NewsItem title="New" body="Text (aside)" date="2026-03-01 12:00" imageurl="https://example.org/a.png"/>
          <Other/>
          <NewsItem title="Old" date="2026-01-01 08:00"/>
        </NewsItems></NewsCollection>)xml"));
    EXPECT_EQ(news.updateTime, localTime("2026-03-01 12:30"));
    // The unknown element between the items is skipped, and an attribute that is missing reads as
    // an empty string.
    ASSERT_EQ(news.items.size(), 2u);
    EXPECT_EQ(news.items[0], (NewsItem{"New", "Text (aside)", "2026-03-01 12:00", "https://example.org/a.png"}));
    EXPECT_EQ(news.items[1].imageurl, "");

    ASSERT_TRUE(news.load({}, R"(<NewsCollection><NewsItems/></NewsCollection>)"));
    EXPECT_TRUE(news.items.empty()) << "an empty list clears, reads never accumulate";
    EXPECT_EQ(news.updateTime, localTime("2026-03-01 12:30")) << "a missing update time keeps the old one";

    // Put in by hand to show that a refused text leaves the items alone. A collection without a
    // `NewsItems` element is refused, whereas an empty one was accepted above.
    news.items.push_back({"Kept", "", "", ""});
    for (const char* bad : {"not xml", "<Other><NewsItems/></Other>", "<NewsCollection/>"})
        EXPECT_FALSE(news.load({}, std::string_view(bad))) << bad;
    EXPECT_EQ(news.items.size(), 1u);
}

TEST(NewsCollectionTest, NewItemsSkipUndatedAndStopAtTheFirstOldOne) {
    NewsCollection news;
    news.items = {{"a", "", "2026-03-05 10:00", ""},
                  {"b", "", "soon", ""},
                  {"c", "", "2026-03-04 10:00", ""},
                  {"d", "", "2026-02-01 10:00", ""},
                  {"e", "", "2026-03-09 10:00", ""}};
    std::vector<std::string> titles;
    // The list is taken as newest first. `a` is later and goes in, `b` has no readable date and is
    // skipped, `c` goes in, `d` is older and ends the walk, so `e` is never reached although it is
    // the newest.
    for (const NewsItem& item : newsItemsSince(news, localTime("2026-03-01 00:00")))
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "c"}));
    // The limit equals the date of `a`, which is thus not later and ends the walk at the first
    // item.
    EXPECT_TRUE(newsItemsSince(news, localTime("2026-03-05 10:00")).empty()) << "strictly later only";
}

TEST(NewsCollectionTest, OnlyWebAddressesOpen) {
    // Only http and https with a host count, whatever the case of the scheme.
    const std::pair<const char*, bool> rows[] = {
        {"https://example.org/x", true}, {"HTTP://example.org", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"ovtmet://setlists", false}, {"mailto:a@b.c", false},
        {"/relative/path", false},       {"http:///nohost", false},    {"", false},
    };
    for (const auto& [url, ok] : rows)
        EXPECT_EQ(isOpenableNewsUrl(QUrl(QString::fromLatin1(url))), ok) << url;
}

TEST(NewsCollectionTest, NewsAddressFromTheHostSetting) {
    // A bare host gets https, while an address with http or https keeps its scheme, port and path,
    // and a slash at its end is not doubled. A blank setting or another scheme gives an empty URL,
    // which means no news.
    const std::pair<const char*, const char*> rows[] = {
        {"", ""},
        {"  ", ""},
        {"news.example.org", "https://news.example.org/news.xml"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/news.xml"},
        {"https://example.org/app/", "https://example.org/app/news.xml"},
        {"file:///tmp", ""},
        {"ftp://example.org", ""},
    };
    for (const auto& [host, url] : rows)
        EXPECT_EQ(NewsService::newsUrl(QString::fromLatin1(host)).toString(), QString::fromLatin1(url)) << host;
}

// Newest item first, as the choice of new items needs it. The stored file is compared with these
// bytes exactly.
const QByteArray kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<NewsCollection update_time="2026-03-02 09:00"><NewsItems>
<NewsItem title="Two" body="Second" date="2026-03-02 09:00"/>
<NewsItem title="One" body="First" date="2026-03-01 09:00"/>
</NewsItems></NewsCollection>)";

class NewsServiceTest : public ::testing::Test {
protected:
    NewsServiceTest() {
        test::ensureApplication();
        EXPECT_TRUE(server.listening());
        // Built here and not as a member initializer because the server's address must be known.
        // The clock is handed over as a lambda, so later changes to it reach a service that
        // already exists.
        service = std::make_unique<NewsService>(
            config, defaults, network,
            NewsService::Options{server.host(), tmp / "Library", QStringLiteral("1.0"), [this] { return clock; }});
        QObject::connect(service.get(), &NewsService::recentNewsReady,
                         [this](qint64 since) { shown.push_back(since); });
        QObject::connect(service.get(), &NewsService::transferFinished, [this](bool read) { results.push_back(read); });
        // This version has handled news for long enough that new items are shown.
        defaults.setFirstRunTime(QStringLiteral("1.0"), clock - NewsService::kSeconds1970To2001 - 200000.0);
    }

    /// Runs a check and waits, on the event loop, for its transfer to end.
    bool checkAndWait() {
        // Counted before the check, so a transfer that ended before the loop starts is noticed and
        // not waited for.
        const std::size_t before = results.size();
        if (!service->checkForNews()) return false;
        QEventLoop loop;
        QObject::connect(service.get(), &NewsService::transferFinished, &loop, &QEventLoop::quit);
        QTimer guard;  // a safety net for a broken transfer, not a wait for time
        // The guard ends the loop as well; the count below tells a finished transfer from a lapsed
        // guard.
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(10000);
        if (results.size() == before) loop.exec();
        EXPECT_GT(results.size(), before) << "the transfer did not end";
        return true;
    }
    void laterByHours(double hours) { clock += hours * 3600.0; }
    std::string stored() const {
        std::string bytes;
        readFile(tmp / "Library" / "news.xml", bytes);
        return bytes;
    }

    test::WithApplication app;
    test::TempDir tmp;
    OVConfig config;
    // Kept in the temporary directory, so a run neither reads nor changes the user's own settings.
    UserDefaults defaults{QString::fromStdString((tmp / "defaults.conf").string())};
    QNetworkAccessManager network;
    test::LoopbackHttpServer server;
    // Seconds since 1970, while first run times count from 2001. The constructor puts the first
    // run 200000 s, about 2.3 days, before this moment, which is past the first day's wait.
    double clock = static_cast<double>(localTime("2026-03-10 12:00"));
    // Declared after the config, defaults and network it is built with, so it is destroyed before
    // them.
    std::unique_ptr<NewsService> service;
    // The `since` value of each announcement, and below it whether each transfer ended with news
    // that could be read.
    std::vector<qint64> shown;
    std::vector<bool> results;
};

TEST_F(NewsServiceTest, NothingIsRequestedWithoutHostOrWhenSwitchedOff) {
    service->setHost({});
    EXPECT_FALSE(service->checkForNews());
    // The host is set again first, so the next refusal can only come from the switch.
    service->setHost(server.host());
    config.check_for_news.set(false);
    EXPECT_FALSE(service->checkForNews());
    // Gives a request sent by mistake the chance to reach the server before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests.empty());
    // A refused check doesn't count as one, so it can't hold up the next by an hour.
    EXPECT_EQ(config.last_news_check_time, 0.0);
}

TEST_F(NewsServiceTest, FetchesShowsThenAsksWithTheTagHourly) {
    server.enqueue({"HTTP/1.1 200 OK\r\nETag: \"v1\"", kDocument});
    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(results.back(), true);
    // Announced from 0 because no news had been seen yet. The document's update time is then
    // stored, and that keeps the same items from being announced again.
    EXPECT_EQ(shown, std::vector<qint64>{0});
    EXPECT_EQ(config.last_news_update_time, static_cast<double>(localTime("2026-03-02 09:00")));
    EXPECT_EQ(service->news().items.size(), 2u);
    EXPECT_EQ(defaults.newsEtag(), QStringLiteral("\"v1\""));
    EXPECT_EQ(stored(), kDocument.toStdString());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].startsWith("GET /news.xml "));
    EXPECT_FALSE(server.requests[0].toLower().contains("if-none-match"));

    laterByHours(0.5);
    EXPECT_FALSE(service->checkForNews()) << "one request an hour";

    // Now 1.5 hours after the first request, so the next one is allowed.
    laterByHours(1.0);
    // A 304 carries no body: the result can only be true because the file stored by the first
    // answer is read.
    server.enqueue({"HTTP/1.1 304 Not Modified\r\nETag: \"v1\"", {}});
    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(results.back(), true) << "the stored document is read again";
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(server.requests[1].toLower().contains("if-none-match: \"v1\""));
    EXPECT_EQ(stored(), kDocument.toStdString());
    EXPECT_EQ(shown.size(), 1u) << "nothing new is shown twice";
}

TEST_F(NewsServiceTest, FailedTransfersNeverPinOldNews) {
    server.enqueue({"HTTP/1.1 200 OK\r\nETag: \"v1\"", kDocument});
    ASSERT_TRUE(checkAndWait());

    // An error answer and a body cut short: the tag, the file and the news stay.
    server.enqueue({"HTTP/1.1 500 Oops\r\nETag: \"bad\"", "<html>error</html>"});
    server.enqueue({"HTTP/1.1 200 OK\r\nETag: \"v2\"", kDocument, true});
    // Each round takes one of the two queued answers. Both bring a tag of their own, and keeping
    // it would make the server answer 304 from then on for news that never arrived.
    for (int i = 0; i < 2; ++i) {
        laterByHours(2);
        ASSERT_TRUE(checkAndWait());
        EXPECT_EQ(results.back(), false);
        EXPECT_EQ(defaults.newsEtag(), QStringLiteral("\"v1\""));
        EXPECT_EQ(stored(), kDocument.toStdString());
        EXPECT_EQ(service->news().items.size(), 2u);
    }

    // A whole body that is no news document: its tag is not kept, so the next request asks for everything.
    server.enqueue({"HTTP/1.1 200 OK\r\nETag: \"v3\"", "not news"});
    laterByHours(2);
    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(results.back(), false);
    // The old tag goes too, not only `v3`, so the next request is sent without any.
    EXPECT_FALSE(defaults.newsEtag());
    EXPECT_EQ(service->news().items.size(), 2u) << "the news in memory is not touched";
    // Only there to end the transfer; what counts is that the request carried no tag.
    server.enqueue({"HTTP/1.1 304 Not Modified", {}});
    laterByHours(2);
    ASSERT_TRUE(checkAndWait());
    EXPECT_FALSE(server.requests.back().toLower().contains("if-none-match"));
}

TEST_F(NewsServiceTest, NotModifiedWithoutStoredFileDropsTheTag) {
    // A tag without a stored file: the server says nothing has changed, yet there is nothing to
    // read. If the tag stayed, each later request could get the same answer and the news would
    // never come.
    defaults.setNewsEtag(QStringLiteral("\"old\""));
    server.enqueue({"HTTP/1.1 304 Not Modified\r\nETag: \"old\"", {}});
    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(results.back(), false);
    EXPECT_FALSE(defaults.newsEtag());
}

TEST_F(NewsServiceTest, FirstDayOfAVersionWaits) {
    defaults.setFirstRunTime(QStringLiteral("2.0"), 0);  // another version's time
    // Version 2.1 has no first run time yet. The new service replaces the fixture's, whose
    // connections go with it, so both signals are connected again; `checkAndWait` counts on
    // `results` being filled.
    service = std::make_unique<NewsService>(
        config, defaults, network,
        NewsService::Options{server.host(), tmp / "Library", QStringLiteral("2.1"), [this] { return clock; }});
    QObject::connect(service.get(), &NewsService::recentNewsReady, [this](qint64 since) { shown.push_back(since); });
    QObject::connect(service.get(), &NewsService::transferFinished, [this](bool read) { results.push_back(read); });

    server.enqueue({"HTTP/1.1 200 OK\r\nETag: \"v1\"", kDocument});
    ASSERT_TRUE(checkAndWait());
    // The document is read but not announced, and the update time stays 0 so that the items still
    // count as new later.
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(config.last_news_update_time, 0.0);
    ASSERT_TRUE(defaults.firstRunTime(QStringLiteral("2.1")));
    // The time of this first check is kept as the version's first run, converted to seconds since
    // 2001.
    EXPECT_DOUBLE_EQ(*defaults.firstRunTime(QStringLiteral("2.1")), clock - NewsService::kSeconds1970To2001);

    // Exactly 24 hours are enough. The server has nothing newer, but the stored document is read
    // again and its items are now announced, still from 0.
    laterByHours(24);
    server.enqueue({"HTTP/1.1 304 Not Modified\r\nETag: \"v1\"", {}});
    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(shown, std::vector<qint64>{0});
}

}  // namespace
}  // namespace ov
