/*
 * Shows the tuning figures of one time range or one timed event, and can follow a running session
 * live. Figures and edits go one way: a method changes the options, the sort choices or a pending
 * store or delete, then calls refresh(), whose query ends in modelUpdated(), which fills the
 * header, the summary and the note grid. A plain change of order skips the query and re-sorts the
 * loaded notes. While live, a timer drives liveTick(), which reads the tuner and asks for a new
 * query once the count of stored transactions has grown. Note previews share one voice, where a
 * negative m_voice means silence.
 */
#include "ui/stats/StatsDetailScreen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"
#include "ui/common/NoteReading.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/controls/TunerScale.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/DiaryDays.h"
#include "ui/stats/DiaryWidgets.h"
#include "ui/stats/NoteGridView.h"

namespace ov::ui {

namespace {
// Twenty ticks a second: fast enough for the tuner strip to follow the pitch. The slower work in
// liveTick() is held back by its own tests of the shown second and the transaction count.
constexpr double kLiveTick = 0.05;
constexpr double kHoldSeconds = 0.7;

QString dateText(double t) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(t)).date(), QLocale::ShortFormat);
}
QString dateTimeText(double t) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(t)), QLocale::ShortFormat);
}
QString duration(double s) { return DurationRatioNumberFormatter::durationToString(s); }

QLabel* label(QWidget* parent, int px, bool bold) { return diaryLabel(parent, px, bold); }
}  // namespace

// No widget exists yet after construction; viewDidLoad() builds them, and which ones it builds
// depends on the options at that time.
StatsDetailScreen::StatsDetailScreen(DiaryContext& context, Options options, QWidget* parent)
    : ViewController(parent), m_ctx(context), m_opt(options) {
    m_query = new BackgroundQuery(this);
    setTitle(m_opt.timedEventId > 0 ? tr("Timed Event") : tr("Tuning Activity"));
}

// viewWillDisappear() sets m_voice to -1 after stopping it, so a screen that was hidden first
// doesn't stop the same voice twice. This covers a screen destroyed while still showing.
StatsDetailScreen::~StatsDetailScreen() {
    m_liveTimer.reset();
    if (m_voice >= 0 && m_ctx.stopNote) m_ctx.stopNote(m_voice);
}

// Builds the page from top to bottom, then fills it. The order at the end matters: updateSortRow()
// writes to the buttons that addNotesSection() made, and buildHeader() shows the times already
// known from the options while the first query, started by refresh(), is still to come.
void StatsDetailScreen::viewDidLoad() {
    // Done closes the diary, not only this page (the back button returns to the calendar).
    setRightItems({BarItem::textButton(tr("Done"), [this] {
        if (Presentation* p = presentation())
            p->dismiss();
        else
            dismiss();
    })});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableTouchScrolling(m_scroll);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(12, 8, 12, 12);
    col->setSpacing(8);
    m_scroll->setWidget(content);

    col->addWidget(makeHeaderCard(content));
    if (m_opt.liveUpdate) col->addWidget(makeRestartRow(content));
    col->addWidget(makeSummaryCard(content));
    if (m_opt.liveUpdate) col->addWidget(makeLiveRow(content));
    addNotesSection(content, col);
    if (m_opt.timedEventId > 0) col->addWidget(makeDeleteButton(content));
    col->addStretch();
    updateSortRow();
    buildHeader();
    refresh();
}

// The name and notes fields are made for a timed event only, so m_name and m_notes must be tested
// for null before use elsewhere. A name is stored when its editing finishes. A QPlainTextEdit has
// no such signal, so the event filter stores the notes when the field loses the focus.
QWidget* StatsDetailScreen::makeHeaderCard(QWidget* content) {
    // When, and how long; an event's name and notes.
    auto* header = new Card(content);
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(16, 8, 16, 8);
    m_when = label(header, metrics::kBodySize, true);
    m_duration = label(header, metrics::kTitleSize, false);
    h->addWidget(m_when);
    h->addWidget(m_duration);
    if (m_opt.timedEventId > 0) {
        m_name = new QLineEdit(header);
        m_name->setPlaceholderText(tr("Enter Name"));
        m_name->setMinimumHeight(metrics::kTouch);
        connect(m_name, &QLineEdit::editingFinished, this, [this] { storeName(); });
        h->addWidget(m_name);
        m_notes = new QPlainTextEdit(header);
        m_notes->setPlaceholderText(tr("Notes"));
        m_notes->setFixedHeight(72);
        m_notes->installEventFilter(this);
        h->addWidget(m_notes);
    }
    return header;
}

