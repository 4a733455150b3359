#pragma once

#include "ui/common/TuningPageParts.h"

#include <QString>

#include <functional>

class QWidget;

namespace QuilAudio {
class AudioTuner;
class QuilUtility;
}  // namespace QuilAudio

namespace ov {
class AudioSessionPolicy;
class Clock;
class InstrumentLoader;
class ListenMode;
class OVConfig;
struct SessionState;
class PlaybackTransport;
class PlotTransport;
class Recorder;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

class StaffPitchPlot;

/// What other parts of the program put into the analysis page: what every tuning page takes, and its pitch plots.
struct AnalysisPageParts : TuningPageParts {
    /// The time plots of the live history: "Waveform/Pitch" and "Note Staff" each take one. Without it their rows
    /// of the plot chooser stand disabled.
    std::function<StaffPitchPlot*(QWidget* parent)> pitchPlot;
};

/// What the page reads and asks of the application. Read-outs are const; every action is a call that the
/// application carries out (the page writes settings, never the engine or the detector).
struct AnalysisServices {
    OVConfig& config;
    SessionState& sessionState;  ///< the run-time state the pages share (the recorder's mode, the listen guides)
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    ToneVoices& voices;
    /// The listen strip's, the tone wheel's and the side panels' collaborators.
    ListenMode& listen;
    const AudioSessionPolicy& audio;
    const InstrumentLoader& instruments;
    const Clock& clock;
    const Recorder& recorder;
    PlaybackTransport& transport;
    std::function<double()> tempo;  ///< what the metronome plays, bpm
    std::function<bool()> metronomeRunning;
    std::function<void(bool)> setMetronomeEnabled;
    std::function<void()> toggleTemperament;
    std::function<bool()> recording;
    std::function<void()> stopRecording;
    std::function<bool()> playing;
    std::function<void()> stopPlaying;
    /// "Recording From Mic [0:12]", "Playing: take", or empty while nothing records or plays.
    std::function<QString()> transportStatus;
    /// Playback of the loaded take or of the frozen history, which the time plots follow with their playhead.
    PlotTransport* plotTransport = nullptr;
    /// The detector's noise filter, which measures the background when switched on.
    std::function<void(bool)> setNoiseFilter;
    std::function<bool()> noiseFilterOn;
    /// The detector records notes into its history (the interval trainer's freeze and its tones).
    std::function<void(bool)> setNoteRecording;
    std::function<void()> clearNotes;
    /// A loudness averaging run of the detector's level.
    std::function<void(bool)> setLevelAveraging;
    std::function<QString()> practiceTime;
    std::function<QString()> streak;
    /// The statistics menu, opened from the statistics area.
    std::function<void(QWidget* anchor)> showStatsChoices;
};

}  // namespace ov::ui
