#pragma once

#include <QMetaObject>

#include <cstdint>
#include <memory>

#include "quilaudio/pitch/RunCumulantor.h"

namespace ov {

class RemoteControlManager;
class TunerAppDelegate;
class UserDefaults;

/// The remote-control commands carried out on the application: the manager of bindings, fed by the MIDI bridge
/// and by the keys the window hands it, and what each command does. Made once the MIDI parts exist; the bindings
/// are read from the user's defaults at once and written back with every full save. Main thread.
class RemoteCommands {
public:
    /// `defaults` may be null (nothing is read or written then); it outlives this object.
    RemoteCommands(TunerAppDelegate& app, UserDefaults* defaults);
    ~RemoteCommands();
    RemoteCommands(const RemoteCommands&) = delete;
    RemoteCommands& operator=(const RemoteCommands&) = delete;

    RemoteControlManager& manager() const { return *m_manager; }
    /// Writes the bindings to the defaults; false when they could not be written.
    bool storeBindings();

    void execute(std::uint32_t command);
    /// One tap of the tap-tempo command: from the third tap of a series on, the tempo follows the taps.
    void handleTapTempo();

    static constexpr double kTapSeriesGapSeconds = 2.0;
    static constexpr float kTapHistoryDecay = 0.8f;

private:
    /// The tempo the clicks have now: the stored one unless a ramp of a running metronome moved it.
    double currentTempo() const;
    void stepPreset(int step);
    void stepGroup(int step);
    void shiftKey(int step);
    void shiftOctave(int step);
    void startExercise();
    void stopExercise();
    void sustain();

    TunerAppDelegate& m_app;
    UserDefaults* m_defaults;
    std::unique_ptr<RemoteControlManager> m_manager;
    QMetaObject::Connection m_pedals;  ///< the pedals' presses, to the manager
    double m_lastTapTime = -1.0e9;
    ::stats::RunCumulantor1D m_tempoAccum;
};

}  // namespace ov