// "Back to Session Start" begins disabled because there is nothing to go back to until
// restart(false) has moved the start; restart() then keeps its state up to date.
QWidget* StatsDetailScreen::makeRestartRow(QWidget* content) {
    m_restartRow = new QWidget(content);
    auto* r = new QHBoxLayout(m_restartRow);
    r->setContentsMargins(0, 0, 0, 0);
    m_backButton = new Button(tr("Back to Session Start"), m_restartRow);
    auto* now = new Button(tr("Restart From Now"), m_restartRow);
    m_backButton->onClick([this] { restart(true); });
    now->onClick([this] { restart(false); });
    m_backButton->setEnabled(false);
    r->addWidget(m_backButton);
    r->addWidget(now);
    return m_restartRow;
}

// The labels and the bar stay empty here; modelUpdated() fills them when a query ends.
QWidget* StatsDetailScreen::makeSummaryCard(QWidget* content) {
    auto* summary = new Card(content);
    auto* s = new QGridLayout(summary);
    s->setContentsMargins(16, 8, 16, 8);
    m_passages = label(summary, metrics::kCaptionSize, false);
    m_tunedTime = label(summary, 20, true);
    m_bar = new PitchStatsBar(summary);
    m_bar->setShowText(true);
    m_bar->setFixedHeight(22);
    s->addWidget(m_tunedTime, 0, 0);
    s->addWidget(m_passages, 0, 1, Qt::AlignRight);
    s->addWidget(m_bar, 1, 0, 1, 2);
    return summary;
}

// Made only if the screen is live when it loads. A screen switched to live later has no
// m_liveTuner, and liveTick() skips the strip on that null. The event filter on the tuner bar lets
// a press there play the note last read.
QWidget* StatsDetailScreen::makeLiveRow(QWidget* content) {
    m_liveRow = new Card(content);
    auto* l = new QGridLayout(m_liveRow);
    l->setContentsMargins(16, 8, 16, 8);
    m_liveTuner = new PitchTunerBar(m_liveRow);
    m_liveTuner->setMinimumHeight(metrics::kTouch);
    m_liveTuner->setThresholds(tunerThresholdsFor(m_ctx.config, int(m_ctx.config.damp_mode.get())));
    m_liveTuner->setIdle(true);
    m_liveTuner->installEventFilter(this);
    m_liveCents = label(m_liveRow, metrics::kBodySize, true);
    m_liveStats = new PitchStatsBar(m_liveRow);
    m_liveStats->setFixedHeight(18);
    m_liveDur = label(m_liveRow, metrics::kCaptionSize, false);
    l->addWidget(m_liveTuner, 0, 0, 1, 2);
    l->addWidget(m_liveCents, 0, 2);
    l->addWidget(m_liveStats, 1, 0, 1, 2);
    l->addWidget(m_liveDur, 1, 2);
    l->setColumnStretch(0, 1);
    l->setColumnStretch(1, 1);
    // A floor for the third column, so that a short reading doesn't narrow it and shift the bars
    // beside it.
    m_liveCents->setMinimumWidth(72);
    return m_liveRow;
}

