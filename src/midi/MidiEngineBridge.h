#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/Lock.h"
#include "midi/ClockTickSmoother.h"
#include "midi/MidiClockOut.h"
#include "midi/MidiManagerDelegate.h"
#include "quilaudio/pitch/RunCumulantor.h"

namespace ov {
class Clock;
}

namespace QuilAudio {

class AudioMixEngine;
class Metronome;
class OSCManager;
class SimpleSampleRenderer;
struct PatchConfig;

/// What the bridge reaches outside the MIDI layer. Pointers may be null (a test, or a part not yet built);
/// they outlive the bridge.
struct MidiBridgeContext {
    SimpleSampleRenderer* renderer = nullptr;
    Metronome* metronome = nullptr;
    AudioMixEngine* engine = nullptr;  ///< its external-sync input and file player
    const ov::Clock* clock = nullptr;  ///< the host clock that ticks are stamped with; null: the system's
    const PatchConfig* patch = nullptr;
    std::atomic<double>* configuredTempo = nullptr;  ///< the configuration's tempo
    std::atomic<bool>* activity = nullptr;           ///< raised while MIDI is in use
    std::atomic<bool>* recordingPlaying = nullptr;   ///< a recording plays: tempo jumps are adopted more slowly
    /// The followed clock's tempo is to become the metronome's. Called on the sender thread, at most once a beat;
    /// the receiver hands it to the metronome's control thread.
    std::function<void(double bpm)> adoptTempo;
};

/// The manager's only delegate: plays incoming notes on the sampled-instrument renderer, hands events to the
/// registered listeners, follows incoming MIDI clock into the metronome and sends MIDI clock through the
/// manager on its own thread. Slots: the MIDI sender thread. add/removeListener, isClockSyncActive: main thread.
class MidiEngineBridge final : public MidiManagerDelegate {
public:
    MidiEngineBridge(OSCManager& manager, MidiBridgeContext context);
    ~MidiEngineBridge() override;
    MidiEngineBridge(const MidiEngineBridge&) = delete;
    MidiEngineBridge& operator=(const MidiEngineBridge&) = delete;

    void addListener(RTeventListener* listener);
    void removeListener(RTeventListener* listener);

    /// Locked to an outside clock whose last tick is less than 0.5 s old (by the host clock). While it is, the
    /// metronome follows the clock's ticks. When it is not, the engine's sync-update flag is cleared.
    bool isClockSyncActive() const;
    /// Hands the clock-out thread a tempo (0 stops the ticks) aligned to a beat at `referenceTime`. Main or
    /// sender thread.
    void setClockOut(bool start, double tempo, double referenceTime);

    double followedTempo() const { return m_followedTempo.load(); }
    double clockFollowTempo() const { return m_clockFollowTempo.load(); }
    double timeStretchScale() const { return m_timeStretchScale.load(); }

    // MidiManagerDelegate
    const PatchConfig* getPatchConfig(int slot) override;
    float mapNoteToPitch(int slot, float note) override;
    int startVoice(int channel, int frameOffset, float pitch, float velocity, float levelDb,
                   float bendSemitones) override;
    int setVoicePitch(int voice, float pitch) override;
    void setVoiceBend(int voice, float semitones) override;
    void stopVoice(int voice, bool interrupt, int channel, float pitch) override;
    void controlChange(int controller, int channel, float value) override;
    void programChange(int bankMsb, int bankLsb, int program, int channel) override;
    bool pitchBendChannel(int channel, float value, float range) override;
    void clockTick(double hostTime) override;
    void clockStart(double hostTime) override;
    void clockContinue(double hostTime) override;
    void clockStop(double hostTime) override;
    void songPosition(int position) override;
    void setClockOutEnabled(bool on) override;
    bool hasListeners() override;
    void dispatchToListeners(const RTevent& event) override;

private:
    void raiseActivity();
    void adopt(double bpm);
    double now() const;
    double configuredTempo() const;
    void clockOutLoop();

    OSCManager& m_manager;
    MidiBridgeContext m_context;
    NonBlockingLock m_listenerLock;
    std::set<RTeventListener*> m_listeners;
    std::atomic<bool> m_hasListeners{false};

    // Clock follow: sender thread, apart from the atomics.
    ClockTickSmoother m_tickSmoother;
    int m_tickCount = 0;
    long long m_beatCount = 0, m_barCount = 0;
    std::atomic<double> m_lastTickTime{0.0};
    double m_lastBeatTime = 0.0;
    stats::RunCumulantor1DD m_tickTempo, m_beatTempo;
    std::atomic<double> m_followedTempo{0.0};
    std::atomic<bool> m_locked{false};
    bool m_armed = false;
    double m_lastAdoption = 0.0;
    std::atomic<double> m_clockFollowTempo{120.0};
    std::atomic<double> m_timeStretchScale{1.0};

    // Clock out.
    std::mutex m_clockMutex;
    std::condition_variable m_clockWake;
    bool m_clockQuit = false;
    bool m_clockKick = false;
    MidiClockOut m_clockOut;  // guarded by m_clockMutex
    std::thread m_clockThread;
};

}  // namespace QuilAudio
