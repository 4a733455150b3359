#pragma once

#include "base/Scheduler.h"
#include "ui/analysis/plots/TrainerModel.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QScrollBar;

namespace QuilAudio {
class AudioTuner;
}

namespace ov {
class OVConfig;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

class Button;
class PitchTargetViewNew;

/// The "Interval Trainer" plot: the notes played most recently, from the detector's note history, as a strip of
/// cells (oldest left, newest right), each with its name, a small target with the onset's and the settled
/// pitch's offsets, and the interval from the note before with its deviation from the tempered interval and an
/// arrow. Holding cells plays their notes (up to four at once); sustain keeps them sounding, freeze stops the
/// detector recording notes, clear empties the history. The strip follows the history on every tick: new notes
/// are appended and those the full history let go leave at the start, a settling note changes only its own cell,
/// and the whole strip is rebuilt only when forced, on the first refresh or after the history shrank. Main thread
/// only.
class IntervalTrainer : public QWidget {
    Q_OBJECT
public:
    /// What the trainer does to the detector and the tone generator.
    struct Hooks {
        std::function<void(bool)> setNoteRecording;  ///< the detector records notes into its history
        std::function<void()> clearNotes;
        /// A rounded note to its value in the current temperament, used while another temperament is on.
        std::function<float(float)> temper;
    };
    IntervalTrainer(OVConfig& config, const QuilAudio::AudioTuner& tuner, ToneVoices& voices, Hooks hooks,
                    QWidget* parent = nullptr);
    ~IntervalTrainer() override;

    /// The page's tick (and, forced, when the trainer comes on screen).
    void updateStuff(bool force);
    /// Takes the history's count and rebuilds the whole strip.
    void updateModel();
    /// A finger holds cells: the page starts none of its own drags.
    bool shouldPreventDrag() const { return m_touching; }

    bool frozen() const { return m_frozen; }
    bool sustained() const { return m_sustained; }
    void toggleFreeze();
    void toggleSustain();
    void clear();

    /// The cells the strip shows (one per held note), and the content of cell `i`.
    int cellCount() const { return int(m_cells.size()); }
    const trainer::Cell& cell(int i) const { return m_cells.at(std::size_t(i)); }
    /// The cell widget that shows item `i` now, or null when it is scrolled out of view.
    QWidget* cellView(int i) const;
    int firstVisible() const;
    /// Starts and ends a hold on item `i` with finger slot `slot` (0..3), as a touch or the mouse does.
    void pressItem(int slot, int item);
    void moveItem(int slot, int item);
    void releaseAll(bool cancelled);
    /// Whether item `i` shows as playing.
    bool itemSelected(int i) const;
    /// The strip's first item shown at the left (scrolling).
    void scrollToItem(int first);
    void scrollToNewest();

    Button* freezeButton() const { return m_freeze; }
    Button* sustainButton() const { return m_sustain; }
    Button* clearButton() const { return m_clear; }

    static constexpr int kTouchSlots = 4;
    static constexpr double kResumeRecordingDelay = 0.7;

protected:
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent*) override;

private:
    class CellView;
    void layoutCells();
    void showCells();
    void refreshSelection();
    bool readEntry(int index, QuilAudio::NoteHistoryEntry& out) const;
    trainer::Cell buildCell(int index) const;
    int itemAt(QPointF stripPos) const;
    int transposition() const;
    void enableRecordingIfAppropriate();
    void updateButtons();

    OVConfig& m_config;
    const QuilAudio::AudioTuner& m_tuner;
    ToneVoices& m_voices;
    Hooks m_hooks;

    trainer::Remembered m_remembered;
    std::vector<trainer::Cell> m_cells;
    std::vector<double> m_starts;  ///< startSample of each cell's note
    bool m_frozen = false, m_sustained = false, m_touching = false;
    std::array<float, kTouchSlots> m_touchedNote{-1, -1, -1, -1};
    std::array<int, kTouchSlots> m_touchedRow{-1, -1, -1, -1};

    QWidget* m_strip = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::vector<CellView*> m_views;  ///< a pool, reused as the strip scrolls
    Button* m_freeze = nullptr;
    Button* m_sustain = nullptr;
    Button* m_clear = nullptr;
    TimerHandle m_resume;
};

}  // namespace ov::ui
