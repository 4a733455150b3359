#pragma once

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/stats/DiaryContext.h"

class QScrollArea;

namespace ov::ui {

class BackgroundQuery;
class NoteCell;

/// How the performed-notes grid is cut into rows: 12 notes a row when a column gets at least 50 px, else 6; the
/// note range widened to whole rows; rows at least 50 px high (fewer fit, the grid scrolls).
struct NotesGridSize {
    int perRow = 12;
    int noteMin = 36, noteMax = 72;
    int rows = 3;
    double columnWidth = 0, rowHeight = 0;
};
NotesGridSize notesGridSize(double width, double height, int noteMin, int noteMax);

/// The performed notes of a time range as a keyboard-like grid, the highest notes at the top, over the range asked
/// for and every note played outside it: each played note
/// with its tuning circle, bar and time, the scale's notes accented (its root more), notes the instrument can't
/// play dimmed. A press plays the note; held longer than 0.7 s it keeps sounding until the next press. Live, it
/// follows the running session as the diary stores its tuning.
class StatsNotesScreen : public ViewController {
    Q_OBJECT
public:
    StatsNotesScreen(DiaryContext& context, double startTime, double endTime, QWidget* parent = nullptr);
    ~StatsNotesScreen() override;

    void setLiveUpdate(bool on);
    bool liveUpdate() const { return m_live; }
    bool liveTimerRunning() const { return m_timer.active(); }
    void setNoteRange(int noteMin, int noteMax);
    const NoteSummaryList& results() const { return m_results; }
    BackgroundQuery& query() const { return *m_query; }
    NoteCell* cellFor(int note) const;
    const NotesGridSize& gridSize() const { return m_size; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    /// The enabled cell under `point` (the screen's coordinates), or null.
    NoteCell* playableCellAt(QPoint point) const;
    void refresh();
    void rebuild();
    void setupLiveUpdate();

    DiaryContext& m_ctx;
    double m_start, m_end;
    bool m_live = false;
    int m_noteMin = 36, m_noteMax = 72;
    NotesGridSize m_size;
    NoteSummaryList m_results;
    BackgroundQuery* m_query = nullptr;
    std::uint64_t m_lastCount = 0;
    TimerHandle m_timer;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    std::vector<NoteCell*> m_cells;
    int m_voice = -1, m_playing = 0;
    double m_pressTime = 0;
};

}  // namespace ov::ui
