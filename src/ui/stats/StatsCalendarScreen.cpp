/*
 * Runs the practice diary's main page: a calendar on top and, below it, a column of cubes that sum
 * up the chosen day or range. Picks, drags and paging change two date fields, which
 * updateFromSelectedDates turns into a half-open span of seconds; updateModel then queries that
 * span and the visible days away from the widgets. The results land in a cache of days, read by
 * the calendars, and in one range result, from which rebuildCubes recreates the whole column.
 * While the range ends today, a timer rewrites the figures that still grow. Calendar jumps made by
 * the code itself first set the remembered page to 0, so that they do not move the chosen dates.
 */
#include "ui/stats/StatsCalendarScreen.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/OVConfig.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/CalendarView.h"
#include "ui/stats/DiaryDays.h"
#include "ui/stats/DiaryWidgets.h"
#include "ui/stats/SessionStatsCircle.h"
#include "ui/stats/StatsDetailScreen.h"
#include "ui/stats/StatsNotesScreen.h"

namespace ov::ui {

namespace {

// Period in seconds of the timer behind refreshLive.
constexpr double kLiveSeconds = 0.5;
// Below this screen height in pixels, layoutCalendars turns the month view into the week strip.
constexpr int kMonthMinHeight = 560;
const QColor kGood = QColor::fromRgbF(0.0f, 1.0f, 0.2f, 0.9f);
const QColor kNormal = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f);

QString duration(double s) { return DurationRatioNumberFormatter::durationToString(s); }

// The cast drops fractions of a second, and the date is read in the local time zone, matching the
// local midnights that bound the days.
QString dateText(double t) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(t)).date(), QLocale::ShortFormat);
}
QString timeText(double t) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(t)).time(), QLocale::ShortFormat);
}

/// A cube's main figure, green once its goal is met.
void colourFigure(QLabel* l, bool goalMet) {
    // HexArgb writes the colour as #AARRGGBB; the default name would leave out the alpha, and both
    // colours are slightly transparent.
    l->setStyleSheet(QStringLiteral("color: %1").arg((goalMet ? kGood : kNormal).name(QColor::HexArgb)));
}

/// The diary's activities by their tags (100 all practice, 102 metronome, 103 sound, 104 analysis, 105
/// recording) and the daily goal each is held against.
struct ActivityGoal {
    int tag;
    // A pointer to the member of OVConfig, so that one popup can read and write whichever setting
    // belongs to the tag.
    Setting<std::int32_t> OVConfig::*goal;
    bool counts;  ///< a number of recordings, not minutes
};
// Tag 101, the tuning cubes, is left out on purpose of the lookup below: showGoalPopup takes a
// null result to mean that there is nothing to store.
constexpr ActivityGoal kActivityGoals[] = {{100, &OVConfig::daily_goal_minutes_new, false},
                                           {102, &OVConfig::daily_met_goal_minutes, false},
                                           {103, &OVConfig::daily_sound_goal_minutes, false},
                                           {104, &OVConfig::daily_analysis_goal_minutes, false},
                                           {105, &OVConfig::daily_record_goal_count, true}};

/// The goal of an activity's tag; null for one without a goal of its own.
const ActivityGoal* activityGoal(int tag) {
    for (const ActivityGoal& a : kActivityGoals)
        if (a.tag == tag) return &a;
    return nullptr;
}

}  // namespace

