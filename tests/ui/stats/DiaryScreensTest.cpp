/*
 * Runs the practice diary's screens against a statistics store opened on a file in a temporary
 * folder, and compares what they show with dates and totals worked out in the tests. The Diary
 * cases share a fixture that sets the time zone, opens the store at a chosen moment and gives the
 * screens one common context. A case writes its practice data, shows a screen, calls settle() so
 * that the background queries can come back, and only then reads results. The plain cases at the
 * end check the functions for texts, sorting, ring geometry and the live strip without that
 * fixture.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <set>

#include "model/OVConfig.h"
#include "stats/StatsManager.h"
#include "stats/StatsTestSupport.h"
#include "ui/SupportUi.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/CalendarView.h"
#include "ui/stats/DiaryContext.h"
#include "ui/stats/DiaryDays.h"
#include "ui/stats/NoteGridView.h"
#include "ui/stats/SessionStatsCircle.h"
#include "ui/stats/StatsCalendarScreen.h"
#include "ui/stats/StatsDetailScreen.h"
#include "ui/stats/StatsNotesScreen.h"
#include "ui/stats/StatsTableScreen.h"
#include "ui/stats/StreakGreeting.h"

namespace ov::ui {
namespace {

using test::RawDb;
using test::ScopedTimeZone;
using test::TempDir;

/// Local midnight of a calendar date, computed by the C library alone (the test's own day arithmetic).
double localDate(int year, int month, int day, int hour = 0, int minute = 0) {
    // mktime() normalises fields that are out of range, and the tests lean on it: day 33 of
    // October is 2 November, and day 20 - 365 of November 2024 is 21 November 2023. The result
    // depends on the process's time zone at the time of the call.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // -1 leaves it to the C library to find out whether summer time holds on that date. A fixed 0
    // or 1 would shift the result by an hour for half of the year.
    tm.tm_isdst = -1;
    return double(std::mktime(&tm));
}

/// The texts of every label on a widget.
QStringList labelTexts(QWidget* w) {
    // findChildren() searches the whole subtree, so labels nested in inner widgets are in the list
    // too.
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        out << l->text();
    return out;
}

/// Waits, running the event loop, until the screen's queries have all come back.
void settle(BackgroundQuery& q) {
    // Both conditions are needed: a request made while another runs waits as queued, and the
    // screen is only up to date once that one has ended too. After 10 seconds the loop gives up
    // without failing, so a query that hangs shows up in the assertions that follow.
    QElapsedTimer t;
    t.start();
    while ((q.busy() || q.queued()) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass delivers what the last result posted, such as layout requests, before the test
    // reads the widgets.
    QCoreApplication::processEvents();
}

// Members are destroyed in reverse order of declaration, so the context goes before the store, the
// store before the folder that holds its file, and the time zone last. The store is constructed
// with the wall clock, which therefore has to stand above it.
class Diary : public UiTest {
protected:
    // The screens go before the store they query: a query still running on its thread is joined first.
    void TearDown() override {
        // Only direct children are listed because deleting one deletes its whole subtree; a
        // recursive list would go on to delete widgets that are already gone.
        for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete w;
        UiTest::TearDown();
    }
    // The clock is set before the store is opened, so that the store never opens at the fixture's
    // initial time of 0. A failed assertion in here returns from this helper only; the test itself
    // runs on.
    void open(double now) {
        wall.set(now);
        ASSERT_TRUE(store.openDatabase(dir / ".stats.db"));
    }
    // Built at the first call and then the same object for the whole test, so a callback put on
    // it, such as playNote or shareCard, stays there for the screens made from it.
    DiaryContext& context() {
        if (!m_ctx) {
            m_ctx = std::make_unique<DiaryContext>(DiaryContext{store, wall, config});
            // The lambda reads the member at each call, so a test may assign `session` before or
            // after the context is built.
            m_ctx->session = [this] { return session; };
        }
        return *m_ctx;
    }
    // Writes one group that is active for its whole duration. The three ratios add up to 1 (0.7 +
    // 0.2 + 0.1). The notes are moved into the group, so callers pass temporaries.
    void tuneGroup(double start, float seconds, std::vector<QuilAudio::TuneNoteStats> notes) {
        QuilAudio::TuneGroupStats g;
        g.timestamp = start;
        g.duration = seconds;
        g.activeDuration = seconds;
        g.inTuneRatio = 0.7f;
        g.outTuneRatio = 0.2f;
        g.farOutTuneRatio = 0.1f;
        g.notes = std::move(notes);
        ASSERT_TRUE(store.writeTuneGroup(g));
    }
    // The absolute offset is taken from the signed one, as if the note had been held steadily: -5
    // cents gives a mean of -5 and an absolute mean of 5.
    static QuilAudio::TuneNoteStats note(int number, float cents, float seconds) {
        QuilAudio::TuneNoteStats n;
        n.note = number;
        n.meanOffset = cents;
        n.meanAbsOffset = std::abs(cents);
        n.duration = seconds;
        n.inTuneRatio = 0.8f;
        return n;
    }

    ScopedTimeZone zone{"Europe/Berlin"};
    TempDir dir;
    ManualWallClock wall{0};
    StatsManager store{false, wall};
    OVConfig config;
    RunningSession session;
    std::unique_ptr<DiaryContext> m_ctx;
};

// A year of practice written through the store's own writers: every day at 19:00 for half an hour except every
// ninth day, and on the two days the clocks change one session just after midnight and one just before the next.
TEST_F(Diary, CalendarOpensOnTodayWithTheStreakAndAWeekIsTheSumOfItsDaysAcrossTheClockChange) {
    const double now = localDate(2024, 11, 20, 10, 0);
    open(now);
    // Ends as the smallest multiple of nine in the loop, 9. The practised days after that gap are
    // 8 to 1 days back, eight of them, and today's session makes the streak nine days, which is
    // why it can be compared with lastGap itself.
    int lastGap = 0;
    for (int back = 365; back >= 1; --back) {
        const double day = localDate(2024, 11, 20 - back);
        // The two days of the clock change fall differently here: 27 October is 24 days back and
        // keeps its evening session, while 31 March is 234 days back, a multiple of nine, and has
        // only the two sessions written below.
        if (back % 9 == 0) {
            lastGap = back;
            continue;
        }
        store.writeSession(SessionStatsInfo{day + 19 * 3600.0, 1800, 1800, 0, 0, 0, 0, -1});
        store.writeMetronomeRun(MetroRunStats{day + 19 * 3600.0 + 60, 300, 100, "4/4", 0, 0, false});
    }
    for (const double day : {localDate(2024, 3, 31), localDate(2024, 10, 27)}) {
        store.writeSession(SessionStatsInfo{day + 1800, 600, 0, 0, 0, 0, 0, -1});
        // Counted back from the next midnight, not forward by 24 hours: 31 March 2024 has only 23
        // hours, so midnight plus 24 hours less 1800 s would already be 00:30 on 1 April.
        store.writeSession(SessionStatsInfo{nextLocalMidnight(day) - 1800, 600, 0, 0, 0, 0, 0, -1});
    }
    // Today's session is running and was stored once already.
    store.writeSession(SessionStatsInfo{now - 600, 300, 300, 0, 0, 0, 0, -1});
    // The running session as the screens see it: the present moment, its start 600 s ago, and the
    // moment up to which it is stored. The row written above holds the first 300 s, so 300 s are
    // still unstored.
    session = {now, now - 600, now - 300};
    // Has to come after today's row is written, since the streak expected below includes today.
    ASSERT_TRUE(store.rebuildStreaks());

    auto* screen = new StatsCalendarScreen(context(), &window);
    screen->resize(1024, 768);
    screen->show();
    settle(screen->query());
    const double today = localDate(2024, 11, 20);
    // Ranges are half open: from the midnight that starts the first day to the midnight after the
    // last one.
    EXPECT_EQ(screen->selectedRange(), std::make_pair(today, localDate(2024, 11, 21)));
    EXPECT_EQ(screen->calendar()->currentPage(), localDate(2024, 11, 17));  // the Sunday of this week
    ASSERT_NE(screen->results(), nullptr);
    // The days since the last skipped one, and today.
    EXPECT_EQ(screen->results()->latestStreak.dayCount, lastGap);
    EXPECT_TRUE(screen->calendar()->dayRect(today).isValid());

    // The week that holds the end of summer time: 27 October 2024 lasts 25 hours.
    screen->selectRange();
    // In range mode the first choice sets one end and the second the other. Both are given as
    // noon, so the screen has to bring them to day boundaries itself; the end expected below is
    // midnight of 3 November, the day after the last one chosen.
    screen->chooseDay(localDate(2024, 10, 27, 12));
    screen->chooseDay(localDate(2024, 11, 2, 12));
    settle(screen->query());
    const CalendarRangeResults* r = screen->results();
    ASSERT_NE(r, nullptr);
    // A second reader on the same file. The expected sums come from plain SQL between bounds made
    // by localDate(), so they share no day arithmetic with the screen.
    RawDb db(dir / ".stats.db");
    long long count = 0;
    double seconds = 0, metronome = 0;
    // Days 32 and 33 of October are 1 and 2 November. 2 November is 18 days back and so a skipped
    // day, which leaves 8 sessions in the week: six evenings and the two short ones on the 27th, 6
    // * 1800 + 2 * 600 = 12000 s.
    for (int d = 27; d <= 33; ++d) {
        // The cast to a whole number makes std::to_string() write plain seconds without a fraction
        // into the query.
        const long long from = (long long)localDate(2024, 10, d), to = (long long)localDate(2024, 10, d + 1);
        const std::string where =
            " FROM sessions WHERE timestamp >= " + std::to_string(from) + " AND timestamp < " + std::to_string(to);
        count += db.integer("SELECT COUNT(*)" + where);
        // SQLite's TOTAL gives 0.0 over no rows where SUM would give NULL, so the day without
        // sessions adds nothing instead of needing a case of its own.
        seconds += std::atof(db.text("SELECT TOTAL(duration)" + where).c_str());
        metronome +=
            std::atof(db.text("SELECT TOTAL(duration) FROM met_history WHERE timestamp >= " + std::to_string(from) +
                              " AND timestamp < " + std::to_string(to))
                          .c_str());
    }
    EXPECT_EQ(r->sessions.count, count);
    EXPECT_DOUBLE_EQ(r->sessions.session.duration, seconds);
    EXPECT_DOUBLE_EQ(r->metronome.totalDuration, metronome);
    EXPECT_EQ(r->rangeEnd, localDate(2024, 11, 3));
    // Seven days, and so seven days' goals: not eight for the extra hour.
    auto* overall = screen->cube(QStringLiteral("overall"));
    // The week is 7 * 24 + 1 = 169 hours long. Dividing by 24 hours gives 7.04, which becomes 8 if
    // it is rounded up, so the days have to be counted as calendar days.
    ASSERT_NE(overall, nullptr);
    EXPECT_TRUE(labelTexts(overall).contains(QStringLiteral("7 days"))) << labelTexts(overall).join('|').toStdString();

    // Each day the clocks change is one day: both of its sessions in one cell, the next day its own.
    screen->calendar()->showPage(localDate(2024, 10, 27, 12));
    screen->calendar()->showPage(localDate(2024, 3, 31, 12));
    settle(screen->query());
    for (const auto& [month, date] : {std::pair{3, 31}, std::pair{10, 27}}) {
        const double day = localDate(2024, month, date), next = localDate(2024, month, date + 1);
        const CalendarDayResults* d = screen->dayResults(day);
        ASSERT_NE(d, nullptr) << month;
        EXPECT_EQ(d->dayEnd, next) << month;
        // For October this is 3 and for March 2, which is why the check below asks for at least
        // two.
        EXPECT_EQ(d->sessions.count,
                  db.integer("SELECT COUNT(*) FROM sessions WHERE timestamp >= " + std::to_string((long long)day) +
                             " AND timestamp < " + std::to_string((long long)next)))
            << month;
        EXPECT_GE(d->sessions.count, 2) << month;
        ASSERT_NE(screen->dayResults(next), nullptr) << month;  // the next day is a cell of its own
    }
    // In the month grid each day of those months has one cell of its own, and a click on the long day chooses
    // that day alone.
    screen->calendar()->setScope(CalendarView::Scope::Month);
    // Both months have 31 days, so one loop bound serves both. October comes last and is still the
    // page shown when the click on the long day follows.
    for (const int month : {3, 10}) {
        screen->calendar()->showPage(localDate(2024, month, 15));
        settle(screen->query());
        std::set<std::pair<int, int>> cells;
        for (int d = 1; d <= 31; ++d) {
            // The rectangle is looked up by noon, while dayAt() has to answer with the day's
            // midnight. On days of 23 or 25 hours this fails if cells are found by counting
            // 24-hour steps.
            const QRect rect = screen->calendar()->dayRect(localDate(2024, month, d, 12));
            ASSERT_TRUE(rect.isValid()) << month << "/" << d;
            EXPECT_EQ(screen->calendar()->dayAt(rect.center()), localDate(2024, month, d)) << month << "/" << d;
            // Cells are told apart by their top left corner. Two days drawn in one place would
            // leave fewer than 31 entries in the set.
            cells.insert({rect.x(), rect.y()});
        }
        EXPECT_EQ(cells.size(), 31u) << month;
    }
    const QRect longDay = screen->calendar()->dayRect(localDate(2024, 10, 27));
    QTest::mouseClick(screen->calendar(), Qt::LeftButton, {}, longDay.center());
    settle(screen->query());
    // The range chosen earlier was seven days long; a plain click has to replace it by the one
    // day, not move one of its ends.
    EXPECT_EQ(screen->selectedRange(), std::make_pair(localDate(2024, 10, 27), localDate(2024, 10, 28)));
    ASSERT_NE(screen->results(), nullptr);
    EXPECT_EQ(screen->results()->sessions.count, 3);  // just after midnight, 19:00, just before the next
    // localDays() takes the first and the last day, both included: 27 October to 2 November makes
    // 7.
    EXPECT_EQ(localDays(localDate(2024, 10, 27), localDate(2024, 11, 2)).size(), 7u);
    EXPECT_EQ(nextLocalMidnight(localDate(2024, 10, 27)) - localDate(2024, 10, 27), 25 * 3600.0);
    EXPECT_EQ(nextLocalMidnight(localDate(2024, 3, 31)) - localDate(2024, 3, 31), 23 * 3600.0);
}

// The second date is chosen while the first query is still out. The screen must neither drop it
// nor keep the answer for the first date.
TEST_F(Diary, ADateChosenWhileAQueryRunsIsQueriedOnceItEnds) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    // Each day gets its own duration, 60 s times its date, so the total tells which day was
    // queried: the 15th gives 900 s, the 12th would give 720 s.
    for (int d = 10; d <= 19; ++d)
        store.writeSession(SessionStatsInfo{localDate(2024, 6, d, 9), 60.0 * d, 0, 0, 0, 0, 0, -1});
    auto* screen = new StatsCalendarScreen(context(), &window);
    screen->show();
    settle(screen->query());
    screen->calendar()->setScope(CalendarView::Scope::Month);
    screen->chooseDay(localDate(2024, 6, 12));
    // Proves the overlap that the test is about. Nothing has run the event loop since the first
    // choice; a settle() between the two choices would turn this into two separate queries.
    ASSERT_TRUE(screen->query().busy());
    screen->chooseDay(localDate(2024, 6, 15));
    settle(screen->query());
    ASSERT_NE(screen->results(), nullptr);
    EXPECT_EQ(screen->results()->rangeStart, localDate(2024, 6, 15));
    EXPECT_DOUBLE_EQ(screen->results()->sessions.session.duration, 900.0);
}

// Drags across the full-screen calendar and expects to land back on the cubes, with the dragged
// days as the range.
TEST_F(Diary, ARangeDraggedOverEveryMonthLeadsBackToItsCubes) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    for (int d = 10; d <= 13; ++d)
        store.writeSession(SessionStatsInfo{localDate(2024, 6, d, 9), 600, 0, 0, 0, 0, 0, -1});
    auto* screen = new StatsCalendarScreen(context(), &window);
    screen->resize(1024, 768);
    screen->show();
    settle(screen->query());
    screen->setCalendarFullscreen(true);
    // The cells' places are read only after this time has passed and the queries are back, since
    // the drag has to hit them where they then stand.
    advance(0.5);
    settle(screen->query());
    CalendarView* full = screen->fullCalendar();
    const QPoint from = full->dayRect(localDate(2024, 6, 10)).center(),
                 to = full->dayRect(localDate(2024, 6, 13)).center();
    // 10 to 13 June 2024 are a Monday to a Thursday, so in weeks that start on Sunday they share a
    // row and the drag can run along a single y.
    ASSERT_EQ(from.y(), to.y()) << "one week's row";
    QTest::mousePress(full, Qt::LeftButton, {}, from);
    // Moves in steps of 20 px so that the days between are passed over as in a real drag. The
    // steps may stop up to 19 px short of the target, so one more move goes to its exact centre
    // before the release.
    for (int x = from.x(); x <= to.x(); x += 20)
        QTest::mouseMove(full, QPoint(x, from.y()));
    QTest::mouseMove(full, to);
    QTest::mouseRelease(full, Qt::LeftButton, {}, to);
    // The last day dragged over is the 13th; the end is exclusive and so is the midnight of the
    // 14th.
    EXPECT_EQ(screen->selectedRange(), std::make_pair(localDate(2024, 6, 10), localDate(2024, 6, 14)));
    advance(1.0);
    settle(screen->query());
    EXPECT_FALSE(screen->isFullscreen());
    ASSERT_NE(screen->results(), nullptr);
    EXPECT_EQ(screen->results()->sessions.count, 4);
}

// A calendar covered by another screen must not go on polling. The session is set as running
// before the calendar is built, so that it has something to follow and the first check proves that
// its timer did start.
TEST_F(Diary, TheLiveTimerStopsWhenTheCalendarGoes) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    session = {now, now - 60, now - 60};
    auto* calendar = new StatsCalendarScreen(context());
    auto* nav = new NavigationController(calendar, &window);
    nav->resize(800, 600);
    nav->show();
    settle(calendar->query());
    EXPECT_TRUE(calendar->liveTimerRunning());
    // The target is written as start, end, event id and whether to follow live. This detail isn't
    // live, and the check concerns the calendar under it.
    nav->push(new StatsDetailScreen(context(), {now - 3600, now, 0, false}), false);
    EXPECT_FALSE(calendar->liveTimerRunning());
}

// As the statistics menu opens it: the calendar with the running session's detail pushed on it, over the window.
TEST_F(Diary, TheRunningSessionsDetailFollowsItLive) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    session = {now, now - 60, now - 60};
    auto* nav = new NavigationController(new StatsCalendarScreen(context()));
    auto* detail = new StatsDetailScreen(context(), {now - 60, now, 0, true});
    nav->push(detail, false);
    Presentation::fullScreen(nav, &window);
    advance(1.0);
    settle(detail->query());
    EXPECT_TRUE(detail->liveTimerRunning());
    EXPECT_EQ(detail->results().tuneSummary.count, 0);
    // The group starts after the end that the detail was given, `now`, so it can only appear if
    // the live update moves the end of the range along with the clock.
    tuneGroup(now + 1, 20, {note(69, 8.0f, 20.0f)});
    // The group lasts from now + 1 to now + 21; at now + 22 it lies wholly in the past. The wall
    // clock says what time it is, while the advance() after it lets the timer come round.
    wall.set(now + 22);
    advance(1.0);
    settle(detail->query());
    EXPECT_EQ(detail->results().tuneSummary.count, 1);
    ASSERT_NE(detail->grid()->cellFor(69), nullptr);
    EXPECT_EQ(detail->grid()->cellFor(69)->offsetText(), QStringLiteral("+8 ¢"));
}

// Without tuning the cube leads to the plain range, 1000 to 2000, and nothing is live. Once the
// running session has tuning, index 2 leads to that instead: it starts at the session's first
// tuning time, 1500, not at the range's start, and is live.
TEST_F(Diary, TheTuningCubeOfARangeWithoutTuningOpensThatRange) {
    CalendarRangeResults r;
    r.rangeStart = 1000;
    r.rangeEnd = 2000;
    const TuningCubeTarget t = tuningCubeTarget(r, 1);
    EXPECT_EQ(t.start, 1000);
    EXPECT_EQ(t.end, 2000);
    EXPECT_FALSE(t.live);
    r.currentSessionTuning.count = 2;
    r.currentSessionTuning.firstTime = 1500;
    EXPECT_TRUE(tuningCubeTarget(r, 2).live);
    EXPECT_EQ(tuningCubeTarget(r, 2).start, 1500);
}

// Each cube's goal button opens its list with the current goal marked, and a choice stores its own unit; the
// tuning cubes have no goal, so their list marks nothing and a choice leaves every goal as it was.
TEST_F(Diary, GoalListsMarkAndStoreTheirCubesGoal) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    tuneGroup(now - 100, 20, {note(69, 8.0f, 20.0f)});
    // 17 is on purpose no entry of the list: the minute rows go in fives, so the mark is expected
    // on row 3, which is 15 minutes.
    config.daily_goal_minutes_new.set(17);
    config.daily_met_goal_minutes.set(10);
    config.daily_record_goal_count.set(2);
    auto* screen = new StatsCalendarScreen(context(), &window);
    screen->resize(1024, 768);
    screen->show();
    settle(screen->query());

    struct Case {
        const char* cube;
        int rows, marked, choose;
        int overall, metronome, recordings;  // the goals afterwards
    };
    // The cases share one config and run in this order, so the last three numbers carry on from
    // case to case. Row 4 of the overall list stores 4 * 5 = 20 minutes, row 3 of the recordings
    // stores a count of 3, and row 0, \"No Goal\", stores 0. The tuning case comes first and must
    // leave 17, 10 and 2 as they are.
    const Case cases[] = {{"tuning", 31, -1, 3, 17, 10, 2},
                          {"overall", 31, 3, 4, 20, 10, 2},
                          {"recording", 21, 2, 3, 20, 10, 3},
                          {"metronome", 31, 2, 0, 20, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cube);
        QWidget* cube = screen->cube(QString::fromLatin1(c.cube));
        ASSERT_NE(cube, nullptr);
        Button* goal = nullptr;
        // The button is found by its tooltip within the one cube, since other cubes have a goal
        // button with the same tooltip.
        for (Button* b : cube->findChildren<Button*>())
            if (b->toolTip() == QStringLiteral("Daily goal")) goal = b;
        ASSERT_NE(goal, nullptr);
        QTest::mouseClick(goal, Qt::LeftButton);
        Presentation* top = Presentation::top(&window);
        ASSERT_NE(top, nullptr);
        auto* list = qobject_cast<ListView*>(top->content());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->rowCount(0), c.rows);
        EXPECT_EQ(list->row({0, 0}).title, QStringLiteral("No Goal"));
        // Stays -1 if no row carries the check mark, which is what the tuning case expects.
        int marked = -1;
        for (int i = 0; i < c.rows; ++i)
            if (list->row({0, i}).accessory == Accessory::Check) marked = i;
        EXPECT_EQ(marked, c.marked);
        list->tapRow({0, c.choose});
        advance(1.0);
        QCoreApplication::processEvents();
        // The choice has to close the list as well. A list still open here would also be the one
        // found on top in the next case.
        EXPECT_EQ(Presentation::top(&window), nullptr);
        EXPECT_EQ(config.daily_goal_minutes_new.get(), c.overall);
        EXPECT_EQ(config.daily_met_goal_minutes.get(), c.metronome);
        EXPECT_EQ(config.daily_record_goal_count.get(), c.recordings);
    }
}

// The timed events stand side by side on a wide window and one under the other on a narrow one, also after a resize.
TEST_F(Diary, TimedEventsTakeTheColumnsTheWidthHolds) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    // Two events of 600 s with 900 s between them, so they don't overlap and give two cubes,
    // event0 and event1.
    for (double start : {now - 3000, now - 1500}) {
        TimedEventInfo e;
        e.startTime = start;
        e.endTime = start + 600;
        ASSERT_GT(store.storeTimedEvent(e), 0);
    }
    auto* screen = new StatsCalendarScreen(context(), &window);
    screen->resize(1024, 768);
    screen->show();
    settle(screen->query());
    auto rows = [&] {
        // A resize lays the cubes out again through posted events, so these have to run before the
        // positions are read.
        QCoreApplication::processEvents();
        QWidget *a = screen->cube(QStringLiteral("event0")), *b = screen->cube(QStringLiteral("event1"));
        return a && b ? std::pair{a->y(), b->y()} : std::pair{-1, -2};
    };
    EXPECT_EQ(rows().first, rows().second);
    screen->resize(300, 768);
    const auto [first, second] = rows();
    EXPECT_LT(first, second);
}

// A day's face is drawn once for scrolling, but drawn again when the goals it measures change.
TEST_F(Diary, ADaysFaceFollowsANewGoal) {
    const double day = localDate(2024, 6, 18);
    // Lives in the test and is declared before the view, because the lookup hands the view a
    // pointer to it.
    CalendarDayResults results;
    results.dayStart = day;
    results.dayEnd = localDate(2024, 6, 19);
    results.sessions.count = 1;
    results.sessions.session.duration = 1800;
    // A stack object with a parent: its destructor takes it off the window's list of children, so
    // TearDown() doesn't find it and delete it a second time.
    CalendarView view(false, &window);
    view.setToday(localDate(2024, 6, 20));
    // The view asks by the day's midnight, so an exact comparison is enough. Null stands for a day
    // without results.
    view.setDayLookup([&](double d) { return d == day ? &results : nullptr; });
    view.resize(700, view.heightForScope(700, CalendarView::Scope::Week));
    view.show();
    auto cell = [&] { return view.grab(view.dayRect(day)).toImage(); };
    // Draws the cell once before any goal is set. If the view kept this picture after setGoals(),
    // the second grab would be identical and the test would fail.
    const QImage before = cell();
    GoalTimeInfo goals;
    // 20 minutes in seconds, against the 1800 s practised on that day.
    goals.overallGoal = 1200;  // met
    view.setGoals(goals);
    EXPECT_NE(cell(), before);
}

// Stored notes are sounding pitches; with the display transposed by 2 the A4 heard shows as G4 and is found
// under it, and the octave rows follow the shown notes.
TEST_F(Diary, TheGridLooksNotesUpUnderTheShownNotePlusTheOffsetAndPicksOctavesFromShownNotes) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    tuneGroup(now - 100, 20, {note(69, 8.0f, 20.0f)});
    config.transposenote.set(2);
    auto* detail = new StatsDetailScreen(context(), {now - 3600, now, 0, false}, &window);
    detail->resize(800, 700);
    detail->show();
    settle(detail->query());
    // The shown note is the stored one minus the offset, 69 - 2 = 67. Cell 69 exists too, but it
    // stands for the stored note 71, which nobody played, and so has to be empty.
    NoteCell* shown = detail->grid()->cellFor(67);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->hasData());
    EXPECT_EQ(shown->offsetText(), QStringLiteral("+8 ¢"));
    ASSERT_NE(detail->grid()->cellFor(69), nullptr);
    EXPECT_FALSE(detail->grid()->cellFor(69)->hasData());

    struct Case {
        std::vector<int> stored;
        int offset, low, high;
    };
    // The octave is the shown note / 12 - 1, with both ends included, and the range is never
    // narrower than 2 to 5. So 35 is in octave 1 and lowers the low end, and 84 is in octave 6 and
    // raises the high end. With an offset of 2, 37 shows as 35 and gives 1, while 84 shows as 82,
    // is in octave 5 and changes nothing.
    const Case cases[] = {
        {{}, 0, 2, 5},   {{36, 71}, 0, 2, 5}, {{35}, 0, 1, 5}, {{84}, 0, 2, 6},
        {{37}, 2, 1, 5}, {{73}, 2, 2, 5},     {{84}, 2, 2, 5}, {{38, 74}, 2, 2, 5},
    };
    for (const Case& c : cases) {
        std::vector<QuilAudio::TuneNoteStats> notes;
        for (int n : c.stored)
            notes.push_back(note(n, 0, 1));
        // Both start at 0, which no case expects, so an output that isn't written can't pass.
        std::int32_t low = 0, high = 0;
        octaveRange(notes, c.offset, low, high);
        EXPECT_EQ(low, c.low) << c.stored.size() << " offset " << c.offset;
        EXPECT_EQ(high, c.high) << c.stored.size() << " offset " << c.offset;
    }
}

TEST_F(Diary, TheNotesHintSaysWhatTheMouseDoesAndADoubleClickClearsTheListsSelection) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    tuneGroup(now - 200, 30, {note(60, 0, 10.0f), note(62, 0, 10.0f), note(64, 0, 10.0f)});
    auto* detail = new StatsDetailScreen(context(), {now - 3600, now, 0, false}, &window);
    detail->resize(800, 900);
    detail->show();
    settle(detail->query());
    // Picks the hint out of the screen's labels by the word \"zoom\". If there is none the empty
    // string fails the checks below.
    auto hint = [detail] {
        for (QLabel* l : detail->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("zoom"))) return l->text();
        return QString();
    };
    // The order matters: the loop ends in list mode, and the drag over rows below needs the list.
    for (bool list : {false, true}) {
        detail->setListMode(list);
        QApplication::processEvents();
        const QString text = hint();
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QStringLiteral("Ctrl+wheel")));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Click")));
        for (const char* touch : {"tap", "pinch", "finger", "swipe", "long press"})
            EXPECT_FALSE(text.contains(QLatin1String(touch), Qt::CaseInsensitive)) << touch;
    }
    // A drag over the rows' bars selects them; a double click clears them all.
    NoteGridView* grid = detail->grid();
    const auto barOf = [grid](int shown) {
        NoteCell* row = grid->cellFor(shown);
        // Three quarters of the way across the row, at mid height: the centre plus a quarter of
        // the width. A missing row gives (-1, -1), which the assertion on the first point catches
        // before the mouse is used.
        return row ? row->geometry().center() + QPoint(row->width() / 4, 0) : QPoint(-1, -1);
    };
    const QPoint first = barOf(60), last = barOf(64);
    ASSERT_GE(first.x(), 0);
    QTest::mousePress(grid, Qt::LeftButton, {}, first);
    QTest::mouseMove(grid, barOf(62));
    QTest::mouseMove(grid, last);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, last);
    EXPECT_EQ(detail->selectedRows().size(), 3u);
    QTest::mouseDClick(grid, Qt::LeftButton, {}, barOf(62));
    EXPECT_TRUE(detail->selectedRows().empty());
}

// Live update is switched on before the first load and has to outlast it, a hide and a second
// show. The second half checks the function that sizes the grid.
TEST_F(Diary, TheNotesGridKeepsLiveUpdateThroughItsLoadAndFindsNotesUnderTheOffset) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    tuneGroup(now - 100, 20, {note(69, 8.0f, 20.0f)});
    config.transposenote.set(3);
    auto* notes = new StatsNotesScreen(context(), now - 600, now, &window);
    notes->setLiveUpdate(true);
    notes->resize(700, 400);
    notes->show();
    settle(notes->query());
    EXPECT_TRUE(notes->liveUpdate());
    EXPECT_TRUE(notes->liveTimerRunning());
    // With an offset of 3 the stored 69 shows under 66, the 64 written later under 61 and the 71
    // under 68. Cell 69 would need a stored 72 and stays empty.
    ASSERT_NE(notes->cellFor(66), nullptr);
    EXPECT_TRUE(notes->cellFor(66)->hasData());
    EXPECT_FALSE(notes->cellFor(69)->hasData());
    // A group stored later is picked up by the live poll.
    tuneGroup(now - 50, 5, {note(64, 0, 5)});
    // Only the timer's clock moves. The new group lies before `now`, within the screen's range, so
    // the wall clock can stay where it is.
    clock.advance(0.6);
    settle(notes->query());
    EXPECT_TRUE(notes->cellFor(61)->hasData());
    notes->hide();
    EXPECT_FALSE(notes->liveTimerRunning());
    // Stored while the screen is hidden and its timer stopped, so only the load made on showing it
    // again can bring it in.
    tuneGroup(now - 40, 5, {note(71, 0, 5)});
    notes->show();  // shown again, it follows again and catches up
    EXPECT_TRUE(notes->liveTimerRunning());
    settle(notes->query());
    EXPECT_TRUE(notes->cellFor(68)->hasData());

    struct Case {
        double w, h;
        int min, max, perRow, lo, hi, rows;
        double rowHeight;
    };
    // The upper note is exclusive: 36 to 72 are 36 notes. Six a row make 6 rows of 300 / 6 = 50
    // px, twelve a row make 3 rows of 100 px. In the last case 40 to 70 is widened to whole
    // octaves, and 120 / 3 = 40 px would be too low for a row, so it gets 60 and the grid grows
    // taller than its space.
    const Case cases[] = {{500, 300, 36, 72, 6, 36, 72, 6, 50},
                          {700, 300, 36, 72, 12, 36, 72, 3, 100},
                          {700, 120, 40, 70, 12, 36, 72, 3, 60}};
    for (const Case& c : cases) {
        const NotesGridSize g = notesGridSize(c.w, c.h, c.min, c.max);
        EXPECT_EQ(g.perRow, c.perRow) << c.w;
        EXPECT_EQ(g.noteMin, c.lo) << c.w;
        EXPECT_EQ(g.noteMax, c.hi) << c.w;
        EXPECT_EQ(g.rows, c.rows) << c.w;
        EXPECT_DOUBLE_EQ(g.rowHeight, c.rowHeight) << c.w << "x" << c.h;
    }
}

// The grid as the user meets it: shown, C2 to B4 by default with the highest row on top, and a press plays the
// note under the pointer, for as long as it is held unless that is longer than 0.7 s.
TEST_F(Diary, TheNotesGridIsShownAndAPressPlaysTheNoteUnderThePointer) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    tuneGroup(now - 100, 20, {note(69, 8.0f, 20.0f)});
    std::vector<std::string> played;
    // Records what would sound and always returns voice 7. The screen has to hand this number back
    // to stopNote, so \"off 7\" shows that it kept the voice it was given.
    context().playNote = [&](float n) {
        played.push_back("on " + std::to_string(int(n)));
        return 7;
    };
    context().stopNote = [&](int voice) { played.push_back("off " + std::to_string(voice)); };
    auto* notes = new StatsNotesScreen(context(), now - 600, now, &window);
    notes->resize(700, 400);
    notes->show();
    settle(notes->query());

    NoteCell* a4 = notes->cellFor(69);
    ASSERT_NE(a4, nullptr);
    EXPECT_TRUE(a4->isVisible());
    EXPECT_TRUE(a4->hasData());
    ASSERT_TRUE(notes->cellFor(36) && notes->cellFor(71));
    EXPECT_TRUE(notes->cellFor(36)->isVisible());
    // The cells end exactly at 36 and 71; the notes next to either end have none.
    EXPECT_EQ(notes->cellFor(35), nullptr);
    EXPECT_EQ(notes->cellFor(72), nullptr);
    EXPECT_LT(notes->cellFor(71)->mapTo(notes, QPoint()).y(), notes->cellFor(36)->mapTo(notes, QPoint()).y());
    // The lower edge of the lowest row lies within the screen, so the default three octaves need
    // no scrolling at this size.
    EXPECT_LE(notes->cellFor(36)->mapTo(notes, QPoint(0, notes->cellFor(36)->height())).y(), notes->height());

    // A press at the cell's middle goes to whatever stands there on the screen, as a real one would.
    const QPoint middle = a4->mapTo(notes, a4->rect().center());
    // childAt() finds the widget that is really on top at this point. Sending the press straight
    // to the cell would also pass if something else covered it.
    QWidget* hit = notes->childAt(middle);
    ASSERT_NE(hit, nullptr);
    const QPoint local = hit->mapFrom(notes, middle);
    QTest::mousePress(hit, Qt::LeftButton, {}, local);
    QTest::mouseRelease(hit, Qt::LeftButton, {}, local);
    EXPECT_EQ(played, (std::vector<std::string>{"on 69", "off 7"})) << "a short press sounds only while held";
    played.clear();
    QTest::mousePress(hit, Qt::LeftButton, {}, local);
    // Holds the press for 0.8 s, past the 0.7 s limit, so that the release no longer stops the
    // note.
    clock.advance(0.8);
    QTest::mouseRelease(hit, Qt::LeftButton, {}, local);
    EXPECT_EQ(played, (std::vector<std::string>{"on 69"})) << "a long hold leaves the note sounding";
    // The note still sounds from the long hold, so this press stops it and starts nothing, and its
    // release adds nothing either. The list isn't cleared in between, which is why it still begins
    // with \"on 69\".
    QTest::mousePress(hit, Qt::LeftButton, {}, local);
    QTest::mouseRelease(hit, Qt::LeftButton, {}, local);
    EXPECT_EQ(played, (std::vector<std::string>{"on 69", "off 7"})) << "pressing the sounding note silences it";

    // A slide onto another note plays that one instead, and a short slide still ends with the release.
    played.clear();
    const QPoint b4 = notes->cellFor(71)->mapTo(notes, notes->cellFor(71)->rect().center());
    QTest::mousePress(hit, Qt::LeftButton, {}, local);
    // Built by hand so that the move carries the held left button. The position is in the notes
    // screen's coordinates, because both the move and the release after it go to that screen and
    // not to the cell that was pressed.
    QMouseEvent move(QEvent::MouseMove, QPointF(b4), notes->mapToGlobal(QPointF(b4)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(notes, &move);
    QTest::mouseRelease(notes, Qt::LeftButton, {}, b4);
    // The voice is 7 for both notes, so it is the order that tells them apart: the first \"off\"
    // ends 69 when the pointer reaches 71, the second ends 71 at the release.
    EXPECT_EQ(played, (std::vector<std::string>{"on 69", "off 7", "on 71", "off 7"}));
}

TEST_F(Diary, ThePerformedNotesGridShowsEveryNotePlayedAndScrollsToRowsThatDontFit) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    // A flute's D6 and a bass's F♯1 beside A4: above and below the grid's usual three octaves.
    tuneGroup(now - 100, 30, {note(69, 0, 10.0f), note(86, 5, 10.0f), note(30, -5, 10.0f)});
    auto* notes = new StatsNotesScreen(context(), now - 600, now, &window);
    notes->resize(700, 240);
    notes->show();
    settle(notes->query());
    for (int n : {30, 69, 86}) {
        ASSERT_NE(notes->cellFor(n), nullptr) << n;
        EXPECT_TRUE(notes->cellFor(n)->hasData()) << n;
    }
    // The lowest note, 30, is in the octave from 24 and the highest, 86, in the one up to 95. That
    // is 24 to 95, 72 notes or 6 rows of twelve.
    EXPECT_EQ(notes->gridSize().rows, 6);  // C1 to B6, twelve a row
    // Four rows of 60 px fit; the others are a scroll away, by the wheel as by a drag.
    auto* area = notes->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Six rows of 60 px need 360 px and the screen is only 240 px high.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // A cell counts as in sight only if the whole of it lies in the viewport, not just an edge.
    const auto inSight = [area](NoteCell* c) {
        return area->viewport()->rect().contains(QRect(c->mapTo(area->viewport(), QPoint()), c->size()));
    };
    EXPECT_TRUE(inSight(notes->cellFor(86)));
    EXPECT_FALSE(inSight(notes->cellFor(30)));
    // An angle of -120 is one notch of the wheel downwards. Ten are more than the distance needs,
    // and the scroll bar stops at its maximum.
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(QPointF(100, 100), area->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
    }
    EXPECT_TRUE(inSight(notes->cellFor(30)));
}

TEST_F(Diary, RenamingAnEventKeepsItsTargetAndTypeAndAnUnknownEventShowsNothing) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    // Lies well before the event. It must not turn up for the unknown event further down, which
    // would happen if a missing event fell back to an unlimited range.
    tuneGroup(now - 5000, 30, {note(60, 1, 30)});
    TimedEventInfo e;
    e.startTime = now - 600;
    e.endTime = now - 60;
    e.targetDuration = 600;
    e.eventType = "manual";
    const std::int64_t id = store.storeTimedEvent(e);
    ASSERT_GT(id, 0);

    // With an event id the two times are left at 0; the event itself supplies the range.
    auto* detail = new StatsDetailScreen(context(), {0, 0, id, false}, &window);
    detail->show();
    settle(detail->query());
    ASSERT_TRUE(detail->results().eventFound);
    detail->nameField()->setText(QStringLiteral("Scales"));
    detail->storeName();
    settle(detail->query());
    RawDb db(dir / ".stats.db");
    // Read back from the file, not from the screen: the name has changed, and the target and type,
    // which the name field doesn't show, are still as they were stored.
    EXPECT_EQ(db.text("SELECT name FROM timed_events WHERE id = " + std::to_string(id)), "Scales");
    EXPECT_EQ(db.text("SELECT target_duration FROM timed_events WHERE id = " + std::to_string(id)), "600.0");
    EXPECT_EQ(db.text("SELECT event_type FROM timed_events WHERE id = " + std::to_string(id)), "manual");
    EXPECT_EQ(detail->title(), QStringLiteral("Scales"));

    // The only event has the id `id`, so one that is 100 higher doesn't exist.
    auto* missing = new StatsDetailScreen(context(), {0, 0, id + 100, false}, &window);
    missing->show();
    settle(missing->query());
    EXPECT_FALSE(missing->results().eventFound);
    EXPECT_TRUE(missing->results().noteSummary.notes.empty());  // not the whole history
    ASSERT_NE(missing->nameField(), nullptr);
    missing->nameField()->setText(QStringLiteral("Bogus"));
    missing->storeName();
    settle(missing->query());
    // Storing a name for the unknown event must not create a row: there is still just the one.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM timed_events"), 1);

    detail->deleteEvent();
    settle(detail->query());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM timed_events"), 0);
}

TEST_F(Diary, TheSummaryRowsAddOnlyTheRunningSessionsUnstoredTime) {
    const double now = localDate(2024, 6, 20, 10);
    open(now);
    // The running session began 700 s ago and was written with 600 s of it.
    store.writeSession(SessionStatsInfo{now - 700, 600, 600, 0, 0, 0, 0, -1});
    // 90000 s are 25 hours, so this session falls outside the last 24 hours and inside the last 7
    // days.
    store.writeSession(SessionStatsInfo{now - 90000, 1200, 1200, 0, 0, 0, 0, -1});
    // Stored up to 100 s ago, so the running session adds 100 s to its stored 600 s. Adding its
    // full 700 s to the stored row would give 1300.
    const RunningSession s{now, now - 700, now - 100};
    const std::vector<StatsRangeSummary> rows = querySummaryTable(store, s);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_DOUBLE_EQ(rows[0].session.session.duration, 700);
    EXPECT_DOUBLE_EQ(rows[1].session.session.duration, 1200);
    EXPECT_DOUBLE_EQ(rows[2].session.session.duration, 700);         // last 24 hours
    EXPECT_DOUBLE_EQ(rows[3].session.session.duration, 700 + 1200);  // last 7 days
    EXPECT_DOUBLE_EQ(rows[6].session.session.duration, 700 + 1200);  // all time

    session = s;
    // Starts 200 s ago, within the running session, and so belongs to the current row and not to
    // the previous one.
    store.writeMetronomeRun(MetroRunStats{now - 200, 60, 100, "4/4", 0, 0, false});
    auto* table = new StatsTableScreen(context(), &window);
    table->show();
    settle(table->query());
    // 700 s are 11 minutes 40 seconds, and the 60 s of metronome are 1 minute. No tuning was
    // stored, hence the zero.
    EXPECT_EQ(table->rowTexts(0), (QStringList{"Current Session", "0.0s", "11m 40s", "1m 0s"}));
    // value() returns an empty string for an index past the end, so a shorter row passes here as
    // well as one with an empty last column.
    EXPECT_EQ(table->rowTexts(1).value(3), QString());  // no metronome in the previous session

    // A day's details: its sessions' total, the running one's unstored part too; a past day has none of it.
    struct Case {
        double start, end;
        const char* total;
    };
    // The 20th holds 600 s stored and 100 s not yet stored. The 19th holds the 1200 s of the
    // earlier session and must stay at 20 minutes although a session is running.
    for (const Case& c : {Case{localDate(2024, 6, 20), localDate(2024, 6, 21), "11m 40s"},
                          Case{localDate(2024, 6, 19), localDate(2024, 6, 20), "20m 0s"}}) {
        auto* detail = new StatsDetailScreen(context(), {c.start, c.end, 0, false}, &window);
        detail->show();
        settle(detail->query());
        EXPECT_EQ(detail->durationLabel()->text(), QLatin1String(c.total));
    }
}

TEST_F(Diary, TheGreetingShowsThePreviousPracticeDayWhole) {
    const double now = localDate(2024, 6, 20, 9);
    open(now);
    const double yesterday = localDate(2024, 6, 19);
    store.writeSession(SessionStatsInfo{yesterday + 8 * 3600, 600, 600, 0, 0, 0, 0, -1});
    store.writeSession(SessionStatsInfo{yesterday + 20 * 3600, 1800, 1800, 0, 0, 0, 0, -1});
    // The metronome ran during the day's last session.
    store.writeMetronomeRun(MetroRunStats{yesterday + 20 * 3600 + 300, 900, 90, "3/4", 0, 0, false});
    const StreakScreenResults r = queryGreeting(store, now);
    // Both of yesterday's sessions count, not just the last one, in which the metronome ran.
    EXPECT_EQ(r.previousDay.count, 2);
    EXPECT_DOUBLE_EQ(r.metronome.totalDuration, 900);
    // Counts calendar days, not spans of 24 hours: from the evening of the 19th to midnight of the
    // 20th it is only about four hours, and still one day ago.
    EXPECT_EQ(daysAgo(localDate(2024, 6, 20), r.previousDay.lastTime), 1);
    EXPECT_EQ(daysAgo(localDate(2024, 6, 21), r.previousDay.lastTime), 2);

    config.daily_goal_minutes_new.set(30);
    auto* greeting = new StreakGreeting(context(), false, false, &window);
    greeting->resize(1024, 768);
    greeting->show();
    settle(greeting->query());
    // `session` is left at its default in this test, so the greeting has no practice of today to
    // show and turns to the past day.
    EXPECT_TRUE(greeting->showingPast());
    EXPECT_EQ(greeting->previousDayTitle(), QStringLiteral("Yesterday"));
    // The text is one of several, so the test asks only that it comes from the list for past days.
    EXPECT_TRUE(StreakGreeting::pastAffirmations().contains(greeting->praiseText()));

    // Its share button offers the card from a menu at the button, where the shell gives one.
    QWidget* sharedFrom = nullptr;
    // Set after the greeting was built and shown, so the greeting has to look up the callback in
    // the shared context when the button is clicked.
    context().shareCard = [&](QWidget* anchor) { sharedFrom = anchor; };
    Button* share = nullptr;
    for (Button* b : greeting->findChildren<Button*>())
        if (b->toolTip() == QStringLiteral("Share the streak card")) share = b;
    ASSERT_NE(share, nullptr);
    QTest::mouseClick(share, Qt::LeftButton);
    EXPECT_EQ(sharedFrom, share);
}

// A session's start brings the streaks up to date before the store has written that session, so that the
// table doesn't hold today yet; the diary counts today all the same.
TEST_F(Diary, TheCalendarAndTheGreetingCountTodaysFirstSessionInTheStreak) {
    const double now = localDate(2024, 6, 20, 9);
    open(now);
    for (int d : {18, 19})
        store.writeSession(SessionStatsInfo{localDate(2024, 6, d, 18), 900, 900, 0, 0, 0, 0, -1});
    // The order is the point of the test: the streaks are rebuilt when only the 18th and 19th are
    // stored, so the table holds two days. Rebuilding after the next write would put today into
    // the table and leave nothing to prove.
    ASSERT_TRUE(store.rebuildStreaks());
    store.writeSession(SessionStatsInfo{now - 120, 60, 60, 0, 0, 0, 0, -1});
    session = {now, now - 120, now - 60};

    auto* screen = new StatsCalendarScreen(context(), &window);
    screen->resize(1024, 768);
    screen->show();
    settle(screen->query());
    QWidget* streaks = screen->cube(QStringLiteral("streaks"));
    ASSERT_NE(streaks, nullptr);
    // Two days from the table and today make three, both for the current streak and for the
    // longest.
    EXPECT_TRUE(labelTexts(streaks).contains(QStringLiteral("Current: 3 Days")))
        << labelTexts(streaks).join('|').toStdString();
    EXPECT_TRUE(labelTexts(streaks).contains(QStringLiteral("Longest: 3 Days")));

    auto* greeting = new StreakGreeting(context(), false, false, &window);
    greeting->show();
    settle(greeting->query());
    EXPECT_EQ(greeting->currentStreakText(), QStringLiteral("3 Days"));
    EXPECT_EQ(greeting->bestStreakText(), QStringLiteral("3 Days"));
}

// Looks at the drawn pixels: the face has to be there and has to stay out of the corner where the
// day's number stands, at a narrow and at a wide size.
TEST_F(Diary, OnANarrowWindowADaysFaceKeepsClearOfItsNumber) {
    const double now = localDate(2024, 6, 20, 9);
    open(now);
    // 16 to 19 June are the Sunday to Wednesday of today's week, so their cells are on the page
    // the calendar opens with.
    for (int d : {16, 17, 18, 19})
        store.writeSession(SessionStatsInfo{localDate(2024, 6, d, 18), 900, 900, 0, 0, 0, 0, -1});
    auto* screen = new StatsCalendarScreen(context(), &window);
    for (int width : {390, 1024}) {
        screen->resize(width, 800);
        screen->show();
        settle(screen->query());
        QApplication::processEvents();
        const QImage image = screen->calendar()->grab().toImage();
        for (int d : {16, 17, 18, 19}) {
            const QRect cell = screen->calendar()->dayRect(localDate(2024, 6, d));
            ASSERT_TRUE(cell.isValid()) << d;
            // The number's band: the top 14 px of the cell, as wide as two digits and their inset.
            int green = 0, faceGreen = 0;
            for (int y = cell.top(); y < cell.bottom(); ++y)
                for (int x = cell.left(); x < cell.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Counts only clearly green pixels, with green at 200 or more and red and blue
                    // at 120 or less. White and grey have equal parts and are passed over, so the
                    // number and the background don't count.
                    if (c.green() < 200 || c.red() > 120 || c.blue() > 120) continue;
                    ++faceGreen;
                    if (y < cell.top() + 16 && x < cell.left() + 24) ++green;
                }
            // Without this an empty cell would pass the next check, having nothing under the
            // number.
            EXPECT_GT(faceGreen, 200) << width << " " << d << ": the day shows its face";
            EXPECT_EQ(green, 0) << width << " " << d << ": nothing of the face under the number";
        }
    }
}

// The hours are the first and last of each greeting: morning from 2 to 11, afternoon from 12 to
// 16, evening from 17 to 21. The night's runs over midnight, from 22 to 1.
TEST(DiaryTexts, GreetingByHourAndDayCounts) {
    const std::pair<int, const char*> hours[] = {
        {1, "Hello, Night Owl!"}, {2, "Good Morning!"},  {11, "Good Morning!"}, {12, "Good Afternoon!"},
        {16, "Good Afternoon!"},  {17, "Good Evening!"}, {21, "Good Evening!"}, {22, "Hello, Night Owl!"}};
    for (const auto& [hour, text] : hours)
        EXPECT_EQ(greetingForHour(hour), QString::fromUtf8(text)) << hour;
    EXPECT_EQ(dayCountText(0), QStringLiteral("0 Days"));
    EXPECT_EQ(dayCountText(1), QStringLiteral("1 Day"));
    EXPECT_EQ(dayCountText(2), QStringLiteral("2 Days"));
    EXPECT_EQ(StatsCalendarScreen::goalChoices(false).size(), 31);
    EXPECT_EQ(StatsCalendarScreen::goalChoices(true).size(), 21);
    // The flag chooses the list. Minutes go in fives, so 17 falls on row 3, while for recordings
    // the row is the count itself.
    EXPECT_EQ(StatsCalendarScreen::goalChoiceIndex(17, false), 3);
    EXPECT_EQ(StatsCalendarScreen::goalChoiceIndex(3, true), 3);
}

TEST(DiarySorting, NotesSortByTheChosenKeyAndSelectedRowsStayTogether) {
    auto make = [](std::vector<std::pair<int, float>> v) {
        std::vector<QuilAudio::TuneNoteStats> out;
        for (auto [n, d] : v) {
            QuilAudio::TuneNoteStats s;
            s.note = n;
            s.duration = d;
            out.push_back(s);
        }
        return out;
    };
    auto order = [](const std::vector<QuilAudio::TuneNoteStats>& v) {
        std::vector<int> out;
        for (const auto& n : v)
            out.push_back(n.note);
        return out;
    };
    // A named set rather than a temporary, because sortNotes() also writes to the set it is given,
    // as the last check here shows.
    std::set<int> none;
    auto notes = make({{61, 1}, {48, 1}, {60, 1}, {49, 1}});
    NoteSortChoices grouped;
    grouped.groupedByOctaves = true;
    sortNotes(notes, grouped, none);
    // Grouped by octaves, notes of the same name stand together, the lower one first: 48 and 60
    // are both C, 49 and 61 both C sharp.
    EXPECT_EQ(order(notes), (std::vector<int>{48, 60, 49, 61}));

    NoteSortChoices byTime;
    byTime.mode = NoteSortMode::ByTime;
    for (int dir : {1, -1}) {
        byTime.timeDirection = dir;
        notes = make({{62, 2}, {64, 1}, {60, 2}});
        sortNotes(notes, byTime, none);
        // 60 and 62 both last 2 s. The tie goes to the lower note in both directions, so turning
        // the direction round doesn't simply reverse the list.
        EXPECT_EQ(order(notes), dir == 1 ? (std::vector<int>{64, 60, 62}) : (std::vector<int>{60, 62, 64}));
    }

    // Scattered selected rows move to the front and only they are sorted.
    notes = make({{50, 1}, {70, 1}, {52, 1}, {53, 1}, {65, 1}});
    // Positions in the list, not notes: rows 1 and 4 are 70 and 65. They come out as 65, 70 at the
    // front, the others keep their order behind them, and the set is rewritten to the new
    // positions 0 and 1.
    std::set<int> selected{1, 4};
    NoteSortChoices byNote;
    EXPECT_TRUE(sortNotes(notes, byNote, selected));
    EXPECT_EQ(order(notes), (std::vector<int>{65, 70, 50, 52, 53}));
    EXPECT_EQ(selected, (std::set<int>{0, 1}));
}

TEST(DiaryFace, RingsAndGoalsFollowTheirGeometry) {
    struct Case {
        double progress;
        bool overlay;
        double tipDegrees;
    };
    // Angles start at the top, -90 degrees, and grow clockwise by 360 * progress: 0.5 gives 90,
    // 0.875 gives 225. Past a full turn the tip stays at -90 + 360 = 270, and the overlay carries
    // the rest: 1.25 ends a quarter turn beyond the top, at 0 degrees. Between 0.87 and 0.875 the
    // overlay sets in.
    const Case rings[] = {
        {0, false, -90}, {0.5, false, 90}, {0.87, false, -90 + 313.2}, {0.875, true, 225}, {1.25, true, 270}};
    for (const Case& c : rings) {
        const ActivityRingGeometry g = activityRingGeometry(c.progress);
        EXPECT_EQ(g.overlay, c.overlay) << c.progress;
        EXPECT_NEAR(g.tipAngle * 180 / M_PI, c.tipDegrees, 1e-6) << c.progress;
    }
    EXPECT_NEAR(activityRingGeometry(1.25).overlayEnd * 180 / M_PI, 0, 1e-6);       // 3 o'clock
    EXPECT_NEAR(activityRingGeometry(0.875).overlayStart * 180 / M_PI, 180, 1e-6);  // 9 o'clock

    SessionFace face;
    face.showGoalProgressBars = true;
    // Only this goal is given, and the others at their defaults get no ring, so the layout holds a
    // single one.
    face.progress.overallGoal = 0.5;
    SessionFace::Layout l = face.layout(QSizeF(102, 102));
    ASSERT_EQ(l.rings.size(), 1u);
    EXPECT_NEAR(l.ringWidth, 10, 1e-4);
    EXPECT_NEAR(l.headRadius, 29, 1e-4);
    EXPECT_NEAR(l.rings[0].radius, 29 + 12, 1e-4);
    // With all five rings in the same square both the rings and the head shrink: the width goes
    // from 10 to 8 and the head's radius from 29 to 9.
    face.progress = {1, 1, 1, 1, 1};
    l = face.layout(QSizeF(102, 102));
    ASSERT_EQ(l.rings.size(), 5u);
    EXPECT_NEAR(l.ringWidth, 8, 1e-4);
    EXPECT_NEAR(l.headRadius, 9, 1e-4);
    EXPECT_EQ(l.rings.front().activity, 0);  // sound innermost
    EXPECT_EQ(l.rings.back().activity, 4);   // overall outermost

    SessionFace reached;
    reached.hasUsage = true;
    // The goal counts as reached slightly before 1: 0.99 isn't enough yet, 0.995 is.
    reached.progress.overallGoal = 0.99;
    EXPECT_FALSE(reached.goalReached());
    reached.progress.overallGoal = 0.995;
    EXPECT_TRUE(reached.goalReached());
}

}  // namespace
// The live strip's bar lights with a group longer than 0.8 s and dims again with a shorter one or no steady note,
// so percentages of an earlier group don't stand bright through later ones.
TEST(LiveStrip, TheBarLightsForAGroupLongerThanFourFifthsOfASecondAndDimsOtherwise) {
    // Each look is worked out from the one before, so the steps build on each other and their
    // order matters.
    const LiveStripLook start;
    // Exactly 0.8 s doesn't light the bar; the duration has to be greater.
    const LiveStripLook dimShort = nextLiveStripLook(start, true, 0.8);
    EXPECT_EQ(dimShort, (LiveStripLook{0.6, 0.0, 1.0, false})) << "0.8 s leaves it dimmed";
    const LiveStripLook lit = nextLiveStripLook(dimShort, true, 0.81);
    EXPECT_EQ(lit, (LiveStripLook{0.9, 1.0, 1.0, true})) << "0.81 s lights it with its percentages";
    EXPECT_EQ(nextLiveStripLook(lit, true, 5.0), lit);
    // Without a steady note the percentages go to half strength instead of vanishing, unlike in
    // the first look, where none had been shown yet and their strength was 0.
    const LiveStripLook quiet = nextLiveStripLook(lit, false, 0.0);
    EXPECT_EQ(quiet, (LiveStripLook{0.6, 0.5, 0.5, true})) << "no steady note: dimmed, keeping its figures";
    // Repeating the same input changes nothing, so a look can be fed back at each update without
    // fading further.
    EXPECT_EQ(nextLiveStripLook(quiet, false, 0.0), quiet);
    EXPECT_EQ(nextLiveStripLook(quiet, true, 0.3), (LiveStripLook{0.6, 0.5, 1.0, true}))
        << "already dim, a short group changes only the cents";
    EXPECT_EQ(nextLiveStripLook(quiet, true, 2.0), (LiveStripLook{0.9, 1.0, 1.0, true}));
}

}  // namespace ov::ui