void StatsDetailScreen::addNotesSection(QWidget* content, QVBoxLayout* col) {
    // Its caption with the selection's clear button and the grid or list choice; the list's sort buttons; the
    // grid; the hint under it.
    auto* notesHead = new QHBoxLayout;
    auto* caption = label(content, metrics::kCaptionSize, true);
    caption->setText(tr("Tuning by Note"));
    notesHead->addWidget(caption, 1);
    m_clearSel = new Button(Icon::Close, tr("Clear Selection"), content);
    m_clearSel->onClick([this] { clearSelection(); });
    // Its room stays while it is away, so that the list doesn't move as a selection comes and goes.
    QSizePolicy keep = m_clearSel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clearSel->setSizePolicy(keep);
    m_clearSel->hide();
    notesHead->addWidget(m_clearSel);
    m_layoutSeg = new SegmentedControl({}, content);
    m_layoutSeg->setIcons({Icon::Grid, Icon::List}, {tr("Grid"), tr("List")});
    m_layoutSeg->setAccessibleName(tr("Show Notes As"));
    m_layoutSeg->setCurrentIndex(0);
    connect(m_layoutSeg, &SegmentedControl::activated, this, [this](int i) { setListMode(i == 1); });
    notesHead->addWidget(m_layoutSeg);
    col->addLayout(notesHead);
    m_sortRow = new QWidget(content);
    auto* sr = new QHBoxLayout(m_sortRow);
    sr->setContentsMargins(0, 0, 0, 0);
    // Tags run from 1 to 3 and the buttons' indices from 0 to 2, in the order note, tuning, time.
    // updateSortRow() and sortButtonPressed() rely on that same order.
    for (int tag = 1; tag <= 3; ++tag) {
        auto* b = new Button(QString(), m_sortRow);
        b->onClick([this, tag, b] { sortButtonPressed(tag, b); });
        m_sortButtons[tag - 1] = b;
        sr->addWidget(b);
    }
    m_sortRow->hide();
    col->addWidget(m_sortRow);
    m_grid = new NoteGridView(content);
    connect(m_grid, &NoteGridView::notePressed, this, [this](int n) { notePressed(n); });
    connect(m_grid, &NoteGridView::noteSlid, this, [this](int n) { noteSlid(n); });
    connect(m_grid, &NoteGridView::noteReleased, this, [this] { noteReleased(); });
    connect(m_grid, &NoteGridView::rowPressed, this, [this](int row) { rowPressed(row); });
    connect(m_grid, &NoteGridView::rowDragged, this, [this](int row) { rowDragged(row); });
    connect(m_grid, &NoteGridView::clearRequested, this, [this] { clearSelection(); });
    col->addWidget(m_grid);
    m_footer = label(content, metrics::kCaptionSize, false);
    m_footer->setWordWrap(true);
    m_footer->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150)"));
    col->addWidget(m_footer);
}

// Nothing is deleted on the tap itself: the alert's destructive action calls deleteEvent(), which
// leaves the work to the next query.
QWidget* StatsDetailScreen::makeDeleteButton(QWidget* content) {
    auto* del = new Button(tr("Delete Event"), content);
    del->setKind(Button::Kind::Destructive);
    del->onClick([this, del] {
        auto* alert = new Alert(tr("Confirm"), tr("Are you sure you want to delete this event?"));
        alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
        alert->addAction(
            tr("Delete Event"), [this] { deleteEvent(); }, ActionStyle::Destructive);
        alert->show(del);
    });
    return del;
}

// The first appearance needs no second query, as viewDidLoad() has asked for one; m_hasResults is
// still false until that one ends. Later appearances refresh because the timer was stopped while
// the screen was away.
void StatsDetailScreen::viewWillAppear() {
    // Every appearance, not just the first: a screen hidden a moment (as a presentation fades in) follows again.
    setupLiveUpdate();
    if (m_opt.liveUpdate && m_hasResults) refresh();
}

// Silences a preview too, including one left sounding after a long hold, since no release or press
// could reach it once the screen is gone.
void StatsDetailScreen::viewWillDisappear() {
    m_liveTimer.reset();
    if (m_voice >= 0 && m_ctx.stopNote) m_ctx.stopNote(m_voice);
    m_voice = -1;
}

// Before loading, only the option is kept, and viewWillAppear() starts the timer from it. Calling
// this with the present value does nothing, so a running timer isn't restarted.
void StatsDetailScreen::setLiveUpdate(bool on) {
    if (m_opt.liveUpdate == on) return;
    m_opt.liveUpdate = on;
    if (isLoaded()) setupLiveUpdate();
}

// Drops the old timer first, so that repeated calls leave one timer at most, and none when the
// screen isn't live.
void StatsDetailScreen::setupLiveUpdate() {
    m_liveTimer.reset();
    if (m_opt.liveUpdate) m_liveTimer = uiScheduler().callEvery(kLiveTick, [this] { liveTick(); });
}