/// A tile of the cube column: a title with an optional goal button, a subtitle, the main figure, two details,
/// and optionally a face or a tuning bar. A press anywhere but the button reports a tap.
class CubeCard : public PressableCard {
public:
    // With `face`, the drawn face stands on the left and the main figure gets a row of its own in
    // larger type; without it, the figure shares the subtitle's row on the right. With `bar`, row
    // 3 holds the tuning bar. Both buttons start hidden, and whoever fills the cube shows those it
    // needs.
    explicit CubeCard(QWidget* parent, bool face = false, bool bar = false) : PressableCard(parent) {
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(12, 6, 12, 6);
        outer->setSpacing(12);
        if (face) {
            circle = new SessionStatsCircle(this);
            circle->setFixedSize(kFaceMax, kFaceMax);
            outer->addWidget(circle);
        }
        // Title and goal; the count and the figure; the tuning bar; two details.
        auto* g = new QGridLayout;
        g->setHorizontalSpacing(8);
        g->setVerticalSpacing(2);
        title = label(metrics::kBodySize, true);
        goal = new Button(QString(), this);
        goal->setKind(Button::Kind::Plain);
        goal->hide();
        extra = new Button(QString(), this);
        extra->setKind(Button::Kind::Plain);
        extra->hide();
        subtitle = label(metrics::kCaptionSize, false);
        subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150)"));
        used = label(face ? 28 : 20, true);
        specific = label(metrics::kCaptionSize, false);
        alt = label(metrics::kCaptionSize, false);
        alt->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150)"));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addWidget(extra);
        buttons->addWidget(goal);
        g->addWidget(title, 0, 0);
        g->addLayout(buttons, 0, 1, Qt::AlignRight);
        if (face) {
            g->addWidget(subtitle, 1, 0, 1, 2);
            g->addWidget(used, 2, 0, 1, 2);
        } else {
            g->addWidget(subtitle, 1, 0);
            g->addWidget(used, 1, 1, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (bar) {
            pitchbar = new PitchStatsBar(this);
            pitchbar->setFixedHeight(18);
            pitchbar->setShowText(true);
            g->addWidget(pitchbar, 3, 0, 1, 2);
        }
        g->addWidget(specific, 4, 0, 1, 2);
        g->addWidget(alt, 5, 0, 1, 2);
        g->setColumnStretch(0, 1);
        // Row 6 holds nothing and takes all spare height, so the rows above stay together at the
        // top of a tall cube.
        g->setRowStretch(6, 1);
        outer->addLayout(g, 1);
        // Keeps text and buttons clear of the arrow: the 20 px here and the 12 px margin end the
        // content at least 32 px from the right edge, while paintEvent starts the arrow at 26 px.
        if (!face) outer->addSpacing(disclosureRoom);
    }
    static constexpr int disclosureRoom = 20;
    static constexpr int kFaceMin = 96, kFaceMax = 168;
    /// Empty details take no room.
    void tidy() {
        for (QLabel* l : {subtitle, specific, alt})
            l->setVisible(!l->text().isEmpty());
        if (goal->isVisible() && !circle) used->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    QLabel* label(int px, bool bold) {
        QLabel* l = diaryLabel(this, px, bold);
        // A label without text interaction lets a mouse press through to the card, so a tap on the
        // words counts as a tap on the cube.
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        return l;
    }
    // Paints the forward arrow; set on cubes whose tap opens another screen.
    bool disclosure = false;
    QLabel *title, *subtitle, *used, *specific, *alt;
    Button* goal;
    Button* extra;  ///< a second action beside the goal
    // Null unless the cube was built with `bar`.
    PitchStatsBar* pitchbar = nullptr;
    // Null unless the cube was built with `face`.
    SessionStatsCircle* circle = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override {
        PressableCard::resizeEvent(e);
        // The face gives way on a narrow window, so that the title and the goal beside it stay whole.
        if (circle) {
            // A third of the width within the limits: 360 px gives 120, 240 px would give 80 and
            // is raised to 96, 600 px would give 200 and is cut to 168.
            const int side = std::clamp(width() / 3, kFaceMin, kFaceMax);
            // Setting a fixed size starts another layout pass, so it is done only when the side
            // has changed.
            if (circle->width() != side) circle->setFixedSize(side, side);
        }
    }
    void paintEvent(QPaintEvent* e) override {
        // The card paints first, so that the arrow lies on top of its background.
        PressableCard::paintEvent(e);
        if (!disclosure) return;
        QPainter p(this);
        paintIcon(p, Icon::Forward, QRect(width() - 26, height() / 2 - 10, 20, 20), colors::kCaption);
    }
};

// Item 1 is the range's cube, item 2 the running session's. A live target has end 0, since a
// running session has no end yet; without tuned passages, item 2 falls back to the range as well.
TuningCubeTarget tuningCubeTarget(const CalendarRangeResults& r, int item) {
    // The range's cube always opens the range chosen, tuned or not; the running session's opens it live.
    if (item == 2 && r.currentSessionTuning.count > 0) return {r.currentSessionTuning.firstTime, 0, true};
    return {r.rangeStart, r.rangeEnd, false};
}

// The row number is the stored value in another form, which showGoalPopup relies on: row 0 is no
// goal, row n is n recordings or 5·n minutes, so row 6 reads "30 minutes". A change of the steps
// here needs the same change there.
QStringList StatsCalendarScreen::goalChoices(bool recordings) {
    QStringList list{tr("No Goal")};
    if (recordings) {
        for (int i = 1; i <= 20; ++i)
            list << QString::number(i);
    } else {
        for (int m = 5; m <= 150; m += 5)
            list << QStringLiteral("%1 %2").arg(m).arg(tr("minutes"));
    }
    return list;
}

StatsCalendarScreen::StatsCalendarScreen(DiaryContext& context, QWidget* parent)
    : ViewController(parent), m_ctx(context) {
    setTitle(tr("Activity"));
    m_query = new BackgroundQuery(this);
}

// Both scheduled callbacks capture this screen, so they are dropped before its members go.
StatsCalendarScreen::~StatsCalendarScreen() {
    m_liveTimer.reset();
    m_closeFull.reset();
}

double StatsCalendarScreen::todayStart() const { return localStartOfDay(m_ctx.clock.secondsSince1970()); }

// Null until the day has been queried. The key is compared exactly as a double, so pass the local
// start of the day and not just any time within it.
const CalendarDayResults* StatsCalendarScreen::dayResults(double dayStart) const {
    auto it = m_days.find(dayStart);
    return it == m_days.end() ? nullptr : &it->second;
}

// Builds both calendars and the scroll area, then selects today. No query starts here: the cubes
// built at the end have no results yet, and viewWillAppear asks for them.
void StatsCalendarScreen::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_calendar = new CalendarView(false, this);
    m_full = new CalendarView(true, this);
    m_full->hide();
    for (CalendarView* c : {m_calendar, m_full}) {
        // The calendars hold no results themselves; they ask the cache through this call, so after
        // new days arrive an update() is enough to show them.
        c->setDayLookup([this](double day) { return dayResults(day); });
        c->setGoals(goalsFor(m_ctx.config, 1));
        connect(c, &CalendarView::dayTapped, this, [this](double day) { chooseDay(day); });
        connect(c, &CalendarView::daySwiped, this, [this](double day) { daySwiped(day); });
        connect(c, &CalendarView::swipeEnded, this, [this] { swipeEnded(); });
        connect(c, &CalendarView::pageChanged, this, [this, c](double first) { pageChanged(c, first); });
    }
    connect(m_calendar, &CalendarView::scopeChangeRequested, this, [this](CalendarView::Scope scope) {
        m_currentPage = 0;  // the switch moves no chosen date
        m_calendar->setScope(scope);
        if (scope == CalendarView::Scope::Week && (m_date2 > 0 || m_date1 > 0)) {
            // Cleared a second time because a page change during setScope may have stored a page,
            // and the jump in the next line would then count as paging and shift the chosen dates.
            m_currentPage = 0;
            m_calendar->showPage(m_date2 > 0 ? m_date2 : m_date1);
        }
        // From here on, paging is measured from the page now shown.
        m_currentPage = m_calendar->currentPage();
    });
    connect(m_calendar, &CalendarView::scopeChanged, this, [this] { layoutCalendars(); });
    layout->addWidget(m_calendar);
    layout->addWidget(m_full, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableTouchScrolling(m_scroll);
    m_cubes = new QWidget;
    m_cubeLayout = new QVBoxLayout(m_cubes);
    m_cubeLayout->setContentsMargins(8, 8, 8, 8);
    m_cubeLayout->setSpacing(8);
    m_scroll->setWidget(m_cubes);
    layout->addWidget(m_scroll, 1);

    m_todayDate = todayStart();
    m_calendar->setToday(m_todayDate);
    m_full->setToday(m_todayDate);
    m_currentPage = m_calendar->currentPage();
    m_date1 = m_todayDate;
    m_selectedStart = m_todayDate;
    // The end is the next midnight and lies outside the selection.
    m_selectedEnd = nextLocalMidnight(m_todayDate);
    m_calendar->setSelection(m_date1, m_date2);
    setLeftItems({BarItem::button(Icon::Calendar, tr("All months"), [this] { setCalendarFullscreen(true); })});
    layoutCalendars();
    rebuildCubes();
}

// Asks for the range again at each appearance, so that practice done in the meantime is counted.
void StatsCalendarScreen::viewWillAppear() { updateModel(false); }

// Nothing needs refreshing out of sight; the timer starts again in rebuildCubes once the query of
// the next appearance has delivered.
void StatsCalendarScreen::viewWillDisappear() { m_liveTimer.reset(); }

void StatsCalendarScreen::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    // A resize can come before viewDidLoad has created the calendars.
    if (!isLoaded()) return;
    layoutCalendars();
    // The timed events stand in as many columns as the width holds.
    if (m_range && !m_range->timedEvents.empty() && eventColumns() != m_shownEventColumns) rebuildCubes();
}

