#pragma once

#include <QPointer>

#include <map>
#include <optional>

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/stats/DiaryContext.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ov::ui {

class BackgroundQuery;
class CalendarView;
class CubeCard;

/// Where a tap on a tuning cube leads: the detail of the selected range, or (the running session's cube) the live
/// detail from the session's first tuning on.
struct TuningCubeTarget {
    double start = 0, end = 0;
    bool live = false;
};
/// `item` 1 is the range's cube, 2 the running session's.
TuningCubeTarget tuningCubeTarget(const CalendarRangeResults& results, int item);

/// The "Activity" screen of the practice diary: a week strip (a month after a downward drag) with each day's
/// face, and below it the cubes of the chosen day or range: streaks, the overall face with its goal rings, tuning,
/// timed events, metronome, sound, recordings and analysis. The calendar button shows every month, scrolling, in
/// which a range can be picked. Every figure is queried on a worker; each day's are kept for the screen's life.
class StatsCalendarScreen : public ViewController {
    Q_OBJECT
public:
    explicit StatsCalendarScreen(DiaryContext& context, QWidget* parent = nullptr);
    ~StatsCalendarScreen() override;

    // For the tests and the screenshots.
    CalendarView* calendar() const { return m_calendar; }
    CalendarView* fullCalendar() const { return m_full; }
    bool isFullscreen() const { return m_fullscreen; }
    void setCalendarFullscreen(bool on);
    const CalendarRangeResults* results() const { return m_range ? &*m_range : nullptr; }
    const CalendarDayResults* dayResults(double dayStart) const;
    std::pair<double, double> selectedRange() const { return {m_selectedStart, m_selectedEnd}; }
    BackgroundQuery& query() const { return *m_query; }
    bool liveTimerRunning() const { return m_liveTimer.active(); }
    /// A tap on a day of the compact (or, full screen, the full) calendar, as the user makes it.
    void chooseDay(double day);
    void selectRange();
    void cancelSelectRange();
    /// The cube widgets, by name ("streaks", "overall", "tuning", "session", "event0"…, "metronome", "sound",
    /// "recording", "analysis"); null when not shown.
    QWidget* cube(const QString& name) const;
    /// Opens the detail of a tuning cube (1 range, 2 running session) or of timed event `n` (item 100 + n).
    void openCube(int item);
    /// Opens the performed notes of the selected range.
    void openNotes();

    /// The daily goal choices: "No Goal" and 5 to 150 minutes, or 1 to 20 recordings.
    static QStringList goalChoices(bool recordings);
    /// The row of the current goal in its list.
    static int goalChoiceIndex(int goal, bool recordings) { return recordings ? goal : goal / 5; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateModel(bool daysOnly);
    void updateFromSelectedDates();
    void pageChanged(CalendarView* from, double firstDay);
    void daySwiped(double day);
    void swipeEnded();
    void rebuildCubes();
    void clearCubes();
    void addCube(const QString& name, CubeCard* cube);
    /// The cube's goal button, showing `goal` (minutes, or a count), opening the goal list of `tag`.
    void showGoal(CubeCard* cube, int tag, int goal, bool count);
    void addStreakCube(const CalendarRangeResults* r);
    void addOverallCube(const CalendarRangeResults* r, int days, const GoalTimeInfo& goals);
    void addTuningCubes(const CalendarRangeResults* r);
    void addEventCubes(const CalendarRangeResults* r, int days);
    void addActivityCubes(const CalendarRangeResults* r, const GoalTimeInfo& goals);
    /// The figures of one activity's cube (metronome 102, sound 103, analysis 104, recording 105).
    void showActivity(CubeCard* cube, const CalendarRangeResults& r, int tag, const GoalTimeInfo& goals);
    void refreshLive();
    void showGoalPopup(QWidget* anchor, int tag);
    void layoutCalendars();
    double todayStart() const;
    int rangeDays() const;
    int eventColumns() const;
    bool rangeEndsToday() const;
    void updateTitle();

    DiaryContext& m_ctx;
    CalendarView* m_calendar = nullptr;
    CalendarView* m_full = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cubes = nullptr;
    QVBoxLayout* m_cubeLayout = nullptr;
    std::map<QString, QPointer<QWidget>> m_cubeByName;
    QPointer<QLabel> m_usedLabel, m_analysisLabel;
    BackgroundQuery* m_query = nullptr;

    std::map<double, CalendarDayResults> m_days;
    std::optional<CalendarRangeResults> m_range;
    double m_todayDate = 0;
    double m_date1 = 0, m_date2 = 0;
    double m_selectedStart = 0, m_selectedEnd = 0;
    double m_currentPage = 0;  ///< the compact calendar's page last reported; 0 when the screen moved it
    bool m_wantRange = false;  ///< a range update is owed (kept across a running query)
    bool m_fullscreen = false;
    bool m_swipeStarted = false;
    int m_selMode = 0;            ///< 3 while a range is picked
    int m_shownEventColumns = 0;  ///< the columns the timed events were laid out in
    TimerHandle m_liveTimer;
    TimerHandle m_closeFull;
};

}  // namespace ov::ui
