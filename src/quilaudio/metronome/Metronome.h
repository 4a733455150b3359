#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Atomics.h"
#include "base/RingBuffer.h"
#include "base/Snapshot.h"
#include "quilaudio/metronome/BeatMarks.h"
#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/metronome/MetronomeTypes.h"

namespace QuilAudio {

class LinkSync;

/// Where a block sits on the output timeline.
struct MetronomeBlock {
    double sampleRate = 48000.0;
    double hostTime = 0.0;  ///< host seconds at which the block's first frame is heard
};

/// What the screens show of the playing metronome; published by the audio thread once a block.
struct MetronomeDisplayState {
    bool running = false;
    bool countingIn = false;
    bool endReached = false;     ///< a limit was reached; the controller stops the metronome
    bool sequenceEnded = false;  ///< the last item of a sequence that does not loop ended
    bool barSilenced = false;
    bool beatSilenced = false;
    std::int32_t bar = 0;            ///< bars started since the start, 1 for the first
    std::int32_t beatInBar = 0;      ///< 0 = downbeat; negative while counting in
    std::int32_t beatIndex = 0;      ///< beats started since the start
    std::int32_t countInBeat = 0;    ///< 1-based while counting in
    std::int32_t countInLength = 0;  ///< counts of the whole count-in that plays or would play now
    std::int32_t countInCounts = 0;  ///< counts of one of its bars (its beats per bar)
    std::int32_t countInMode = 0;    ///< a CountInUnit code
    std::int32_t beatsPerBar = 4;
    std::int32_t polyBeatsPerBar = 0;
    std::int32_t pulsesPerBeat = 1;
    double beatScale = 1.0;
    double barRemaining = 1.0;    ///< 1 at a bar's start falling to 0 at its end
    double beatPhase = 0.0;       ///< 0..1 within the current beat
    double playingTempo = 120.0;  ///< before the beat scale and the master scale
    double masterScale = 1.0;
    std::int32_t sequenceIndex = 0;
    std::int32_t nextSequenceIndex = 0;
    bool sequencePending = false;
    std::int32_t meterMapIndex = 0;
    std::int32_t tempoMapIndex = 0;
    std::int32_t tempoMapBeat = 1;
    std::int32_t itemBars = 0;
    std::int32_t barAtItemStart = 0;  ///< bar count when the playing item began
    std::int32_t itemBeat = 1;
    double itemSeconds = 0.0;
    double runSeconds = 0.0;
    double tempoRampBeatStep = 0.0;   ///< tempo change a beat of the running tempo-map ramp; 0 when none runs
    double tempoMapAdjust = 0.0;      ///< how far the running ramp has come, 0..1
    double itemStartBarNumber = 1.0;  ///< the playing item's first bar, counted over the whole sequence
    double barNumber = 1.0;           ///< the playing bar, counted over the whole sequence as its presets count bars
    bool countInPending = false;      ///< a count-in is due before the next item
    std::uint64_t appliedTempoGeneration = 0;  ///< the last tempo setting taken over
    std::uint64_t silentBeats = 0;             ///< bit b: beat b of the main layer plays no click
    std::uint64_t accentBeats = 0;             ///< bit b: beat b of the main layer is accented
    std::uint64_t polySilentBeats = 0;
    std::uint64_t polyAccentBeats = 0;
    bool accentAllowed = true;
    double beatSeconds = 0.5;        ///< length of the beat under way
    std::int32_t lastBeatInBar = 0;  ///< the latest beat's index (negative for count-in beats)
    double lastBeatHostTime = 0.0;   ///< when the latest beat is heard
    double lastBarHostTime = 0.0;
};

/// Where the last rendered block lay in the playing item, for what plays along the beat (the drones).
struct MetronomeBeatSpan {
    bool running = false;  ///< main beats are playing (not stopped, not counting in)
    bool countingIn = false;
    bool itemChanged = false;      ///< a new item began in the block
    double fromItemBeat = 0.0;     ///< beats since the item started, at the block's first frame
    double toItemBeat = 0.0;       ///< ... and just after its last
    double fromCountInBeat = 0.0;  ///< while counting in: count-in beats since it began, at the block's first frame
    double toCountInBeat = 0.0;    ///< ... and just after its last
    double beatsPerBar = 4.0;
    std::int32_t itemBar = 0;                     ///< bar of the item at the block's end, 0 for its first
    double barStartItemBeat = 0.0;                ///< where that bar began, in beats since the item started
    const MetronomeSequenceItem* item = nullptr;  ///< the playing item; valid until the next render
    std::uint32_t run = 0;                        ///< counts the runs begun (starts, and joins of an outside clock)
    std::uint32_t start = 0;                      ///< the last start request taken (`Metronome::startsRequested`)
};

/// Everything the audio thread plays from, handed over whole. Built and changed on the control thread.
struct MetronomeSettings {
    double tempo = 120.0;
    double masterScale = 1.0;
    std::uint64_t tempoGeneration = 0;  ///< bumped when the tempo is set, so that an equal value re-applies too
    /// Bumped by a change of the free item that acts at the next beat instead of the next bar; the changes
    /// published with it, before the audio thread takes them, act at once too.
    std::uint64_t immediateGeneration = 0;
    /// Changes of the free item act at the next beat unless the item waits for the bar (the user's switch).
    bool applyAtOnce = false;