int StatsCalendarScreen::eventColumns() const {
    // A width of 640 px gives 624 / 150 = 4.16, thus 4 columns. The 16 px are the left and right
    // margins of the cube column; widths below 200 px count as 200 and give one column.
    return std::max(1, int(std::floor((std::max(width(), 200) - 16) / 150.0f)));
}

void StatsCalendarScreen::layoutCalendars() {
    // A short window keeps the week strip, so that the cubes stay in sight; the months are a tap away.
    if (height() > 0 && height() < kMonthMinHeight && m_calendar->scope() == CalendarView::Scope::Month) {
        // Page 0 during the switch makes pageChanged see a move of zero days, so the chosen dates
        // stay where they are.
        m_currentPage = 0;
        m_calendar->setScope(CalendarView::Scope::Week);
        m_currentPage = m_calendar->currentPage();
    }
    m_calendar->setFixedHeight(m_calendar->heightForScope(std::max(width(), 320), m_calendar->scope()));
}

void StatsCalendarScreen::updateTitle() {
    if (m_selMode == 3)
        setTitle(m_date1 > 0 ? tr("Select second date") : tr("Select first date"));
    else
        setTitle(tr("Activity"));
}

// Swaps between the strip with its cubes and the calendar of all months. The chosen dates are
// shared by both, so each side takes over the selection and turns to the later picked date as it
// is shown.
void StatsCalendarScreen::setCalendarFullscreen(bool on) {
    // Set before updateModel below, because the query adds the days of the full calendar only
    // while this flag is on.
    m_fullscreen = on;
    m_full->setVisible(on);
    m_calendar->setVisible(!on);
    m_scroll->setVisible(!on);
    m_currentPage = 0;
    if (on) {
        setLeftItems({BarItem::textButton(tr("Select Range"), [this] { selectRange(); })});
        m_full->setSelection(m_date1, m_date2);
        m_full->showPage(m_date2 > 0 ? m_date2 : m_date1 > 0 ? m_date1 : m_todayDate);
        m_full->setFocus();
        // The chosen range has not changed; only the newly visible days may be missing.
        updateModel(true);
    } else {
        // Leaving also ends a range selection that was still waiting for a date.
        m_selMode = 0;
        setLeftItems({BarItem::button(Icon::Calendar, tr("All months"), [this] { setCalendarFullscreen(true); })});
        m_calendar->setSelection(m_date1, m_date2);
        if (m_date2 > 0 || m_date1 > 0) m_calendar->showPage(m_date2 > 0 ? m_date2 : m_date1);
        m_currentPage = m_calendar->currentPage();
        layoutCalendars();
    }
    updateTitle();
}

