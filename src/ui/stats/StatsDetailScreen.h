#pragma once

#include <QPointer>

#include <optional>
#include <set>

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/stats/DiaryContext.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace ov::ui {

class BackgroundQuery;
class NoteGridView;
class PitchStatsBar;
class PitchTunerBar;
class SegmentedControl;
class Button;

/// How the live strip's tuning bar and its duration stand: their opacity and whether the bar shows its
/// percentages. A group longer than 0.8 s lights them; a shorter one, or no steady note, dims them, the bar
/// keeping its last figures; the cents are bright only over a steady note.
struct LiveStripLook {
    double barOpacity = 1.0;
    double durationOpacity = 1.0;
    double centsOpacity = 1.0;
    bool barText = false;
    friend bool operator==(const LiveStripLook&, const LiveStripLook&) = default;
};
LiveStripLook nextLiveStripLook(LiveStripLook look, bool steady, double groupSeconds);

/// The practice diary's page for one period: a range, the running session (live), or one timed event. It shows
/// when the period was and how long it lasted (an event's name and notes, editable), the tuning summary, the live
/// tuner strip while a session runs, and the "Tuning by Note" grid or sorted list; an event can be deleted.
class StatsDetailScreen : public ViewController {
    Q_OBJECT
public:
    struct Options {
        double startTime = 0;
        double endTime = 0;             ///< 0: no end
        std::int64_t timedEventId = 0;  ///< above 0: that event
        bool liveUpdate = false;        ///< follows the running session
    };
    StatsDetailScreen(DiaryContext& context, Options options, QWidget* parent = nullptr);
    ~StatsDetailScreen() override;

    const Options& options() const { return m_opt; }
    void setLiveUpdate(bool on);
    const DetailStatsModel& results() const { return m_shown; }
    bool hasResults() const { return m_hasResults; }
    BackgroundQuery& query() const { return *m_query; }
    NoteGridView* grid() const { return m_grid; }
    bool liveTimerRunning() const { return m_liveTimer.active(); }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QLabel* durationLabel() const { return m_duration; }
    /// Stores the name or the notes the fields hold (what leaving a field does).
    void storeName();
    void storeNotes();
    /// Deletes the event, once confirmed, and closes.
    void deleteEvent();
    /// Restarts the period now (tag 2) or goes back to the start before the first restart (tag 1).
    void restart(bool backToOriginal);
    void refresh();

    bool listMode() const { return m_listMode; }
    void setListMode(bool on);
    const std::set<int>& selectedRows() const { return m_selectedRows; }
    /// The list's sort buttons: 1 note, 2 tuning, 3 performance time.
    void sortButtonPressed(int tag, QWidget* button);
    const NoteSortChoices& choices() const { return m_choices; }
    void setChoices(const NoteSortChoices& c) { m_choices = c, applySort(); }
    void notePressed(int shownNote);
    void noteSlid(int shownNote);
    void noteReleased();
    int playingVoice() const { return m_voice; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The column's parts, top to bottom.
    QWidget* makeHeaderCard(QWidget* content);
    QWidget* makeRestartRow(QWidget* content);
    QWidget* makeSummaryCard(QWidget* content);
    QWidget* makeLiveRow(QWidget* content);
    void addNotesSection(QWidget* content, QVBoxLayout* column);
    QWidget* makeDeleteButton(QWidget* content);
    void modelUpdated();
    void showGrid();
    void updateSortRow();
    void applySort();
    void clearSelection();
    void toggleRow(int row, bool select);
    void rowPressed(int row);
    void rowDragged(int row);
    void stopPreview();
    void setupLiveUpdate();
    void liveTick();
    void showLiveLook();
    void buildHeader();
    void storeEvent();

    DiaryContext& m_ctx;
    Options m_opt;
    BackgroundQuery* m_query = nullptr;
    DetailStatsModel m_shown;
    bool m_hasResults = false;
    NoteSortChoices m_choices;
    std::uint64_t m_lastCount = 0;
    double m_originalStart = 0;
    std::int64_t m_lastShownSecond = -1;
    TimerHandle m_liveTimer;
    std::optional<TimedEventInfo> m_pendingStore;
    bool m_pendingDelete = false;
    bool m_listMode = false;
    std::set<int> m_selectedRows, m_selectedNotes;
    bool m_dragSelect = false;
    int m_lastDragRow = -1, m_lastDragDelta = 0;
    int m_voice = -1, m_playingNote = 0, m_recentNote = 0;
    bool m_sustained = false;
    double m_pressTime = 0;
    QLabel* m_liveDurationLabel = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_sortRow = nullptr;
    Button* m_sortButtons[3] = {};
    Button* m_clearSel = nullptr;
    SegmentedControl* m_layoutSeg = nullptr;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_when = nullptr;
    QLabel* m_duration = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_tunedTime = nullptr;
    QLabel* m_passages = nullptr;
    PitchStatsBar* m_bar = nullptr;
    QWidget* m_liveRow = nullptr;
    QWidget* m_restartRow = nullptr;
    Button* m_backButton = nullptr;
    PitchTunerBar* m_liveTuner = nullptr;
    PitchStatsBar* m_liveStats = nullptr;
    QLabel* m_liveCents = nullptr;
    QLabel* m_liveDur = nullptr;
    LiveStripLook m_liveLook;
    NoteGridView* m_grid = nullptr;
    QWidget* m_deleteRow = nullptr;
};

}  // namespace ov::ui
