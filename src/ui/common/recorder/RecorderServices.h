#pragma once

#include <functional>

class QWidget;

namespace QuilAudio {
class AudioMixEngine;
}

namespace ov {
class OVConfig;
struct SessionState;
class PlaybackTransport;
class Recorder;
}  // namespace ov

namespace ov::ui {

class ViewController;

/// What the recorder's panels work with; everything outlives the panels. Main thread only.
struct RecorderServices {
    OVConfig& config;
    SessionState& sessionState;  ///< the run-time state the pages share (the recorder's mode, the listen guides)
    Recorder& recorder;
    PlaybackTransport& transport;
    /// Read-outs only: whether a file plays, whether the take records the instrument, the player's length.
    const QuilAudio::AudioMixEngine& engine;
    /// Plays the loaded take (the application also starts its position updates).
    std::function<void()> startPlaying;
    /// "Save Session As" of the frozen live history, which asks for a name over `over`; empty where there is none.
    std::function<void(QWidget* over)> saveHistory;
    /// A new recordings browser for the caller to present; left empty while there is none.
    std::function<ViewController*()> recordingsBrowser;
};

}  // namespace ov::ui
