/*
 * Draws a grid of note cells from a diary query and lets the mouse play the notes through the
 * context's callbacks. Loading shows an empty grid, then refresh() asks BackgroundQuery for the
 * figures, whose last step replaces m_results and calls rebuild(). Live, a timer compares the
 * diary's transaction count with m_lastCount and queries again only when it has grown. The mouse
 * handlers share m_voice, which is negative when nothing sounds, and m_playing, the shown note it
 * belongs to.
 */
#include "ui/stats/StatsNotesScreen.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "stats/StatsManager.h"
#include "stats/WallClock.h"
#include "ui/kit/Form.h"
#include "ui/kit/UiScheduler.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/NoteGridView.h"

namespace ov::ui {

namespace {
// How often the live timer looks at the transaction count; a look that finds nothing new costs no
// query.
constexpr double kPollSeconds = 0.5;
constexpr double kHoldSeconds = 0.7;
}  // namespace

// Rounds the range out to whole rows. At w = 600 a column gets exactly 50 px, so 12 notes fit a
// row, while 599 gives 6. With 12 a row, 38 to 73 becomes 36 to 84 and so 4 rows. The upper end is
// exclusive.
NotesGridSize notesGridSize(double w, double h, int noteMin, int noteMax) {
    NotesGridSize s;
    s.perRow = w / 12 >= 50 ? 12 : 6;
    s.columnWidth = w / s.perRow;
    s.noteMin = (noteMin / s.perRow) * s.perRow;
    s.noteMax = s.perRow * int(std::ceil(double(noteMax) / s.perRow));
    s.rows = std::max(1, int(std::ceil(double(s.noteMax - s.noteMin) / s.perRow)));
    s.rowHeight = h / s.rows;
    // Too many rows get the height at which a whole number of them fills the view: h = 120 with 3
    // rows gives 40, so floor(120 / 50) = 2 rows fit at 60 px and the grid grows to 180. The lower
    // bound of 1 keeps a view under 50 px from dividing by zero.
    if (!(s.rowHeight > 50)) s.rowHeight = h / std::max(std::floor(h / 50), 1.0);
    return s;
}

StatsNotesScreen::StatsNotesScreen(DiaryContext& context, double startTime, double endTime, QWidget* parent)
    : ViewController(parent), m_ctx(context), m_start(startTime), m_end(endTime) {
    m_query = new BackgroundQuery(this);
}

// Covers a screen destroyed while still showing: a held note would otherwise sound on with nothing
// left to stop it.
StatsNotesScreen::~StatsNotesScreen() {
    m_timer.reset();
    if (m_voice >= 0 && m_ctx.stopNote) m_ctx.stopNote(m_voice);
}

// Before loading only the flag is kept, and viewWillAppear() starts the timer from it. An
// unchanged value returns early, so a running timer keeps its beat.
void StatsNotesScreen::setLiveUpdate(bool on) {
    if (m_live == on) return;
    m_live = on;
    if (isLoaded()) setupLiveUpdate();
}

void StatsNotesScreen::setNoteRange(int noteMin, int noteMax) {
    m_noteMin = noteMin;
    m_noteMax = noteMax;
    if (isLoaded()) refresh();
}

void StatsNotesScreen::viewDidLoad() {
    // Loading keeps what the opener chose (live or not): it only starts what that asks for.
    // Made while the screen is being shown: a child made now stays hidden unless shown itself.
    // Rows keep at least 50 px: more than fit scroll.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // a nameless stop that showed nothing; the grid scrolls by wheel and touch
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    enableTouchScrolling(m_scroll);
    m_grid = new QWidget;
    m_scroll->setWidget(m_grid);
    m_scroll->setGeometry(rect());
    m_scroll->show();
    // An end on midnight belongs to the day before: Monday 0:00 to Wednesday 0:00 reads Monday →
    // Tuesday. A span of a day or less, or an end of 0, shows the start date alone.
    const double last = m_end > m_start ? m_end - 1 : m_start;
    const QLocale locale;
    auto date = [&](double t) {
        return locale.toString(QDateTime::fromSecsSinceEpoch(qint64(t)).date(), QLocale::ShortFormat);
    };
    setTitle(m_end - m_start <= 86400 ? date(m_start) : QStringLiteral("%1 → %2").arg(date(m_start), date(last)));
    // The empty grid stands until the query's result rebuilds it.
    rebuild();
    refresh();
}

void StatsNotesScreen::viewWillAppear() {
    // Every appearance, not just the first: what was stored while the screen was hidden comes in too.
    setupLiveUpdate();
    if (m_live && m_timer.active()) {
        const std::uint64_t n = m_ctx.stats.pitchStatsTransactionCount();
        if (n > m_lastCount) refresh();
    }
}

void StatsNotesScreen::viewWillDisappear() {
    m_timer.reset();
    if (m_voice >= 0 && m_ctx.stopNote) m_ctx.stopNote(m_voice);
    // Marks the voice as gone, since the screen can appear again and a press would then try to
    // stop it a second time.
    m_voice = -1;
}

void StatsNotesScreen::setupLiveUpdate() {
    m_timer.reset();
    if (!m_live) return;
    m_timer = uiScheduler().callEvery(kPollSeconds, [this] {
        const std::uint64_t n = m_ctx.stats.pitchStatsTransactionCount();
        if (n > m_lastCount) refresh();
    });
}

// Works in three steps: the outer lambda reads the members, the middle one queries with those
// copies only, and the innermost puts the result on screen.
void StatsNotesScreen::refresh() {
    m_query->request([this]() -> BackgroundQuery::Work {
        const double start = m_start, end = m_live ? 0.0 : m_end;
        // Read before the query runs: anything stored meanwhile raises the count above this value,
        // so the next poll fetches it instead of missing it.
        m_lastCount = m_ctx.stats.pitchStatsTransactionCount();
        StatsManager& stats = m_ctx.stats;
        return [this, &stats, start, end]() -> std::function<void()> {
            auto r = std::make_shared<NoteSummaryList>();
            stats.queryNoteSummary(*r, start, end, 0.0f);
            return [this, r] {
                m_results = std::move(*r);
                rebuild();
            };
        };
    });
}

void StatsNotesScreen::rebuild() {
    // Cells are handed pointers into m_results.byNote, so they are all remade whenever the results
    // are replaced.
    for (NoteCell* c : m_cells)
        delete c;
    m_cells.clear();
    // Every note played stands in the grid, also one outside the range asked for.
    const int offset = displayOffset(m_ctx.config);
    int lo = m_noteMin, hi = m_noteMax;
    for (const auto& n : m_results.notes) {
        lo = std::min(lo, n.note - offset);
        // The upper end is exclusive, hence the + 1: a shown note 72 makes hi 73, which adds the
        // row from 72 to 83 at 12 notes a row.
        hi = std::max(hi, n.note - offset + 1);
    }
    m_scroll->setGeometry(rect());
    m_size = notesGridSize(width(), height(), lo, hi);
    // The rows overflow, so the columns are cut again from the width the scroll bar leaves; this
    // can also drop the grid from 12 to 6 a row. The half pixel absorbs rounding when the rows
    // fill the height exactly.
    if (m_size.rows * m_size.rowHeight > height() + 0.5)
        m_size = notesGridSize(width() - m_scroll->verticalScrollBar()->sizeHint().width(), height(), lo, hi);
    m_grid->resize(int(m_size.perRow * m_size.columnWidth), int(std::ceil(m_size.rows * m_size.rowHeight)));
    const auto range = m_ctx.playableRange ? m_ctx.playableRange() : std::pair{0, 127};
    for (int row = 0; row < m_size.rows; ++row) {
        for (int item = 0; item < m_size.perRow; ++item) {
            // Row 0 is the top and takes the highest notes: from 36 with 3 rows of 12 it starts at
            // 36 + 12 * 2 = 60.
            const int n = m_size.noteMin + m_size.perRow * (m_size.rows - 1 - row) + item;
            // The figures are stored under the sounding note.
            auto it = m_results.byNote.find(storedNoteFor(n, offset));
            auto* c = new NoteCell(n, it == m_results.byNote.end() ? nullptr : &it->second, false, m_grid);
            c->setGeometry(int(item * m_size.columnWidth) + 1, int(row * m_size.rowHeight) + 1,
                           int(m_size.columnWidth) - 2, int(m_size.rowHeight) - 2);
            // The playable range is in sounding notes, so the offset is taken off to compare it
            // with shown ones.
            c->setEnabled(n >= range.first - offset && n <= range.second - offset);
            if (m_ctx.scaleAccent) c->setAccent(m_ctx.scaleAccent(n + offset));
            c->show();
            m_cells.push_back(c);
        }
    }
}

// Null when the note has no cell, which callers must check because a rebuild can change the range.
NoteCell* StatsNotesScreen::cellFor(int note) const {
    for (NoteCell* c : m_cells)
        if (c->shownNote() == note) return c;
    return nullptr;
}

void StatsNotesScreen::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    // Cell geometry is absolute, so each resize lays the grid out again. Before loading there is
    // no scroll area to size.
    if (isLoaded()) rebuild();
}