// Mode 3 makes chooseDay collect two dates instead of one. With both dates at 0 the selected span
// becomes empty and no range query starts, so the last results stay until a first date is picked.
void StatsCalendarScreen::selectRange() {
    m_date1 = m_date2 = 0;
    m_selMode = 3;
    updateFromSelectedDates();
    m_full->setSelection(0, 0);
    setLeftItems({BarItem::textButton(tr("Cancel"), [this] { cancelSelectRange(); })});
    updateTitle();
}

void StatsCalendarScreen::cancelSelectRange() {
    m_selMode = 0;
    setLeftItems({BarItem::textButton(tr("Select Range"), [this] { selectRange(); })});
    updateTitle();
}

// A normal tap picks one day. In mode 3 the first tap sets one date and the second completes the
// range and leaves the mode; the second date may lie before the first, as updateFromSelectedDates
// puts them in order.
void StatsCalendarScreen::chooseDay(double day) {
    day = localStartOfDay(day);
    CalendarView* shown = m_fullscreen ? m_full : m_calendar;
    // The calendar in sight decides, judging the day against its own month.
    if (!shown->isSelectable(day, startOfLocalMonth(day))) return;
    bool close = false;
    if (m_selMode == 3) {
        if (m_date1 == 0) {
            m_date1 = day;
        } else if (m_date2 == 0) {
            m_date2 = day;
            m_selMode = 0;
            close = m_fullscreen;
        } else {
            // Reached when a drag has already set both dates while mode 3 is on: the tap starts a
            // new range.
            m_date1 = day;
            m_date2 = 0;
        }
    } else {
        m_date1 = day;
        m_date2 = 0;
        close = m_fullscreen;
    }
    m_calendar->setSelection(m_date1, m_date2);
    m_full->setSelection(m_date1, m_date2);
    updateTitle();
    if (close)
        m_closeFull = uiScheduler().callAfter(0.5, [this] {
            if (m_fullscreen) setCalendarFullscreen(false);
        });
    // Runs at once and not after the pause, so the query gets a head start on the return to the
    // cubes.
    updateFromSelectedDates();
}

// Called for each day under the finger. With the 10th chosen, a drag over the 12th, 13th and back
// sets the start to 12, then the end to 13, then clears the end; going on to the 11th makes 11 the
// end. Only the marking changes here; the query waits for swipeEnded.
void StatsCalendarScreen::daySwiped(double day) {
    day = localStartOfDay(day);
    if (day > m_todayDate) day = m_todayDate;
    // A drag across the days chooses them: its first day starts the range, the day under the finger ends it.
    if (m_date2 == 0 && m_date1 != day && !m_swipeStarted) {
        m_date1 = day;
    } else if (day != m_date1) {
        m_date2 = day;
    } else {
        m_date2 = 0;
    }
    m_swipeStarted = true;
    m_calendar->setSelection(m_date1, m_date2);
    m_full->setSelection(m_date1, m_date2);
}

void StatsCalendarScreen::swipeEnded() {
    // A range dragged over every month leads back to its cubes, as a range picked by two clicks does.
    if (m_fullscreen && m_date1 > 0 && m_date2 > 0)
        m_closeFull = uiScheduler().callAfter(0.5, [this] {
            if (m_fullscreen) setCalendarFullscreen(false);
        });
    updateFromSelectedDates();
}

// Turns the two dates into a span that includes its start and excludes its end. Dates 14 and 10
// give the 10th at 0:00 up to the 15th at 0:00. The next midnight is looked up and not reckoned as
// 86400 seconds, since days with a clock change are shorter or longer.
void StatsCalendarScreen::updateFromSelectedDates() {
    // The drag is over, so the next one may choose a new first day.
    m_swipeStarted = false;
    if (m_date1 > 0 && m_date2 == 0) {
        m_selectedStart = m_date1;
        m_selectedEnd = nextLocalMidnight(m_date1);
    } else if (m_date1 > 0 && m_date2 > 0) {
        m_selectedStart = std::min(m_date1, m_date2);
        m_selectedEnd = nextLocalMidnight(std::max(m_date1, m_date2));
    } else {
        m_selectedStart = m_selectedEnd = 0;
    }
    if (m_selectedStart > 0) updateModel(false);
    m_scroll->verticalScrollBar()->setValue(0);
}