    /// The free metronome: one item, looped.
    MetronomeSequenceItem freeItem;
    std::uint64_t freeItemGeneration = 0;
    bool polyEnabled = false;

    bool sequenceActive = false;
    std::shared_ptr<const std::vector<MetronomeSequenceItem>> items;
    std::int32_t loopStart = -1;
    std::int32_t loopEnd = -1;
    bool loopPresets = true;
    bool singleMode = false;
    bool eighthEqualsEighth = false;  ///< between items of other beat units the note value keeps its length

    // Sounds and levels (targets; the audio thread glides to them).
    float gain = 1.0f, pan = 0.0f, beatVolume = 1.0f, voiceVolume = 1.0f;
    float polyBeatMix = 0.5f, polySubdivMix = 0.5f;
    float countInGain = 1.0f, countGain = 1.0f;
    std::uint64_t levelSnapGeneration = 0;  ///< bumped by an immediate level change
    bool accentAllowed = true;              ///< bar and accent clicks are played
    bool subdivBeatSound = false;           ///< subdivisions use the beat sound
    bool secondaryAccentPrimary = false;    ///< accented beats use the bar sound
    bool randomSound = false, polyRandomSound = false, randomEveryBar = false, randomInOrder = false;
    std::int32_t randomSoundCount = 0;

    // Silence training.
    std::int32_t barSilenceMode = 0, barSilenceAudible = 0, barSilenceSilent = 0;
    std::int32_t barSilenceAudibleMin = 0, barSilenceSilentMin = 0;
    bool randomSilence = false, neverSilenceDownbeat = false;
    float randomSilenceRatio = 0.0f;

    // Count-in and spoken counts.
    bool countInEnabled = false;
    bool countInOnly = false;
    std::int32_t countInMode = 0;     ///< a CountInUnit code: one bar of the list, a number of beats or of eighths
    std::int32_t countInLength = 0;   ///< counts of a count-in in beats
    std::int32_t countInEighths = 0;  ///< counts of a count-in in eighths, each half a count-in beat
    /// In a count-in of several bars, the bars before the last click every beat and speak only their own number.
    bool countInUseBarCount = false;
    bool countInEachPreset = false;
    bool countInEachBar = false;
    bool countInRangeStart = false;
    std::int32_t countInBars = 1;    ///< a count-in of one bar is played this many times
    bool countInSubdiv = false;      ///< count-in beats carry the main layer's subdivision clicks
    bool countInAllowAccent = true;  ///< accented count-in codes play the bar sound
    std::vector<std::int32_t> countInList;
    std::vector<std::int32_t> countInFullList;
    bool countEnabled = false;
    bool countWords = true;
    bool countClicks = true;
    /// Words of the spoken count by position in the bar: one per beat, or several per beat (eighths).
    std::vector<std::int32_t> countList;
    /// Counting switched on while running begins at the first downbeat from this beat index (`beatIndex`) on.
    std::int32_t countStartBeat = 0;
    std::uint64_t countStartGeneration = 0;

    /// Pulse mode: every click is a low pulse whose length and strength tell bar, accent, beat and subdivision
    /// apart, for a body-worn pulse device on the output.
    bool pulseMode = false;

    // Run limits (0 = none).
    double runTimeLimit = 0.0;
    std::int32_t runBarLimit = 0;