// Works in three nested steps. The outer function copies what the query needs from the screen; the
// middle one does the database work on those copies, since m_opt and m_choices may change
// meanwhile; the innermost puts the result into m_shown and updates the widgets. A new input to
// the query belongs in the first step, and a widget may be touched only in the last.
void StatsDetailScreen::refresh() {
    m_query->request([this]() -> BackgroundQuery::Work {
        if (m_opt.liveUpdate) m_opt.endTime = m_ctx.clock.secondsSince1970();
        const Options o = m_opt;
        const NoteSortChoices choices = m_choices;
        const int offset = displayOffset(m_ctx.config);
        // The pending edits are taken out as they are read, so a later refresh doesn't store or
        // delete a second time.
        std::optional<TimedEventInfo> store = std::exchange(m_pendingStore, std::nullopt);
        const bool remove = std::exchange(m_pendingDelete, false);
        // Read before the query runs, not after: a transaction stored during the query then makes
        // the count exceed m_lastCount, and liveTick() asks again instead of missing it.
        m_lastCount = m_ctx.stats.pitchStatsTransactionCount();
        StatsManager& stats = m_ctx.stats;
        return [this, &stats, o, choices, offset, store, remove]() -> std::function<void()> {
            // A delete goes before a store: if both are pending, the edit is dropped with its
            // event. No figures are queried, because the screen closes.
            if (remove) {
                stats.deleteTimedEvent(o.timedEventId);
                return [this] { dismiss(); };
            }
            // Stored before the query, so the figures read next already hold the edited name or
            // notes.
            if (store) stats.storeTimedEvent(*store);
            // A std::function must be copyable, so the result travels by shared pointer and is
            // moved into m_shown only at the end.
            auto m = std::make_shared<DetailStatsModel>(
                queryDetail(stats, o.timedEventId, o.startTime, o.endTime, choices, offset));
            return [this, m] {
                m_shown = std::move(*m);
                m_hasResults = true;
                modelUpdated();
            };
        };
    });
}

// Runs after each query that brought figures. The steps depend on each other: the event's times
// must be in m_opt before buildHeader() reads them, and the selection must be matched to the new
// notes before they are sorted and shown.
void StatsDetailScreen::modelUpdated() {
    if (m_opt.timedEventId > 0) {
        const std::string& name = m_shown.timedEvent.name;
        setTitle(m_shown.eventFound && !name.empty() ? QString::fromStdString(name) : tr("Timed Event"));
        // The stored event decides the range from here on, whatever times the screen was opened
        // with.
        if (m_shown.eventFound) {
            m_opt.startTime = m_shown.timedEvent.startTime;
            m_opt.endTime = m_shown.timedEvent.endTime;
        }
    } else {
        setTitle(tr("Tuning Activity"));
    }
    // Rows are only positions, and a new query may bring other notes. The selection is therefore
    // carried over by m_selectedNotes, and the rows are worked out from it again.
    if (!m_selectedNotes.empty()) pinSelectedNotes(m_shown.noteSummary.notes, m_selectedNotes, m_selectedRows);
    sortNotes(m_shown.noteSummary.notes, m_shown.choices, m_selectedRows);
    buildHeader();
    const TuneGroupSummary& t = m_shown.tuneSummary;
    m_tunedTime->setText(duration(t.group.activeDuration));
    m_passages->setText(countText(t.count, tr("tuned passage"), tr("tuned passages")));
    m_bar->setInTuneRatio(t.group.inTuneRatio, t.group.outTuneRatio, t.group.farOutTuneRatio);
    showGrid();
}

// Passes the loaded model to the grid again after a change of model, order, layout or selection.
// The clear button shows in the list only, but a selection made there is kept while the grid is
// shown and is back on return.
void StatsDetailScreen::showGrid() {
    m_grid->setModel(m_shown, displayOffset(m_ctx.config), m_listMode, m_selectedRows);
    m_clearSel->setVisible(m_listMode && !m_selectedRows.empty());
    m_footer->setText(m_listMode ? tr("Click note name to play, click or drag elsewhere to select, double-click to "
                                      "clear selection, or Ctrl+wheel to zoom.")
                                 : tr("Click to play note, use the wheel to scroll, or Ctrl+wheel to zoom."));
}

