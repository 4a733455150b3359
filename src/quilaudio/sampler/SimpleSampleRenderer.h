#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Atomics.h"
#include "base/RingBuffer.h"
#include "base/Snapshot.h"
#include "quilaudio/sampler/AudioMixRenderer.h"
#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio {

/// The sampled-instrument renderer: up to kMaxVoices voices over two layers of sample sets, each voice with its
/// own note (gliding to a new target), pitch bend, vibrato, level, pan and an attack/release envelope, read
/// from its sample through band-limited interpolation.
///
/// Voice ids name one note, not a slot: an id carries its slot (id % kMaxVoices) and how many notes that slot
/// had played before, so an operation on the id of a note that has ended never reaches the note that took its
/// slot later.
///
/// Threads: notes come from a fixed set of producers (NoteProducer), each with its own command queue: the
/// note operations take the producer they come from, and each producer is one thread at a time. Any producers
/// may play at once, and may stop or move each other's notes by id. The operations return voice ids at once;
/// the audio thread takes every producer's commands, in the order of NoteProducer, at the start of its next
/// block, so a note started between two blocks sounds in the second. The audio thread itself plays through
/// startNoteFromAudio. render() is for the audio thread. Plain settings may be set from any thread.
class SimpleSampleRenderer final : public AudioMixRenderer {
public:
    static constexpr int kMaxVoices = 32;
    static constexpr int kLayers = 2;

    /// The threads that play notes, one command queue each.
    enum class NoteProducer : std::uint8_t {
        Control,  ///< the main thread: keyboard, tone wheel, exercises
        Midi,     ///< the MIDI sender thread
    };
    static constexpr int kNoteProducers = 2;

    SimpleSampleRenderer();
    ~SimpleSampleRenderer() override;

    // AudioMixRenderer
    void setVoiceCount(int voices) override;
    void setSampleRate(double rate) override;
    void render(float* left, float* right, int frames) noexcept override;

    int voiceCount() const { return m_voiceCount.load(); }
    double sampleRate() const { return m_sampleRate.load(); }

    /// Producer thread. Starts a note on a free voice; returns its index, or -1 when no voice is free, the layer
    /// is not 0 or 1, the layer holds no samples or `sampleIndex` names no sample. `startOffset` >= 0 skips that
    /// many frames into the sample; a negative offset delays the start by its magnitude (at most 0.2 s), keeping
    /// the spacing of notes started between two blocks. A set that humanises delays and softens each note a little at
    /// random, and a note on a sample of a choke group cuts off that group's other notes. `note` is a fractional MIDI
    /// note, `detune` semitones, `pan` -1 (left) to 1 (right). `random` picks among the samples of a discrete set. The
    /// id is 0 or more.
    int startNote(int layer, bool random, int sampleIndex, double startOffset, double note, float levelDb,
                  float velocity, float detune, float pan, NoteProducer from = NoteProducer::Control);
    /// Called on the control thread before each note that the control producer starts (the engine leaves its
    /// quiet mode there). Set while no note is being started.
    void setBeforeControlNote(std::function<void()> hook) { m_beforeControlNote = std::move(hook); }
    /// Producer thread. Releases a sounding voice (`interrupt`: stops it within a few milliseconds). False for an
    /// ended note or a bad id.
    bool stopNote(int voice, bool interrupt, NoteProducer from = NoteProducer::Control);
    /// Producer thread. Stops every voice.
    void stopAllNotes(bool interrupt, NoteProducer from = NoteProducer::Control);
    /// Producer thread. Moves a sounding voice's target note; it glides there. True for any id of 0 or more.
    bool setVoiceNote(int voice, double note, NoteProducer from = NoteProducer::Control);
    /// Any thread. The target note of a sounding voice; false once the note has ended or for a bad id.
    bool getVoiceNote(int voice, double& note) const;
    /// Producer thread. Bend of one voice, semitones. True for any id of 0 or more.
    bool setVoicePitchBend(int voice, float semitones, NoteProducer from = NoteProducer::Control);
    /// Producer thread. Pan of one voice, -1..1. True for any id of 0 or more.
    bool setVoicePan(int voice, float pan, NoteProducer from = NoteProducer::Control);
    /// Any thread. Bend of every voice, semitones.
    void setMasterPitchBend(float semitones) { m_masterBend.store(semitones); }
    /// Any thread. Whether a voice still sounds (false once a one-shot sample has played out or a release ended).
    bool isVoiceActive(int voice) const;
    /// The slot (0 to kMaxVoices - 1) of a voice id of 0 or more.
    static constexpr int voiceSlot(int voice) { return voice % kMaxVoices; }

    /// Any thread. A4 in Hz for note pitch (finite and positive, else ignored).
    void setReferenceFrequency(double hz);
    double referenceFrequency() const { return m_referenceHz.load(); }