void StatsCalendarScreen::pageChanged(CalendarView* from, double firstDay) {
    // Days paged, negative when going back. Paging from Monday the 3rd to Monday the 10th gives 7
    // and takes a chosen 5th to the 12th, or to the 11th if that is today. A remembered page of 0
    // gives 0, which is how jumps made by the code are told from paging.
    const int a = m_currentPage > 0 ? calendarDaysBetween(m_currentPage, firstDay) : 0;
    bool moved = false;
    if (from == m_calendar && a != 0) {
        // Paging the strip carries the chosen days along, never past today.
        if (m_date1 > 0) m_date1 = std::min(addLocalDays(m_date1, a), m_todayDate), moved = true;
        if (m_date2 > 0) m_date2 = std::min(addLocalDays(m_date2, a), m_todayDate), moved = true;
    }
    // The full calendar never updates the remembered page, which belongs to the strip alone.
    if (from == m_calendar) m_currentPage = firstDay;
    if (moved) {
        m_calendar->setSelection(m_date1, m_date2);
        m_full->setSelection(m_date1, m_date2);
        // Moved dates need new range results; otherwise only the days of the new page are fetched.
        updateFromSelectedDates();
    } else {
        updateModel(true);
    }
}

// With `daysOnly`, just the calendar's missing days are asked for; otherwise the cubes' range as
// well. The work has three stages: the outer lambda reads the screen's state, the one it returns
// queries using copies, and the last one stores the results and touches the widgets.
void StatsCalendarScreen::updateModel(bool daysOnly) {
    // Only ever set here and cleared when a query starts, so a later request for days alone cannot
    // cancel a range still waiting.
    if (!daysOnly) m_wantRange = true;
    m_query->request([this]() -> BackgroundQuery::Work {
        // Every input is copied here, on the main thread, at the moment the query starts.
        std::vector<double> days;
        auto want = [&](CalendarView* c) {
            const auto [lo, hi] = c->visibleDays();
            // The months around the page, so that paging back finds its days ready.
            for (double d : localDays(startOfLocalMonth(addLocalDays(lo, -7)), std::min(hi, m_todayDate)))
                if (!m_days.contains(d)) days.push_back(d);
        };
        want(m_calendar);
        if (m_fullscreen) want(m_full);
        // Both calendars may want the same day; unique drops only neighbouring duplicates, hence
        // the sort.
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        const bool range = m_wantRange && m_selectedStart > 0;
        m_wantRange = false;
        // Empty work: there is nothing to query.
        if (!range && days.empty()) return {};
        const double start = m_selectedStart, end = m_selectedEnd, today = m_todayDate;
        const RunningSession session = m_ctx.session ? m_ctx.session() : RunningSession{m_ctx.clock.secondsSince1970()};
        StatsManager& stats = m_ctx.stats;
        return [this, &stats, days, range, start, end, today, session]() -> std::function<void()> {
            // Held by shared pointers, so that the closures carrying the results can be copied
            // without copying the results.
            auto dayResults = std::make_shared<std::vector<CalendarDayResults>>();
            dayResults->reserve(days.size());
            for (double d : days)
                dayResults->push_back(queryCalendarDay(stats, d, today, session));
            std::shared_ptr<CalendarRangeResults> rangeResults;
            if (range)
                rangeResults = std::make_shared<CalendarRangeResults>(queryCalendarRange(stats, start, end, session));
            return [this, dayResults, rangeResults] {
                for (CalendarDayResults& d : *dayResults)
                    m_days.emplace(d.dayStart, std::move(d));
                m_calendar->update();
                m_full->update();
                if (rangeResults) {
                    m_range = std::move(*rangeResults);
                    rebuildCubes();
                }
            };
        };
    });
}

// The end is exclusive, so one second is taken off before counting: Monday 0:00 to Wednesday 0:00
// ends on Tuesday, one day later, which makes 2 days. Without results it counts as 1.
int StatsCalendarScreen::rangeDays() const {
    if (!m_range || m_range->rangeEnd <= m_range->rangeStart) return 1;
    return calendarDaysBetween(m_range->rangeStart, m_range->rangeEnd - 1) + 1;
}

bool StatsCalendarScreen::rangeEndsToday() const {
    return m_range && localStartOfDay(m_range->rangeEnd - 1) == todayStart();
}

QWidget* StatsCalendarScreen::cube(const QString& name) const {
    auto it = m_cubeByName.find(name);
    return it == m_cubeByName.end() ? nullptr : it->second.data();
}

// Recreates the column from m_range and the current goals. The order matters: addOverallCube
// decides whether there is a live figure, which the timer check reads, and clears the analysis
// label that addActivityCubes may set afterwards.
void StatsCalendarScreen::rebuildCubes() {
    clearCubes();
    const CalendarRangeResults* r = results();
    const int days = rangeDays();
    const GoalTimeInfo goals = goalsFor(m_ctx.config, days);
    addStreakCube(r);
    addOverallCube(r, days, goals);
    if (rangeEndsToday() && m_usedLabel) {
        // A timer already running is kept, so frequent rebuilds do not push its next tick away.
        if (!m_liveTimer.active()) m_liveTimer = uiScheduler().callEvery(kLiveSeconds, [this] { refreshLive(); });
    } else {
        m_liveTimer.reset();
    }
    addTuningCubes(r);
    addEventCubes(r, days);
    addActivityCubes(r, goals);
    for (auto& [name, w] : m_cubeByName)
        if (auto* c = dynamic_cast<CubeCard*>(w.data())) c->tidy();
    m_cubeLayout->addStretch();
}