// Has three forms: a timed event with its fields, a span within one day with its start time and
// length, and a whole day or several days with the sessions' total. It is called before the first
// results too, so whatever needs m_shown for an event waits for m_hasResults.
void StatsDetailScreen::buildHeader() {
    // An end of 0 or less stands for a range still open, which is measured up to now.
    const double s = m_opt.startTime, e = (m_opt.endTime > 0 ? m_opt.endTime : m_ctx.clock.secondsSince1970());
    // Cleared first, and set again only for a span within one day. Otherwise liveTick() would
    // write end minus start over an event's length or a sessions' total.
    m_liveDurationLabel = nullptr;
    if (m_opt.timedEventId > 0) {
        if (m_hasResults && !m_shown.eventFound) {
            m_when->setText(tr("This event is no longer in the diary."));
            m_duration->clear();
            if (m_name) m_name->setEnabled(false);
            if (m_notes) m_notes->setEnabled(false);
            return;
        }
        m_when->setText(dateTimeText(s));
        m_duration->setText(duration(e - s));
        if (m_hasResults) {
            // A field with the focus is left alone, so a refresh in the middle of typing doesn't
            // replace the text.
            if (m_name && !m_name->hasFocus()) m_name->setText(QString::fromStdString(m_shown.timedEvent.name));
            if (m_notes && !m_notes->hasFocus())
                m_notes->setPlainText(QString::fromStdString(m_shown.timedEvent.description));
        }
        return;
    }
    // The end is exclusive, hence e - 1: a range from Monday 0:00 to Tuesday 0:00 ends on Monday
    // and counts as one day. Being 86400 s long, it is over the 80000 s limit and shows the date
    // without a time. A day of 23 hours, when the clocks change, has 82800 s and is still treated
    // as a whole day.
    const bool sameDay = localStartOfDay(s) == localStartOfDay(e - 1);
    if (sameDay && e - s <= 80000) {
        m_when->setText(dateTimeText(s));
        m_duration->setText(duration(e - s));
        m_liveDurationLabel = m_duration;
    } else {
        m_when->setText(sameDay ? dateText(s) : QStringLiteral("%1 → %2").arg(dateText(s), dateText(e - 1)));
        // The sessions' total, with what the running one has added since it was last stored.
        const RunningSession run = m_ctx.session ? m_ctx.session() : RunningSession{};
        m_duration->setText(duration(m_shown.sessionSummary.session.duration + unstoredSessionTimeIn(run, s, e)));
    }
}

void StatsDetailScreen::storeEvent() {
    if (!m_shown.eventFound) return;
    // The whole row goes back as it was read, with only the name or the notes changed.
    m_pendingStore = m_shown.timedEvent;
    refresh();
}

// Editing can finish twice for one change, by Enter and then by leaving the field. m_shown takes
// the new name at once, so the second call finds no difference and stores nothing.
void StatsDetailScreen::storeName() {
    if (!m_name || !m_shown.eventFound) return;
    const std::string name = m_name->text().toStdString();
    if (name == m_shown.timedEvent.name) return;
    m_shown.timedEvent.name = name;
    storeEvent();
}

// Called on each loss of focus, so the comparison keeps a mere visit to the field from writing to
// the diary.
void StatsDetailScreen::storeNotes() {
    if (!m_notes || !m_shown.eventFound) return;
    const std::string text = m_notes->toPlainText().toStdString();
    if (text == m_shown.timedEvent.description) return;
    m_shown.timedEvent.description = text;
    storeEvent();
}

// Only marks the event; refresh() does the deleting and then dismisses the screen. Without an
// event id there is nothing to delete.
void StatsDetailScreen::deleteEvent() {
    if (m_opt.timedEventId <= 0) return;
    m_pendingDelete = true;
    refresh();
}

// m_originalStart is 0 until the first restart and then keeps the session's start for good. Say
// the start is 1000: restarting at 1600 saves 1000, restarting again at 2000 leaves that 1000
// alone, and going back sets the start to 1000 and disables the back button, as both are equal
// again.
void StatsDetailScreen::restart(bool backToOriginal) {
    if (backToOriginal) {
        if (m_originalStart > 0) m_opt.startTime = m_originalStart;
    } else {
        if (m_originalStart == 0) m_originalStart = m_opt.startTime;
        m_opt.startTime = m_ctx.clock.secondsSince1970();
    }
    if (m_backButton) m_backButton->setEnabled(m_originalStart != 0 && m_originalStart != m_opt.startTime);
    buildHeader();
    refresh();
}

