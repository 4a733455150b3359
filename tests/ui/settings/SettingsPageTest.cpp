// The Settings tab on the whole running program: every kind of row (switch, stepper, value, chooser, opener)
// changes what it says through mouse and keyboard, the factory reset, the language switch and its restart, and
// the page's documents.
#include "SettingsFixture.h"

#include "app/AudioSessionPolicy.h"
#include "app/PracticeSession.h"
#include "app/RemoteCommands.h"
#include "app/SettingsStore.h"
#include "app/TuningController.h"
#include "midi/RemoteControl.h"
#include "platform/PedalButtons.h"
#include "platform/UserDefaults.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "stats/StatsManager.h"
#include "support/TempDir.h"
#include "support/app/FakeSystemVolume.h"
#include "ui/common/Screens.h"
#include "ui/controls/VisibleTouches.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Stepper.h"
#include "ui/settings/Languages.h"
#include "ui/settings/OptionScreens.h"
#include "ui/settings/ShortcutsScreen.h"

#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTranslator>

#include <fstream>
#include <sstream>

namespace ov::test {
namespace {

using ui::Presentation;

// Reads the file in one go through its stream buffer. A file that can't be opened gives an empty
// string and no error, so a search in the result then simply finds nothing.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds what the tests compare the page with: the engine that is running, and the touch circles,
// which are a child of the window only while they are switched on.
struct SettingsPageTest : SettingsFixture {
    QuilAudio::AudioMixEngine& engine() { return h.app->writableEngine(); }
    bool hasVisibleTouches() const { return window->findChild<ui::VisibleTouches*>() != nullptr; }
    // Leaves a pushed screen by keyboard. The key goes to the navigation controller itself, so it
    // works whatever row has the focus, and settle() lets the transition end before top() is asked
    // again.
    void back() {
        QTest::keyClick(nav(), Qt::Key_Escape);
        settle();
    }
};

TEST_F(SettingsPageTest, SwitchRowsChangeWhatTheySwitchInTheRunningProgram) {
    struct Case {
        const char* screen;  ///< the row that opens the switch's screen; null: the page itself
        const char* title;
        std::function<void()> before;
        // Reads the effect in the engine, the window or the configuration and not in the switch,
        // so a switch that only redraws itself fails the test.
        std::function<bool()> on;
    };
    const Case cases[] = {
        {nullptr, "Visible Touches", [] {}, [this] { return hasVisibleTouches(); }},
        // The stream is opened again without input, once.
        {"Audio Options", "Output Only", [] {},
         [this] { return engine().outputOnly.load() && h.device.lastRequest().inputChannels == 0; }},
        {nullptr, "Cents Display", [] {}, [this] { return config.show_cents_display.get(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.screen) open(c.screen);
        c.before();
        auto* toggle = in<ui::Switch>(c.title);
        ASSERT_NE(toggle, nullptr);
        // Taken before the click, so that the case holds whichever way the setting starts: only
        // the change is checked, not a fixed value.
        const bool was = c.on();
        const int starts = h.device.startCount();
        click(toggle);
        EXPECT_NE(c.on(), was);
        // The title is a plain character pointer; the std::string makes this a comparison of the
        // text and not of two addresses.
        if (c.title == std::string("Output Only")) {
            EXPECT_EQ(h.device.startCount(), starts + 1);
        }
        if (c.screen) back();
        EXPECT_EQ(top(), page());
    }
    // Switched again, the circles go.
    click(in<ui::Switch>("Visible Touches"));
    // This is the second click on the same row: the first, in the loop, put the circles on the
    // window, and this one has to take the widget away and clear the session's flag too.
    EXPECT_FALSE(hasVisibleTouches());
    EXPECT_FALSE(h.app->practiceSession().visibleTouches());
}

// The quality and the stabilization of video takes are live and stored; the external display's controls are live,
// and the resolutions that the display lacks can't be chosen.
TEST_F(SettingsPageTest, VideoControlsAreLiveAndTheDisplaysModesLimitTheResolution) {
    ASSERT_NE(row("Video Quality"), nullptr);
    EXPECT_TRUE(row("Video Quality")->isEnabled());
    ASSERT_NE(row("Video Stabilization"), nullptr);
    EXPECT_TRUE(row("Video Stabilization")->isEnabled());
    const bool steady = config.video_stabilization_mode;
    click(in<ui::Switch>("Video Stabilization"));
    EXPECT_EQ(config.video_stabilization_mode.get(), !steady);
    // From here row() and in() answer for the pushed screen, until back() returns to the page.
    open("External Display Options");
    for (const char* title :
         {"External Display Output", "Resolution", "Theme", "Show Waveform", "Show Spectrum", "Show Metronome"}) {
        SCOPED_TRACE(title);
        ASSERT_NE(row(title), nullptr);
        EXPECT_TRUE(row(title)->isEnabled());
    }
    const bool before = config.external_video_enabled;
    click(in<ui::Switch>("External Display Output"));
    EXPECT_EQ(config.external_video_enabled.get(), !before) << "the switch drives the external display";
    back();

    // A display with a 1024-wide mode and none 1280 wide: HD can be chosen, wide HD can't.
    struct Case {
        bool hd, wide;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.hd << c.wide);
        // Built apart from the program's window, so that each case can answer for its own display.
        // The first function tells whether HD can be shown, the second whether wide HD can; both
        // refer to c, which outlives the screen within the round.
        ui::VideoOptionsScreen screen(config, {[&] { return c.hd; }, [&] { return c.wide; }});
        screen.resize(600, 700);
        screen.show();
        QApplication::processEvents();
        // This local hides the fixture's row() for the rest of the round. It has to come from the
        // screen made here, since row() would search the page in the main window.
        QWidget* row = screen.form()->rowNamed("Resolution");
        auto* resolution = row->findChild<ui::SegmentedControl*>();
        ASSERT_NE(resolution, nullptr);
        EXPECT_TRUE(resolution->segmentEnabled(0));
        EXPECT_EQ(resolution->segmentEnabled(1), c.hd);
        EXPECT_EQ(resolution->segmentEnabled(2), c.wide);
        // The control itself refuses what the display lacks, its row here enabled for the check.
        row->setEnabled(true);
        resolution->setCurrentIndex(0);
        resolution->setFocus();
        QTest::keyClick(resolution, Qt::Key_Right);
        // Right goes to the next segment that is enabled. With neither mode it stays at 0, and
        // with HD it stops at 1, whether or not wide HD is there as well. The 2 would be the
        // answer for a display with wide HD alone, which is not among the three cases.
        EXPECT_EQ(resolution->currentIndex(), c.hd ? 1 : c.wide ? 2 : 0);
    }
}

TEST_F(SettingsPageTest, TheInputChannelStepperChoosesTheChannelTheTunerHears) {
    open("Audio Options");
    auto* stepper = in<ui::Stepper>("Input Channel");
    ASSERT_NE(stepper, nullptr);
    ASSERT_TRUE(stepper->isEnabled());  // the fake microphone has two channels
    auto buttons = stepper->findChildren<QAbstractButton*>();
    // The buttons are used by index below, minus first and plus second, so their number is checked
    // before either is touched.
    ASSERT_EQ(buttons.size(), 2);
    // The channel starts at 0. Plus makes it 1, the last index of a stream with two channels, so
    // the next plus leaves it there; two presses of minus then go through 0 to -1. The engine's
    // own value is read as well, to show that the choice reaches the stream.
    click(buttons[1]);  // +
    EXPECT_EQ(config.input_channel, 1);
    EXPECT_EQ(engine().inputChannel.load(), 1);
    click(buttons[1]);  // the stream has no third channel
    EXPECT_EQ(config.input_channel, 1);
    click(buttons[0]);
    click(buttons[0]);
    EXPECT_EQ(config.input_channel, -1);  // both channels
    EXPECT_EQ(engine().inputChannel.load(), -1);
}

// The output is chosen as the input is: by the server's descriptions, told apart by the device's name where they
// read alike, the default first and marked. The stream then plays on the chosen one.
TEST_F(SettingsPageTest, TheOutputDeviceIsChosenAmongTheServersOutputsAndTheStreamPlaysOnIt) {
    // The server's order is null-b, null-a, hdmi. The default, null-a, moves to the front, and the
    // two that share a description get their id added to it, while the HDMI output, alone with its
    // name, is listed without one.
    h.device.setOutputDevices(
        {{"null-b", "Null Output", 2, false}, {"null-a", "Null Output", 2, true}, {"hdmi", "HDMI Audio", 2, false}});
    open("Audio Options");
    const QString names[] = {QStringLiteral("Null Output - null-a (default)"), QStringLiteral("Null Output - null-b"),
                             QStringLiteral("HDMI Audio")};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(row(names[i]), nullptr) << names[i].toStdString();
        if (i == 0) continue;
        EXPECT_GT(row(names[i])->y(), row(names[i - 1])->y()) << "the default first, then the server's order";
    }
    const int starts = h.device.startCount();
    // open() just scrolls to a row and clicks it, so on this screen it chooses a device and pushes
    // nothing. The choice must reopen the stream exactly once, hence the count taken before it.
    open(names[1]);
    EXPECT_EQ(config.output_port.get(), "null-b");
    EXPECT_EQ(h.device.lastRequest().outputDeviceId, "null-b");
    EXPECT_EQ(h.device.startCount(), starts + 1);
    open(names[2]);
    EXPECT_EQ(h.device.lastRequest().outputDeviceId, "hdmi");
}

TEST_F(SettingsPageTest, ConcertAIsReadAndShownInOneLocaleAndTakesOnlyFiniteValuesInRange) {
    // A default-constructed QLocale is a copy of the current default. That default belongs to the
    // whole process, so it is kept here and put back at the end for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The field was filled before the locale changed; the refresh writes its text again, now with
    // the German decimal comma.
    page()->form()->refresh();
    auto* field = in<ui::NumberField>("Concert A");
    ASSERT_NE(field, nullptr);
    // Replaces the whole text as a user would: the old text is selected, so the first key
    // overwrites it, and Return hands the entry over.
    auto type = [&](const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    };
    type(QStringLiteral("442,5"));
    EXPECT_DOUBLE_EQ(config.reference_freq, 442.5);
    EXPECT_DOUBLE_EQ(h.app->mainTuner().m_referenceFrequency.load(), 442.5);
    EXPECT_EQ(field->text(), QStringLiteral("442,5"));
    // Anything else brings the reference back.
    for (const char* bad : {"0", "-5", "inf", "unendlich", "1e400", "5000", "150", "abc"}) {
        // The entries are numbers outside the range (0, -5, 150, 5000), infinity in two spellings,
        // 1e400, which is beyond the largest double of about 1.8e308, and plain text. For each,
        // both the stored value and the text shown must be the last good ones.
        SCOPED_TRACE(bad);
        type(QString::fromLatin1(bad));
        EXPECT_DOUBLE_EQ(config.reference_freq, 442.5);
        EXPECT_EQ(field->text(), QStringLiteral("442,5"));
    }
    QLocale::setDefault(previous);
}

TEST_F(SettingsPageTest, ChoosersStoreTheChoiceAndTheEngineFollowsIt) {
    // The streak screen's frequency, chosen by keyboard in its menu.
    open("Show Streaks at Launch");
    auto* menu = presented<ui::DropdownMenu>();
    // presented() searches the widgets below the presentation; if that finds no menu, the
    // presentation's content is taken as the menu itself.
    if (!menu) menu = qobject_cast<ui::DropdownMenu*>(Presentation::top(window.get())->content());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 4);
    // Moves the highlight to entry 3, "Never", from wherever it starts. The limit of 8 steps,
    // twice the number of entries, ends the loop if the keys move nothing.
    for (int i = 0; i < 8 && menu->highlighted() != 3; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    EXPECT_EQ(config.show_streaks_mode, StreaksMode::Never);
    const auto labels = row("Show Streaks at Launch")->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel* l) { return l->text() == QStringLiteral("Never"); }));

    // The waveform's mode: the measurement mode rebuilds the stream when it changes, the log scale alone doesn't.
    open("Analysis Options");
    auto* mode = in<ui::SegmentedControl>("Mode");
    // Segment 1 turns the measurement on, which costs one start. Segment 2 adds the log scale and
    // costs none. Segment 0 drops both and costs the second, so the count goes starts + 1, starts
    // + 1, starts + 2.
    const int starts = h.device.startCount();
    clickSegment(mode, 1);
    EXPECT_TRUE(engine().measurementMode.load());
    EXPECT_FALSE(engine().livePeakGen().logScale.load());
    EXPECT_EQ(h.device.startCount(), starts + 1);
    clickSegment(mode, 2);
    EXPECT_TRUE(engine().livePeakGen().logScale.load());
    EXPECT_TRUE(engine().historyPeakGen().logScale.load());
    EXPECT_EQ(h.device.startCount(), starts + 1);
    // The factor belongs to the log scale, so its row is enabled with segment 2 and disabled again
    // with segment 0.
    EXPECT_TRUE(row("Log Factor")->isEnabled());
    clickSegment(mode, 0);
    EXPECT_FALSE(engine().measurementMode.load());
    EXPECT_FALSE(config.waveform_log_scaled);
    EXPECT_EQ(h.device.startCount(), starts + 2);
    EXPECT_FALSE(row("Log Factor")->isEnabled());
}

