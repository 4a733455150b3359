/*
 * Connects the practice diary's screens to the running application and decides when the streak
 * greeting is shown. The constructor fills one DiaryContext with references and callbacks into the
 * application, and the calendar, detail and greeting screens made here all work from that context.
 * At launch the stored times and the chosen mode go through streakGreetingDue(), which works on
 * its arguments and the local calendar. Stored times count seconds from 2001, while the clock and
 * the calendar helpers count from 1970, so values are converted where the two meet.
 */
#include "ui/shell/DiaryShell.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>

#include "app/AppGlobals.h"
#include "app/PracticeSession.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/theory/ScaleInfo.h"
#include "stats/WallClock.h"
#include "ui/kit/Alert.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UserFolders.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/stats/DiaryContext.h"
#include "ui/stats/DiaryDays.h"
#include "ui/stats/StatsCalendarScreen.h"
#include "ui/stats/StatsDetailScreen.h"
#include "ui/stats/StreakGreeting.h"

namespace ov::ui {

namespace {
constexpr double kReferenceOffset = 978307200.0;  // 1 January 2001 in seconds since 1970
constexpr double kDay = 86400.0;
}  // namespace

// Turns 978393600, one day into 2001, into 86400.
double referenceSeconds(double secondsSince1970) { return secondsSince1970 - kReferenceOffset; }

// All three times are in reference seconds, and zero or less for lastShown or firstLaunch means
// that it has not been recorded. The mode decides first, then the first day after the first launch
// holds back the daily and weekly greetings.
bool streakGreetingDue(StreaksMode mode, double lastShown, double firstLaunch, double now) {
    // Back to seconds since 1970 for the local calendar functions; the comparisons with `next` and
    // `nextWeek` must use these values, not the raw arguments.
    const double last = lastShown + kReferenceOffset, at = now + kReferenceOffset;
    bool due = false;
    switch (mode) {
        case StreaksMode::Never:
            return false;
        case StreaksMode::EveryLaunch:
            due = true;
            break;
        case StreaksMode::OnceADay: {
            // Due once the next 02:00 after the last showing has passed.
            double next = localStartOfDay(last) + 2 * 3600.0;
            // A showing at 01:00 on Tuesday is followed by 02:00 the same day. One at 10:00 on
            // Tuesday is already past that, so the next turn is 02:00 on Wednesday.
            if (next <= last) next = localStartOfDay(nextLocalMidnight(last)) + 2 * 3600.0;
            due = lastShown <= 0 || next < at;
            break;
        }
        case StreaksMode::OnceAWeek: {
            // Due once a new week (starting on Sunday) has begun since the last showing.
            const double nextWeek = addLocalDays(last, 7 - localWeekday(last));
            due = lastShown <= 0 || nextWeek < at;
            break;
        }
    }
    // An hour after the first launch the difference is 3600, below 86400, so EveryLaunch still
    // greets and the other modes wait. Without a recorded first launch this rule does not apply.
    if (firstLaunch > 0 && now - firstLaunch < kDay) return due && mode == StreaksMode::EveryLaunch;
    return due;
}

// The callbacks capture the application, its config and the clock by reference, so these must
// outlive the context. The shell itself is a child of the tab bar and goes with it.
DiaryShell::DiaryShell(TunerAppDelegate& app, MainTabBarController& tabs) : QObject(&tabs), m_app(app), m_tabs(tabs) {
    const WallClock& clock = app.environment().wallClock ? *app.environment().wallClock : SystemWallClock::instance();
    OVConfig& config = app.globals().config;
    m_context = std::make_unique<DiaryContext>(DiaryContext{app.writableStatsManager(), clock, config});
    DiaryContext& c = *m_context;
    c.session = [&app, &clock] {
        const PracticeSession& s = app.practiceSession();
        return RunningSession{clock.secondsSince1970(), s.startTime(), s.lastUpdateTime()};
    };
    c.currentAnalysisDuration = [&app] {
        const PracticeSession& s = app.practiceSession();
        return s.analysisPageDuration() - s.pageDuration(MainPage::Analysis);
    };
    c.currentDayElapsed = [&app] { return app.practiceSession().currentDayElapsed(); };
    // The grid shows notes as written; the voices sound them at concert pitch.
    c.playNote = [&app, &config](float shown) { return app.voices().playNote(shown + float(displayOffset(config))); };
    c.stopNote = [&app](int voice) { app.voices().stopNote(voice, false); };
    c.tuner = &app.mainTuner();
    c.theory = &app.theory();
    c.sessionState = &app.globals().session;
    c.showCalendar = [this] { showActivityStats(nullptr, kNoEvent); };
    c.shareCard = [this](QWidget* anchor) { presentShareChoices(anchor); };
    c.playableRange = [&app]() -> std::pair<int, int> {
        const QuilAudio::PatchConfig fallback;
        // Without a current patch the range comes from a default PatchConfig. It has to live until
        // the return, because `p` may refer to it.
        const auto& patch = app.globals().currentPatch;
        const QuilAudio::PatchConfig& p = patch ? *patch : fallback;
        return {int(p.min_pitch), int(p.max_pitch)};
    };
    // Gives 2 for the scale's root, 1 for another note of the scale and 0 for the rest, or 0
    // throughout when the scale has fewer than two notes. The note comes in at concert pitch and
    // is compared as written: with key_note 0 and an offset of 2 the root becomes 10, and note 60
    // is shown as 58, which is 10 modulo 12 and so gives 2.
    c.scaleAccent = [&app, &config](int note) {
        const QuilAudio::ScaleInfo& scale = app.currentScale();
        if (scale.size() < 2) return 0;
        const int offset = displayOffset(config);
        int root = int(config.key_note) - offset;
        while (root < 0)
            root += 12;
        root %= 12;
        const int shown = note - offset;
        // The remainder of a negative number is negative in C++, so 12 is added before the second
        // one: -2 becomes 10, in the same 0 to 11 range as the root.
        if (((shown % 12) + 12) % 12 == root) return 2;
        // A note belongs to the scale when the scale note nearest to it is the note itself.
        return int(std::lround(scale.nearestScaleNote(float(root), float(shown)))) == shown ? 1 : 0;
    };
}

DiaryShell::~DiaryShell() = default;

void DiaryShell::showPage(MainPage page) { m_tabs.showPage(page); }
void DiaryShell::dismissTop() { m_tabs.dismissTop(); }

// A negative event id opens the calendar alone, and any other puts that event's details on top of
// it. With an anchor the whole stack appears as a popover there, otherwise it fills the window.
void DiaryShell::showActivityStats(QWidget* anchor, std::int64_t eventId) {
    auto* calendar = new StatsCalendarScreen(*m_context);
    calendar->setRightItems({BarItem::textButton(QObject::tr("Done"), [calendar] { calendar->dismiss(); })});
    auto* nav = new NavigationController(calendar);
    if (eventId >= 0) {
        StatsDetailScreen::Options o;
        o.timedEventId = eventId;
        // Id 0 stands for the session still running: its start and the present moment are taken
        // from the context, and the details keep updating.
        if (eventId == 0) {
            const RunningSession s = m_context->session();
            o.liveUpdate = true;
            o.startTime = s.start;
            o.endTime = s.now;
        }
        nav->push(new StatsDetailScreen(*m_context, o), false);
    }
    if (anchor) {
        nav->setPreferredContentSize(QSize(420, 640));
        PopoverOptions options;
        options.anchor = anchor;
        Presentation::popover(nav, options);
    } else {
        Presentation::fullScreen(nav, m_tabs.window());
    }
}

void DiaryShell::showStreakGreeting(bool atLaunch) {
    auto* greeting = new StreakGreeting(*m_context, false, atLaunch);
    auto& session = m_app.practiceSession();
    session.setOnboardingShowing(true);
    // The flag is tied to the greeting's destruction, so it is cleared whichever way the greeting
    // is closed.
    connect(greeting, &QObject::destroyed, this, [this] { m_app.practiceSession().setOnboardingShowing(false); });
    Presentation::modal(greeting, m_tabs.window(), true);
}

void DiaryShell::saveStreakShareCard(const std::filesystem::path& file, std::function<void(bool, QString)> done) {
    StreakGreeting::saveShareCard(*m_context, file, std::move(done));
}

void DiaryShell::copyStreakShareCard() { StreakGreeting::copyShareCard(*m_context); }

ViewController* DiaryShell::makeCalendar() { return new StatsCalendarScreen(*m_context); }

ViewController* DiaryShell::makeGreeting() { return new StreakGreeting(*m_context, false); }

void DiaryShell::presentShareChoices(QWidget* anchor) {
    auto* menu = new DropdownMenu;
    menu->addItem(
        QObject::tr("Copy Picture"), [this] { copyStreakShareCard(); }, false, Icon::Share);
    // The menu action, the file chooser and the saving each finish later, when the window may be
    // gone, so it is held weakly and checked again before use.
    menu->addItem(QObject::tr("Save Picture…"), [this, window = QPointer<QWidget>(m_tabs.window())] {
        if (!window) return;
        FileChoice choice;
        choice.mode = FileChoice::Mode::Save;
        choice.title = QObject::tr("Save the Streak Card");
        choice.folder = userFolder(QStandardPaths::PicturesLocation);
        choice.name = QStringLiteral("streak.png");
        choice.patterns = {QStringLiteral("*.png")};
        choice.defaultSuffix = QStringLiteral("png");
        chooseFile(window, choice, [this, window](const QString& file) {
            // An empty name means that no file was chosen, and nothing is saved.
            if (file.isEmpty()) return;
            saveStreakShareCard(file.toStdString(), [window](bool ok, const QString& problem) {
                if (ok || !window) return;
                auto* alert = new Alert(QObject::tr("The streak card could not be saved"), problem);
                alert->addAction(QObject::tr("OK"), {}, ActionStyle::Cancel);
                alert->show(window);
            });
        });
    });
    menu->popup(anchor);
}

void DiaryShell::showGreetingIfDue() {
    OVConfig& config = m_app.globals().config;
    const double now = referenceSeconds(m_context->clock.secondsSince1970());
    // Recorded before the check, so on the very first run the time since the first launch is 0 and
    // only EveryLaunch shows the greeting.
    if (config.first_launch_time <= 0) config.first_launch_time.set(now);
    if (!streakGreetingDue(config.show_streaks_mode, config.last_streaks_shown_time, config.first_launch_time, now))
        return;
    showStreakGreeting(true);
    // Stored only when the greeting was shown; a launch that skips it leaves the daily or weekly
    // wait as it was.
    config.last_streaks_shown_time.set(now);
}

}  // namespace ov::ui
