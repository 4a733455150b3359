#pragma once

#include "quilaudio/pitch/PitchTypes.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ov::ui::trainer {

/// The interval trainer's decisions, free of widgets: how the strip follows the detector's note history, and
/// what one cell shows.

/// What the strip remembers of the history between refreshes (the newest note's identity and value, and how
/// many notes it showed).
struct Remembered {
    double newestStart = 0.0;  ///< startSample of the newest note; 0 = never refreshed
    float newestNote = 0.0f;
    int count = 0;
};

/// How the strip changes on a refresh.
struct Change {
    enum class Kind { None, Append, ReloadNewest, ReloadAll } kind = Kind::None;
    int removeFront = 0;  ///< Append: cells dropped at the start (the history let its oldest notes go)
    int insertFrom = 0;   ///< Append: first new index; cells insertFrom .. count − 1 come in at the end
};

/// `starts` are the held notes' startSample, oldest first; `newestNote` the newest note's value. After a
/// refresh the strip shows exactly `starts.size()` cells.
Change planRefresh(const Remembered& before, const std::vector<double>& starts, float newestNote, bool force);

/// What one cell shows.
struct Cell {
    QString noteName;
    bool noteInTune = false;
    int shownNote = 0;          ///< written (transposition taken off)
    double startCents = 0.0;    ///< the onset's offset from its nearest note
    double settledCents = 0.0;  ///< the settled pitch's offset
    bool hasInterval = false;   ///< false for the oldest note: the interval texts are empty
    QString interval;           ///< "+P5"
    QString deltaCents;         ///< "+2 ¢"
    bool intervalInTune = false;
    int direction = 0;  ///< +1 up, −1 down, 0 unison or none
};

struct CellSettings {
    int transposition = 0;                 ///< the read-out's transposition
    double inTuneCents = 5.5;              ///< the family's tolerance at its skill level
    std::function<float(float)> temper;    ///< a rounded note to its tempered value; empty for equal temperament
    std::function<QString(int)> noteName;  ///< name with octave of a written note
};

/// The cell of `cur`, with the note before it (`prev`) when there is one.
Cell cellFor(const QuilAudio::NoteHistoryEntry& cur, const QuilAudio::NoteHistoryEntry* prev,
             const CellSettings& settings);

/// The written note that sounds a cell's note: its rounded concert note with the transposition taken off, as the
/// tone generator adds it back when it plays.
float writtenNoteToPlay(const QuilAudio::NoteHistoryEntry& entry, int transposition);

/// Cells across the strip at width `width`: one per 204 px on a wide strip (over 700 px), one per 124 px
/// otherwise, at least 2; and each cell's width with 4 px between them.
int cellsAcross(double width);
double cellWidth(double width);

}  // namespace ov::ui::trainer