NoteCell* StatsNotesScreen::playableCellAt(QPoint point) const {
    NoteCell* hit = nullptr;
    for (NoteCell* c : m_cells)
        if (c->geometry().contains(m_grid->mapFrom(this, point))) hit = c;
    return hit && hit->isEnabled() ? hit : nullptr;
}

// A press outside the playable cells leaves a held note sounding. On another cell it stops the old
// voice before starting the new one.
void StatsNotesScreen::mousePressEvent(QMouseEvent* e) {
    NoteCell* hit = playableCellAt(e->position().toPoint());
    if (!hit) return;
    const int n = hit->shownNote();
    if (m_voice >= 0) {
        m_ctx.stopNote(m_voice);
        m_voice = -1;
        if (NoteCell* old = cellFor(m_playing)) old->setActive(false);
        if (n == m_playing) return;  // touching the sounding note silences it
    }
    if (!m_ctx.playNote) return;
    m_voice = m_ctx.playNote(float(n));
    // A negative voice means no note started, so neither m_playing nor the highlight changes.
    if (m_voice < 0) return;
    m_playing = n;
    m_pressTime = uiScheduler().now();
    hit->setActive(true);
}

void StatsNotesScreen::mouseMoveEvent(QMouseEvent* e) {
    // A slide onto another note plays that one instead.
    NoteCell* hit = playableCellAt(e->position().toPoint());
    if (!hit || m_voice < 0 || hit->shownNote() == m_playing || !m_ctx.playNote) return;
    m_ctx.stopNote(m_voice);
    NoteCell* old = cellFor(m_playing);
    m_voice = m_ctx.playNote(float(hit->shownNote()));
    if (old) old->setActive(false);
    if (m_voice < 0) return;
    m_playing = hit->shownNote();
    // The hold is timed from the latest note: press at 0 s, slide at 0.5 s and release at 1.0 s
    // counts as 0.5 s, and the note stops.
    m_pressTime = uiScheduler().now();
    hit->setActive(true);
}

void StatsNotesScreen::mouseReleaseEvent(QMouseEvent*) {
    // After a longer hold the voice and its highlight stay, for the next press to end.
    if (m_voice < 0 || uiScheduler().now() - m_pressTime > kHoldSeconds) return;
    m_ctx.stopNote(m_voice);
    m_voice = -1;
    if (NoteCell* c = cellFor(m_playing)) c->setActive(false);
}

}  // namespace ov::ui