// Gives the next look from the present one, with a gap between the limits so the strip doesn't
// flicker. From a lit bar at 0.9, an unsteady tick dims it to 0.6 and the duration to 0.5, and the
// text stays. If a steady note follows with a group of 0.3 s, only the cents return to 1.0,
// because 0.6 is not above 0.7. Past 0.8 s the bar goes back to 0.9 with text and full duration. A
// lit bar that meets a new short group directly loses its text and duration instead, as they
// belong to the group before.
LiveStripLook nextLiveStripLook(LiveStripLook look, bool steady, double groupSeconds) {
    constexpr double kLitGroupSeconds = 0.8;
    look.centsOpacity = steady ? 1.0 : 0.5;
    if (steady && groupSeconds > kLitGroupSeconds) {
        if (look.barOpacity < 0.8) {
            look.barOpacity = 0.9;
            look.barText = true;
            look.durationOpacity = 1.0;
        }
    } else if (look.barOpacity > 0.7) {
        look.barOpacity = 0.6;
        if (steady) {
            look.durationOpacity = 0.0;
            look.barText = false;
        } else {
            look.durationOpacity = 0.5;
        }
    }
    return look;
}

void StatsDetailScreen::showLiveLook() {
    setOpacity(m_liveStats, m_liveLook.barOpacity);
    setOpacity(m_liveDur, m_liveLook.durationOpacity);
    setOpacity(m_liveCents, m_liveLook.centsOpacity);
    m_liveStats->setShowText(m_liveLook.barText);
}

// The strip is drawn from the tuner's own state and needs no query; the stored figures are queried
// again only when the transaction count has grown.
void StatsDetailScreen::liveTick() {
    const std::uint64_t n = m_ctx.stats.pitchStatsTransactionCount();
    if (m_opt.liveUpdate) {
        m_opt.endTime = m_ctx.clock.secondsSince1970();
        if (m_ctx.tuner && m_ctx.sessionState && m_liveTuner) {
            const QuilAudio::TunerState state = m_ctx.tuner->state();
            const NoteReading r = readNote(state, noteReadingSettings(m_ctx.config, *m_ctx.sessionState), m_ctx.theory);
            if (r.steady && r.hasNote) {
                m_liveTuner->setIdle(false);
                // Kept after the note ends, so a press on the idle tuner bar still plays the last
                // note read.
                m_recentNote = r.note;
                m_liveTuner->setNote(r.note);
                m_liveTuner->setConsistency(float(r.consistency));
                m_liveTuner->setOffsetCents(float(r.cents));
                m_liveCents->setText(m_ctx.config.show_tenth_cent
                                         ? QString::asprintf("%+5.1f ¢", r.cents)
                                         : QString::asprintf("%+4d ¢", int(std::lrint(r.cents))));
                // Samples over their rate give the group's length in seconds; a rate of 0, with no
                // analysis yet, counts as no length.
                const double g = state.analysisRate > 0 ? double(state.tuneGroupSamples) / state.analysisRate : 0;
                // The same 0.8 s at which nextLiveStripLook() lights the bar. Below it the figures
                // of the previous group stay, dimmed or hidden by the look.
                if (g > 0.8) {
                    m_liveStats->setInTuneRatio(state.inTuneShare, state.outTuneShare, state.farOutShare);
                    m_liveDur->setText(QStringLiteral("%1 %2").arg(int(std::lrint(g)), 2).arg(tr("sec")));
                }
                m_liveLook = nextLiveStripLook(m_liveLook, true, g);
            } else {
                m_liveTuner->setIdle(true);
                m_liveLook = nextLiveStripLook(m_liveLook, false, 0.0);
            }
            showLiveLook();
        }
        const auto whole = static_cast<std::int64_t>(m_opt.endTime);
        // With twenty ticks a second, this writes the label once for each whole second. The label
        // is null when the header shows something other than a running span.
        if (whole != m_lastShownSecond && m_liveDurationLabel) {
            m_liveDurationLabel->setText(duration(m_opt.endTime - m_opt.startTime));
            m_lastShownSecond = whole;
        }
    }
    // The count is taken over before asking, so that the next ticks don't ask again for the same
    // transactions.
    if (m_lastCount < n) {
        m_lastCount = n;
        refresh();
    }
}

// ---- The note list: sorting, selection, playing ----