    void setAutoVibratoEnabled(bool on) { m_vibratoEnabled.store(on); }
    bool autoVibratoEnabled() const { return m_vibratoEnabled.load(); }
    /// Vibrato rate in sixths of a hertz (the default 30 is 5 Hz).
    void setAutoVibratoRate(float rate) { m_vibratoRate.store(rate); }
    /// Vibrato depth in semitones (peak).
    void setAutoVibratoDepth(float depth) { m_vibratoDepth.store(depth); }
    /// Seconds after the note's start before the vibrato fades in.
    void setAutoVibratoOnsetDelay(float seconds) { m_vibratoOnset.store(seconds); }
    float autoVibratoRate() const { return m_vibratoRate.load(); }
    float autoVibratoDepth() const { return m_vibratoDepth.load(); }
    float autoVibratoOnsetDelay() const { return m_vibratoOnset.load(); }
    /// Stored for the settings; the render path does not use it.
    ov::Relaxed<bool> autoVibratoRateAuto{true};

    /// Default envelope times of new voices, seconds.
    ov::Relaxed<float> attackTime{0.0f};
    ov::Relaxed<float> releaseTime{0.05f};
    /// Silences the whole renderer.
    ov::Relaxed<bool> silenced{false};

    /// Loader thread (one at a time). Releases the layer's voices and hands the set to the audio thread. A null
    /// set unloads the layer.
    void loadSampleSet(std::shared_ptr<const SampleSet> set, int layer);
    void unloadSampleSet(int layer) { loadSampleSet(nullptr, layer); }
    /// Any thread: the set that the layer plays or is about to play (null when none).
    std::shared_ptr<const SampleSet> sampleSet(int layer) const;
    /// Raised while a loader reads a set for layer 0; set by the loader.
    ov::Relaxed<bool> loading{false};

    /// Audio thread, before render() of the block: starts a note on layer 0 (the sequencer's drones) `offset`
    /// frames into the coming block. Returns the voice id, or -1 when none is free or the layer holds nothing.
    int startNoteFromAudio(double note, float levelDb, float velocity, float pan, int offset) noexcept;
    /// Audio thread: releases a voice started by startNoteFromAudio, `offset` frames into the coming block.
    void stopNoteFromAudio(int voice, int offset) noexcept;

    /// Any thread but the audio thread: frees what the audio thread retired. Called by the note operations and
    /// by loadSampleSet; call it now and then when none are called.
    void collect();

private:
    struct Command {
        enum class Type : std::uint8_t { Start, Stop, StopAll, SetNote, SetBend, SetPan };
        Type type = Type::Start;
        bool interrupt = false;
        std::int32_t voice = -1;  // voice id
        std::int16_t layer = 0;
        std::int32_t sampleIndex = 0;
        std::uint64_t setGeneration = 0;
        double value = 0.0;  // note, bend or pan
        double offset = 0.0;
        float gain = 1.0f;
        float detune = 0.0f;
        float pan = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;
    };
    struct Voice;
    struct Layer;

    /// Queues a command on the producer's ring; false when the ring is full.
    bool post(NoteProducer from, const Command& command);
    /// Marks a slot taken by the calling thread (which won it) with a new id, and returns the id.
    int issueId(int slot) noexcept;
    /// Whether `voice` is the id of the note that holds its slot now.
    bool isCurrent(int voice) const noexcept;
    void applyCommands() noexcept;
    void adoptLayerSets() noexcept;
    void renderVoice(Voice& v, float* left, float* right, int frames) noexcept;
    void choke(const Voice& by, double rate) noexcept;
    /// Begins a voice's release `offset` frames into the coming block, but not before the note has sounded
    /// for the shortest note's length, so a note started and stopped within one block is still heard.
    void release(Voice& v, int offset, double rate) noexcept;

    ov::Relaxed<int> m_voiceCount{kMaxVoices};
    ov::Relaxed<double> m_sampleRate{48000.0};
    ov::Relaxed<double> m_referenceHz{440.0};
    std::function<void()> m_beforeControlNote;
    ov::Relaxed<float> m_masterBend{0.0f};
    ov::Relaxed<bool> m_vibratoEnabled{false};
    ov::Relaxed<float> m_vibratoRate{30.0f};
    ov::Relaxed<float> m_vibratoDepth{0.27f};
    ov::Relaxed<float> m_vibratoOnset{0.0f};

    // Control side: which voices are taken (cleared by the audio thread when a voice falls silent), and their
    // target notes.
    std::array<std::atomic<bool>, kMaxVoices> m_taken{};
    std::array<ov::Relaxed<double>, kMaxVoices> m_targetNote{};
    // The id of each slot's latest note (-1 before its first); written only by the thread that won the slot.
    std::array<std::atomic<int>, kMaxVoices> m_voiceId{};

    /// What one producer owns: its ring to the audio thread and its random picks.
    struct Input {
        Input();
        ov::RingBuffer<Command> commands;
        std::uint32_t random = 0x9e3779b9u;
    };
    std::array<Input, kNoteProducers> m_inputs;
    // Frees retired sets for whichever non-audio thread gets there first (each handoff has one collector).
    std::mutex m_collectLock;
    std::array<std::unique_ptr<Layer>, kLayers> m_layers;
    std::vector<Voice> m_voices;  // audio thread only, sized once
    /// A stop that reached the audio thread before its note's start.
    struct PendingStop {
        int voice = -1;
        bool interrupt = false;
    };
    std::array<PendingStop, kMaxVoices> m_stopBeforeStart{};  // audio thread: per slot
};

}  // namespace QuilAudio