void StatsCalendarScreen::clearCubes() {
    // Nested layouts are emptied one level deep, enough for the grid of timed events. Widgets go
    // through deleteLater because a rebuild can start from a handler of something inside a cube,
    // which must survive until that handler returns.
    while (QLayoutItem* item = m_cubeLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    m_cubeByName.clear();
}

void StatsCalendarScreen::addCube(const QString& name, CubeCard* cube) {
    m_cubeLayout->addWidget(cube);
    m_cubeByName[name] = cube;
}

// Shows the daily goal, whatever the length of the range; a goal of 0 or less reads "None". The
// handler may capture the cube, as the button is its child and goes with it.
void StatsCalendarScreen::showGoal(CubeCard* c, int tag, int goal, bool count) {
    const QString text = goal <= 0 ? tr("None")
                         : count   ? QString::number(goal)
                                   : QStringLiteral("%1 %2").arg(goal).arg(tr("min"));
    c->goal->setIcon(Icon::Target);  // says that the value beside it is a goal
    c->goal->setText(text);
    c->goal->setToolTipAndName(tr("Daily goal"));
    c->goal->setAccessibleName(tr("Daily goal: %1").arg(c->goal->text()));
    c->goal->show();
    c->goal->onClick([this, c, tag] { showGoalPopup(c->goal, tag); });
}

void StatsCalendarScreen::addStreakCube(const CalendarRangeResults* r) {
    // Shown when the range lies within the latest streak.
    if (!r || r->rangeStart < r->latestStreak.start) return;
    auto* c = new CubeCard(m_cubes);
    c->title->setText(tr("Streaks"));
    c->used->setText(tr("Current: %1").arg(dayCountText(r->latestStreak.dayCount)));
    c->specific->setText(tr("Longest: %1").arg(dayCountText(r->longestStreak.dayCount)));
    c->alt->setText(r->longestStreak.dayCount > 0 ? dateText(r->longestStreak.end) : QString());
    addCube(QStringLiteral("streaks"), c);
}

void StatsCalendarScreen::addOverallCube(const CalendarRangeResults* r, int days, const GoalTimeInfo& goals) {
    auto* c = new CubeCard(m_cubes, true);
    c->setMinimumHeight(200);
    // One second before the exclusive end falls on the last chosen day, so that the title does not
    // name the day after.
    const double a = m_selectedStart, b = m_selectedEnd - 1;
    const bool oneDay = localStartOfDay(a) == localStartOfDay(b);
    c->title->setText(oneDay ? dateText(a) : QStringLiteral("%1 → %2").arg(dateText(a), dateText(b)));
    // Both labels belonged to cubes that clearCubes has just discarded.
    m_usedLabel = nullptr;
    m_analysisLabel = nullptr;
    if (r) {
        // A copy, since the live time is added to it. Added to m_range itself, it would be counted
        // again by refreshLive.
        SessionStatsAggrResults s = r->sessions;
        if (rangeEndsToday()) {
            const RunningSession run = m_ctx.session ? m_ctx.session() : RunningSession{};
            if (run.start > 0) s.session.duration += std::max(0.0, run.now - run.lastWrite);
            if (m_ctx.currentAnalysisDuration) s.session.analysisPageDuration += m_ctx.currentAnalysisDuration();
            m_usedLabel = c->used;
        }
        c->alt->setText(oneDay ? QString() : countText(days, tr("day"), tr("days")));
        c->subtitle->setText(countText(r->sessions.count, tr("session"), tr("sessions")));
        // With no stored session yet, the running session's unsaved time alone still gives a
        // figure.
        const double total = r->sessions.count >= 1 || s.session.duration > 0 ? s.session.duration : 0.0;
        c->used->setText(duration(total));
        colourFigure(c->used, goals.overallGoal > 0 && total >= goals.overallGoal);
        SessionFace& f = c->circle->face();
        f.showGoalProgressBars = true;
        f.showSmallIconsWithBars = true;
        f.showQuestionFaceWhenEmpty = false;
        c->circle->updateGoals(goals);
        // updateGoals merely stores the goals, so it has to come before setup, which brings in the
        // data.
        c->circle->setup(s, r->metronome, r->recordings, &r->toneGen);
    }
    showGoal(c, 100, m_ctx.config.daily_goal_minutes_new, false);
    addCube(QStringLiteral("overall"), c);
}

void StatsCalendarScreen::addTuningCubes(const CalendarRangeResults* r) {
    // The range's, and the running session's when it lies in the range and has tuned passages.
    for (int item = 1; item <= 2; ++item) {
        if (item == 2 && !(r && r->currentSessionTuning.count > 0)) break;
        auto* c = new CubeCard(m_cubes, false, true);
        c->setMinimumHeight(80);
        c->disclosure = true;
        // Before the first results the cube stands with an empty title and no tap action, holding
        // its place.
        if (r) {
            const TuneGroupSummary& t = item == 1 ? r->tuning : r->currentSessionTuning;
            c->title->setText(item == 1 ? tr("All Active Performance") : tr("This Session Active Performance"));
            c->subtitle->setText(countText(t.count, tr("tuned passage"), tr("tuned passages")));
            c->used->setText(duration(t.group.activeDuration));
            c->pitchbar->setInTuneRatio(t.group.inTuneRatio, t.group.outTuneRatio, t.group.farOutTuneRatio);
            c->tapped = [this, item] { openCube(item); };
            // Tuning has no daily goal of its own: its list opens with nothing marked and stores nothing.
            showGoal(c, 101, 0, false);
            if (item == 1) {
                // The notes of the range as a keyboard-like grid.
                c->extra->setText(tr("Notes"));
                c->extra->setToolTipAndName(tr("Tuning by note"));
                c->extra->show();
                c->extra->onClick([this] { openNotes(); });
            }
        }
        addCube(item == 1 ? QStringLiteral("tuning") : QStringLiteral("session"), c);
    }
}

void StatsCalendarScreen::addEventCubes(const CalendarRangeResults* r, int days) {
    // In columns of at least 150 px.
    if (!r || r->timedEvents.empty()) return;
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const int columns = eventColumns();
    // Cubes fill the grid row by row: with 3 columns, event 5 lands in row 1, column 2.
    for (int n = 0; n < int(r->timedEvents.size()); ++n) {
        const TimedEventInfo& e = r->timedEvents[std::size_t(n)];
        auto* c = new CubeCard(m_cubes, false, true);
        c->setMinimumHeight(70);
        c->title->setText(e.name.empty() ? tr("Timed Event") : QString::fromStdString(e.name));
        if (e.name.empty()) c->title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153)"));
        c->subtitle->setText(days == 1 ? timeText(e.startTime)
                                       : dateText(e.startTime) + QLatin1Char(' ') + timeText(e.startTime));
        c->used->setText(duration(e.endTime - e.startTime));
        c->pitchbar->setInTuneRatio(e.tuneSummary.group.inTuneRatio, e.tuneSummary.group.outTuneRatio,
                                    e.tuneSummary.group.farOutTuneRatio);
        c->disclosure = true;
        // Events are numbered from 100 so that they cannot collide with the tuning items 1 and 2.
        // These numbers are for openCube and have nothing to do with the goal tags, which also
        // start at 100.
        c->tapped = [this, n] { openCube(100 + n); };
        grid->addWidget(c, n / columns, n % columns);
        m_cubeByName[QStringLiteral("event%1").arg(n)] = c;
    }
    m_cubeLayout->addLayout(grid);
    // Remembered so that resizeEvent can tell when the grid no longer fits the width.
    m_shownEventColumns = columns;
}

