#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

class QObject;

namespace QuilAudio {
class OSCManager;
class MidiEngineBridge;
struct PatchConfig;
struct RTevent;
}  // namespace QuilAudio

namespace ov {

struct AppEnvironment;
class EngineObjects;
class MidiNoteInput;

/// MIDI in and out: the manager of ports, network MIDI and OSC, and the bridge that plays incoming notes through
/// the keyboard input, follows incoming clock into the metronome and sends clock when asked. Main thread, except
/// what the comments say.
class MidiParts {
public:
    /// The bridge marks `activity` for every incoming event (MIDI thread).
    MidiParts(const AppEnvironment& environment, EngineObjects& objects, MidiNoteInput& keyboard,
              std::atomic<bool>& activity);
    ~MidiParts();
    MidiParts(const MidiParts&) = delete;
    MidiParts& operator=(const MidiParts&) = delete;

    /// The deferred load: opens the ports (when the machine has them), starts network MIDI and reads the
    /// preferences. False when the preferences could not be read (the defaults stay).
    bool start(const std::filesystem::path& preferences);
    bool started() const { return m_started; }
    bool save(const std::filesystem::path& preferences);

    QuilAudio::OSCManager& manager() const { return *m_manager; }
    QuilAudio::MidiEngineBridge& bridge() const { return *m_bridge; }

    /// The metronome's tempo (times the master scale) for the clock output; 0 stops the clock.
    void setClockTempo(double bpm, double hostTime);
    /// Locked to an outside clock whose last tick is recent.
    bool isClockSyncActive() const;
    /// Clock goes to some destination: the background sentinel keeps the engine then.
    bool routesClock() const;
    /// Sends a played note (or bend or pedal) to the MIDI and OSC outputs while any is on; false when none is.
    bool send(const QuilAudio::RTevent& event);
    /// A connected source (a keyboard, a clock) is listened to for its notes or its clock.
    bool notesMayComeIn() const;
    /// Semitones of a full bend on the output.
    float pitchbendRange() const;
    /// Shown again: devices may have come or gone.
    void rescan();

    /// Mirrors the configuration's tempo for the bridge's clock follow (main thread writes, MIDI thread reads).
    void setConfiguredTempo(double bpm) { m_configuredTempo.store(bpm, std::memory_order_relaxed); }

private:
    const AppEnvironment& m_environment;
    MidiNoteInput& m_keyboard;
    std::atomic<double> m_configuredTempo{120.0};
    std::atomic<bool> m_recordingPlaying{false};
    /// Receives the followed clock's tempo on the main thread; outlives the bridge that posts to it.
    std::unique_ptr<QObject> m_mainThread;
    /// Incoming notes go to the keyboard input, which plays them in the loaded instrument's range; the bridge
    /// itself only asks whether there is a patch, so it is given one that never changes under its thread.
    std::unique_ptr<const QuilAudio::PatchConfig> m_bridgePatch;
    std::unique_ptr<QuilAudio::OSCManager> m_manager;
    std::unique_ptr<QuilAudio::MidiEngineBridge> m_bridge;
    bool m_started = false;
};

}  // namespace ov