    bool followLink = false;
};

/// The metronome: places every click of the main, polyrhythm, count-in and voice layers on one sample timeline
/// and mixes them into a stereo bus. Control methods belong to one control thread (the main thread); `render` and
/// the MIDI-clock feed belong to the audio thread; the display reads are for any thread.
class Metronome {
public:
    Metronome();
    ~Metronome();
    Metronome(const Metronome&) = delete;
    Metronome& operator=(const Metronome&) = delete;

    // ---- control thread ----
    /// The settings as last published. Changes go through `update`, which publishes a copy.
    const MetronomeSettings& settings() const noexcept { return m_settings; }
    template <typename F>
    void update(F&& change) {
        change(m_settings);
        publish();
    }

    /// The values last set, which the audio thread takes over at the next click or bar line.
    double requestedTempo() const noexcept { return m_settings.tempo; }
    double tempoScale() const noexcept { return m_settings.masterScale; }
    int requestedBeatsPerBar() const noexcept;
    double requestedBeatScale() const noexcept;
    int subdivision() const noexcept;
    /// A tempo or scale set here waits to be taken over by the audio thread.
    bool tempoChanged() const noexcept { return m_display.read().appliedTempoGeneration != m_settings.tempoGeneration; }

    void setTempo(double bpm);
    void setTempoScale(double scale);
    void setBeatsPerBar(int beats, bool immediate);
    void setSubdivision(int pulsesPerBeat, int flag);
    void setBeatScale(bool immediate, double scale, double polyScale);
    void setAccentBeats(std::set<std::int32_t> beats);
    void setSilentBeats(std::set<std::int32_t> beats);
    void setSilentPulses(std::set<std::int32_t> pulses);
    void setPolyLayer(const MetronomeBeatLayer& layer, bool enabled);
    /// Configures the free metronome from an item; at once, or at the next bar.
    void applyItem(const MetronomeSequenceItem& item, bool immediate);
    void setGain(bool immediate, float gain);
    void setPan(bool immediate, float pan);
    void setBeatVolume(bool immediate, float gain);
    void setVoiceVolume(bool immediate, float gain);
    void setPolyBeatMix(bool immediate, float mix);
    void setPolySubdivMix(bool immediate, float mix);
    void setBarSilence(int mode, int audible, int silent, int audibleMin, int silentMin);
    void setRandomBeatSilence(bool on, bool keepDownbeat, float ratio);
    void setRandomSoundOptions(bool random, bool polyRandom, bool everyBar, bool inOrder);
    void setRandomSoundCount(int count);
    void setCountInBeatList(std::vector<std::int32_t> list);
    void setCountInFullBeatList(std::vector<std::int32_t> list);
    void setCountBeatList(std::vector<std::int32_t> list);
    /// Counting begins at the first downbeat from this beat index on (the display's `beatIndex`).
    void setCountStartBeat(int beatIndex);

    void setSequenceItemCount(int count);
    /// Copies items into the set list from `firstIndex` on; those beyond the item count are refused.
    void setSequenceItems(int firstIndex, const std::vector<MetronomeSequenceItem>& items);
    bool getSequenceItem(int index, MetronomeSequenceItem& out) const;
    void setSequenceActive(bool on);
    void setSequenceIndex(int index, bool immediate);
    void setSequenceLoopStart(int index);
    void setSequenceLoopEnd(int index);

    /// Loads a click set into a slot (0 main, 1 polyrhythm, 2..47 the random pool); false when nothing loaded.
    bool loadClickSampleSet(std::shared_ptr<const ClickSampleSet> set, int slot);
    void loadCountSampleSet(std::shared_ptr<const VoiceSampleSet> set);
    void loadCueSampleSet(std::shared_ptr<const VoiceSampleSet> set);
    static bool getCueWordName(int index, std::string& out) { return cueWordName(index, out); }

    /// Starts at the next block (or, with a host time in the future, when that time is heard), at a bar and beat of
    /// the item (bars count across the meter map from 0). Resets the run.
    void start(double atHostTime = 0.0, int startBar = 0, int startBeat = 0);
    void stop();
    bool isRunning() const noexcept { return m_running.load(); }
    /// Called on the control thread at each start, before the start is queued (the engine leaves its quiet mode).
    void setBeforeStart(std::function<void()> hook) { m_beforeStart = std::move(hook); }
    /// Counts the calls of `start`. Any thread. A span whose `start` is below it belongs to a run that a start
    /// still waiting in the queue replaces.
    std::uint32_t startsRequested() const noexcept { return m_startsRequested.load(std::memory_order_acquire); }

