/*
 * Follows links and action names from raw text to their effect: query strings are split and
 * decoded, set list links are built and read back in the same encoding, and a handler answers each
 * link with a return value and signals. Actions go by name or value into an `ActionRouter`, which
 * calls `ActionTargets`, writes the last page to the config and emits signals for what the window
 * has to do. The router tests share one fixture that records calls and signals in order. Its
 * scheduler is advanced by hand, so the delayed refresh is checked without waiting.
 */
#include "app/links/ActionRouter.h"
#include "app/links/SetlistLinks.h"
#include "app/links/UrlQuery.h"

#include "base/Scheduler.h"
#include "model/OVConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov {
namespace {

TEST(UrlQuery, ParsesFormEncodedPairs) {
    const auto q = queryComponentsFromString(QStringLiteral("a=1&a=2&b=x+y%21"));
    // A repeated key collects its values in the order they occur. In a value `+` reads as a space
    // and `%21` as `!`, so `x+y%21` gives `x y!`.
    EXPECT_EQ(q.value(QStringLiteral("a")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(q.value(QStringLiteral("b")), QStringList{QStringLiteral("x y!")});

    // A part without `=` is dropped, while an empty key is kept: `=x` lands under the empty
    // string. `a=` gives one empty value, which is not the same as no value.
    EXPECT_EQ(queryComponentsFromString(QStringLiteral("flag&c=5")).keys(), QStringList{QStringLiteral("c")});
    const auto empty = queryComponentsFromString(QStringLiteral("=x&a="));
    EXPECT_EQ(empty.value(QString()), QStringList{QStringLiteral("x")});
    EXPECT_EQ(empty.value(QStringLiteral("a")), QStringList{QString()});
    // Keys are decoded like values. A literal plus has to arrive as `%2B`, and `+` must be
    // replaced before the percent codes are decoded, or this one would end up as a space.
    EXPECT_EQ(queryComponentsFromString(QStringLiteral("a+b=c%2Bd")).value(QStringLiteral("a b")),
              QStringList{QStringLiteral("c+d")});
    // A value that can't be decoded costs only its own pair; the pairs after it are still read.
    const auto bad = queryComponentsFromString(QStringLiteral("c=%zz&d=1"));
    EXPECT_FALSE(bad.contains(QStringLiteral("c")));
    EXPECT_EQ(bad.value(QStringLiteral("d")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(queryComponentsFromString(QString()).isEmpty());
    // A URL without a query gives no result at all, unlike an empty query string, which gives an
    // empty map.
    EXPECT_FALSE(queryComponents(QUrl(QStringLiteral("ovtmet://open"))).has_value());
    EXPECT_EQ(queryComponents(QUrl(QStringLiteral("ovtmet://open?k=%C3%A9")))->value(QStringLiteral("k")),
              QStringList{QStringLiteral("é")});
    EXPECT_FALSE(decodeUrlFormat(QStringLiteral("%C3")).has_value());  // cut-off UTF-8
}

TEST(UrlQuery, EncodesAndWrites) {
    // `&` is left as it is, so this encoding alone doesn't keep a text with `&` together as one
    // value of a query.
    EXPECT_EQ(encodeUrlFormat(QStringLiteral("a b&c")), QStringLiteral("a+b&c"));
    EXPECT_EQ(*decodeUrlFormat(encodeUrlFormat(QStringLiteral("a b&c"))), QStringLiteral("a b&c"));
    // Other text is escaped by its UTF-8 bytes, so `é` takes two codes. `#` has to be escaped
    // because it would start the fragment of a URL.
    EXPECT_EQ(encodeUrlFormat(QStringLiteral("é#")), QStringLiteral("%C3%A9%23"));
    QueryComponents q;
    q[QStringLiteral("k")] = {QStringLiteral("1"), QStringLiteral("2")};
    // A key with two values is written as two pairs, which the parser gathers into one list again.
    EXPECT_EQ(*stringFromQueryComponents(q), QStringLiteral("k=1&k=2"));
    EXPECT_FALSE(stringFromQueryComponents({}).has_value());
}

TEST(SetlistLinkTest, BuildsTheFourForms) {
    // The flag picks the path, and an empty document leaves out `d` altogether instead of writing
    // `d=`.
    EXPECT_EQ(setlistLinkUrl({true, "abc", ""}).toString(), "ovtmet://setlists/subscribe?c=abc");
    EXPECT_EQ(setlistLinkUrl({true, "abc", "d1"}).toString(), "ovtmet://setlists/subscribe?c=abc&d=d1");
    EXPECT_EQ(setlistLinkUrl({false, "abc", ""}).toString(), "ovtmet://setlists/unsubscribe?c=abc");
    EXPECT_EQ(setlistLinkUrl({false, "abc", "d1"}).toString(), "ovtmet://setlists/unsubscribe?c=abc&d=d1");
}

TEST(SetlistLinkTest, IdsAreEncodedAndComeBackWhole) {
    // Each pair holds characters with a meaning of their own in a URL. Unescaped, `a&d=evil` would
    // bring in a second `d`, `x#y` would lose its end to the fragment, and `%41` would come back
    // as `A`.
    const std::vector<std::pair<QString, QString>> ids = {
        {"a&d=evil", "x#y"}, {"100% real", "b+c=d"}, {"Übung/..", "?"}, {"a b", "%41"}};
    for (const auto& [collection, document] : ids) {
        const QUrl url = setlistLinkUrl({true, collection, document});
        ASSERT_TRUE(url.isValid()) << collection.toStdString();
        // The slash, dots and question mark of an id must stay inside the query and not alter the
        // path.
        EXPECT_EQ(url.path(), "/subscribe");
        const auto back = parseSetlistLink(url);
        ASSERT_TRUE(back) << url.toString().toStdString();
        EXPECT_EQ(back->collection, collection);
        EXPECT_EQ(back->document, document);
    }
}

TEST(SetlistLinkTest, ParsesOnlyOurLinks) {
    struct Row {
        const char* url;
        bool handled;
        bool subscribe;
        const char* collection;
        const char* document;
    };
    // Scheme, host and path must all match, and `c` must be there and not empty; `d` is optional
    // and reads as empty when missing. Of a repeated `c` the first value counts, so `c=one&c=two`
    // gives `one`.
    const Row rows[] = {
        {"ovtmet://setlists/subscribe?c=one&c=two&d=x", true, true, "one", "x"},
        {"ovtmet://setlists/unsubscribe?c=one", true, false, "one", ""},
        {"ovtmet://setlists/subscribe?c=my+set&d=a%2Bb", true, true, "my set", "a+b"},  // as a web form writes it
        {"ovtmet://setlists/subscribe", false, false, "", ""},
        {"ovtmet://setlists/subscribe?d=x", false, false, "", ""},
        {"ovtmet://setlists/subscribe?c=", false, false, "", ""},
        {"ovtmet://other/subscribe?c=one", false, false, "", ""},
        {"ovtmet://setlists/delete?c=one", false, false, "", ""},
        {"https://setlists/subscribe?c=one", false, false, "", ""},
    };
    for (const Row& row : rows) {
        const auto link = parseSetlistLink(QUrl(QString::fromUtf8(row.url)));
        ASSERT_EQ(link.has_value(), row.handled) << row.url;
        // A refused row has no link to look into; its remaining columns are only fillers.
        if (!link) continue;
        EXPECT_EQ(link->subscribe, row.subscribe) << row.url;
        EXPECT_EQ(link->collection, row.collection) << row.url;
        EXPECT_EQ(link->document, row.document) << row.url;
    }
}

// Nothing is stored for a subscription here, so the user is told that nothing was subscribed; a link that can't be
// read is told of too, and only unsubscribing (which changes nothing either way) is silent.
TEST(SetlistLinkTest, ALinkNeverSaysMoreThanWasDone) {
    SetlistLinkHandler handler;
    std::vector<QString> titles;
    std::vector<QString> messages;
    int changed = 0;
    QObject::connect(&handler, &SetlistLinkHandler::alertRequested,
                     [&](const QString& title, const QString& message, const QString&) {
                         titles.push_back(title);
                         messages.push_back(message);
                     });
    QObject::connect(&handler, &SetlistLinkHandler::metronomeGroupsChanged, [&] { ++changed; });
    EXPECT_TRUE(handler.handle(QUrl("ovtmet://setlists/subscribe?c=abc&d=doc")));
    EXPECT_TRUE(handler.handle(QUrl("ovtmet://setlists/subscribe?c=abc")));
    EXPECT_TRUE(handler.handle(QUrl("ovtmet://setlists/unsubscribe?c=abc")));
    // All three links signal a change, the one that unsubscribes included, but only the two that
    // subscribe raise an alert.
    EXPECT_EQ(changed, 3);
    ASSERT_EQ(titles.size(), 2u);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(titles[i], "Not Subscribed");
        EXPECT_FALSE(messages[i].startsWith("Subscribed")) << messages[i].toStdString();
        EXPECT_TRUE(messages[i].contains("Nothing was subscribed")) << messages[i].toStdString();
    }
    for (const char* bad : {"ovtmet://setlists/subscribe", "ovtmet://setlists/subscribe?c=", "ovtmet://elsewhere",
                            "ovtmet://setlists/delete?c=one", "ovtmet://%%%"}) {
        // Cleared for each link, so that the size check below proves one alert per refused link.
        titles.clear();
        messages.clear();
        EXPECT_FALSE(handler.handle(QUrl(QString::fromLatin1(bad)))) << bad;
        ASSERT_EQ(titles.size(), 1u) << bad;
        EXPECT_EQ(titles[0], "Link Not Opened") << bad;
    }
    // Still the three from before: a refused link must not signal a change.
    EXPECT_EQ(changed, 3);
}

TEST(ActionNameTest, NamesRoundTripWithoutCase) {
    for (AppAction a : actionsInListOrder()) {
        EXPECT_EQ(actionFromName(actionName(a)), a);
        // Lookup ignores case, so no two action names may differ by case alone.
        EXPECT_EQ(actionFromName(actionName(a).toLower()), a);
    }
    // A new action has to be added to the list and counted here.
    EXPECT_EQ(actionsInListOrder().size(), 14u);
    EXPECT_EQ(actionFromName("showtuner"), AppAction::ShowTuner);
    EXPECT_EQ(actionTitle(AppAction::ShowSoundString), "Show Sound Strings");
    // The whole name must match: `startMet` is an action, but a longer word that begins with it is
    // not.
    EXPECT_FALSE(actionFromName("startMetronome"));
    EXPECT_FALSE(actionFromName(""));
}

/// Records what the actions did.
struct FakeTargets final : ActionTargets {
    // Both start out empty, which the router takes as nothing loaded and nothing recorded.
    std::filesystem::path loaded, lastTake;
    // One list for all methods, so a test can also check the order of calls to different targets.
    std::vector<std::string> calls;
    std::filesystem::path loadedFile() const override { return loaded; }
    std::filesystem::path lastRecordedFile() const override { return lastTake; }
    void startPlaying() override { calls.push_back("startPlaying"); }
    void startPlayingFile(const std::filesystem::path& f) override { calls.push_back("play " + f.string()); }
    void stopPlaying() override { calls.push_back("stopPlaying"); }
    void startRecordingMic() override { calls.push_back("record"); }
    void stopRecording() override { calls.push_back("stopRecording"); }
    void setMetronomeEnabled(bool on) override { calls.push_back(on ? "met on" : "met off"); }
    void startExercise() override { calls.push_back("exercise on"); }
    void stopExercise() override { calls.push_back("exercise off"); }
    void setSidePanelAudio() override { calls.push_back("panel audio"); }
    void updatePageSessionDurations() override { calls.push_back("page time"); }
};

// Gathers each signal of the router in a list or counter. The router works on the fixture's own
// config, targets and scheduler, where the tests read its effects, so it is declared after them.
class ActionRouterTest : public ::testing::Test {
protected:
    ActionRouterTest() {
        QObject::connect(&router, &ActionRouter::pageRequested, [this](int p) { pages.push_back(p); });
        QObject::connect(&router, &ActionRouter::recordingFilesRequested, [this](int p) { fileLists.push_back(p); });
        QObject::connect(&router, &ActionRouter::sidePanelRefreshRequested, [this] { ++refreshes; });
        QObject::connect(&router, &ActionRouter::tonePlayTypeRequested, [this](int t) { playTypes.push_back(t); });
        QObject::connect(&router, &ActionRouter::stringTunerRequested, [this] { ++stringTuner; });
    }
    OVConfig config;
    FakeTargets targets;
    ManualScheduler scheduler;
    ActionRouter router{config, targets, scheduler};
    std::vector<int> pages, fileLists, playTypes;
    int refreshes = 0, stringTuner = 0;
};

TEST_F(ActionRouterTest, StartPlaybackPrefersLoadedFileThenLastTake) {
    // With only a last take, that file is played by its path. Once a file is loaded too, it wins
    // and is started without a path, since it is already in place.
    targets.lastTake = "/rec/take.wav";
    router.perform(AppAction::StartPlayback);
    targets.loaded = "/rec/loaded.wav";
    router.perform(AppAction::StartPlayback);
    EXPECT_EQ(targets.calls,
              (std::vector<std::string>{"panel audio", "play /rec/take.wav", "panel audio", "startPlaying"}));
    // Both requests were made at time 0. None has fired at 0.69 and just one at 0.71; had the
    // first stayed pending as well, the count would be 2.
    scheduler.advance(0.69);
    EXPECT_EQ(refreshes, 0);
    scheduler.advance(0.02);
    EXPECT_EQ(refreshes, 1) << "a later request replaces the pending refresh";
}

TEST_F(ActionRouterTest, StartPlaybackWithNothingToPlayOpensTheFileList) {
    // From page 3 the router first moves to page 2, stores it as the last used page and asks for
    // the file list there. On page 1 it asks for the list of page 1 itself.
    router.setCurrentPage(3);
    router.perform(AppAction::StartPlayback);
    EXPECT_EQ(pages, std::vector<int>{2});
    EXPECT_EQ(config.last_used_page, MainPage::Analysis);
    EXPECT_EQ(fileLists, std::vector<int>{2});
    router.setCurrentPage(1);
    router.perform(AppAction::StartPlayback);
    EXPECT_EQ(fileLists, (std::vector<int>{2, 1}));
    // Well past the delay of a refresh: where no playback began, none may be pending.
    scheduler.advance(1.0);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(ActionRouterTest, EachActionReachesItsTarget) {
    EXPECT_TRUE(router.perform(QStringLiteral("startMet")));
    EXPECT_TRUE(router.perform(QStringLiteral("STOPMET")));
    EXPECT_FALSE(router.perform(QStringLiteral("dance")));
    router.perform(AppAction::StartRecording);
    router.perform(AppAction::StopRecording);
    router.perform(AppAction::StopPlayback);
    // Starting a recording turns the side panel to audio first, stopping one doesn't. The unknown
    // name left no call behind.
    EXPECT_EQ(targets.calls,
              (std::vector<std::string>{"met on", "met off", "panel audio", "record", "stopRecording", "stopPlaying"}));

    router.perform(AppAction::ShowSoundKeyboard);
    router.perform(AppAction::ShowSoundWheel);
    router.perform(AppAction::ShowMet);
    router.perform(AppAction::ShowAnalysis);
    router.perform(AppAction::ShowSoundString);
    // Keyboard and wheel share page 1 and differ only in the play type, 2 and 0. The string tuner
    // has a signal of its own and opens page 0, which is why `Tuner` is the last used page at the
    // end.
    EXPECT_EQ(playTypes, (std::vector<int>{2, 0}));
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 3, 2, 0}));
    EXPECT_EQ(stringTuner, 1);
    EXPECT_EQ(config.last_used_page, MainPage::Tuner);
}

}  // namespace
}  // namespace ov
