#pragma once

#include <QRect>
#include <QSizeF>

#include "quilaudio/drone/DroneSequence.h"

class QPainter;

namespace ov::ui {

/// The note view's margins and lanes, in points.
struct NoteViewMetrics {
    static constexpr double kInset = 2.0;         ///< around the strip
    static constexpr double kEndGap = 30.0;       ///< after the last beat
    static constexpr double kFermataLane = 24.0;  ///< on top, while the exercise has fermatas
    static constexpr double kKeyLane = 18.0;      ///< at the bottom, while it has key changes
};

/// What the note view shows at one moment: the exercise, its shape, what plays and the view's marks and modes.
struct NoteViewScene {
    const QuilAudio::DroneSequence* sequence = nullptr;
    double beatsPerBar = 4.0;
    int beatCount = 4;
    int barCount = 0;
    double pixelsPerBeat = 48.0;
    QSizeF size;    ///< the view's
    QRect exposed;  ///< what needs painting

    bool playing = false;     ///< the metronome runs: labels dim
    bool transposed = false;  ///< the sequence plays along: names show the playing repeat's notes
    float repeatTranspose = 0.0f;
    int transposeNote = 0;  ///< the configuration's transposition, taken off every name

    double insertion = 0.0;
    double selStart = -1.0, selEnd = -1.0;
    bool insertMode = false, appendMode = false, fermataMode = false;
    /// Live recording with the metronome running: the marker spans from `liveFrom` to `liveTo`.
    bool liveRunning = false;
    double liveFrom = 0.0, liveTo = 0.0;
    int currentBeat = -1;  ///< the beat that plays, −1 for none
    int noteType = 3;      ///< the palette's type, pictured at the insertion point
    double noteTypeLength = 1.0;
};

/// Paints the note view: the strip, each note's box, pitch bar and name (fermatas in their lane), bar marks, the key
/// lane, the beat that plays, the insertion point or the selection with where the next note goes, and the note
/// type's picture there.
void paintNoteView(QPainter& painter, const NoteViewScene& scene);

}  // namespace ov::ui