void StatsDetailScreen::setListMode(bool on) {
    m_listMode = on;
    m_layoutSeg->setCurrentIndex(on ? 1 : 0);
    m_sortRow->setVisible(on);
    showGrid();
}

// Only the button of the mode in use is filled and carries an arrow, up for direction 1 and down
// for any other value: sorted by tuning with direction 1, the second button reads "Tuning ↑" and
// the others just their titles.
void StatsDetailScreen::updateSortRow() {
    const QString titles[3] = {tr("Note"), tr("Tuning"), tr("Performance Time")};
    const NoteSortMode modes[3] = {NoteSortMode::ByNote, NoteSortMode::ByTuning, NoteSortMode::ByTime};
    const std::int32_t dirs[3] = {m_choices.noteDirection, m_choices.tuningDirection, m_choices.timeDirection};
    for (int i = 0; i < 3; ++i) {
        const bool active = m_choices.mode == modes[i];
        m_sortButtons[i]->setText(active ? QStringLiteral("%1 %2").arg(titles[i], dirs[i] == 1 ? "↑" : "↓")
                                         : titles[i]);
        m_sortButtons[i]->setKind(active ? Button::Kind::Filled : Button::Kind::Plain);
    }
}

// Reorders the notes already loaded, without a query. The choices are copied into m_shown because
// the grid is given that model and must see the order its notes are in.
void StatsDetailScreen::applySort() {
    m_shown.choices = m_choices;
    sortNotes(m_shown.noteSummary.notes, m_choices, m_selectedRows);
    updateSortRow();
    showGrid();
}

// The first press on a button that isn't in use only switches to its order, keeping that order's
// last direction. A further press opens a menu for note and time, or turns the direction round for
// tuning, which has no other option.
void StatsDetailScreen::sortButtonPressed(int tag, QWidget* button) {
    if (tag == 1) {
        if (m_choices.mode != NoteSortMode::ByNote) {
            m_choices.mode = NoteSortMode::ByNote;
            applySort();
            return;
        }
        auto* menu = new DropdownMenu;
        menu->addItem(
            tr("Sort Low to High"), [this] { m_choices.noteDirection = 1, applySort(); }, m_choices.noteDirection == 1);
        menu->addItem(
            tr("Sort High to Low"), [this] { m_choices.noteDirection = -1, applySort(); },
            m_choices.noteDirection != 1);
        menu->addItem(
            tr("Grouped by Octaves"), [this] { m_choices.groupedByOctaves = !m_choices.groupedByOctaves, applySort(); },
            m_choices.groupedByOctaves);
        menu->popup(button);
    } else if (tag == 2) {
        if (m_choices.mode == NoteSortMode::ByTuning)
            m_choices.tuningDirection = m_choices.tuningDirection == 1 ? -1 : 1;
        else
            m_choices.mode = NoteSortMode::ByTuning;
        applySort();
    } else {
        if (m_choices.mode != NoteSortMode::ByTime) {
            m_choices.mode = NoteSortMode::ByTime;
            applySort();
            return;
        }
        auto* menu = new DropdownMenu;
        menu->addItem(
            tr("Sort Short to Long"), [this] { m_choices.timeDirection = 1, applySort(); },
            m_choices.timeDirection == 1);
        menu->addItem(
            tr("Sort Long to Short"), [this] { m_choices.timeDirection = -1, applySort(); },
            m_choices.timeDirection != 1);
        // This choice goes through refresh() and not applySort(): it changes which notes the query
        // returns, not just their order.
        menu->addItem(
            tr("Hide Very Short Notes"), [this] { m_choices.hideShortNotes = !m_choices.hideShortNotes, refresh(); },
            m_choices.hideShortNotes);
        menu->popup(button);
    }
}

void StatsDetailScreen::clearSelection() {
    m_selectedRows.clear();
    m_selectedNotes.clear();
    showGrid();
}

// Keeps the two sets in step: m_selectedRows for drawing the present order, m_selectedNotes for
// finding the same notes after a new query. Rows outside the list are ignored, so a drag may run
// past its ends.
void StatsDetailScreen::toggleRow(int row, bool select) {
    const auto& notes = m_shown.noteSummary.notes;
    if (row < 0 || row >= int(notes.size())) return;
    if (select) {
        m_selectedRows.insert(row);
        m_selectedNotes.insert(notes[std::size_t(row)].note);
    } else {
        m_selectedRows.erase(row);
        m_selectedNotes.erase(notes[std::size_t(row)].note);
    }
}

