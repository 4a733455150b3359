#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

/// How the current group plays: as a set list, its presets one after another (auto-advance), and whether the run
/// stays on the current preset.
struct SetListMode {
    bool active = false;
    bool single = false;
    friend bool operator==(const SetListMode&, const SetListMode&) = default;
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

    // The metronome's working state beside its stored working values.

    /// The working bar is counted in beats alone (a free meter), and how many; working values like the stored
    /// ones, which the metronome applier hears.
    Setting<bool> beatsOnly{"beatsOnly", false};
    Setting<std::int32_t> topCount{"topCount", 4};

    /// The set list's auto-advance and single mode; the engine's sequence follows it.
    Setting<SetListMode> setList{"setList", SetListMode{}};
    /// The words per beat of the preset loaded into the working values, and whether its voice speaks them.
    Setting<std::vector<std::int32_t>> voiceElements{"voiceElements", {}};
    Setting<bool> useVoice{"useVoice", false};
    /// The masks were just reset by a meter or subdivision chosen: the item built next adds the meter's default
    /// accents.
    Setting<bool> masksReset{"masksReset", false};
    /// The working bar's length, as a loaded preset's meter entry gives it.
    Setting<double> barLength{"barLength", 1.0};
    /// The beats of the working bar as the metronome was last given them.
    Setting<std::int32_t> beatsPerBar{"beatsPerBar", 4};
    /// The exercise plays along with the metronome; the engine's drone sequencer follows it.
    Setting<bool> droneSequenceActive{"droneSequenceActive", false};

    // What the tuning derives from the stored settings.

    /// Factor on the reference frequency that gives the effective reference (the tempered A on the reference),
    /// worked out by the tuning controller.
    Setting<double> referenceFreqFactor{"referenceFreqFactor", 1.0};
    /// The second detector's long window, for a low note that listen mode follows; the detector sizes follow it.
    Setting<bool> lowPitchToneTracking{"lowPitchToneTracking", false};
    /// Each surface keeps its own instrument (else choosing one for the string tuner or the keyboard also sets
    /// the tone generator's).
    Setting<bool> perPageInstrument{"perPageInstrument", false};
};

/// A run about to start plays an exercise, not the set list: auto-advance goes off, its single mode stays.
inline void playOutsideTheSetList(SessionState& session) {
    SetListMode mode = session.setList;
    mode.active = false;
    session.setList.set(mode);
}

}  // namespace ov
