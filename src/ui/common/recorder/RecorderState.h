#pragma once

#include "model/ConfigEnums.h"

namespace ov::ui {

/// What the recorder's panels are shown from, read from the recorder, the transport and the engine.
struct RecorderFacts {
    bool playing = false;
    bool recording = false;
    bool instrumentTake = false;  ///< the running take records the tone generator's output
    bool loaded = false;          ///< a take is loaded for playback
    bool looping = false;
    double stretchScale = 1.0;  ///< playback time-stretch: 1 as recorded, 2 half speed
    double pitchOffset = 0.0;   ///< semitones
    RecorderMode avMode = RecorderMode::Closed;
    double duration = 0.0;  ///< of the loaded take, seconds
};

enum class RecorderBackground { Idle, Recording, Playing };
enum class PulsingButton { None, Record, Instrument };

/// How the recorder side panel shows those facts.
struct RecorderLook {
    bool recordLit = false, instrumentLit = false, playLit = false;
    PulsingButton pulse = PulsingButton::None;
    RecorderBackground background = RecorderBackground::Idle;
    bool microphoneModeLit = false;
    bool videoModeLit = false;
    bool tempoLit = false;  ///< playback is slowed, sped up or shifted
    bool loopLit = false;
    bool transportShown = false;  ///< play, loop, stretch, analysis and tempo: only with a take loaded
    double stretchPercent = 0;    ///< the stretch bar's change of speed, in percent
    double sliderMaximum = 0;     ///< seconds
};

/// `showInstrument`: the panel has a second record button for the tone generator's output; without it the main
/// record button stands for an instrument take started elsewhere.
RecorderLook lookOf(const RecorderFacts& facts, bool showInstrument);

inline constexpr double kStretchTolerance = 0.0001;
inline constexpr double kPitchTolerance = 0.001;
inline constexpr double kSliderEndMargin = 0.001;  ///< seconds kept off the end of the transport slider

/// The side panel's stretch bar and the speed slider: a change of speed in percent (−75 to +100) and the
/// time-stretch scale (4 at −75 %, 1 at 0, 0.5 at +100 %).
double scaleForSpeedChange(double percent);
double speedChangeForScale(double scale);
/// The record and play panel's stretch bar: the tempo in percent of the recorded one (25 to 200).
double scaleForTempoPercent(double percent);
double tempoPercentForScale(double scale);

/// A pitch offset in semitones as the chooser's two sliders show it: whole half-steps (rounded to the nearest,
/// ties to even) and the rest in cents.
struct PitchSliders {
    double halfSteps = 0;
    double cents = 0;
};
PitchSliders splitPitchOffset(double semitones);
inline double joinPitchOffset(double halfSteps, double cents) { return halfSteps + cents * 0.01; }

}  // namespace ov::ui