TEST_F(SettingsPageTest, OpenersPushTheirScreens) {
    struct Case {
        const char* row;
        const char* title;  ///< of the screen pushed
    };
    // A row and the screen it opens may differ in title: "External Display Options" leads to
    // "Video Options". Both are therefore listed, the first to find the row and the second to
    // prove that the right screen came.
    const Case cases[] = {
        {"Orvalta User Guide", "User Guide"},
        {"Audio Options", "Audio Options"},
        {"Analysis Options", "Analysis Options"},
        {"External Display Options", "Video Options"},
        {"Shortcuts", "Shortcuts"},
        {"Credits", "Credits"},
        {"Remote Control Commands", "Remote Control"},
        {"MIDI Settings", "MIDI"},
    };
    // An option screen stands in the list's column, centred, as narrow as the list on a wide window.
    auto inColumn = [this] {
        auto* options = qobject_cast<ui::FormScreen*>(top());
        // A screen that is not a form, such as a document, has no column to measure and is passed
        // over.
        if (!options) return;
        QWidget* content = options->form()->widget();
        // Direct children only: their geometry is in the coordinates of content, so the two
        // centres can be compared. A widget further down has its position relative to its own
        // parent.
        for (QWidget* column : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!column->isVisible()) continue;
            EXPECT_LE(column->width(), ui::SettingsPage::kColumnWidth);
            // The centres are whole pixels, so a column whose width is odd in an even content
            // can't be centred exactly; 2 pixels of slack allow for that.
            EXPECT_NEAR(column->geometry().center().x(), content->rect().center().x(), 2);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        open(c.row);
        ASSERT_NE(top(), page());
        EXPECT_EQ(top()->title(), QString::fromLatin1(c.title));
        inColumn();
        back();
        EXPECT_EQ(top(), page());
    }
    // The other pages' screens come through the shell: the tuner's calibration among them, and the recordings.
    for (const char* row : {"Calibration", "Note Names", "Alternate Temperament", "Metronome Options",
                            "Browse Recordings", "View Streaks", "Show All Activity"}) {
        SCOPED_TRACE(row);
        open(row);
        EXPECT_NE(top(), page());
        inColumn();
        back();
    }
    // The streak card is offered to copy or save; copied, its words come with the picture, 600 points at the
    // screen's scale.
    ASSERT_NE(row("Share Streak"), nullptr);
    EXPECT_TRUE(row("Share Streak")->isEnabled());
    // Emptied first, so that the wait below can't end at once on a picture left by something
    // earlier.
    QApplication::clipboard()->clear();
    open("Share Streak");
    auto* menu = presented<ui::DropdownMenu>();
    if (!menu && Presentation::top(window.get()))
        menu = qobject_cast<ui::DropdownMenu*>(Presentation::top(window.get())->content());
    ASSERT_NE(menu, nullptr);
    menu->choose(0);  // "Copy Picture"
    // The picture arrives some time after the choice. Each round moves both clocks, the
    // scheduler's by settle() and the real one by qWait(), and the loop ends as soon as a picture
    // is there. After 200 rounds, at least a second of real time, it gives up and the checks below
    // fail.
    for (int i = 0; i < 200 && QApplication::clipboard()->image().isNull(); ++i) {
        settle(0.05);
        QTest::qWait(5);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Check out my streak with Orvalta! #ovStreak"));
    // At a scale of 1.25 the picture is 750 pixels wide; the rounding is for scales that give no
    // whole number.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(QApplication::clipboard()->image().width(), qRound(600 * scale));
}

TEST_F(SettingsPageTest, FactoryResetAppliesTheDefaultsEverywhereAndKeepsThePresets) {
    // Values other than the defaults are set straight in the configuration. The two assertions
    // further down make sure that they reached the tuner and the reverb; without that, finding the
    // defaults there after the reset would prove nothing.
    config.reference_freq.set(442.0);
    config.notation_type.set(NotationType::FixedDoSharp);
    config.input_channel.set(1);
    // A copy with one field changed is set as a whole, so the other reverb parameters keep their
    // values.
    ReverbParams reverb = config.reverb;
    reverb.room_size = 0.9f;
    config.reverb.set(reverb);
    // The number of metronome groups stands for what the user has made and the reset must leave
    // alone.
    const int groups = config.metroGroupCount();
    ASSERT_DOUBLE_EQ(h.app->mainTuner().m_referenceFrequency.load(), 442.0);
    ASSERT_FLOAT_EQ(engine().reverb().getParams().roomsize, 0.9f);
    // The configuration was changed without the page, so its fields are brought up to date first.
    // "Concert A" then reads 442, and the 440 expected at the end is the reset's work.
    page()->form()->refresh();

    open("Reset to Factory Default Options");
    press(QStringLiteral("Reset Options"));

    EXPECT_DOUBLE_EQ(config.reference_freq, 440.0);
    EXPECT_DOUBLE_EQ(h.app->mainTuner().m_referenceFrequency.load(), 440.0);
    EXPECT_EQ(QuilAudio::QuilUtility::getNotationType(), int(NotationType::English));
    EXPECT_EQ(engine().inputChannel.load(), 0);
    EXPECT_FLOAT_EQ(engine().reverb().getParams().roomsize, ReverbParams{}.room_size);
    EXPECT_EQ(in<ui::NumberField>("Concert A")->text(), QStringLiteral("440"));
    EXPECT_EQ(config.metroGroupCount(), groups);
}

TEST_F(SettingsPageTest, ResettingTheDiaryAsksFirst) {
    open("Analysis Options");
    // Any value but 0 would do: 7 has to survive "Cancel" and become 0 with "Delete", which tells
    // the two answers apart.
    h.app->writableStatsManager().preferences().longestStreakDays = 7;
    open("Reset Statistics");
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(h.app->statsManager().preferences().longestStreakDays, 7);
    open("Reset Statistics");
    press(QStringLiteral("Delete"));
    EXPECT_EQ(h.app->statsManager().preferences().longestStreakDays, 0);
}

// ---- The page on its own parts: language, outside links, documents.

struct SettingsPartsTest : ::testing::Test {
    AppHarness h;
    TempDir defaultsDir;
    // Made in SetUp() and held by pointer, as its path depends on defaultsDir and the harness
    // needs it before the launch.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ui::ScopedUiScheduler> scope;
    QWidget window;
    // Made anew by every show() and deleted there or in TearDown(). The page changes along with
    // it, so a row fetched before another show() must be fetched again.
    ui::NavigationController* nav = nullptr;
    ui::SettingsPage* page = nullptr;
    // Set in place of ending the program, as opened collects addresses in place of starting a
    // browser. Tests can thus check what the page asked for and in which order.
    bool quit = false;
    std::vector<QUrl> opened;

    // The page's constructor wants something that shows other pages. These do nothing, so what a
    // test sees comes from the page and its own navigation.
    struct NoScreens : ui::Screens {
        void showPage(MainPage) override {}
        void dismissTop() override {}
    } screens;

    void SetUp() override {
        // The settings lie in a file of a temporary folder, so a test can open the same file a
        // second time, as the next launch would, and see what was stored.
        defaults = std::make_unique<UserDefaults>(QString::fromStdString((defaultsDir / "defaults.ini").string()));
        h.userDefaults = defaults.get();
        h.launch();
        scope = std::make_unique<ui::ScopedUiScheduler>(h.scheduler);
        window.resize(1024, 768);
    }
    void TearDown() override {
        // As a child of the window nav would be deleted with it, but only after the scheduler's
        // scope has ended. Deleting it here keeps the order, and takes it off the window's list,
        // so it isn't deleted twice.
        delete nav;
        scope.reset();
    }
    // The functions through which the page acts on the program around it. Saving is real; quitting
    // and opening an address are only recorded. A test changes what it needs in the value returned
    // and passes it to show(), before the page exists.
    ui::SettingsPageParts parts() {
        ui::SettingsPageParts p;
        p.saveEverything = [this] {
            h.app->saveAllConfig();
            // Lets pending writes end before the page goes on, so that a file read in quit already
            // holds the session.
            h.app->settings().finishWrites();
        };
        p.quit = [this] { quit = true; };
        p.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        p.userDefaults = defaults.get();
        p.links = {};
        return p;
    }
    void show(ui::SettingsPageParts p) {
        // Null the first time, which delete accepts. Later calls remove the old page before the
        // new one is built, so one test can show several.
        delete nav;
        page = new ui::SettingsPage(h.globals.config, screens, std::move(p));
        nav = new ui::NavigationController(page, &window);
        nav->setGeometry(window.rect());
        window.show();
        settle();
    }
    void settle() {
        // Sixty steps of a sixtieth: one second of the scheduler's time, in frames and not in one
        // leap.
        for (int i = 0; i < 60; ++i)
            h.scheduler.advance(1.0 / 60.0);
        QApplication::processEvents();
    }
    QWidget* row(const QString& title) { return page->form()->rowNamed(title); }
    // Chooses the row by keyboard, with focus and Return, where open() in the other fixture uses
    // the mouse; the two together cover both ways.
    void activate(const QString& title) {
        QWidget* r = row(title);
        ASSERT_NE(r, nullptr) << title.toStdString();
        r->setFocus();
        QTest::keyClick(r, Qt::Key_Return);
        settle();
    }
    void press(const QString& text) {
        auto* p = Presentation::top(&window);
        ASSERT_NE(p, nullptr) << text.toStdString();
        for (auto* b : p->findChildren<QAbstractButton*>())
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                settle();
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }
    // Gives an empty list when nothing is presented, so a check for a text then fails without a
    // crash.
    QStringList buttonTexts() {
        QStringList texts;
        if (auto* p = Presentation::top(&window))
            for (auto* b : p->findChildren<QAbstractButton*>())
                texts << b->text();
        return texts;
    }
};

// The language row names the language chosen, in the interface's language, "DEFAULT" for an empty choice, and the
// system's language while none is chosen.
TEST_F(SettingsPartsTest, TheLanguageRowNamesTheLanguageInUse) {
    const QLocale before;
    // With French as the system's language, the first case, where no language has been chosen,
    // must show a name that can't be mistaken for the interface's own English.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const struct {
        QStringList chosen;
        const char* shown;
    } rows[] = {{{}, "French"}, {{"de"}, "German"}, {{"en"}, "English"}, {{""}, "DEFAULT"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        // Stored before show(), so the page of each case is built with its choice already in
        // place.
        defaults->setLanguages(r.chosen);
        show(parts());
        QWidget* language = row(QStringLiteral("Language"));
        ASSERT_NE(language, nullptr);
        QStringList texts;
        for (QLabel* l : language->findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(r.shown))) << texts.join(" | ").toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(SettingsPartsTest, ChangeAndCloseSavesTheSessionBeforeTheProgramEnds) {
    // What the file holds at the moment the program would end.
    std::string atQuit;
    auto p = parts();
    // The file is read inside quit and not after the test's last click. A save that came later
    // than the request to end would leave atQuit without the new tempo, so this checks the order
    // and not just that a save took place.
    p.quit = [this, &atQuit] {
        quit = true;
        atQuit = fileText(h.documents() / ".config.xml");
    };
    show(std::move(p));
    activate(QStringLiteral("Language"));
    press(QStringLiteral("System Default Language"));
    // Choosing a language only opens the question. Neither the choice nor "Cancel" may end the
    // program, so the flag is checked after both.
    EXPECT_FALSE(quit);
    press(QStringLiteral("Cancel"));  // the restart is asked for first
    EXPECT_FALSE(quit);
    activate(QStringLiteral("Language"));
    press(QStringLiteral("English"));
    // Changed while the question is open: nothing but the answer can have saved it.
    h.globals.config.tempo.set(133.0);
    press(QStringLiteral("Change and Close"));
    EXPECT_TRUE(quit);
    EXPECT_EQ(defaults->languages(), QStringList{QStringLiteral("en")});
    EXPECT_NE(atQuit.find("tempo=\"133\""), std::string::npos);
    // The system's language removes the choice.
    quit = false;
    activate(QStringLiteral("Language"));
    press(QStringLiteral("System Default Language"));
    press(QStringLiteral("Change and Close"));
    EXPECT_TRUE(quit);
    // Opened anew from the file, as the next launch would do it. An empty list means that no
    // language is chosen, which leaves the decision to the system.
    EXPECT_TRUE(UserDefaults(QString::fromStdString((defaultsDir / "defaults.ini").string())).languages().isEmpty());
}

#ifdef OV_TEST_TRANSLATIONS
// Built only where OV_TEST_TRANSLATIONS names a folder of translations. It follows a choice
// through the restart: the page offers the language and stores it, then the test plays the next
// launch by reading the file, installing the translation and building the page again.
TEST_F(SettingsPartsTest, AShippedTranslationIsOfferedAndTakesOverAfterTheRestart) {
    const QString folder = QStringLiteral(OV_TEST_TRANSLATIONS);
    EXPECT_EQ(ui::shippedLanguages(folder), (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
    auto p = parts();
    p.translationsFolder = folder;
    show(std::move(p));
    activate(QStringLiteral("Language"));
    EXPECT_TRUE(buttonTexts().contains(QStringLiteral("Deutsch - German")));
    press(QStringLiteral("Deutsch - German"));
    press(QStringLiteral("Change and Close"));
    ASSERT_TRUE(quit);
    // The next launch reads the choice before it makes its window.
    const UserDefaults later(QString::fromStdString((defaultsDir / "defaults.ini").string()));
    EXPECT_EQ(ui::installTranslation(*qApp, later.languages(), folder), QStringLiteral("de"));
    // The page is built again after the translation is installed, so its texts are looked up in
    // German from the start.
    show(parts());
    EXPECT_EQ(page->title(), QStringLiteral("Einstellungen"));
    // An installed translator serves the whole application and would go on translating in later
    // tests. Deleting a QTranslator also removes it from the application.
    for (auto* translator : qApp->findChildren<QTranslator*>())
        delete translator;
    EXPECT_EQ(ui::installTranslation(*qApp, {QStringLiteral("en")}, folder), QString());
}
#endif

TEST_F(SettingsPartsTest, OutsideLinksShowOnlyWithAnAddressAndOpenOutside) {
    // With no addresses in the parts, the four rows are absent altogether and not merely disabled:
    // the form finds none by these titles.
    show(parts());
    for (const char* title : {"Send Feedback to Support", "Orvalta Website", "More from the Makers", "Privacy Policy"})
        EXPECT_EQ(row(QString::fromLatin1(title)), nullptr) << title;
    auto p = parts();
    // Two of the four addresses are given, so the website's row has to stay away while the other
    // two appear.
    p.links.supportMail = QStringLiteral("help@example.org");
    p.links.privacy = QStringLiteral("https://example.org/privacy");
    show(std::move(p));
    EXPECT_EQ(row(QStringLiteral("Orvalta Website")), nullptr);
    activate(QStringLiteral("Send Feedback to Support"));
    activate(QStringLiteral("Privacy Policy"));
    ASSERT_EQ(opened.size(), 2u);
    // The setting holds a bare mail address; the page puts the mailto: scheme before it. The
    // privacy address goes out unchanged. The number is asserted above, before the list is
    // indexed.
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:help@example.org")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://example.org/privacy")));
}

TEST_F(SettingsPartsTest, TheGuideScrollsToItsOwnSectionsAndSendsOtherLinksOutside) {
    const QString html = ui::userGuideHtml();
    ASSERT_FALSE(html.isEmpty());
    // Every link to a section has its section.
    const QRegularExpression link(QStringLiteral(R"re(href="#([\w-]+)")re"));
    int links = 0;
    for (const auto& m : link.globalMatch(html)) {
        ++links;
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(m.captured(1)))) << m.captured(1).toStdString();
    }
    // Without this the loop above would also pass on a guide in which the pattern matches nothing.
    EXPECT_GE(links, 5);

    show(parts());
    activate(QStringLiteral("Orvalta User Guide"));
    auto* guide = qobject_cast<ui::DocumentScreen*>(nav->topController());
    ASSERT_NE(guide, nullptr);
    QScrollBar* bar = guide->browser()->verticalScrollBar();
    // The guide has to be longer than its view. With nothing to scroll, the bar would stay at 0
    // and its position would say nothing about the section.
    ASSERT_GT(bar->maximum(), 0);
    // This section stands in the second half of the guide, so the bar must end up past its middle.
    // A link of a fragment alone stays inside; one with a host is passed to openUrl.
    guide->follow(QUrl(QStringLiteral("#files")));
    EXPECT_GT(bar->value(), bar->maximum() / 2);
    EXPECT_TRUE(opened.empty());
    guide->follow(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SettingsPartsTest, ShortcutsListEveryActionAndCopyTheirCommands) {
    show(parts());
    activate(QStringLiteral("Shortcuts"));
    auto* screen = qobject_cast<ui::ShortcutsScreen*>(nav->topController());
    ASSERT_NE(screen, nullptr);
    // A missing row gives null and adds nothing, so with fourteen titles the sum is 14 only if
    // each has its row.
    int rows = 0;
    for (const char* title :
         {"Start Audio Recording", "Stop Audio Recording", "Start File Playback", "Stop File Playback",
          "Start Metronome", "Stop Metronome", "Start Exercise", "Stop Exercise", "Show Tuner", "Show Sound Wheel",
          "Show Sound Keyboard", "Show Sound Strings", "Show Analysis", "Show Metronome"})
        rows += screen->form()->rowNamed(QString::fromLatin1(title)) ? 1 : 0;
    EXPECT_EQ(rows, 14);
    QWidget* start = screen->form()->rowNamed(QStringLiteral("Start Metronome"));
    auto* copy = start->findChild<QAbstractButton*>();
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("orvalta --action startMet"));
}

/// The program with a sound server's volumes: the microphone's gain is 40 %.
struct AudioOptionsWithServer : SettingsPageTest {
    FakeSystemVolume server;
    // Doesn't call the SetUp() of the base, which would launch at once. The server, its default
    // input and its gain must be in place before start(), because the program takes its first gain
    // from them.
    void SetUp() override {
        server.defaultInput = "mic";
        server.gains["mic"] = 0.4;
        h.systemVolume = &server;
        start();
        open("Audio Options");
    }
    // Leaves the screen and enters it again, so that the rows are read as they stand after a
    // change made outside them.
    void reopen() {
        back();
        open("Audio Options");
    }
};

// The input gain is the server's volume of the input: shown and followed from the server, set by the row; where
// the stream doesn't run through the server (JACK, ALSA) the row and "Mix with Other Programs" stand disabled.
TEST_F(AudioOptionsWithServer, TheInputGainIsTheServersVolumeOfTheInputAndStandsDisabledWhereNothingSetsIt) {
    EXPECT_FLOAT_EQ(config.input_gain, 0.4f) << "the setting starts from the server's volume";
    auto* gain = in<ui::Slider>("Input Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_TRUE(gain->isEnabled());
    auto readout = [this] { return in<ui::FitLabel>("Input Gain")->text(); };
    EXPECT_EQ(readout(), QStringLiteral("40 %"));
    EXPECT_TRUE(in<ui::Switch>("Mix with Other Programs")->isEnabled());

    form()->ensureWidgetVisible(gain);
    gain->setFocus();
    // End takes the slider to its maximum, a gain of 1.0, in one step. That makes exactly one
    // request, for the input the server named as its default.
    QTest::keyClick(gain, Qt::Key_End);
    settle();
    EXPECT_FLOAT_EQ(config.input_gain, 1.0f);
    ASSERT_EQ(server.requestedGains.size(), 1u);
    EXPECT_EQ(server.requestedGains[0], (std::pair<std::string, double>{"mic", 1.0}));
    EXPECT_EQ(readout(), QStringLiteral("100 %"));

    // Moved in another mixer: the setting follows, and nothing is sent back.
    server.reportGain("mic", 0.26);
    settle();
    EXPECT_NEAR(config.input_gain, 0.26f, 1e-6);
    // Still the one request made by the End key. A reported gain that was sent back would be a
    // second one, and the program and the server could go on answering each other.
    EXPECT_EQ(server.requestedGains.size(), 1u);
    reopen();
    EXPECT_EQ(readout(), QStringLiteral("26 %"));

    // On JACK or the plain device layer.
    h.device.setThroughSoundServer(false);
    // The flag sits on the fake device; the engine is restarted so that the program has a stream
    // outside the server, and the screen is then opened again to show it.
    ASSERT_TRUE(h.app->audioPolicy().updateAndRestartEngine(true));
    reopen();
    EXPECT_FALSE(in<ui::Slider>("Input Gain")->isEnabled());
    EXPECT_FALSE(in<ui::Switch>("Mix with Other Programs")->isEnabled());
    config.input_gain.set(0.5f);
    EXPECT_EQ(server.requestedGains.size(), 1u) << "a gain that reaches nothing is not sent";
}

/// The program listening for pedals in an input folder that holds none.
struct PedalsListenedFor : SettingsPageTest {
    TempDir inputs;
    std::unique_ptr<PedalButtons> pedals;
    // Launches only once the pedals are in h, since the program takes them up at its start. The
    // folder is empty, so there is a listener but nothing for it to read.
    void SetUp() override {
        pedals = std::make_unique<PedalButtons>(h.scheduler, QString::fromStdString(inputs.path().string()));
        h.pedals = pedals.get();
        start();
    }
};

// Compares the text of every label in the row, so a test needn't know which of them holds the
// value. The match is exact, and row must not be null.
bool rowSays(QWidget* row, const QString& text) {
    const auto labels = row->findChildren<QLabel*>();
    return std::ranges::any_of(labels, [&](QLabel* l) { return l->text() == text; });
}

// The pedal row tells whether pedals are listened for and whether one is read; its screen lists them.
TEST_F(PedalsListenedFor, ThePedalRowSaysWhetherPedalsAreListenedForAndItsScreenListsThem) {
    ASSERT_NE(row("Pedal Support"), nullptr);
    EXPECT_TRUE(rowSays(row("Pedal Support"), QStringLiteral("Enabled")));
    // Listening and being connected are two states: with an empty folder the first is true and the
    // second false, and the row's "Enabled" speaks of the first.
    EXPECT_TRUE(h.app->remoteCommands().manager().isAirTurnEnabled());
    EXPECT_FALSE(h.app->remoteCommands().manager().isAirTurnConnected());
    open("Pedal Support");
    EXPECT_EQ(top()->title(), QStringLiteral("Pedals"));
    const auto labels = form()->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel* l) { return l->text() == "No pedal is connected."; }));
}

// The counterpart of the test above: this fixture puts no pedals into h before the launch, so
// nothing listens and the row reads "Off".
TEST_F(SettingsPageTest, WithoutPedalsThePedalRowSaysOff) {
    EXPECT_TRUE(rowSays(row("Pedal Support"), QStringLiteral("Off")));
    EXPECT_FALSE(h.app->remoteCommands().manager().isAirTurnEnabled());
}

}  // namespace
}  // namespace ov::test