// The first row decides what the drag does: starting on an unselected row selects, starting on a
// selected one deselects. The zero delta means that no direction is known yet, so the first
// movement can't count as a reversal.
void StatsDetailScreen::rowPressed(int row) {
    m_dragSelect = !m_selectedRows.contains(row);
    toggleRow(row, m_dragSelect);
    m_lastDragRow = row;
    m_lastDragDelta = 0;
    showGrid();
}

// Covers the rows between two events too, so a fast drag leaves no gaps, and turning round undoes.
// Pressing unselected row 2 and dragging to 5 selects 2 to 5. Going back to 4 reverses the
// direction, so m_dragSelect turns false and row 5 is deselected. Row 4, under the pointer, is
// spared when deselecting and goes only once the pointer has moved on.
void StatsDetailScreen::rowDragged(int c) {
    const int l = m_lastDragRow, delta = c - l;
    if (delta == 0) return;
    if (m_lastDragDelta != 0 && ((delta < 0 && m_lastDragDelta > 0) || (delta > 0 && m_lastDragDelta < 0)))
        m_dragSelect = !m_dragSelect;
    for (int i = std::min(c, l); i <= std::max(c, l); ++i)
        if (m_dragSelect || i != c) toggleRow(i, m_dragSelect);
    m_lastDragDelta = delta;
    m_lastDragRow = c;
    showGrid();
}

void StatsDetailScreen::stopPreview() {
    if (m_voice >= 0 && m_ctx.stopNote) m_ctx.stopNote(m_voice);
    m_voice = -1;
    m_sustained = false;
    if (NoteCell* c = m_grid->cellFor(m_playingNote)) c->setActive(false);
}

// A sounding note is stopped before anything else, so a press with no valid note still ends a held
// one. A negative voice from playNote means nothing sounds, and m_playingNote is then left as it
// was.
void StatsDetailScreen::notePressed(int shownNote) {
    if (m_voice >= 0) {
        const bool same = shownNote == m_playingNote;
        stopPreview();
        if (same) return;  // touching the sounding note silences it
    }
    if (shownNote <= 0 || !m_ctx.playNote) return;
    m_voice = m_ctx.playNote(float(shownNote));
    if (m_voice < 0) return;
    m_playingNote = shownNote;
    m_pressTime = uiScheduler().now();
    if (NoteCell* c = m_grid->cellFor(shownNote)) c->setActive(true);
}

// Moves the preview to the note under the pointer. The press time starts again, so the hold in
// noteReleased() is measured from the last note reached and not from the first touch. If the new
// note gets no voice, the old cell is already off, and the release that follows does nothing.
void StatsDetailScreen::noteSlid(int shownNote) {
    if (m_voice < 0 || shownNote < 1 || shownNote == m_playingNote || !m_ctx.playNote) return;
    const int old = m_playingNote;
    m_ctx.stopNote(m_voice);
    m_voice = m_ctx.playNote(float(shownNote));
    if (NoteCell* c = m_grid->cellFor(old)) c->setActive(false);
    if (m_voice < 0) return;
    m_playingNote = shownNote;
    m_pressTime = uiScheduler().now();
    if (NoteCell* c = m_grid->cellFor(shownNote)) c->setActive(true);
}

void StatsDetailScreen::noteReleased() {
    if (m_voice < 0) return;
    // A hold longer than 0.7 s leaves the note sounding until the next press.
    if (uiScheduler().now() - m_pressTime > kHoldSeconds)
        m_sustained = true;
    else
        stopPreview();
}

// Only listens: the event still goes on to the base class, so the notes field and the tuner bar
// handle it as usual. Press and release on the tuner bar take the same path as on a grid cell,
// with the same long hold.
bool StatsDetailScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_notes && event->type() == QEvent::FocusOut) storeNotes();
    if (watched == m_liveTuner && event->type() == QEvent::MouseButtonPress && m_recentNote > 0)
        notePressed(m_recentNote);
    if (watched == m_liveTuner && event->type() == QEvent::MouseButtonRelease) noteReleased();
    return ViewController::eventFilter(watched, event);
}

}  // namespace ov::ui
