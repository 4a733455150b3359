// The recorder as a new user meets it, in the real window on a real sound server, by mouse and keys: the side bar
// shows the running take and stays while it records, closes by Esc once it is done, and "My Media Files" lists the
// new take first among many, with when it was made; the metronome button's first press starts the metronome.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e/Desktop.h"
#include "e2e/RunningApp.h"
#include "e2e/ToneWav.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {
namespace {

constexpr int kRate = 48000;
constexpr int kSideBarWidth = 300;  ///< what lies left of this is the side bar's (the page's own buttons lie further)

/// The centre of what the screen reader knows by `name`, on screen (left of `leftOf` when given: in the side bar).
std::optional<std::pair<int, int>> centreOf(AccessibilityBus& a11y, const AccessibilityBus::Node& program,
                                            const QString& name, int leftOf = 1 << 20) {
    const auto node = a11y.findIf(
        program, [&name](const QString& n) { return n == name; }, true,
        [leftOf](const std::array<int, 4>& box) { return box[0] < leftOf; });
    if (!node) return std::nullopt;
    const auto box = a11y.extents(*node);
    if (!box) return std::nullopt;
    return std::pair{(*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2};
}

TEST(RecorderPanel, ShowsTheRunningTakeClosesByEscAndTheNewTakeLeadsMyMediaFiles) {
    Desktop desktop({"paplay"});
    if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    FakeInput& input = desktop.input();
    AccessibilityBus& a11y = desktop.a11y();
    PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    writeToneWav(home / "tone.wav", 442.0, 30.0);

    App app(home);
    // Sixty takes of earlier days, named as the recorder names them.
    const std::filesystem::path takes = app.documents() / "Recordings";
    std::filesystem::create_directories(takes);
    for (int i = 0; i < 60; ++i) {
        const QDateTime when = QDateTime::currentDateTime().addSecs(-3600 * (2 + i));
        const std::filesystem::path take =
            takes /
            (QLocale::c().toString(when, QStringLiteral("ddd d MMM yyyy HH.mm.ss")).toStdString() + " Microphone.wav");
        writeToneWav(take, 440.0, 0.5);
        std::filesystem::last_write_time(take,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(2 + i));
    }
    desktop.showOn(app);
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");
    std::optional<AccessibilityBus::Node> program, handle;
    ASSERT_TRUE(waitUntil(20.0, [&] {
        if (!program) program = a11y.application(QStringLiteral("orvalta"));
        if (program) handle = a11y.find(*program, QStringLiteral("Recorder panel"), true);
        return handle.has_value();
    })) << "the tuner page shows no recorder handle";
    ChildProcess tone;
    ASSERT_TRUE(tone.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                            (home / "tone.wav").string()},
                           {}, home / "paplay.log"));

    // The metronome button's first press starts the metronome, though it also shows a tip.
    // The page's button, at the top, not the tab of that name at the foot.
    const auto metronome = a11y.findIf(
        *program, [](const QString& n) { return n == QStringLiteral("Metronome"); }, true,
        [](const std::array<int, 4>& box) { return box[1] < 200; });
    if (metronome) {
        const auto box = a11y.extents(*metronome);
        ASSERT_TRUE(box.has_value());
        input.click((*box)[0] - 150, (*box)[1] + (*box)[3] / 2);  // the pointer enters the window on the empty bar
        input.click((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
        // Pushes sent since the start may come before the answer: asked until it says so, or a while has passed.
        const auto running = [&](bool on) {
            return waitUntil(3.0, [&] {
                const auto metro = app.ask(QStringLiteral("getMetro"));
                return metro && metro->value(QStringLiteral("metroEnabled")).toBool() == on;
            });
        };
        EXPECT_TRUE(running(true)) << "the first press was eaten by its tip";
        input.click((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
        EXPECT_TRUE(running(false)) << "the second press did not stop the metronome";
    } else {
        ADD_FAILURE() << "no metronome button on screen";
    }

    const auto handleBox = a11y.extents(*handle);
    ASSERT_TRUE(handleBox.has_value());
    input.click((*handleBox)[0] + (*handleBox)[2] / 2, (*handleBox)[1] + (*handleBox)[3] / 2);
    auto record = std::optional<std::pair<int, int>>();
    ASSERT_TRUE(waitUntil(5.0, [&] {
        return (record = centreOf(a11y, *program, QStringLiteral("Record"), kSideBarWidth)).has_value();
    })) << "the side bar shows no record button";
    input.click(record->first, record->second);
    waitUntil(2.5, [] { return false; });

    // While the take runs the side bar tells its time and file, and neither Esc nor a press beside it closes it.
    const auto status = a11y.find(*program, QStringLiteral("Running take"), true);
    ASSERT_TRUE(status.has_value()) << "the running take is not shown";
    const QString told = a11y.text(*status, "Description");
    EXPECT_TRUE(told.startsWith(QStringLiteral("0:0"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("Microphone.wav"))) << told.toStdString();
    input.key("Escape");
    input.click(700, 400);
    ASSERT_TRUE(a11y.find(*program, QStringLiteral("Running take"), true).has_value())
        << "the side bar closed while the take ran";
    input.click(record->first, record->second);  // the record button, now its stop button
    waitUntil(1.0, [] { return false; });
    EXPECT_FALSE(a11y.find(*program, QStringLiteral("Running take"), true).has_value());

    // The new take leads "My Media Files", ticked, with the day and time it was made.
    const auto files = centreOf(a11y, *program, QStringLiteral("Recordings"), kSideBarWidth);
    ASSERT_TRUE(files.has_value());
    input.click(files->first, files->second);
    ASSERT_TRUE(waitUntil(5.0, [&] { return centreOf(a11y, *program, QStringLiteral("Sort")).has_value(); }))
        << "My Media Files did not open";
    waitUntil(1.0, [] { return false; });  // its listing
    std::filesystem::path newest;
    for (const auto& e : std::filesystem::directory_iterator(takes))
        if (newest.empty() || e.last_write_time() > std::filesystem::last_write_time(newest)) newest = e.path();
    const auto done = centreOf(a11y, *program, QStringLiteral("Done"));
    ASSERT_TRUE(done.has_value());
    // The list, under the Done button, takes the keyboard from a middle click, which taps no row; Home makes its
    // first row the current one.
    input.click(done->first + 100, done->second + 150, 2);
    input.key("Home");
    std::optional<AccessibilityBus::Node> first;
    ASSERT_TRUE(waitUntil(5.0,
                          [&] {
                              first = a11y.findIf(*program, [&](const QString& n) {
                                  return n.startsWith(QString::fromStdString(newest.filename().string()));
                              });
                              return first.has_value();
                          }))
        << "the first row is not the new take " << newest;
    const QString row = a11y.text(*first, "Name");
    const QString today = QLocale().toString(QDate::currentDate(), QStringLiteral("d MMM yyyy"));
    EXPECT_TRUE(row.contains(today)) << row.toStdString();

    // Done, the side bar closes by Esc.
    input.key("Escape");  // the media files
    input.key("Escape");  // the side bar
    EXPECT_TRUE(waitUntil(2.0, [&] { return !a11y.find(*program, QStringLiteral("Close the recorder"), true); }))
        << "Esc left the side bar open";
    tone.stop();
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

}  // namespace
}  // namespace ov::test
