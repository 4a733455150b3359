#pragma once

#include <array>

#include "model/ConfigEnums.h"
#include "model/Setting.h"
#include "quilaudio/drone/DroneSequence.h"

namespace ov {

/// Listen mode's three guide voices: whether each sounds, and its interval in semitones (−12 … 12) from the note
/// played.
struct ListenGuides {
    std::array<bool, 3> on{true, false, false};
    std::array<float, 3> interval{0.0f, 4.0f, 7.0f};
    friend bool operator==(const ListenGuides&, const ListenGuides&) = default;
};

/// The exercise editor's insertion point and selection, as bar and beat (the editor writes them as beats from the
/// start, bar 0); a selection of −1 is none. What the key options, transposition and the tuner's key act on.
struct ExerciseCursor {
    QuilAudio::DroneNotePos insertion;
    QuilAudio::DroneNotePos selectionStart, selectionEnd;
    friend bool operator==(const ExerciseCursor&, const ExerciseCursor&) = default;
};

/// The application's run-time state that several parts follow and that is never stored: each value that others
/// follow is a handle, so that whoever shows it hears it change, whoever wrote it. Main thread only; owned by the
/// application beside the configuration, and handed to the parts that use it.
struct SessionState {
    /// The recorder side panel's mode, and the mode it reopens with.
    Setting<RecorderMode> avMode{"avMode", RecorderMode::Closed};
    Setting<RecorderMode> lastAvMode{"lastAvMode", RecorderMode::Microphone};
    /// Listen mode's guide voices, written as one record.
    Setting<ListenGuides> listenGuides{"listenGuides", ListenGuides{}};
    /// The waveform's box scale, which a vertical drag sets while its automatic scale is off.
    Setting<float> waveformBoxScale{"waveformBoxScale", 0.1f};
    /// Where the exercise editor stands.
    Setting<ExerciseCursor> exerciseCursor{"exerciseCursor", ExerciseCursor{}};
};

}  // namespace ov
