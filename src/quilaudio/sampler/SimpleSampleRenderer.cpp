#include "quilaudio/sampler/SimpleSampleRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "quilaudio/sampler/SincTable.h"

namespace QuilAudio {

namespace {

constexpr int kControlFrames = 16;           // pitch, glide and vibrato are updated this often
constexpr double kGlideSeconds = 0.05;       // time constant of a glide to a new note
constexpr double kInterruptSeconds = 0.003;  // fade of an interrupted voice
constexpr double kMinAttackSeconds = 0.002;  // even an instant attack ramps, so no note starts with a click
constexpr double kMinReleaseSeconds = 0.005;
constexpr double kVibratoFadeSeconds = 0.3;
constexpr double kMaxStartDelaySeconds = 0.2;
constexpr double kShortestNoteSeconds = 0.03;  // a note released sooner still sounds this long before its release
constexpr std::size_t kCommandCapacity = 1024;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

void panGains(float pan, float& left, float& right) {
    const double angle = (std::clamp(static_cast<double>(pan), -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
    left = static_cast<float>(std::cos(angle));
    right = static_cast<float>(std::sin(angle));
}

}  // namespace

/// What the audio thread holds of one layer's set.
struct LayerSet {
    std::shared_ptr<const SampleSet> set;
    std::uint64_t generation = 0;
};

struct SimpleSampleRenderer::Layer {
    ov::RtHandoff<LayerSet> handoff;
    std::uint64_t audioGeneration = 0;  // audio thread: the generation in use
    // Control side.
    mutable std::mutex lock;
    std::shared_ptr<const SampleSet> set;
    std::uint64_t generation = 0;
};

struct SimpleSampleRenderer::Voice {
    enum class Stage { Idle, Delay, Attack, Sustain, Release };
    Stage stage = Stage::Idle;
    int layer = 0;
    const Sample* sample = nullptr;
    double position = 0.0;
    double note = 60.0;
    double target = 60.0;
    double bend = 0.0;
    double detune = 0.0;
    double vibratoPhase = 0.0;
    double age = 0.0;  // seconds since the start
    std::int64_t delay = 0;
    float gain = 1.0f;
    float envelope = 0.0f;
    float attackStep = 1.0f;
    float releaseStep = 1.0f;
    float pan = 0.0f;
    float gainLeft = 0.0f, gainRight = 0.0f;  // applied last block, for ramps
    int releaseDelay = 0;                     // frames into the block at which a pending release begins
    bool releasePending = false;
    bool fresh = true;
    int id = -1;  // the note's voice id

    // The steps of the voice loop, one block at a time.
    struct Block;
    struct Mix;
    Mix startMix(float* left, float* right, int frames);
    bool waitOutDelay(int frames, int& start);
    double pitchIncrement(const Block& block);
    bool isSteadyFor(const Block& block, double increment, int chunk) const;
    void renderSteady(const Block& block, double increment, int chunk, Mix& mix);
    void renderEdges(const Block& block, double increment, int chunk, Mix& mix);
    void advanceEnvelope();
    void advanceClock(const Block& block, int chunk);
};

SimpleSampleRenderer::Input::Input() : commands(kCommandCapacity) {}

SimpleSampleRenderer::SimpleSampleRenderer() : m_voices(kMaxVoices) {
    SincTable::instance();
    for (auto& layer : m_layers)
        layer = std::make_unique<Layer>();
    for (auto& t : m_taken)
        t.store(false);
    for (auto& n : m_targetNote)
        n.store(60.0);
    for (auto& id : m_voiceId)
        id.store(-1);
    m_stopBeforeStart.fill(PendingStop{});
}

int SimpleSampleRenderer::issueId(int slot) noexcept {
    const int previous = m_voiceId[static_cast<std::size_t>(slot)].load();
    const int id = previous < 0 || previous > INT_MAX - kMaxVoices ? slot : previous + kMaxVoices;
    m_voiceId[static_cast<std::size_t>(slot)].store(id);
    return id;
}

bool SimpleSampleRenderer::isCurrent(int voice) const noexcept {
    if (voice < 0) return false;
    const auto slot = static_cast<std::size_t>(voiceSlot(voice));
    return m_taken[slot].load() && m_voiceId[slot].load() == voice;
}

SimpleSampleRenderer::~SimpleSampleRenderer() = default;

void SimpleSampleRenderer::setVoiceCount(int voices) { m_voiceCount.store(std::clamp(voices, 1, kMaxVoices)); }

void SimpleSampleRenderer::setSampleRate(double rate) {
    if (std::isfinite(rate) && rate > 0.0) m_sampleRate.store(rate);
}

void SimpleSampleRenderer::setReferenceFrequency(double hz) {
    if (std::isfinite(hz) && hz > 0.0) m_referenceHz.store(hz);
}

bool SimpleSampleRenderer::post(NoteProducer from, const Command& command) {
    {
        // Another producer collecting now will free the same sets: no need to wait for it.
        std::unique_lock<std::mutex> guard(m_collectLock, std::try_to_lock);
        if (guard)
            for (auto& layer : m_layers)
                layer->handoff.collect();
    }
    return m_inputs[static_cast<std::size_t>(from)].commands.push(command);
}

void SimpleSampleRenderer::collect() {
    std::lock_guard<std::mutex> guard(m_collectLock);
    for (auto& layer : m_layers)
        layer->handoff.collect();
}

void SimpleSampleRenderer::loadSampleSet(std::shared_ptr<const SampleSet> set, int layer) {
    if (layer < 0 || layer >= kLayers) return;
    Layer& l = *m_layers[static_cast<std::size_t>(layer)];
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.set = set;
        generation = ++l.generation;
    }
    auto handed = std::make_unique<LayerSet>();
    handed->set = std::move(set);
    handed->generation = generation;
    std::lock_guard<std::mutex> collecting(m_collectLock);  // publish collects too
    l.handoff.publish(std::move(handed));
}

std::shared_ptr<const SampleSet> SimpleSampleRenderer::sampleSet(int layer) const {
    if (layer < 0 || layer >= kLayers) return nullptr;
    const Layer& l = *m_layers[static_cast<std::size_t>(layer)];
    std::lock_guard<std::mutex> guard(l.lock);
    return l.set;
}

int SimpleSampleRenderer::startNote(int layer, bool random, int sampleIndex, double startOffset, double note,
                                    float levelDb, float velocity, float detune, float pan, NoteProducer from) {
    if (layer < 0 || layer >= kLayers || !std::isfinite(note) || !std::isfinite(levelDb)) return -1;
    std::shared_ptr<const SampleSet> set;
    std::uint64_t generation;
    {
        Layer& l = *m_layers[static_cast<std::size_t>(layer)];
        std::lock_guard<std::mutex> guard(l.lock);
        set = l.set;
        generation = l.generation;
    }
    if (!set || !set->hasSamples()) return -1;
    if (from == NoteProducer::Control && m_beforeControlNote) m_beforeControlNote();
    const int count = static_cast<int>(set->samples.size());
    if (random && set->discrete) {
        std::uint32_t& random = m_inputs[static_cast<std::size_t>(from)].random;
        random = random * 1664525u + 1013904223u;
        sampleIndex = static_cast<int>((random >> 8) % static_cast<std::uint32_t>(count));
    } else if (sampleIndex < 0) {
        sampleIndex = static_cast<int>(set->sampleForNote(note) - set->samples.data());
    }
    if (sampleIndex >= count) return -1;

    const int voices = m_voiceCount.load();
    for (int v = 0; v < voices; ++v) {
        bool expected = false;
        if (!m_taken[static_cast<std::size_t>(v)].compare_exchange_strong(expected, true)) continue;
        const int id = issueId(v);
        Command c;
        c.type = Command::Type::Start;
        c.voice = id;
        c.layer = static_cast<std::int16_t>(layer);
        c.sampleIndex = sampleIndex;
        c.setGeneration = generation;
        c.value = note;
        c.offset = std::isfinite(startOffset) ? startOffset : 0.0;
        const float vel = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 1.0f;
        c.gain = levelDb <= -90.0f ? 0.0f : static_cast<float>(std::pow(10.0, levelDb / 20.0)) * vel;
        c.detune = std::isfinite(detune) ? detune : 0.0f;
        c.pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
        c.attack = std::max(0.0f, attackTime.load());
        c.release = std::max(0.0f, releaseTime.load());
        if (set->humanizeSeconds > 0.0 || set->humanizeDb > 0.0) {
            // Humanising: a little late and a little soft, by chance; a note that skips into its sample keeps
            // its start.
            std::uint32_t& random = m_inputs[static_cast<std::size_t>(from)].random;
            auto draw = [&random] {
                random = random * 1664525u + 1013904223u;
                return static_cast<double>(random >> 8) / 16777216.0;
            };
            const double late = draw() * set->humanizeSeconds * m_sampleRate.load();
            const double softer = draw() * set->humanizeDb;
            if (c.offset <= 0.0) c.offset -= late;
            c.gain *= static_cast<float>(std::pow(10.0, -softer / 20.0));
        }
        if (!post(from, c)) {
            m_taken[static_cast<std::size_t>(v)].store(false);
            return -1;
        }
        m_targetNote[static_cast<std::size_t>(v)].store(note);
        return id;
    }
    return -1;
}

bool SimpleSampleRenderer::stopNote(int voice, bool interrupt, NoteProducer from) {
    if (!isCurrent(voice)) return false;
    Command c;
    c.type = Command::Type::Stop;
    c.voice = voice;
    c.interrupt = interrupt;
    return post(from, c);
}

void SimpleSampleRenderer::stopAllNotes(bool interrupt, NoteProducer from) {
    Command c;
    c.type = Command::Type::StopAll;
    c.interrupt = interrupt;
    post(from, c);
}

bool SimpleSampleRenderer::setVoiceNote(int voice, double note, NoteProducer from) {
    if (voice < 0) return false;
    if (!isCurrent(voice) || !std::isfinite(note)) return true;
    m_targetNote[static_cast<std::size_t>(voiceSlot(voice))].store(note);
    Command c;
    c.type = Command::Type::SetNote;
    c.voice = voice;
    c.value = note;
    post(from, c);
    return true;
}

bool SimpleSampleRenderer::getVoiceNote(int voice, double& note) const {
    if (!isCurrent(voice)) return false;
    note = m_targetNote[static_cast<std::size_t>(voiceSlot(voice))].load();
    return true;
}

bool SimpleSampleRenderer::setVoicePitchBend(int voice, float semitones, NoteProducer from) {
    if (voice < 0) return false;
    if (!std::isfinite(semitones) || !isCurrent(voice)) return true;
    Command c;
    c.type = Command::Type::SetBend;
    c.voice = voice;
    c.value = semitones;
    post(from, c);
    return true;
}

bool SimpleSampleRenderer::setVoicePan(int voice, float pan, NoteProducer from) {
    if (voice < 0) return false;
    if (!std::isfinite(pan) || !isCurrent(voice)) return true;
    Command c;
    c.type = Command::Type::SetPan;
    c.voice = voice;
    c.value = std::clamp(pan, -1.0f, 1.0f);
    post(from, c);
    return true;
}

bool SimpleSampleRenderer::isVoiceActive(int voice) const { return isCurrent(voice); }

int SimpleSampleRenderer::startNoteFromAudio(double note, float levelDb, float velocity, float pan,
                                             int offset) noexcept {
    adoptLayerSets();
    const LayerSet* held = m_layers[0]->handoff.current();
    if (!held || !held->set || !held->set->hasSamples() || !std::isfinite(note)) return -1;
    const Sample* sample = held->set->sampleForNote(note);
    const double rate = m_sampleRate.load();
    const int voices = m_voiceCount.load();
    for (int i = 0; i < voices; ++i) {
        bool expected = false;
        if (!m_taken[static_cast<std::size_t>(i)].compare_exchange_strong(expected, true)) continue;
        Voice& v = m_voices[static_cast<std::size_t>(i)];
        v = Voice{};
        v.id = issueId(i);
        v.layer = 0;
        v.sample = sample;
        v.note = v.target = note;
        v.pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
        const float vel = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 1.0f;
        v.gain = (levelDb <= -90.0f ? 0.0f : std::pow(10.0f, levelDb / 20.0f)) * vel * sample->gain;
        v.delay = std::max(0, offset);
        v.attackStep = static_cast<float>(1.0 / (std::max<double>(attackTime.load(), kMinAttackSeconds) * rate));
        v.releaseStep = static_cast<float>(1.0 / (std::max<double>(releaseTime.load(), kMinReleaseSeconds) * rate));
        v.stage = v.delay > 0 ? Voice::Stage::Delay : Voice::Stage::Attack;
        m_targetNote[static_cast<std::size_t>(i)].store(note);
        return v.id;
    }
    return -1;
}

void SimpleSampleRenderer::stopNoteFromAudio(int voice, int offset) noexcept {
    if (voice < 0) return;
    const auto slot = static_cast<std::size_t>(voiceSlot(voice));
    Voice& v = m_voices[slot];
    if (v.stage == Voice::Stage::Idle || v.id != voice) return;
    release(v, offset, m_sampleRate.load());
}

void SimpleSampleRenderer::release(Voice& v, int offset, double rate) noexcept {
    if (v.stage == Voice::Stage::Idle || v.stage == Voice::Stage::Release) return;
    // Frames from the start of the coming block until the note has sounded its shortest length.
    const double owed = std::max(0.0, kShortestNoteSeconds * rate - v.age * rate);
    const double until = static_cast<double>(v.delay) + std::ceil(owed);
    v.releaseDelay = std::max(std::max(0, offset), static_cast<int>(std::min(until, double{INT_MAX})));
    v.releasePending = true;
}

void SimpleSampleRenderer::applyCommands() noexcept {
    const double rate = m_sampleRate.load();
    Command c;
    for (Input& input : m_inputs)
        while (input.commands.pop(c)) {
            if (c.type == Command::Type::StopAll) {
                for (Voice& v : m_voices) {
                    if (v.stage == Voice::Stage::Idle) continue;
                    if (c.interrupt || v.stage == Voice::Stage::Delay) {
                        v.releaseStep = static_cast<float>(1.0 / (kInterruptSeconds * rate));
                    }
                    v.stage = v.stage == Voice::Stage::Delay ? Voice::Stage::Idle : Voice::Stage::Release;
                    if (v.stage == Voice::Stage::Idle)
                        m_taken[static_cast<std::size_t>(&v - m_voices.data())].store(false);
                }
                continue;
            }
            if (c.voice < 0) continue;
            const auto slot = static_cast<std::size_t>(voiceSlot(c.voice));
            Voice& v = m_voices[slot];
            if (c.type == Command::Type::Stop && v.id != c.voice &&
                m_voiceId[slot].load(std::memory_order_acquire) == c.voice) {
                // A stop from one producer for a note whose start still waits in another's queue (drained later in
                // this block or the next): the start, when it comes, is released at once, or dropped when the stop
                // interrupts.
                m_stopBeforeStart[slot] = {c.voice, c.interrupt};
                continue;
            }
            // A command for a note that has ended leaves the slot's later note alone.
            if (c.type != Command::Type::Start && v.id != c.voice) continue;
            switch (c.type) {
                case Command::Type::Start: {
                    Layer& layer = *m_layers[static_cast<std::size_t>(c.layer)];
                    const LayerSet* held = layer.handoff.current();
                    const PendingStop stopped = m_stopBeforeStart[slot];
                    const bool stoppedAlready = stopped.voice == c.voice;
                    if ((stoppedAlready && stopped.interrupt) || !held || held->generation != c.setGeneration ||
                        !held->set || c.sampleIndex >= static_cast<int>(held->set->samples.size())) {
                        // Stopped already, or the set changed before the note could start: the note is dropped.
                        v.id = c.voice;
                        v.stage = Voice::Stage::Idle;
                        m_taken[slot].store(false);
                        break;
                    }
                    v = Voice{};
                    v.id = c.voice;
                    v.layer = c.layer;
                    v.sample = &held->set->samples[static_cast<std::size_t>(c.sampleIndex)];
                    v.note = v.target = c.value;
                    v.detune = c.detune;
                    v.pan = c.pan;
                    v.gain = c.gain * v.sample->gain;
                    v.position = c.offset > 0.0 ? std::min(c.offset, static_cast<double>(v.sample->frames)) : 0.0;
                    v.delay = c.offset < 0.0
                                  ? static_cast<std::int64_t>(std::min(-c.offset, kMaxStartDelaySeconds * rate))
                                  : 0;
                    v.attackStep = static_cast<float>(1.0 / (std::max<double>(c.attack, kMinAttackSeconds) * rate));
                    v.releaseStep = static_cast<float>(1.0 / (std::max<double>(c.release, kMinReleaseSeconds) * rate));
                    v.stage = v.delay > 0 ? Voice::Stage::Delay : Voice::Stage::Attack;
                    if (v.sample->chokeGroup > 0) choke(v, rate);
                    if (stoppedAlready) release(v, 0, rate);
                    break;
                }
                case Command::Type::Stop:
                    if (v.stage == Voice::Stage::Idle) break;
                    if (!c.interrupt) {
                        release(v, 0, rate);
                        break;
                    }
                    if (v.stage == Voice::Stage::Delay) {
                        v.stage = Voice::Stage::Idle;
                        m_taken[slot].store(false);
                        break;
                    }
                    v.releaseStep = static_cast<float>(1.0 / (kInterruptSeconds * rate));
                    v.stage = Voice::Stage::Release;
                    break;
                case Command::Type::SetNote:
                    v.target = c.value;
                    break;
                case Command::Type::SetBend:
                    v.bend = c.value;
                    break;
                case Command::Type::SetPan:
                    v.pan = static_cast<float>(c.value);
                    break;
                case Command::Type::StopAll:
                    break;
            }
        }
}

/// A new note of a choke group cuts off the group's other notes of its layer when it begins.
void SimpleSampleRenderer::choke(const Voice& by, double rate) noexcept {
    for (std::size_t i = 0; i < m_voices.size(); ++i) {
        Voice& o = m_voices[i];
        if (&o == &by || o.stage == Voice::Stage::Idle || o.layer != by.layer || !o.sample ||
            o.sample->chokeGroup != by.sample->chokeGroup)
            continue;
        if (o.stage == Voice::Stage::Delay) {
            o.stage = Voice::Stage::Idle;
            m_taken[i].store(false);
            continue;
        }
        o.releaseStep = static_cast<float>(1.0 / (kInterruptSeconds * rate));
        o.releaseDelay = static_cast<int>(std::min<std::int64_t>(by.delay, std::numeric_limits<int>::max()));
        o.releasePending = true;
    }
}

// A new set for a layer ends the voices that play the old one: its memory is retired now. Taken before a voice is
// started from the audio thread too, so that a note started on the new set is not ended with the old ones.
void SimpleSampleRenderer::adoptLayerSets() noexcept {
    for (std::size_t l = 0; l < m_layers.size(); ++l) {
        Layer& layer = *m_layers[l];
        const LayerSet* held = layer.handoff.acquire();
        const std::uint64_t generation = held ? held->generation : 0;
        if (generation != layer.audioGeneration) {
            layer.audioGeneration = generation;
            for (std::size_t i = 0; i < m_voices.size(); ++i) {
                Voice& v = m_voices[i];
                if (v.stage != Voice::Stage::Idle && v.layer == static_cast<int>(l)) {
                    v.stage = Voice::Stage::Idle;
                    v.sample = nullptr;
                    m_taken[i].store(false);
                }
            }
        }
    }
}

void SimpleSampleRenderer::render(float* left, float* right, int frames) noexcept {
    adoptLayerSets();
    applyCommands();
    if (frames <= 0 || silenced.load()) return;
    const int voices = m_voiceCount.load();
    for (int i = 0; i < voices; ++i) {
        Voice& v = m_voices[static_cast<std::size_t>(i)];
        if (v.stage == Voice::Stage::Idle) continue;
        renderVoice(v, left, right, frames);
        if (v.stage == Voice::Stage::Idle) {
            v.sample = nullptr;
            m_taken[static_cast<std::size_t>(i)].store(false);
        }
    }
}

// The voice loop is built twice, for AVX2 with FMA and for the baseline, and the one the processor can run is
// picked when the program loads.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define OV_VOICE_CLONES __attribute__((target_clones("arch=haswell", "default")))
#else
#define OV_VOICE_CLONES
#endif

// The steps are inlined into each build of the voice loop, so that each runs on that build's instructions.
#define OV_VOICE_STEP [[gnu::always_inline]] inline

/// What the voice loop reads once a block: the renderer's controls and the voice's sample.
struct SimpleSampleRenderer::Voice::Block {
    const Sample& sample;
    const SincTable& table;
    double rate;
    double tuning;     // semitones from A at 440 Hz to the reference
    double rateRatio;  // the sample's rate over the output's
    double master;     // the master bend, in semitones
    bool vibratoOn;
    double vibratoHz;
    double vibratoDepth;
    double vibratoOnset;
    double glide;  // the share of the way to a new note that a control step covers
    const float* x;
    bool loops;
    double loopLength;
    double end;  // the position past which a sample that does not loop has left the interpolator
};

/// Where the voice adds itself into the block, with its gains ramped across the block from last block's to now.
struct SimpleSampleRenderer::Voice::Mix {
    float* left;
    float* right;
    float targetLeft, targetRight;
    float stepLeft, stepRight;
    int i = 0;
    float gl = 0.0f, gr = 0.0f;

