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
    /// How the note being played is going, drawn on its item with a border (scrolled into view while no finger
    /// plays the grid); any other item marked so before loses its border. A note not on the grid marks none.
    struct LiveNote {
        int note = 0;
        float inTune = 0, outTune = 0, farOut = 0;  ///< shares of the note's time
        float sharpOffset = 0, flatOffset = 0;      ///< cents
        int sharpCount = 0, flatCount = 0;
    };
    void showLiveNote(const LiveNote& live);
    /// No note is being played: the border goes.
    void clearLiveNote();
    /// Scrolls the note being played into view when it is out of it.
    void keepLiveNoteInView();
    int liveItem() const { return m_liveItem; }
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
    int m_liveItem = -1;
    TimerHandle m_scrollLater;
};

}  // namespace ov::ui