    /// Follows the tempo, phase and transport of a tempo-sync session (nullptr to stop following).
    void setLinkSync(LinkSync* link);

    /// Seeds the random choices (silence, click sets), so tests repeat.
    void setRandomSeed(std::uint32_t seed) noexcept { m_seedRequest.store(seed ? seed : 1u); }

    /// Copies the played clicks whose times fall in [from, to), oldest first. Control thread.
    int getBeatMarks(BeatMapInfo* out, int capacity, double from, double to);
    /// Audio thread (the engine's render callback): forgets the clicks played so far; getBeatMarks returns
    /// only those played after this call.
    void resetBeatMarks() noexcept;

    // ---- MIDI clock feed: the MIDI input thread (one producer) ----
    /// A clock tick (24 a quarter note) heard at a host time. `followed`: the feeder is locked to this clock, so
    /// its ticks place the beats (a tempo set meanwhile does not retime them). Following ends with a tick that is
    /// not followed, with `midiStop`, or when no tick has come for half a second.
    void midiClockTick(double hostTime, bool followed) noexcept;
    /// The clock's start: the run begins, at bar 0 and beat 0, with the next followed tick.
    void midiStart(double hostTime) noexcept;
    /// The clock stopped: it is no longer followed, and the run goes on at its tempo.
    void midiStop(double hostTime) noexcept;
    /// A beat of the followed clock heard at a host time, when the feeder smooths ticks into beats itself (it sets
    /// the tempo with setTempo and starts the run with start(hostTime)). The next beat is placed one beat after it.
    void externalBeat(double hostTime) noexcept;

    // ---- any thread ----
    MetronomeDisplayState displayState() const noexcept { return m_display.read(); }
    /// Beats started since the start: a cheap value to poll for the tab-bar flash.
    std::int32_t beatCounter() const noexcept { return m_beatCounter.load(); }

    // ---- audio thread ----
    /// Clock input waits to be taken (a stopped metronome is rendered then too: the clock's start starts it).
    bool hasClockInput() const noexcept { return m_midiCommands.readable() > 0; }
    /// Mixes this block's clicks and words into `left` and `right` (added to what is there). Any block size.
    void render(float* left, float* right, int frames, const MetronomeBlock& block) noexcept;
    /// The beat span of the block that `render` just played.
    const MetronomeBeatSpan& lastBlockSpan() const noexcept;

private:
    void publish();
    // The steps of a block, in order. Audio thread.
    void takeLevels(int frames) noexcept;
    void takeChanges() noexcept;
    void takeCommands(const MetronomeBlock& block) noexcept;
    void followMidiClock(const MetronomeBlock& block) noexcept;
    void followLink(const MetronomeBlock& block) noexcept;
    void placeClicks(int frames) noexcept;
    void mixVoices(float* left, float* right, int frames) noexcept;
    void publishDisplay(int frames) noexcept;

    struct Engine;
    MetronomeSettings m_settings;
    ov::RtHandoff<MetronomeSettings> m_settingsHandoff;
    ov::RtHandoff<MetronomeSounds> m_soundsHandoff;
    MetronomeSounds m_sounds;  // control thread copy

    enum class CommandKind : std::uint8_t { Start, Stop, SequenceIndex, MidiTick, MidiStart, MidiStop, ExternalBeat };
    struct Command {
        CommandKind kind = CommandKind::Start;
        double time = 0.0;
        std::int32_t index = 0;
        bool immediate = false;
        std::int32_t beat = 0;
        std::uint32_t start = 0;  ///< a start's number
    };
    ov::RingBuffer<Command> m_commands{256};
    std::atomic<std::uint32_t> m_startsRequested{0};
    ov::RingBuffer<Command> m_midiCommands{1024};
    BeatMarks m_marks;
    ov::Snapshot<MetronomeDisplayState> m_display;
    ov::Relaxed<bool> m_running{false};
    std::function<void()> m_beforeStart;  // control thread
    ov::Relaxed<std::int32_t> m_beatCounter{0};
    ov::Relaxed<std::uint32_t> m_seedRequest{0};
    std::atomic<LinkSync*> m_link{nullptr};
    std::unique_ptr<Engine> m_engine;  // audio thread state
};

}  // namespace QuilAudio