void StatsCalendarScreen::addActivityCubes(const CalendarRangeResults* r, const GoalTimeInfo& goals) {
    struct Activity {
        const char* name;
        QString title;
        int tag;
    };
    const Activity activities[] = {{"metronome", tr("Metronome"), 102},
                                   {"sound", tr("Sound"), 103},
                                   {"recording", tr("Recording"), 105},
                                   {"analysis", tr("Analysis"), 104}};
    // Without results, each activity still gets its cube, with the title alone and no goal button.
    for (const Activity& a : activities) {
        auto* c = new CubeCard(m_cubes, false, false);
        c->setMinimumHeight(80);
        c->title->setText(a.title);
        if (r) showActivity(c, *r, a.tag, goals);
        addCube(QString::fromLatin1(a.name), c);
    }
}

// The goals passed in cover the whole range and colour the figure, while the button shows the
// daily setting.
void StatsCalendarScreen::showActivity(CubeCard* c, const CalendarRangeResults& r, int tag, const GoalTimeInfo& goals) {
    const OVConfig& cfg = m_ctx.config;
    switch (tag) {
        case 102:
            c->used->setText(duration(r.metronome.totalDuration));
            c->subtitle->setText(countText(r.metronome.runCount, tr("use"), tr("uses")));
            colourFigure(c->used, goals.metGoal > 0 && r.metronome.totalDuration >= goals.metGoal);
            showGoal(c, tag, cfg.daily_met_goal_minutes, false);
            break;
        case 103: {
            // The tone generator's own total comes first; without any, the time spent on the sound
            // page stands in. No uses and 300 s on the page give 300 s.
            const double t = r.toneGen.count >= 1 && r.toneGen.group.duration > 0
                                 ? r.toneGen.group.duration
                                 : r.sessions.session.soundPageDuration;
            c->used->setText(duration(t));
            c->subtitle->setText(countText(r.toneGen.count, tr("use"), tr("uses")));
            colourFigure(c->used, goals.soundGoal > 0 && t >= goals.soundGoal);
            showGoal(c, tag, cfg.daily_sound_goal_minutes, false);
            break;
        }
        case 105:
            // Here the count is the main figure and the duration the subtitle, because the
            // recording goal is a number of recordings.
            c->used->setText(countText(r.recordings.count, tr("recording"), tr("recordings")));
            c->subtitle->setText(duration(r.recordings.totalDuration));
            colourFigure(c->used, goals.recordGoal > 0 && r.recordings.count >= goals.recordGoal);
            showGoal(c, tag, cfg.daily_record_goal_count, true);
            break;
        case 104: {
            double t = r.sessions.session.analysisPageDuration;
            if (rangeEndsToday() && m_ctx.currentAnalysisDuration) {
                t += m_ctx.currentAnalysisDuration();
                // Hands the label to refreshLive, which keeps the figure running.
                m_analysisLabel = c->used;
            }
            c->used->setText(duration(t));
            colourFigure(c->used,
                         goals.analysisGoal > 0 && r.sessions.session.analysisPageDuration >= goals.analysisGoal);
            showGoal(c, tag, cfg.daily_analysis_goal_minutes, false);
            break;
        }
    }
}

