#pragma once

#include "model/ConfigEnums.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {
class OVConfig;
}

namespace ov::ui {

/// What the window asks of the application: the configuration, the engine's metronome and feed flag, and the
/// operations behind the tab menus. The application object implements it; tests give a fake. Main thread only.
class ShellHost {
public:
    virtual ~ShellHost() = default;
    virtual OVConfig& config() = 0;
    /// The playing metronome as the screens show it (`QuilAudio::Metronome::displayState`).
    virtual QuilAudio::MetronomeDisplayState metronomeDisplay() const = 0;
    /// Output latency of the engine, seconds.
    virtual double outputLatency() const = 0;
    /// The engine's main pitch-detector feed.
    virtual bool mainTunerFeed() const = 0;
    /// Switching the feed on first asks for the pitch trace to be cleared.
    virtual void setMainTunerFeed(bool on) = 0;
    virtual bool watchLinkActive() const = 0;
    /// Closes the time span of the page being left (still the stored `last_used_page`).
    virtual void updatePageSessionDurations() = 0;
    virtual void showStringTuner() = 0;
    virtual void showTargetTuner() = 0;
    virtual void switchToMetronomeModeBasic() = 0;
    virtual void switchToMetronomeModeNormal() = 0;
    virtual void setTonePlayType(TonePlayType type) = 0;
};

}  // namespace ov::ui
