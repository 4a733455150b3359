#pragma once

#include "base/Scheduler.h"
#include "quilaudio/theory/ScaleInfo.h"
#include "ui/sounds/KeyPlay.h"
#include "ui/sounds/NoteGridLayout.h"
#include "ui/sounds/PlaySurface.h"

class QScrollArea;

namespace ov {
struct NoteSummaryList;
}

namespace ov::ui {

class BeatToggleGrid;
class NoteInput;

/// The note grid as a play surface: the instrument's range in rows of notes, named in the current convention,
/// the scale's notes and the key's root marked, notes outside the instrument dimmed. It scrolls by rows while no
/// finger plays it.
class NoteGridSurface : public PlaySurface {
    Q_OBJECT
public:
    NoteGridSurface(NoteInput& input, QWidget* parent = nullptr);

    BeatToggleGrid& grid() const { return *m_grid; }
    const NoteGridLayout& layout() const { return m_layout; }
    KeyPlay& play() { return m_play; }
    void setScale(QuilAudio::ScaleInfo scale);
    /// Lays the rows out again (range, transposition or size changed).
    void setupGrid();
    /// Names and marks the notes again (key, scale, naming or statistics changed).
    void updateGrid();
    /// How well each note was played, drawn on its item from `stats` (kept by the caller); null shows none.
    void setNoteStats(const NoteSummaryList* stats);
    bool showsNoteStats() const { return m_stats != nullptr; }
    bool scrollEnabled() const { return m_scrollEnabled; }
    /// Scrolls the middle of the range into view.
    void scrollToMiddle();
    /// Scrolling follows the lock setting again (while no finger plays).
    void refreshScrolling();

    void cancelTouches() override;
    void showSounding() override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void setScrollEnabled(bool on);

    NoteInput& m_input;
    QScrollArea* m_scroll;
    BeatToggleGrid* m_grid;
    NoteGridLayout m_layout;
    QuilAudio::ScaleInfo m_scale;
    KeyPlay m_play;
    bool m_scrollEnabled = true;
    const NoteSummaryList* m_stats = nullptr;
    TimerHandle m_scrollLater;
};

}  // namespace ov::ui