// Each tick computes the figure afresh from stored and unsaved time, so missed ticks cause no
// drift: 600 s stored and a last write 12 s ago show 612 s. Only the texts change; colours and
// rings wait for the next rebuild.
void StatsCalendarScreen::refreshLive() {
    if (!m_usedLabel || !m_range || !m_ctx.session) return;
    const RunningSession run = m_ctx.session();
    const double stored = m_range->sessions.count >= 1 ? m_range->sessions.session.duration : 0.0;
    m_usedLabel->setText(duration(std::max(0.0, run.now - run.lastWrite) + stored));
    if (m_analysisLabel && m_ctx.currentAnalysisDuration)
        m_analysisLabel->setText(
            duration(m_range->sessions.session.analysisPageDuration + m_ctx.currentAnalysisDuration()));
}

// Items 1 and 2 are the tuning cubes, 100 + n is timed event n. An event number outside the
// current results opens nothing.
void StatsCalendarScreen::openCube(int item) {
    if (!m_range) return;
    StatsDetailScreen::Options o;
    if (item == 1 || item == 2) {
        const TuningCubeTarget t = tuningCubeTarget(*m_range, item);
        o.startTime = t.start;
        o.endTime = t.end;
        o.liveUpdate = t.live;
    } else {
        const int n = item - 100;
        if (n < 0 || n >= int(m_range->timedEvents.size())) return;
        const TimedEventInfo& e = m_range->timedEvents[std::size_t(n)];
        o.startTime = e.startTime;
        o.endTime = e.endTime;
        o.timedEventId = e.id;
    }
    auto* detail = new StatsDetailScreen(m_ctx, o);
    if (NavigationController* nav = navigation())
        nav->push(detail);
    else
        Presentation::fullScreen(detail, window());
}

void StatsCalendarScreen::openNotes() {
    if (!m_range) return;
    // Takes the bounds from the results and not from the selection, so the notes match the cubes
    // in sight even while a newer range is loading.
    auto* notes = new StatsNotesScreen(m_ctx, m_range->rangeStart, m_range->rangeEnd);
    if (NavigationController* nav = navigation())
        nav->push(notes);
    else
        Presentation::fullScreen(notes, window());
}

// Lists the choices for one tag and stores the one picked. For a tag without a goal setting, the
// minutes list opens with index -1 as current, so no row is checked.
void StatsCalendarScreen::showGoalPopup(QWidget* anchor, int tag) {
    const ActivityGoal* goal = activityGoal(tag);
    const bool count = goal && goal->counts;
    const int current = goal ? goalChoiceIndex((m_ctx.config.*(goal->goal)).get(), count) : -1;
    auto* list = new ListView(ListView::Style::Grouped);
    list->setDismissOnSelect(true);
    ListSection section;
    const QStringList choices = goalChoices(count);
    for (int i = 0; i < choices.size(); ++i)
        section.rows.append(
            {.title = choices[i], .accessory = i == current ? Accessory::Check : Accessory::None, .id = i});
    list->setSections({section});
    list->setPreferredContentSize(QSize(240, std::min(int(list->contentHeight()), 420)));
    connect(list, &ListView::selected, this, [this, list, tag, goal, count](ListIndex index) {
        // The id is the index in goalChoices, so row 6 stores 6 recordings or 30 minutes, and row
        // 0 stores 0 for no goal.
        const int i = list->row(index).id.toInt();
        OVConfig& c = m_ctx.config;
        if (goal) (c.*(goal->goal)).set(count ? i : 5 * i);
        // The day rings measure the same goals; a list without a goal of its own changes nothing else.
        const GoalTimeInfo daily = goalsFor(c, 1);
        m_calendar->setGoals(daily);
        m_full->setGoals(daily);
        // Redraws goal texts and colours from the results in hand; a new goal changes no stored
        // practice, so no query is needed.
        if (tag != 101) rebuildCubes();
    });
    PopoverOptions options;
    options.anchor = anchor;
    options.arrows = PopoverArrow::UpOrDown;
    Presentation::popover(list, options);
}

}  // namespace ov::ui
