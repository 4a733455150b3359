// "Latest News": which items show, how their text is set, and which links leave the program.
#include "ui/common/NewsList.h"

#include "base/Scheduler.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace ov::ui {
namespace {

NewsItem item(const char* title, const char* date, const char* body = "Text") {
    return NewsItem{title, body, date, ""};
}

TEST(NewsList, ShowsTheUnseenItemsOnlyAndNothingWithoutThem) {
    ManualScheduler scheduler;
    ScopedUiScheduler scope{scheduler};
    QWidget window;
    window.resize(1024, 768);
    window.show();
    NewsCollection news;
    // Newest first; an undated item between two new ones is skipped, the first old one ends the list.
    news.items = {item("New", "2026-12-20 10:00"), item("Undated", "soon"), item("Also new", "2026-12-10 08:30"),
                  item("Seen", "2026-11-01 12:00"), item("Out of order", "2026-12-25 09:00")};
    const std::int64_t since = *parseNewsTime("2026-12-01 00:00");
    std::vector<QUrl> opened;
    NewsList* list = NewsList::showRecent(news, since, &window, nullptr, [&](const QUrl& u) { opened.push_back(u); });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    QStringList titles;
    for (auto* label : list->findChildren<QLabel*>())
        titles << label->text();
    EXPECT_TRUE(titles.contains("New"));
    EXPECT_TRUE(titles.contains("Also new"));
    EXPECT_FALSE(titles.contains("Seen"));
    EXPECT_FALSE(titles.contains("Out of order"));
    EXPECT_NE(Presentation::top(&window), nullptr);
    // Only web addresses leave the program.
    list->follow(QStringLiteral("javascript:alert(1)"));
    list->follow(QStringLiteral("file:///etc/passwd"));
    list->follow(QStringLiteral("https://example.org/news"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/news")));
    Presentation::top(&window)->dismiss(false);

    const std::int64_t later = *parseNewsTime("2026-12-30 00:00");
    EXPECT_EQ(NewsList::showRecent(news, later, &window, nullptr, {}), nullptr);
    EXPECT_EQ(Presentation::top(&window), nullptr);
}

TEST(NewsList, RemarksAreSetApartAndAddressesBecomeLinksOfEscapedText) {
    const QString html =
        NewsList::bodyHtml(QStringLiteral("New sounds (free) at https://example.org/a?b=1 <b>now</b>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<i><span style=\"color:#9a9a9a\">(free)</span></i>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://example.org/a?b=1\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;now&lt;/b&gt;")));
    // Nested parentheses: only the inner run is a remark.
    EXPECT_TRUE(NewsList::bodyHtml(QStringLiteral("a (b (c) d)")).contains(QStringLiteral("(c)</span>")));
}

// The text is read in one pass: an address inside a remark is a link inside the remark, a closing parenthesis or
// full stop after an address is not part of it, "UPDATE APP" (the first, in any case) leads to the program's page,
// and what is neither stays text, escaped.
TEST(NewsList, AddressesInsideRemarksAndTheUpdateLinkKeepTheMarkupWhole) {
    const struct {
        const char* body;
        const char* html;
    } cases[] = {
        {"New (see https://example.org/a) now.",
         R"html(New <i><span style="color:#9a9a9a">(see <a href="https://example.org/a">https://example.org/a</a>)</span></i> now.)html"},
        {"At https://example.org/x. Then",
         R"html(At <a href="https://example.org/x">https://example.org/x</a>. Then)html"},
        {"Wiki https://en.example.org/A_(b) end",
         R"html(Wiki <a href="https://en.example.org/A_(b)">https://en.example.org/A_(b)</a> end)html"},
        {"Please update app (soon), then UPDATE APP again",
         R"html(Please <a href="https://orvalta.example/get">update app</a> <i><span style="color:#9a9a9a">(soon)</span></i>, then UPDATE APP again)html"},
        {"x\"<b>&(y\nz", "x&quot;&lt;b&gt;&amp;(y<br>z"},
        {"no scheme: example.org and http:// alone", "no scheme: example.org and http:// alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(NewsList::bodyHtml(QString::fromUtf8(c.body), QStringLiteral("https://orvalta.example/get")),
                  QString::fromUtf8(c.html));
    }
    EXPECT_EQ(NewsList::bodyHtml(QStringLiteral("UPDATE APP")), QStringLiteral("UPDATE APP"))
        << "without the program's page the words stay words";
}

TEST(NewsList, ThePanelFitsTheWindowAndItsSizeClass) {
    std::vector<NewsItem> items(10, NewsItem{"Title", std::string(600, 'x') + " end", "2026-12-20 10:00", ""});
    NewsList list(items, nullptr, {});
    EXPECT_EQ(list.preferredSize({1024, 768}).width(), 400);
    EXPECT_EQ(list.preferredSize({390, 844}).width(), 270);
    EXPECT_EQ(list.preferredSize({390, 844}).height(), 844 - 100);
}

}  // namespace
}  // namespace ov::ui