    /// Sets the frame to write next, and the ramp's gains there.
    OV_VOICE_STEP void startAt(const Voice& v, int frame) {
        i = frame;
        gl = v.gainLeft + stepLeft * static_cast<float>(i);
        gr = v.gainRight + stepRight * static_cast<float>(i);
    }
    OV_VOICE_STEP void add(float out) {
        left[i] += out * gl;
        right[i] += out * gr;
        gl += stepLeft;
        gr += stepRight;
        ++i;
    }
};

/// The gains this block ramps to from the last one's; a fresh voice starts at them.
OV_VOICE_STEP SimpleSampleRenderer::Voice::Mix SimpleSampleRenderer::Voice::startMix(float* left, float* right,
                                                                                     int frames) {
    float targetLeft, targetRight;
    panGains(pan, targetLeft, targetRight);
    targetLeft *= gain;
    targetRight *= gain;
    if (fresh) {
        gainLeft = targetLeft;
        gainRight = targetRight;
        fresh = false;
    }
    const float stepLeft = (targetLeft - gainLeft) / static_cast<float>(frames);
    const float stepRight = (targetRight - gainRight) / static_cast<float>(frames);
    return {left, right, targetLeft, targetRight, stepLeft, stepRight};
}

/// Counts down a delayed start. False while the voice still waits past this block; otherwise `start` is the
/// frame at which it sounds.
OV_VOICE_STEP bool SimpleSampleRenderer::Voice::waitOutDelay(int frames, int& start) {
    start = 0;
    if (stage != Stage::Delay) return true;
    const auto wait = static_cast<int>(std::min<std::int64_t>(delay, frames));
    delay -= wait;
    start = wait;
    if (delay > 0) {
        if (releasePending) releaseDelay = std::max(0, releaseDelay - frames);
        return false;
    }
    stage = Stage::Attack;
    return true;
}

/// The control-rate update of pitch, glide, vibrato and bends: the step through the sample per output frame.
OV_VOICE_STEP double SimpleSampleRenderer::Voice::pitchIncrement(const Block& block) {
    if (note != target) {
        note += (target - note) * block.glide;
        if (std::fabs(target - note) < 1e-7) note = target;
    }
    double vibrato = 0.0;
    if (block.vibratoOn && age >= block.vibratoOnset) {
        const double fade = std::min(1.0, (age - block.vibratoOnset) / kVibratoFadeSeconds);
        vibrato = block.vibratoDepth * fade * std::sin(vibratoPhase);
    }
    const double semis = note + detune + bend + block.master + vibrato + block.tuning - block.sample.rootNote;
    return std::exp2(semis / 12.0) * block.rateRatio;
}

/// The common case: a steady voice that neither wraps nor ends within the chunk.
OV_VOICE_STEP bool SimpleSampleRenderer::Voice::isSteadyFor(const Block& block, double increment, int chunk) const {
    return stage == Stage::Sustain && !releasePending &&
           position + increment * chunk < static_cast<double>(block.sample.frames);
}

OV_VOICE_STEP void SimpleSampleRenderer::Voice::renderSteady(const Block& block, double increment, int chunk,
                                                             Mix& mix) {
    const float level = envelope;
    for (int k = 0; k < chunk; ++k) {
        const auto index = static_cast<long>(position);
        mix.add(block.table.interpolate(block.x, index, position - static_cast<double>(index)) * level);
        position += increment;
    }
}

/// A chunk frame by frame: the loop's wrap, the end of a sample that does not loop, a release that falls due,
/// and the envelope.
OV_VOICE_STEP void SimpleSampleRenderer::Voice::renderEdges(const Block& block, double increment, int chunk, Mix& mix) {
    for (int k = 0; k < chunk; ++k) {
        if (position >= static_cast<double>(block.sample.frames)) {
            if (block.loops) {
                position -= block.loopLength;
            } else if (position >= block.end) {
                stage = Stage::Idle;
                break;
            }
        }
        if (releasePending && mix.i >= releaseDelay) {
            releasePending = false;
            stage = Stage::Release;
        }
        const auto index = static_cast<long>(position);
        const float y = block.table.interpolate(block.x, index, position - static_cast<double>(index));
        advanceEnvelope();
        mix.add(y * envelope);
        position += increment;
    }
}

OV_VOICE_STEP void SimpleSampleRenderer::Voice::advanceEnvelope() {
    switch (stage) {
        case Stage::Attack:
            envelope += attackStep;
            if (envelope >= 1.0f) {
                envelope = 1.0f;
                stage = Stage::Sustain;
            }
            break;
        case Stage::Release:
            envelope -= releaseStep;
            if (envelope <= 0.0f) {
                envelope = 0.0f;
                stage = Stage::Idle;
            }
            break;
        default:
            break;
    }
}

OV_VOICE_STEP void SimpleSampleRenderer::Voice::advanceClock(const Block& block, int chunk) {
    age += chunk / block.rate;
    vibratoPhase = std::fmod(vibratoPhase + kTwoPi * block.vibratoHz * chunk / block.rate, kTwoPi);
}

OV_VOICE_CLONES void SimpleSampleRenderer::renderVoice(Voice& v, float* left, float* right, int frames) noexcept {
    const Sample& s = *v.sample;
    const double rate = m_sampleRate.load();
    const bool loops = s.loops();
    const Voice::Block block{s,
                             SincTable::instance(),
                             rate,
                             std::log2(m_referenceHz.load() / 440.0) * 12.0,
                             s.sampleRate / rate,
                             m_masterBend.load(),
                             m_vibratoEnabled.load(),
                             std::max(0.0f, m_vibratoRate.load()) / 6.0,
                             m_vibratoDepth.load(),
                             m_vibratoOnset.load(),
                             1.0 - std::exp(-kControlFrames / (kGlideSeconds * rate)),
                             s.frame0(),
                             loops,
                             loops ? static_cast<double>(s.frames - s.loopStart) : 0.0,
                             static_cast<double>(s.frames + SincTable::kHalf - 1)};
    Voice::Mix mix = v.startMix(left, right, frames);
    int start = 0;
    if (!v.waitOutDelay(frames, start)) return;
    mix.startAt(v, start);
    while (mix.i < frames && v.stage != Voice::Stage::Idle) {
        const double increment = v.pitchIncrement(block);
        const int chunk = std::min(kControlFrames, frames - mix.i);
        if (v.isSteadyFor(block, increment, chunk))
            v.renderSteady(block, increment, chunk, mix);
        else
            v.renderEdges(block, increment, chunk, mix);
        v.advanceClock(block, chunk);
    }
    // A release due in a later block counts down to it.
    if (v.releasePending) v.releaseDelay = std::max(0, v.releaseDelay - frames);
    v.gainLeft = mix.targetLeft;
    v.gainRight = mix.targetRight;
}

}  // namespace QuilAudio
