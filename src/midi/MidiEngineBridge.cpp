/*
 * Turns incoming MIDI into renderer calls and listener events, estimates an outside clock's tempo
 * from its ticks, and runs a thread that emits MIDI clock. A start or continue merely arms the
 * follower; the first tick after it seeds the averages, and once the tempo is locked that beat
 * starts the metronome and the clock output together. Follow state belongs to the thread
 * delivering ticks, with atomics for what others read. Clock-out state sits behind one mutex, and
 * each change sets a kick flag and wakes the thread. Every pointer in the context is tested before
 * use, so the bridge works with parts absent.
 */
#include "midi/MidiEngineBridge.h"

#include <algorithm>
#include <cmath>

#include "base/Clock.h"
#include "midi/OSCManager.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSet.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

namespace QuilAudio {

namespace {
constexpr double kSyncStaleSeconds = 0.5;
constexpr double kTickDecay = 0.77;
constexpr double kBeatDecay = 0.5;
// Compared with the gap between the beat average and the configured tempo, in BPM; a larger gap
// counts as a jump.
constexpr double kCoarseTempoStep = 0.8;
// Compared with the gap between the tick average and the tempo last handed on, so slow drift is
// passed along in small steps.
constexpr double kFineTempoStep = 0.01;
constexpr double kSettledTempo = 0.05;
// Seconds between two tempo jumps, enforced while a recording plays.
constexpr double kAdoptionInterval = 4.0;
constexpr double kStretchReferenceTempo = 120.0;
constexpr double kMidiVoicePan = -4.0;
constexpr int kTicksPerBeat = MidiClockOut::kTicksPerBeat;
}  // namespace

namespace {
// Weight 1 makes the seed count as a single observation, so real measurements soon outweigh it.
// Variance 0 lets the beat average pass the steadiness test from the start.
void restart(stats::RunCumulantor1DD& average, double mean) {
    average.weight = 1.0;
    average.mean = mean;
    average.variance = 0.0;
}
}  // namespace

MidiEngineBridge::MidiEngineBridge(OSCManager& manager, MidiBridgeContext context)
    : m_manager(manager), m_context(context) {
    restart(m_tickTempo, 120.0);
    restart(m_beatTempo, 120.0);
    // Started last, in the body, because the loop uses the mutex, condition and clock state at
    // once.
    m_clockThread = std::thread([this] { clockOutLoop(); });
}

MidiEngineBridge::~MidiEngineBridge() {
    {
        const std::lock_guard lock(m_clockMutex);
        // Set under the mutex, so the loop cannot check its predicate, miss the flag and then
        // sleep through the notification. The join must finish before the members the loop uses
        // are destroyed.
        m_clockQuit = true;
    }
    m_clockWake.notify_all();
    m_clockThread.join();
}

void MidiEngineBridge::raiseActivity() {
    if (m_context.activity) m_context.activity->store(true, std::memory_order_relaxed);
}

double MidiEngineBridge::configuredTempo() const {
    return m_context.configuredTempo ? m_context.configuredTempo->load(std::memory_order_relaxed) : 120.0;
}

// ---------------------------------------------------------------- listeners

void MidiEngineBridge::addListener(RTeventListener* listener) {
    const std::lock_guard lock(m_listenerLock.mutex());
    m_listeners.insert(listener);
    m_hasListeners.store(!m_listeners.empty());
}

void MidiEngineBridge::removeListener(RTeventListener* listener) {
    // Waits for a dispatch in progress to end, so once this returns the listener is no longer
    // called and may be destroyed.
    const std::lock_guard lock(m_listenerLock.mutex());
    m_listeners.erase(listener);
    m_hasListeners.store(!m_listeners.empty());
}

bool MidiEngineBridge::hasListeners() { return m_hasListeners.load(); }

// Every listener gets the event, claimed or not; `unclaimed` tells the later ones whether an
// earlier one returned true. The order is that of the pointers in the set, not of registration.
// The lock is held during the calls, so a listener must not add or remove listeners from inside
// handleEvent.
void MidiEngineBridge::dispatchToListeners(const RTevent& event) {
    if (!m_listenerLock.tryLock()) return;  // a registration is under way: this event misses the listeners
    bool unclaimed = true;
    for (RTeventListener* l : m_listeners)
        if (l->handleEvent(event, unclaimed)) unclaimed = false;
    raiseActivity();
    m_listenerLock.unlock();
}

// ---------------------------------------------------------------- notes

const PatchConfig* MidiEngineBridge::getPatchConfig(int) { return m_context.patch; }

// Without a renderer, set or map the note passes unchanged. With a map, a missing key gives -1.
// Rounding serves the lookup alone: 60.4 looks up key 60.
float MidiEngineBridge::mapNoteToPitch(int, float note) {
    if (!m_context.renderer) return note;
    const auto set = m_context.renderer->sampleSet(0);
    if (!set || set->midiNoteMap.empty()) return note;
    const auto it = set->midiNoteMap.find(static_cast<int>(std::lround(note)));
    return it == set->midiNoteMap.end() ? -1.0f : float(it->second);
}

int MidiEngineBridge::startVoice(int, int frameOffset, float pitch, float velocity, float, float bend) {
    if (!m_context.renderer) return -1;
    // The bend of the note's channel picks the sample-set layer: none the first, a semitone or more the second.
    const int layer = std::max(0, static_cast<int>(bend));
    raiseActivity();
    return m_context.renderer->startNote(layer, false, -1, frameOffset < 0 ? 0.0 : double(frameOffset), pitch, 0.0f,
                                         velocity, 0.0f, float(kMidiVoicePan),
                                         SimpleSampleRenderer::NoteProducer::Midi);
}

// The same voice number goes back to the caller, since the sounding voice is retuned and no new
// one starts.
int MidiEngineBridge::setVoicePitch(int voice, float pitch) {
    if (m_context.renderer) m_context.renderer->setVoiceNote(voice, pitch, SimpleSampleRenderer::NoteProducer::Midi);
    return voice;
}

void MidiEngineBridge::setVoiceBend(int voice, float semitones) {
    if (m_context.renderer)
        m_context.renderer->setVoicePitchBend(voice, semitones, SimpleSampleRenderer::NoteProducer::Midi);
}

void MidiEngineBridge::stopVoice(int voice, bool interrupt, int, float) {
    if (m_context.renderer) m_context.renderer->stopNote(voice, interrupt, SimpleSampleRenderer::NoteProducer::Midi);
}

void MidiEngineBridge::controlChange(int controller, int channel, float value) {
    RTevent e;
    e.channel = channel;
    // Controller 64 is the sustain pedal. Its event carries the value in data1, whereas other
    // controllers put their number there and the value in data2.
    if (controller == 64) {
        e.type = RTeventType::Sustain;
        e.data1 = value;
    } else {
        e.type = RTeventType::ControlChange;
        e.data1 = float(controller);
        e.data2 = value;
    }
    dispatchToListeners(e);
}

void MidiEngineBridge::programChange(int, int, int program, int channel) {
    RTevent e;
    e.type = RTeventType::ProgramChange;
    e.data1 = float(program);
    e.channel = channel;
    dispatchToListeners(e);
}

// Bends the renderer as a whole, whatever the channel, and takes the range from the published
// options instead of the argument: a range of 2 and a value of 0.5 give 1.
bool MidiEngineBridge::pitchBendChannel(int, float value, float) {
    if (m_context.renderer)
        m_context.renderer->setMasterPitchBend(m_manager.publishedOptions().pitchbend_range * value);
    raiseActivity();
    return true;
}

// ---------------------------------------------------------------- clock follow

double MidiEngineBridge::now() const { return m_context.clock ? m_context.clock->now() : ov::hostTimeSeconds(); }

// Tempos come from divisions by measured intervals, so infinite, NaN, zero and negative results
// are stopped here.
void MidiEngineBridge::adopt(double bpm) {
    if (m_context.adoptTempo && std::isfinite(bpm) && bpm > 0.0) m_context.adoptTempo(bpm);
}

void MidiEngineBridge::clockTick(double stamp) {
    const double t = m_tickSmoother.smooth(stamp);
    if (m_armed && m_tickCount == 0) {
        if (m_context.engine) m_context.engine->syncStart(t);
        const double followed = m_followedTempo.load();
        const double tempo = followed > 0.0 ? followed : configuredTempo();
        // Places an imaginary beat and tick before the first real one, so the first measurements
        // reproduce the seed tempo. At 120 the beat lies 0.5 s back and the tick 2.5 / 120 =
        // 0.0208 s, one twenty-fourth of a beat.
        m_lastBeatTime = t - 60.0 / tempo;
        m_lastTickTime.store(t - 2.5 / tempo);
        m_lastAdoption = 0.0;
        restart(m_tickTempo, tempo);
        restart(m_beatTempo, tempo);
    }
    const double lastTick = m_lastTickTime.load();
    // Ticks with practically the same time are skipped here, as their interval would make the
    // division blow up.
    if (std::fabs(t - lastTick) > 1e-6) {
        // The smoothed tick interval: the difference of two smoothed ticks still carries the line's wobble.
        const double interval = m_tickSmoother.interval() > 0.0 ? m_tickSmoother.interval() : t - lastTick;
        m_tickTempo.addDecayed(kTickDecay, 60.0 / (interval * kTicksPerBeat));
        if (m_tickCount % kTicksPerBeat == 0) {
            if (t > m_lastBeatTime) m_beatTempo.addDecayed(kBeatDecay, 60.0 / (t - m_lastBeatTime));
            const double b = m_beatTempo.mean, a = m_tickTempo.mean;
            const double configured = configuredTempo();
            // A jump needs a steady beat average as well as distance. With 120 configured, 120.5
            // is no jump and 124 is one.
            const bool coarse = std::fabs(b - configured) > kCoarseTempoStep && m_beatTempo.variance < 1.0;
            const bool fine = m_tickTempo.weight > 3.0 && std::fabs(a - m_clockFollowTempo.load()) > kFineTempoStep;
            const bool playing =
                m_context.recordingPlaying && m_context.recordingPlaying->load(std::memory_order_relaxed);
            // A jump held back by a playing recording also blocks the fine branch, because that
            // one requires `!coarse`.
            if (coarse && (t - m_lastAdoption > kAdoptionInterval || !playing)) {
                m_followedTempo.store(b);
                m_locked.store(true);
                m_lastAdoption = t;
                m_clockFollowTempo.store(a);
                adopt(a);
            } else if (fine && !coarse) {
                // A tick average of 100 gives a scale of 1.2.
                m_timeStretchScale.store(kStretchReferenceTempo / a);
                m_clockFollowTempo.store(a);
                adopt(a);
                // Passes false for start: the running output changes tempo and is realigned to
                // this beat.
                if (m_locked.load()) setClockOut(false, a, t);
            } else if (std::fabs(a - configured) <= kSettledTempo && !m_locked.load()) {
                // Already at the configured tempo, so the lock is taken with nothing to adopt.
                // This is how a first tick seeded from the configuration can lock immediately.
                m_followedTempo.store(configured);
                m_locked.store(true);
            }
            if (m_context.engine) {
                m_context.engine->syncBeat(int(m_beatCount), t);
                // The bar playing, or 4/4 with no metronome.
                const int beats = m_context.metronome ? m_context.metronome->displayState().beatsPerBar : 4;
                // At least 1, as the modulo below would otherwise divide by zero. With 4 beats,
                // beats 0, 4 and 8 open bars 0, 1 and 2.
                const long long perBar = std::max(1, beats);
                if (m_beatCount % perBar == 0) m_context.engine->syncBar(int(m_barCount++), t);
            }
            // Stays armed across beats until a lock exists. It runs before midiClockTick below, so
            // the metronome is started before it receives this tick.
            if (m_locked.load() && m_armed) {
                // The clock's start: the run begins with this tick, at bar 0 and beat 0.
                m_armed = false;
                if (m_context.metronome) m_context.metronome->midiStart(t);
                setClockOut(true, m_followedTempo.load(), t);
            }
            m_lastBeatTime = t;
            ++m_beatCount;
        }
        m_lastTickTime.store(t);
    }
    // Locked, the metronome places its beats on the ticks; the lock holds until the process ends, but ticks that
    // stop coming, or a stop, end the following (on both sides).
    if (m_context.metronome) m_context.metronome->midiClockTick(t, m_locked.load());
    // Counted last, so the first tick after a reset is number 0 and falls on a beat.
    ++m_tickCount;
}

// Nothing starts yet: the message's own time is unused, and the run is dated from the first tick.
void MidiEngineBridge::clockStart(double) {
    m_tickSmoother.reset();
    m_tickCount = 0, m_beatCount = 0, m_barCount = 0;
    m_armed = true;
    raiseActivity();
}

void MidiEngineBridge::clockContinue(double) {
    m_tickSmoother.reset();
    m_tickCount = 0, m_beatCount = 0, m_barCount = 0;
    m_armed = true;
    raiseActivity();
}

// Counting restarts at bar 0 without arming, so no metronome start follows from this message
// alone.
void MidiEngineBridge::songPosition(int) {
    m_tickSmoother.reset();
    m_tickCount = 0, m_beatCount = 0, m_barCount = 0;
    raiseActivity();
}

void MidiEngineBridge::clockStop(double t) {
    if (m_context.metronome) m_context.metronome->midiStop(t);
    m_tickSmoother.reset();
    m_lastAdoption = 0.0, m_lastBeatTime = 0.0;
    // A last tick at 0 makes the sync look stale at once instead of after half a second; the lock
    // itself stays.
    m_lastTickTime.store(0.0);
    if (m_context.engine && m_context.engine->isFilePlaying(0)) m_context.engine->setFilePlaying(false, false, 0.0);
    raiseActivity();
    {
        const std::lock_guard lock(m_clockMutex);
        m_clockOut.requestStop();
        m_clockKick = true;
    }
    m_clockWake.notify_all();
}

// With the last tick at 10.0 s, a call at 10.3 reports true and one at 10.6 false. Although const,
// it writes to the engine.
bool MidiEngineBridge::isClockSyncActive() const {
    const bool active = m_locked.load() && now() - m_lastTickTime.load() < kSyncStaleSeconds;
    if (!active && m_context.engine) m_context.engine->syncUpdate.store(false);
    return active;
}

// ---------------------------------------------------------------- clock out

void MidiEngineBridge::setClockOutEnabled(bool on) {
    {
        const std::lock_guard lock(m_clockMutex);
        m_clockOut.setEnabled(on);
        m_clockKick = true;
    }
    m_clockWake.notify_all();
}

void MidiEngineBridge::setClockOut(bool start, double tempo, double referenceTime) {
    {
        const std::lock_guard lock(m_clockMutex);
        m_clockOut.change(tempo, referenceTime, start);
        m_clockKick = true;
    }
    m_clockWake.notify_all();
}

void MidiEngineBridge::clockOutLoop() {
    std::unique_lock lock(m_clockMutex);
    // Negative means sleep until kicked; otherwise it is the number of seconds to the next pass,
    // which a kick cuts short.
    double wait = -1.0;
    while (!m_clockQuit) {
        if (wait < 0.0)
            m_clockWake.wait(lock, [this] { return m_clockQuit || m_clockKick; });
        else
            m_clockWake.wait_for(lock, std::chrono::duration<double>(wait),
                                 [this] { return m_clockQuit || m_clockKick; });
        if (m_clockQuit) break;
        // Cleared with the mutex held, before the pass. A change made later sets it again, and the
        // next wait returns at once.
        m_clockKick = false;
        // Stays empty while no metronome runs, and is read afresh on each pass.
        std::optional<MetronomePhase> phase;
        int requestedBeats = 4;
        if (m_context.metronome && m_context.metronome->isRunning()) {
            const auto state = m_context.metronome->displayState();
            phase = MetronomePhase{state.barRemaining, state.beatsPerBar};
            requestedBeats = m_context.metronome->requestedBeatsPerBar();
        }
        // The mutex is held throughout, including the callback. Code reached from queueClockEvent
        // on this thread must not call back into setClockOut, setClockOutEnabled or clockStop,
        // which lock the same non-recursive mutex.
        wait = m_clockOut.pass(ov::hostTimeSeconds(), phase, requestedBeats,
                               [this](const RTevent& e) { m_manager.queueClockEvent(e); });
    }
}

}  // namespace QuilAudio
