/*
 * Turns a snapshot of playback and recording into what a panel lights, and converts between the
 * sliders' units and the transport's. Each function depends on its arguments alone.
 */
#include "ui/common/recorder/RecorderState.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

RecorderLook lookOf(const RecorderFacts& f, bool showInstrument) {
    RecorderLook look;
    // Playback wins the lit button, but recording wins the pulse and background below: with both
    // true, play is lit while a record button pulses.
    if (f.playing) {
        look.playLit = true;
    } else if (f.recording) {
        if (f.instrumentTake) {
            look.instrumentLit = true;
            look.recordLit = !showInstrument;
        } else {
            look.recordLit = true;
        }
    }
    if (f.recording) {
        look.pulse = f.instrumentTake && showInstrument ? PulsingButton::Instrument : PulsingButton::Record;
        look.background = RecorderBackground::Recording;
    } else {
        look.background = f.playing ? RecorderBackground::Playing : RecorderBackground::Idle;
    }
    look.microphoneModeLit = f.avMode == RecorderMode::Microphone || f.avMode == RecorderMode::FrozenHistory;
    look.videoModeLit = f.avMode == RecorderMode::Video;
    look.tempoLit = std::abs(f.stretchScale - 1.0) > kStretchTolerance || std::abs(f.pitchOffset) > kPitchTolerance;
    look.loopLit = f.looping;
    look.transportShown = f.loaded;
    look.stretchPercent = speedChangeForScale(f.stretchScale);
    // An infinite or NaN duration gives 0, and so does a take shorter than the margin.
    look.sliderMaximum = std::isfinite(f.duration) ? std::max(0.0, f.duration - kSliderEndMargin) : 0.0;
    return look;
}

// −75 % gives 1 / 0.25 = 4. At −100 the divisor would be zero.
double scaleForSpeedChange(double percent) { return 1.0 / ((percent + 100.0) * 0.01); }
double speedChangeForScale(double scale) { return 100.0 / scale - 100.0; }
double scaleForTempoPercent(double percent) { return 1.0 / (percent * 0.01); }
double tempoPercentForScale(double scale) { return 100.0 / scale; }

PitchSliders splitPitchOffset(double semitones) {
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    const double whole = std::nearbyint(semitones);
    // 2.7 gives 3 and −30 cents; a tie such as 2.5 gives 2 and +50.
    return {whole, (semitones - whole) * 100.0};
}

}  // namespace ov::ui
