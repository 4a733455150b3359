#include "quilaudio/metronome/Metronome.h"

#include <algorithm>
#include <cmath>

#include "quilaudio/metronome/LinkSync.h"

namespace QuilAudio {

namespace {

constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 1000.0;
constexpr double kDefaultTempo = 120.0;
constexpr double kLevelGlideSeconds = 0.02;
constexpr int kVoices = 32;
constexpr int kMidiTicksPerBeat = 24;
constexpr int kMaxCountInBars = 64;
constexpr float kMaxGain = 16.0f;  // +24 dB: beyond any level a screen sets

constexpr double kMinBeatScale = 1.0 / 16.0;
constexpr double kMaxBeatScale = 16.0;

bool usableTempo(double bpm) { return std::isfinite(bpm) && bpm > 0.0; }
/// A level or mix from outside: a value that is not finite becomes the fallback; then it is held in range.
float level(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }
double beatScaleOf(double v) { return std::isfinite(v) && v > 0.0 ? std::clamp(v, kMinBeatScale, kMaxBeatScale) : 1.0; }
double clampTempo(double bpm) { return std::clamp(usableTempo(bpm) ? bpm : kDefaultTempo, kMinTempo, kMaxTempo); }
double positiveOr(double v, double fallback) { return std::isfinite(v) && v > 0.0 ? v : fallback; }

/// A layer reduced to what the audio thread needs, with sets as bit masks, so that it copies without allocating.
struct PlainLayer {
    int pulses = 1;
    int beats = 4;
    double beatScale = 1.0;
    double countInScale = 1.0;
    std::uint64_t silentBeats = 0;
    std::uint64_t accentBeats = 0;
    std::uint32_t silentPulses = 0;
    int barCount = 1;
    int noteBase = 4;

    static PlainLayer from(const MetronomeBeatLayer& l) {
        PlainLayer p;
        p.pulses = std::clamp(l.pulsesPerBeat, 1, kMaxPulsesPerBeat);
        p.beats = std::clamp(l.beatsPerBar, 1, kMaxBeatsPerBar);
        p.beatScale = beatScaleOf(l.beatScale);
        p.countInScale = beatScaleOf(l.countInScale);
        for (int b : l.silentBeats)
            if (b >= 0 && b < kMaxBeatsPerBar) p.silentBeats |= std::uint64_t{1} << b;
        for (int b : l.accentBeats)
            if (b >= 0 && b < kMaxBeatsPerBar) p.accentBeats |= std::uint64_t{1} << b;
        for (int b : l.silentPulses)
            if (b >= 0 && b < kMaxPulsesPerBeat) p.silentPulses |= 1u << b;
        p.barCount = std::max(1, l.barCount);
        p.noteBase = l.noteBase > 0 ? l.noteBase : 4;
        return p;
    }
    bool silentBeat(int b) const { return b >= 0 && b < 64 && ((silentBeats >> b) & 1u); }
    bool accentBeat(int b) const { return b >= 0 && b < 64 && ((accentBeats >> b) & 1u); }
    bool silentPulse(int p) const { return p >= 0 && p < 32 && ((silentPulses >> p) & 1u); }
};

float panLeft(float pan) { return std::min(1.0f, 1.0f - std::clamp(pan, -1.0f, 1.0f)); }
float panRight(float pan) { return std::min(1.0f, 1.0f + std::clamp(pan, -1.0f, 1.0f)); }
float layerMix(float mix) { return std::pow(std::min(2.0f * std::clamp(mix, 0.0f, 1.0f), 1.0f), 1.3f); }

struct Level {
    float current = 1.0f;
    float target = 1.0f;
    void glide(float coef) { current += (target - current) * coef; }
};

}  // namespace

/// The audio thread's state. Nothing here is touched by another thread.
struct Metronome::Engine {
    const MetronomeSettings* cfg = nullptr;
    const MetronomeSounds* sounds = nullptr;
    std::uint64_t tempoGen = ~std::uint64_t{0};
    std::uint64_t freeGen = ~std::uint64_t{0};
    std::uint64_t levelGen = ~std::uint64_t{0};
    bool wasSequenceActive = false;

    double sr = 48000.0;
    std::int64_t blockStart = 0;  // absolute frame of the block's first frame
    double blockHost = 0.0;
    int blockFrames = 0;

    bool running = false;
    bool endReached = false;
    bool sequenceEnded = false;
    double startHost = 0.0;  // a start waits until this host time when in the future

    // Tempo.
    double playingTempo = kDefaultTempo;
    bool tempoDirty = false;

    // Main layer timeline: beat n since the anchor starts at anchorFrame + n × anchorLen (frames, exact doubles).
    PlainLayer main, poly;
    bool polyOn = false, polyBeats = false, polySubdiv = false;
    double anchorFrame = 0.0;
    double anchorLen = 0.0;
    std::int64_t beatsSinceAnchor = 0;
    int pulse = 0;          // next pulse of the current beat to fire
    int beatInBar = 0;      // beat of the bar that the next pulse belongs to
    bool beatOpen = false;  // pulse 0 of the current beat has fired

    // Poly layer: pulse i of the bar sits at polyBarStart + i × polyBarLen / (beats × pulses).
    double polyBarStart = 0.0;
    double polyBarLen = 0.0;
    int polyIndex = 0;

    // Item and sequence.
    int itemIndex = 0;
    int nextIndex = 0;
    bool pending = false;
    bool pendingImmediate = false;
    bool freePending = false;  // a change of the free item waits for the bar line
    int meterIndex = 0;
    int meterBarsLeft = 1;
    int itemBars = 0;
    int barAtItemStart = 0;
    int itemBeat = 0;  // beats since the item started, 0-based
    int tempoIndex = -1;
    double tempoEntry = kDefaultTempo;
    double rampBeatStep = 0.0;
    double rampFraction = 0.0;
    double itemSeconds = 0.0;
    double runSeconds = 0.0;
    int bar = 0;
    int beatIndex = 0;

    // Count-in.
    bool countingIn = false;
    int countInPos = 0;
    bool countInDue = false;

    // Silence training and random sounds.
    bool barSilent = false;
    int barSilenceLeft = 0;
    bool beatSilenced = false;
    int randomMain = 0, randomPoly = 1;
    std::uint32_t rng = 0x12345678u;

    // Sync.
    bool linkWasPlaying = false;
    bool linkStartPending = false;
    double linkNextBeat = -1.0;  // the session beat at which our next beat falls, −1 before the first
    LinkSync* link = nullptr;
    double linkQuantum = 4.0;
    bool midiFollow = false;
    bool midiWaitFirstTick = false;
    double midiTickTimes[kMidiTicksPerBeat + 1] = {};
    int midiTickCount = 0;
    double midiLastBeatTick = 0.0;
    double midiLastTick = 0.0;  // host time of the latest tick
    bool midiHaveBeat = false;
    double midiTempo = 0.0;

    // Output.
    struct Voice {
        const ClickSample* sample = nullptr;
        int pos = 0;
        int delay = 0;
        float gain = 0.0f;
        int bus = 0;  // 0 clicks, 1 voice
    };
    std::array<Voice, kVoices> voices{};
    Level gain, pan{0.0f, 0.0f}, beatVolume, voiceVolume, polyBeatMix{0.5f, 0.5f}, polySubdivMix{0.5f, 0.5f},
        countInGain, countGain;

    BeatMapInfo lastBeat{};
    double lastBeatFrame = 0.0;
    int lastBeatItemBeat = -1;  // item beat of the latest main beat, −1 before the first
    MetronomeBeatSpan span{};
    double lastBarHost = 0.0;

    // ---- helpers ----
    std::uint32_t nextRandom() {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    }
    double random01() { return (nextRandom() >> 8) * (1.0 / 16777216.0); }

    const std::vector<MetronomeSequenceItem>* items() const {
        return cfg && cfg->sequenceActive && cfg->items && !cfg->items->empty() ? cfg->items.get() : nullptr;
    }
    const MetronomeSequenceItem& item() const {
        if (const auto* list = items()) return (*list)[std::clamp(itemIndex, 0, int(list->size()) - 1)];
        return cfg->freeItem;
    }
    double hostAt(double frame) const { return blockHost + (frame - double(blockStart)) / sr; }
    double frameAt(double host) const { return double(blockStart) + (host - blockHost) * sr; }

    double effectiveTempo() const { return clampTempo(playingTempo) * positiveOr(cfg->masterScale, 1.0); }
    double beatLenFor(double beatScale) const { return sr * 60.0 / (effectiveTempo() * beatScale); }
    double currentBeatStart() const { return anchorFrame + double(beatsSinceAnchor) * anchorLen; }
    double nextMainPulse() const {
        const int pulses = countingIn ? countInPulses() : main.pulses;
        return currentBeatStart() + anchorLen * double(pulse) / double(pulses);
    }
    double nextPolyPulse() const {
        const int n = poly.beats * poly.pulses;
        if (!polyOn || countingIn || n <= 0 || polyIndex >= n) return HUGE_VAL;
        return polyBarStart + polyBarLen * double(polyIndex) / double(n);
    }

    void loadLayers() {
        const auto& it = item();
        if (it.mLayers.empty()) {
            main = PlainLayer{};
            main.silentBeats = ~std::uint64_t{0};  // an item without meter entries plays nothing
        } else {
            meterIndex = std::clamp(meterIndex, 0, int(it.mLayers.size()) - 1);
            main = PlainLayer::from(it.mLayers[meterIndex]);
        }
        if (meterIndex < int(it.mPolyLayers.size()))
            poly = PlainLayer::from(it.mPolyLayers[meterIndex]);
        else
            poly = PlainLayer{};
        if (items()) {
            polyBeats = it.mUsePolyBeat;
            polySubdiv = it.mUsePolySubdiv;
        } else {
            polyBeats = polySubdiv = cfg->polyEnabled;
        }
        polyOn = polyBeats || polySubdiv;
    }

    /// Re-times the current beat from `now` on with a new beat length, keeping its phase.
    void retime(double now, double newLen) {
        const double begin = currentBeatStart();
        const double phase = anchorLen > 0.0 ? (now - begin) / anchorLen : 0.0;
        if (polyOn && polyBarLen > 0.0) {
            const double polyPhase = (now - polyBarStart) / polyBarLen;
            const double newBarLen = newLen * main.beats;
            polyBarStart = now - polyPhase * newBarLen;
            polyBarLen = newBarLen;
        }
        anchorFrame = now - phase * newLen;
        anchorLen = newLen;
        beatsSinceAnchor = 0;
    }

    void resetRun(double firstBeatFrame) {
        running = true;
        endReached = sequenceEnded = false;
        lastBeatItemBeat = -1;
        linkNextBeat = -1.0;
        pulse = 0;
        beatInBar = 0;
        beatOpen = false;
        bar = 0;
        beatIndex = 0;
        runSeconds = 0.0;
        barSilent = false;
        barSilenceLeft = cfg->barSilenceAudible;
        if (items()) {
            itemIndex = std::clamp(nextIndex, 0, int(items()->size()) - 1);
            nextIndex = itemIndex;
        }
        pending = false;
        startItem();
        countingIn = cfg->countInEnabled && countInLength() > 0;
        countInPos = 0;
        anchorFrame = firstBeatFrame;
        anchorLen = beatLenFor(countingIn ? main.countInScale : main.beatScale);
        beatsSinceAnchor = 0;
        polyBarStart = firstBeatFrame;
        polyBarLen = anchorLen * main.beats;
        polyIndex = 0;
    }

    /// Moves the start of the run to a bar (counted across the meter map) and a beat within it.
    void moveTo(int startBar, int startBeat) {
        const int entries = int(item().mLayers.size());
        int beats = 0;
        for (int guard = 0; startBar > 0 && guard < 1 << 20; ++guard) {
            const int skip = std::min(startBar, meterBarsLeft);
            beats += skip * main.beats;
            startBar -= skip;
            itemBars += skip;
            meterBarsLeft -= skip;
            if (meterBarsLeft <= 0) {
                if (meterIndex + 1 >= entries) {
                    startBar = 0;  // beyond the last entry: start at the last bar that exists
                    meterBarsLeft = 1;
                    beats -= main.beats;
                    itemBars -= 1;
                    break;
                }
                ++meterIndex;
                loadLayers();
                meterBarsLeft = main.barCount;
            }
        }
        beatInBar = std::clamp(startBeat, 0, main.beats - 1);
        itemBeat = std::max(0, beats) + beatInBar;
        bar = std::max(0, itemBars);
        // The poly layer's bar began where the main bar did; its next pulse is the first at or after the start.
        polyBarLen = anchorLen * main.beats;
        polyBarStart = anchorFrame - beatInBar * anchorLen;
        const int n = poly.beats * poly.pulses;
        polyIndex = int(std::ceil(double(beatInBar) / main.beats * n - 1e-9));
        if (beatInBar > 0) lastBarHost = hostAt(polyBarStart);
    }

    /// Begins the current item. `following` says that it follows another while running, for eighth equals eighth.
    void startItem(bool following = false) {
        const auto& it = item();
        const PlainLayer before = main;
        meterIndex = 0;
        loadLayers();
        if (following && cfg->eighthEqualsEighth && before.noteBase != main.noteBase) {
            // The note value keeps its length across a change of beat unit: 4/4 at 120 into 6/8 gives 80.
            playingTempo = clampTempo(playingTempo * before.beatScale * (double(main.noteBase) / before.noteBase) /
                                      main.beatScale);
        } else if (usableTempo(it.mTempo)) {
            playingTempo = clampTempo(it.mTempo);
        }
        meterBarsLeft = main.barCount;
        itemBars = 0;
        itemBeat = 0;
        lastBeatItemBeat = -1;
        barAtItemStart = bar;
        tempoIndex = -1;
        itemSeconds = 0.0;
        if (items()) {
            beatVolume.target = level(it.mBeatVolume, 0.0f, kMaxGain, 1.0f);
            voiceVolume.target = level(it.mVoiceVolume, 0.0f, kMaxGain, 1.0f);
            polyBeatMix.target = level(it.mPolyBeatMix, 0.0f, 1.0f, 0.5f);
            polySubdivMix.target = level(it.mPolySubdivMix, 0.0f, 1.0f, 0.5f);
        }
    }

    // ---- tempo map ----
    void applyTempoMap() {
        const auto& segs = item().mTempoSegments;
        if (segs.empty()) return;
        int idx = -1;
        for (int i = 0; i < int(segs.size()); ++i)
            if (segs[i].startBeat <= itemBeat) idx = i;
        if (idx < 0) return;
        const bool entered = idx != tempoIndex;
        if (entered) {
            tempoIndex = idx;
            tempoEntry = playingTempo;
        }
        const auto& s = segs[idx];
        const int into = itemBeat - s.startBeat;
        const int len = std::max(1, s.lengthBeats > 0 ? s.lengthBeats : main.beats);
        const auto kind = tempoSegmentKindFromCode(s.kind);
        const bool ramp = kind != TempoSegmentKind::Step && into < len;
        rampFraction = ramp ? double(into) / len : 0.0;
        rampBeatStep = 0.0;
        // A step acts once, where it begins, and a ramp until it has arrived; between them the tempo is the
        // player's to change.
        if (kind == TempoSegmentKind::Step ? !entered : into > len) return;
        double target = playingTempo;
        switch (kind) {
            case TempoSegmentKind::Step:
                if (usableTempo(s.endTempo))
                    target = s.endTempo;
                else if (s.adjustment != 0.0)
                    target = tempoEntry + s.adjustment;
                break;
            case TempoSegmentKind::AbsoluteRamp: {
                const double a = usableTempo(s.startTempo) ? s.startTempo : tempoEntry;
                const double b = usableTempo(s.endTempo) ? s.endTempo : a;
                target = a + (b - a) * double(std::min(into, len)) / double(len);
                if (ramp) rampBeatStep = (b - a) / len;
                break;
            }
            case TempoSegmentKind::RelativeRamp:
                target = tempoEntry + s.adjustment * double(std::min(into, len)) / double(len);
                if (ramp) rampBeatStep = s.adjustment / len;
                break;
            case TempoSegmentKind::Transition: {
                const double a = usableTempo(s.startTempo) ? s.startTempo : tempoEntry;
                const double b = usableTempo(s.endTempo) ? s.endTempo : a;
                const int bars = (std::min(into, len) / std::max(1, main.beats)) * std::max(1, main.beats);
                target = a + (b - a) * double(std::min(bars, len)) / double(len);
                break;
            }
        }
        const auto& it = item();
        if (it.mMinTempo > 0.0 && target < it.mMinTempo) {
            target = it.mMinTempo;
            if (it.mStopOnTempoLimit) endReached = true;
        }
        if (it.mMaxTempo > 0.0 && target > it.mMaxTempo) {
            target = it.mMaxTempo;
            if (it.mStopOnTempoLimit) endReached = true;
        }
        playingTempo = clampTempo(target);
    }

    // ---- bar logic ----
    /// Moves to the item after the current one; false when the sequence ends here.
    bool advanceItem() {
        const auto* list = items();
        if (!list) return true;
        const int count = int(list->size());
        if (cfg->singleMode) return true;  // single mode repeats the chosen item
        int next = itemIndex + 1;
        const int loopEnd = cfg->loopEnd >= 0 ? std::min(cfg->loopEnd, count - 1) : count - 1;
        if (itemIndex >= loopEnd || next >= count) {
            if (!cfg->loopPresets) {
                sequenceEnded = true;
                return false;
            }
            next = cfg->loopStart >= 0 && cfg->loopStart < count ? cfg->loopStart : 0;
            if (cfg->countInRangeStart) countInDue = true;
        }
        itemIndex = nextIndex = next;
        if (cfg->countInEachPreset) countInDue = true;
        startItem(true);
        return true;
    }

    void onBarEnd() {
        ++itemBars;
        const auto& it = item();
        bool itemDone = false;
        if (--meterBarsLeft <= 0) {
            ++meterIndex;
            if (meterIndex >= int(it.mLayers.size())) {
                meterIndex = 0;
                itemDone = items() != nullptr;
            }
            loadLayers();
            meterBarsLeft = main.barCount;
        } else if (freePending) {
            loadLayers();
        }
        freePending = false;
        if (it.mUseTimeLimit && it.mTimeLimit > 0.0 && itemSeconds >= it.mTimeLimit) itemDone = true;
        if (pending && items()) {
            pending = false;
            itemIndex = std::clamp(nextIndex, 0, int(items()->size()) - 1);
            if (cfg->countInEachPreset) countInDue = true;
            startItem(true);
        } else if (itemDone) {
            if (!advanceItem()) endReached = true;
        }
        if (cfg->runBarLimit > 0 && bar >= cfg->runBarLimit) endReached = true;
        if (cfg->runTimeLimit > 0.0 && runSeconds >= cfg->runTimeLimit) endReached = true;
        if (cfg->countInOnly) endReached = true;
    }

    void onBarStart() {
        ++bar;
        lastBarHost = hostAt(currentBeatStart());
        // Bar-silence training: alternate audible and silent runs of bars.
        if (cfg->barSilenceMode != 0 && cfg->barSilenceSilent > 0) {
            if (bar > 1 && --barSilenceLeft <= 0) {
                barSilent = !barSilent;
                int most = barSilent ? cfg->barSilenceSilent : cfg->barSilenceAudible;
                int least = barSilent ? cfg->barSilenceSilentMin : cfg->barSilenceAudibleMin;
                if (cfg->barSilenceMode == 2 && least > 0 && least < most)
                    most = least + int(nextRandom() % std::uint32_t(most - least + 1));
                barSilenceLeft = std::max(1, most);
            }
        } else {
            barSilent = false;
        }
        if (cfg->randomEveryBar) pickRandomSounds();
        polyBarStart = currentBeatStart();
        polyBarLen = anchorLen * main.beats;
        polyIndex = 0;
    }

    void pickRandomSounds() {
        const int count = std::clamp(cfg->randomSoundCount, 0, MetronomeSounds::kSlots);
        if (count <= 0) return;
        auto next = [&](int cur) {
            return cfg->randomInOrder ? (cur + 1) % count : int(nextRandom() % std::uint32_t(count));
        };
        if (cfg->randomSound) randomMain = next(randomMain);
        if (cfg->polyRandomSound) randomPoly = next(randomPoly);
    }

    const ClickSampleSet* clickSet(bool isPoly) const {
        if (!sounds) return nullptr;
        int slot = isPoly ? 1 : 0;
        if (!isPoly && cfg->randomSound && cfg->randomSoundCount > 0) slot = randomMain;
        if (isPoly && cfg->polyRandomSound && cfg->randomSoundCount > 0) slot = randomPoly;
        slot = std::clamp(slot, 0, MetronomeSounds::kSlots - 1);
        const ClickSampleSet* set = sounds->clicks[slot].get();
        if (!set || set->empty()) set = sounds->clicks[isPoly ? 1 : 0].get();
        if (!set || set->empty()) set = sounds->clicks[0].get();
        return set && !set->empty() ? set : nullptr;
    }

    void play(const ClickSample* s, double frame, float g, int bus) {
        if (!s || s->empty() || !(g > 0.0f)) return;
        // The sound starts its onset early, so that its attack falls on the beat; a lead-in that would start before
        // this block is skipped instead. A sound that is late (a beat an outside clock placed in the past) plays
        // whole at the block's start.
        const int onset = std::clamp(s->onset, 0, int(s->frames.size()) - 1);
        const auto at = std::llround(frame) - blockStart - onset;
        const int skip = int(std::clamp<std::int64_t>(-at, 0, onset));
        const int delay = int(std::clamp<std::int64_t>(at, 0, std::max(0, blockFrames - 1)));
        Voice* slot = &voices[0];
        for (auto& v : voices) {
            if (!v.sample) {
                slot = &v;
                break;
            }
            if (v.pos > slot->pos) slot = &v;  // steal the oldest
        }
        *slot = Voice{s, skip, delay, g, bus};
    }

    void recordMark(double frame, int beat, Metronome& owner) {
        BeatMapInfo m{hostAt(frame), bar, beat, effectiveTempo(), main.beatScale};
        lastBeat = m;
        if (owner.m_marks.push(m)) owner.m_marksPushed.store(owner.m_marksPushed.load() + 1);
    }

    /// Positions of the count-in: its list, once or for each of its bars.
    int countInLength() const {
        return int(cfg->countInList.size()) * std::clamp(cfg->countInBars, 1, kMaxCountInBars);
    }
    int countInPulses() const { return cfg->countInSubdiv ? main.pulses : 1; }

    void fireCountIn(double frame, Metronome& owner) {
        const auto& list = cfg->countInList;
        const int n = countInLength();
        const CountCode c = CountCode::decode(list.empty() ? 0 : list[std::size_t(countInPos) % list.size()]);
        if (c.click) {
            if (const auto* set = clickSet(false)) {
                const bool accent = c.accentClick && cfg->accentAllowed && cfg->countInAllowAccent;
                play(&set->sound(accent ? ClickSampleSet::Bar : ClickSampleSet::Beat), frame,
                     beatVolume.current * countInGain.current, 0);
            }
        }
        speak(c, frame, countInGain.current);
        recordMark(frame, countInPos - n, owner);
        ++beatIndex;
        owner.m_beatCounter.store(beatIndex);
    }

    void speak(const CountCode& c, double frame, float level) {
        if (!sounds) return;
        if (c.number > 0 && sounds->countVoice)
            play(sounds->countVoice->number(c.number, c.voiceAccent ? 1 : 0), frame, voiceVolume.current * level, 1);
        if (c.cue >= 0) {
            const VoiceSampleSet* v = sounds->cueVoice ? sounds->cueVoice.get() : sounds->countVoice.get();
            if (v) play(v->cue(c.cue), frame, voiceVolume.current * level, 1);
        }
    }

    /// Pulse 0 of a main beat: bar logic, tempo, then the click.
    void openBeat(double frame, Metronome& owner) {
        if (beatInBar == 0) onBarStart();
        applyTempoMap();
        syncBeat(frame);
        const double len = beatLenFor(main.beatScale);
        if (std::abs(len - anchorLen) > 1e-9 * len && !externalSync()) retime(frame, len);
        beatOpen = true;
        beatSilenced = false;
        if (cfg->randomSilence && !(cfg->neverSilenceDownbeat && beatInBar == 0))
            beatSilenced = random01() < double(cfg->randomSilenceRatio);
        if (!cfg->randomEveryBar) pickRandomSounds();

        const bool audible = !barSilent && !beatSilenced && !main.silentBeat(beatInBar);
        if (audible && !(cfg->countEnabled && !cfg->countClicks)) {
            if (const auto* set = clickSet(false)) {
                ClickSampleSet::Sound s = ClickSampleSet::Beat;
                if (cfg->accentAllowed && beatInBar == 0 && main.accentBeat(0))
                    s = ClickSampleSet::Bar;
                else if (cfg->accentAllowed && main.accentBeat(beatInBar))
                    s = cfg->secondaryAccentPrimary ? ClickSampleSet::Bar : ClickSampleSet::Accent;
                play(&set->sound(s), frame, beatVolume.current * mainMix(polyBeats, polyBeatMix), 0);
            }
        }
        if (cfg->countInEachBar && cfg->countInEnabled && !cfg->countInList.empty() && !barSilent) {
            // Counting in each bar: the count-in's words are spoken over every bar.
            const auto& list = cfg->countInList;
            CountCode c = CountCode::decode(list[std::size_t(beatInBar) % list.size()]);
            speak(c, frame, countInGain.current);
        }
        if (cfg->countEnabled && cfg->countWords && !cfg->countList.empty() && !barSilent) {
            const auto& list = cfg->countList;
            speak(CountCode::decode(list[std::size_t(beatInBar) % list.size()]), frame, countGain.current);
        }
        recordMark(frame, beatInBar, owner);
        lastBeatFrame = frame;
        lastBeatItemBeat = itemBeat;
        ++beatIndex;
        owner.m_beatCounter.store(beatIndex);
    }

    /// The item's beat position at a frame, continuous between beats.
    double itemBeatAt(double frame) const {
        if (countingIn || !(anchorLen > 0.0)) return 0.0;
        // Before the first beat of the item the position runs up to 0 at that beat.
        if (lastBeatItemBeat < 0) return running ? itemBeat + (frame - currentBeatStart()) / anchorLen : 0.0;
        return lastBeatItemBeat + std::max(0.0, frame - lastBeatFrame) / anchorLen;
    }

    float mainMix(bool layerOn, const Level& mix) const {
        return polyOn && layerOn ? layerMix(1.0f - mix.current) : 1.0f;
    }

    void firePoly(double frame) {
        const int beat = polyIndex / poly.pulses;
        const int p = polyIndex % poly.pulses;
        ++polyIndex;
        if (barSilent || beatSilenced) return;
        const auto* set = clickSet(true);
        if (!set) return;
        if (p == 0) {
            if (!polyBeats || poly.silentBeat(beat)) return;
            const bool accent = cfg->accentAllowed && poly.accentBeat(beat);
            play(&set->sound(accent ? ClickSampleSet::Accent : ClickSampleSet::Beat), frame,
                 beatVolume.current * layerMix(polyBeatMix.current), 0);
        } else {
            if (!polySubdiv || poly.silentPulse(p) || poly.silentBeat(beat)) return;
            play(&set->sound(ClickSampleSet::Subdiv), frame, beatVolume.current * layerMix(polySubdivMix.current), 0);
        }
    }

    void fireSubdiv(double frame) {
        if (barSilent || beatSilenced || main.silentPulse(pulse)) return;
        if (main.silentBeat(beatInBar) && main.silentPulse(0)) return;
        if (cfg->countEnabled && !cfg->countClicks) return;
        if (const auto* set = clickSet(false))
            play(&set->sound(cfg->subdivBeatSound ? ClickSampleSet::Beat : ClickSampleSet::Subdiv), frame,
                 beatVolume.current * mainMix(polySubdiv, polySubdivMix), 0);
    }

    /// After the last pulse of a beat: on to the next beat, the next bar, the end of the count-in.
    void closeBeat() {
        pulse = 0;
        beatOpen = false;
        ++beatsSinceAnchor;
        if (countingIn) {
            if (++countInPos >= countInLength()) {
                countingIn = false;
                beatInBar = 0;
                if (cfg->countInOnly) endReached = true;
                retime(currentBeatStart(), beatLenFor(main.beatScale));
            }
            return;
        }
        ++itemBeat;
        ++beatInBar;  // the bar line itself is crossed when the next beat opens
    }

    /// At the time of a beat that follows the last of a bar: the bar's end, and a count-in that is due.
    void crossBarLine(double frame) {
        if (countingIn || beatInBar < main.beats || pulse != 0) return;
        beatInBar = 0;
        onBarEnd();
        if (countInDue && countInLength() > 0 && cfg->countInEnabled && !endReached) {
            countingIn = true;
            countInPos = 0;
            retime(frame, beatLenFor(main.countInScale));
        }
        countInDue = false;
    }

    bool externalSync() const { return (link && cfg->followLink) || midiFollow; }

    /// With an external clock, the beat that opens now sets where the next one falls.
    void syncBeat(double frame) {
        if (link && cfg->followLink) {
            const double scale = main.beatScale;
            const double host = hostAt(frame);
            const double b = link->audioBeatAtTime(host, linkQuantum);
            const double here = std::round(b * scale) / scale;
            linkNextBeat = here + 1.0 / scale;
            const double nextHost = link->audioTimeAtBeat(linkNextBeat, linkQuantum);
            const double nominal = beatLenFor(scale);
            const double len = std::clamp(frameAt(nextHost) - frame, 0.5 * nominal, 1.5 * nominal);
            anchorFrame = frame;
            anchorLen = len;
            beatsSinceAnchor = 0;
            polyBarLen = len * main.beats;
        }
    }

    void fireMain(double frame, Metronome& owner) {
        crossBarLine(frame);
        if (endReached) return;
        if (countingIn) {
            if (pulse == 0) {
                fireCountIn(frame, owner);
            } else if (!main.silentPulse(pulse)) {
                if (const auto* set = clickSet(false))
                    play(&set->sound(ClickSampleSet::Subdiv), frame, beatVolume.current * countInGain.current, 0);
            }
            if (++pulse >= countInPulses()) closeBeat();
            return;
        }
        if (pulse == 0)
            openBeat(frame, owner);
        else
            fireSubdiv(frame);
        if (++pulse >= main.pulses) closeBeat();
    }
};

// ---------------------------------------------------------------------------------------------------------------

/// The free metronome's first meter entry and its polyrhythm partner, made when missing.
static MetronomeBeatLayer& freeLayer(MetronomeSettings& s, bool poly = false) {
    if (s.freeItem.mLayers.empty()) s.freeItem.mLayers.push_back(MetronomeBeatLayer{});
    s.freeItem.mPolyLayers.resize(s.freeItem.mLayers.size());
    return poly ? s.freeItem.mPolyLayers[0] : s.freeItem.mLayers[0];
}

Metronome::Metronome() : m_engine(std::make_unique<Engine>()) {
    m_markHistory.reserve(4096);
    freeLayer(m_settings).accentBeats = {0};
    publish();
}

Metronome::~Metronome() = default;

void Metronome::publish() { m_settingsHandoff.publish(std::make_unique<MetronomeSettings>(m_settings)); }

void Metronome::setTempo(double bpm) {
    if (!usableTempo(bpm)) return;
    update([&](MetronomeSettings& s) {
        s.tempo = bpm;
        // The free metronome's item carries the working tempo too: its start would otherwise bring back the tempo
        // it was given with.
        s.freeItem.mTempo = bpm;
        ++s.tempoGeneration;
    });
}

void Metronome::setTempoScale(double scale) {
    if (!usableTempo(scale)) return;
    update([&](MetronomeSettings& s) { s.masterScale = scale; });
}

void Metronome::setBeatsPerBar(int beats, bool immediate) {
    if (beats < 1 || beats > kMaxBeatsPerBar) return;
    update([&](MetronomeSettings& s) {
        freeLayer(s).beatsPerBar = beats;
        s.immediateChanges = immediate || s.immediateChanges;
        ++s.freeItemGeneration;
    });
}

void Metronome::setSubdivision(int pulsesPerBeat, int /*flag*/) {
    if (pulsesPerBeat < 1 || pulsesPerBeat > kMaxPulsesPerBeat) return;
    update([&](MetronomeSettings& s) {
        freeLayer(s).pulsesPerBeat = pulsesPerBeat;
        ++s.freeItemGeneration;
    });
}

void Metronome::setBeatScale(bool immediate, double scale, double polyScale) {
    update([&](MetronomeSettings& s) {
        freeLayer(s).beatScale = scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
        freeLayer(s, true).beatScale = polyScale > 0.0 && std::isfinite(polyScale) ? polyScale : freeLayer(s).beatScale;
        if (immediate) s.immediateChanges = true;
        ++s.freeItemGeneration;
    });
}

void Metronome::setAccentBeats(std::set<std::int32_t> beats) {
    update([&](MetronomeSettings& s) {
        freeLayer(s).accentBeats = std::move(beats);
        ++s.freeItemGeneration;
    });
}

void Metronome::setSilentBeats(std::set<std::int32_t> beats) {
    update([&](MetronomeSettings& s) {
        freeLayer(s).silentBeats = std::move(beats);
        ++s.freeItemGeneration;
    });
}

void Metronome::setSilentPulses(std::set<std::int32_t> pulses) {
    update([&](MetronomeSettings& s) {
        freeLayer(s).silentPulses = std::move(pulses);
        ++s.freeItemGeneration;
    });
}

void Metronome::setPolyLayer(const MetronomeBeatLayer& layer, bool enabled) {
    update([&](MetronomeSettings& s) {
        freeLayer(s);
        s.freeItem.mPolyLayers.assign(s.freeItem.mLayers.size(), layer);
        s.polyEnabled = enabled;
        ++s.freeItemGeneration;
    });
}

void Metronome::applyItem(const MetronomeSequenceItem& item, bool immediate) {
    update([&](MetronomeSettings& s) {
        s.freeItem = item;  // an item without meter entries plays nothing
        s.freeItem.mPolyLayers.resize(s.freeItem.mLayers.size());
        s.polyEnabled = item.mUsePolyBeat || item.mUsePolySubdiv;
        if (usableTempo(item.mTempo)) {
            s.tempo = item.mTempo;
            ++s.tempoGeneration;
        }
        s.immediateChanges = immediate;
        ++s.freeItemGeneration;
        s.barSilenceMode = item.mBarSilenceMode;
        s.barSilenceAudible = item.mBarSilenceAudible;
        s.barSilenceSilent = item.mBarSilenceSilent;
        s.barSilenceAudibleMin = item.mBarSilenceAudibleMin;
        s.barSilenceSilentMin = item.mBarSilenceSilentMin;
        s.randomSilence = item.mRandomSilence;
        s.randomSilenceRatio = item.mRandomSilenceRatio;
        s.neverSilenceDownbeat = item.mNeverSilenceDownbeat;
    });
}

void Metronome::setGain(bool immediate, float gain) {
    update([&](MetronomeSettings& s) {
        s.gain = level(gain, 0.0f, kMaxGain, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setPan(bool immediate, float pan) {
    update([&](MetronomeSettings& s) {
        s.pan = level(pan, -1.0f, 1.0f, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setBeatVolume(bool immediate, float gain) {
    update([&](MetronomeSettings& s) {
        s.beatVolume = level(gain, 0.0f, kMaxGain, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setVoiceVolume(bool immediate, float gain) {
    update([&](MetronomeSettings& s) {
        s.voiceVolume = level(gain, 0.0f, kMaxGain, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setPolyBeatMix(bool immediate, float mix) {
    update([&](MetronomeSettings& s) {
        s.polyBeatMix = level(mix, 0.0f, 1.0f, 0.5f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setPolySubdivMix(bool immediate, float mix) {
    update([&](MetronomeSettings& s) {
        s.polySubdivMix = level(mix, 0.0f, 1.0f, 0.5f);
        if (immediate) ++s.levelSnapGeneration;
    });
}

void Metronome::setBarSilence(int mode, int audible, int silent, int audibleMin, int silentMin) {
    update([&](MetronomeSettings& s) {
        s.barSilenceMode = mode;
        s.barSilenceAudible = std::max(0, audible);
        s.barSilenceSilent = std::max(0, silent);
        s.barSilenceAudibleMin = std::max(0, audibleMin);
        s.barSilenceSilentMin = std::max(0, silentMin);
    });
}

void Metronome::setRandomBeatSilence(bool on, bool keepDownbeat, float ratio) {
    update([&](MetronomeSettings& s) {
        s.randomSilence = on;
        s.neverSilenceDownbeat = keepDownbeat;
        s.randomSilenceRatio = std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
    });
}

void Metronome::setRandomSoundOptions(bool random, bool polyRandom, bool everyBar, bool inOrder) {
    update([&](MetronomeSettings& s) {
        s.randomSound = random;
        s.polyRandomSound = polyRandom;
        s.randomEveryBar = everyBar;
        s.randomInOrder = inOrder;
    });
}

void Metronome::setRandomSoundCount(int count) {
    count = std::clamp(count, 0, MetronomeSounds::kSlots);
    for (int i = 0; i < count; ++i) {
        if (!m_sounds.clicks[i] || m_sounds.clicks[i]->empty()) {
            count = i;
            break;
        }
    }
    update([&](MetronomeSettings& s) { s.randomSoundCount = count; });
}

void Metronome::setCountInBeatList(std::vector<std::int32_t> list) {
    update([&](MetronomeSettings& s) { s.countInList = std::move(list); });
}
void Metronome::setCountInFullBeatList(std::vector<std::int32_t> list) {
    update([&](MetronomeSettings& s) { s.countInFullList = std::move(list); });
}
void Metronome::setCountBeatList(std::vector<std::int32_t> list) {
    update([&](MetronomeSettings& s) { s.countList = std::move(list); });
}

void Metronome::setSequenceItemCount(int count) {
    if (count < 0) return;
    auto list = std::make_shared<std::vector<MetronomeSequenceItem>>(
        m_settings.items ? *m_settings.items : std::vector<MetronomeSequenceItem>{});
    list->resize(std::size_t(count));
    update([&](MetronomeSettings& s) { s.items = std::move(list); });
}

void Metronome::setSequenceItems(int firstIndex, const std::vector<MetronomeSequenceItem>& items) {
    // Items beyond the item count are refused: the count says how long the set list is.
    const int count = m_settings.items ? int(m_settings.items->size()) : 0;
    if (firstIndex < 0 || firstIndex >= count || items.empty()) return;
    auto list = std::make_shared<std::vector<MetronomeSequenceItem>>(*m_settings.items);
    const std::size_t n = std::min(items.size(), std::size_t(count - firstIndex));
    std::copy_n(items.begin(), n, list->begin() + firstIndex);
    update([&](MetronomeSettings& s) { s.items = std::move(list); });
}

bool Metronome::getSequenceItem(int index, MetronomeSequenceItem& out) const {
    if (!m_settings.items || index < 0 || index >= int(m_settings.items->size())) return false;
    out = (*m_settings.items)[std::size_t(index)];
    return true;
}

void Metronome::setSequenceActive(bool on) {
    update([&](MetronomeSettings& s) { s.sequenceActive = on; });
}

void Metronome::setSequenceIndex(int index, bool immediate) {
    if (index < 0) return;
    m_commands.push(Command{CommandKind::SequenceIndex, 0.0, index, immediate || !isRunning()});
}

void Metronome::setSequenceLoopStart(int index) {
    update([&](MetronomeSettings& s) { s.loopStart = index; });
}
void Metronome::setSequenceLoopEnd(int index) {
    update([&](MetronomeSettings& s) { s.loopEnd = index; });
}

bool Metronome::loadClickSampleSet(std::shared_ptr<const ClickSampleSet> set, int slot) {
    if (slot < 0 || slot >= MetronomeSounds::kSlots || !set || set->empty()) return false;
    m_sounds.clicks[std::size_t(slot)] = std::move(set);
    m_soundsHandoff.publish(std::make_unique<MetronomeSounds>(m_sounds));
    return true;
}

void Metronome::loadCountSampleSet(std::shared_ptr<const VoiceSampleSet> set) {
    m_sounds.countVoice = std::move(set);
    m_soundsHandoff.publish(std::make_unique<MetronomeSounds>(m_sounds));
}

void Metronome::loadCueSampleSet(std::shared_ptr<const VoiceSampleSet> set) {
    m_sounds.cueVoice = std::move(set);
    m_soundsHandoff.publish(std::make_unique<MetronomeSounds>(m_sounds));
}

void Metronome::start(double atHostTime, int startBar, int startBeat) {
    m_running.store(true);
    m_commands.push(Command{CommandKind::Start, atHostTime, std::max(0, startBar), false, std::max(0, startBeat)});
}

void Metronome::stop() {
    m_running.store(false);
    m_commands.push(Command{CommandKind::Stop, 0.0, 0, false});
}

void Metronome::setLinkSync(LinkSync* link) { m_link.store(link); }

const MetronomeBeatSpan& Metronome::lastBlockSpan() const noexcept { return m_engine->span; }

int Metronome::getBeatMarks(BeatMapInfo* out, int capacity, double from, double to) {
    const std::uint64_t resetAt = m_marksResetAt.load(std::memory_order_acquire);
    std::erase_if(m_markHistory, [resetAt](const HeldMark& h) { return h.number < resetAt; });
    BeatMapInfo m;
    while (m_marks.pop(m)) {
        const std::uint64_t number = m_marksPopped++;
        if (number < resetAt) continue;
        if (m_markHistory.size() >= 4096) m_markHistory.erase(m_markHistory.begin(), m_markHistory.begin() + 1024);
        m_markHistory.push_back(HeldMark{number, m});
    }
    int n = 0;
    for (const auto& h : m_markHistory) {
        if (n >= capacity) break;
        if (h.mark.time >= from && h.mark.time < to) out[n++] = h.mark;
    }
    return n;
}

void Metronome::resetBeatMarks() noexcept { m_marksResetAt.store(m_marksPushed.load(), std::memory_order_release); }

void Metronome::midiClockTick(double t) noexcept { m_midiCommands.push(Command{CommandKind::MidiTick, t, 0, false}); }
void Metronome::midiStart(double t) noexcept { m_midiCommands.push(Command{CommandKind::MidiStart, t, 0, false}); }
void Metronome::midiContinue(double t) noexcept {
    m_midiCommands.push(Command{CommandKind::MidiContinue, t, 0, false});
}
void Metronome::midiStop(double t) noexcept { m_midiCommands.push(Command{CommandKind::MidiStop, t, 0, false}); }
void Metronome::externalBeat(double t) noexcept {
    m_midiCommands.push(Command{CommandKind::ExternalBeat, t, 0, false});
}

/// Levels glide towards their targets over the block, or jump after an immediate change.
void Metronome::takeLevels(int frames) noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    e.gain.target = level(cfg.gain, 0.0f, kMaxGain, 0.0f);
    e.pan.target = level(cfg.pan, -1.0f, 1.0f, 0.0f);
    e.countInGain.target = level(cfg.countInGain, 0.0f, kMaxGain, 0.0f);
    e.countGain.target = level(cfg.countGain, 0.0f, kMaxGain, 0.0f);
    if (!e.items()) {
        e.beatVolume.target = level(cfg.beatVolume, 0.0f, kMaxGain, 0.0f);
        e.voiceVolume.target = level(cfg.voiceVolume, 0.0f, kMaxGain, 0.0f);
        e.polyBeatMix.target = level(cfg.polyBeatMix, 0.0f, 1.0f, 0.5f);
        e.polySubdivMix.target = level(cfg.polySubdivMix, 0.0f, 1.0f, 0.5f);
    }
    Level* levels[] = {&e.gain,        &e.pan,           &e.beatVolume,  &e.voiceVolume,
                       &e.polyBeatMix, &e.polySubdivMix, &e.countInGain, &e.countGain};
    const bool snap = cfg.levelSnapGeneration != e.levelGen;
    e.levelGen = cfg.levelSnapGeneration;
    const float coef = snap ? 1.0f : float(1.0 - std::exp(-double(frames) / (e.sr * kLevelGlideSeconds)));
    for (Level* l : levels)
        l->glide(coef);
}

/// Tempo, free-metronome and sequence changes published since the last block.
void Metronome::takeChanges() noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    if (cfg.tempoGeneration != e.tempoGen) {
        e.tempoGen = cfg.tempoGeneration;
        e.playingTempo = clampTempo(cfg.tempo);
        e.tempoDirty = true;
    }
    if (cfg.freeItemGeneration != e.freeGen) {
        e.freeGen = cfg.freeItemGeneration;
        if (!e.items()) {
            if (cfg.immediateChanges || !e.running) {
                e.loadLayers();  // a bar now shorter than the beat reached ends at the next beat
                e.tempoDirty = true;
            } else {
                e.freePending = true;
            }
        }
    }
    if (cfg.sequenceActive != e.wasSequenceActive) {
        e.wasSequenceActive = cfg.sequenceActive;
        e.itemIndex = e.nextIndex = 0;
        e.pending = false;
        if (e.running) e.startItem();
    }
}

/// Start, stop and the choice of item.
void Metronome::takeCommands(const MetronomeBlock& block) noexcept {
    Engine& e = *m_engine;
    Command c;
    while (m_commands.pop(c)) {
        switch (c.kind) {
            case CommandKind::Start:
                e.startHost = c.time;
                e.resetRun(c.time > block.hostTime ? e.frameAt(c.time) : double(e.blockStart));
                if (c.index > 0 || c.beat > 0) e.moveTo(c.index, c.beat);
                e.linkStartPending = true;
                break;
            case CommandKind::Stop:
                e.running = false;
                break;
            case CommandKind::SequenceIndex:
                e.nextIndex = c.index;
                if (e.items()) e.nextIndex = std::min(c.index, int(e.items()->size()) - 1);
                if (c.immediate || !e.running) {
                    e.itemIndex = e.nextIndex;
                    e.pending = false;
                    if (e.running) e.startItem();
                } else {
                    e.pending = e.nextIndex != e.itemIndex;
                }
                break;
            default:
                break;
        }
    }
}

/// Ticks and beats of a followed MIDI clock; the beat to come is placed where they predict it.
void Metronome::followMidiClock() noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    Command c;
    e.midiFollow = cfg.followMidiClock;
    while (m_midiCommands.pop(c)) {
        if (!cfg.followMidiClock) continue;
        switch (c.kind) {
            case CommandKind::MidiStart:
            case CommandKind::MidiContinue:
                e.midiWaitFirstTick = true;
                e.midiTickCount = 0;
                break;
            case CommandKind::MidiStop:
                e.midiHaveBeat = false;
                e.running = false;
                m_running.store(false);
                break;
            case CommandKind::ExternalBeat:
                // Beats smoothed by the feeder: its tempo arrives through setTempo.
                e.midiLastBeatTick = c.time;
                e.midiHaveBeat = true;
                break;
            case CommandKind::MidiTick: {
                const int slot = e.midiTickCount % (kMidiTicksPerBeat + 1);
                e.midiTickTimes[slot] = c.time;
                e.midiLastTick = c.time;
                if (e.midiTickCount >= 1 && !e.midiWaitFirstTick) {
                    // The tempo over the last beat of ticks, or over as many as have come.
                    const int n = std::min(e.midiTickCount, kMidiTicksPerBeat);
                    const double first = e.midiTickTimes[(e.midiTickCount - n) % (kMidiTicksPerBeat + 1)];
                    const double interval = (c.time - first) / n;
                    if (interval > 0.0)
                        e.midiTempo = std::clamp(60.0 / (interval * kMidiTicksPerBeat), kMinTempo, kMaxTempo);
                }
                if (e.midiWaitFirstTick) {
                    e.midiWaitFirstTick = false;
                    e.midiLastBeatTick = c.time;
                    e.midiHaveBeat = true;
                    e.midiTickCount = 0;
                    e.midiTickTimes[0] = c.time;
                    e.resetRun(std::max(e.frameAt(c.time), double(e.blockStart)));
                    m_running.store(true);
                } else if (e.midiTickCount % kMidiTicksPerBeat == 0) {
                    e.midiLastBeatTick = c.time;
                    e.midiHaveBeat = true;
                }
                ++e.midiTickCount;
                break;
            }
            default:
                break;
        }
    }
    if (e.midiFollow && e.midiHaveBeat) {
        // From raw ticks the tempo is measured here; beats from a feeder that smooths them come with its tempo.
        const bool fromTicks = e.midiTickCount > 0 && e.midiTempo > 0.0;
        if (fromTicks) e.playingTempo = e.midiTempo / positiveOr(cfg.masterScale, 1.0);
        const double tempo = fromTicks ? e.midiTempo : e.effectiveTempo();
        // The beat after the last one played falls where the clock predicts it.
        if (e.running && !e.countingIn && e.beatIndex > 0) {
            const double beat = 60.0 / tempo / e.main.beatScale;
            // The latest tick places the beat best: counted back from it at the measured tick length, an
            // accelerating or slowing clock errs by the change over the ticks still to come, not over a whole beat.
            double next = e.midiLastBeatTick;
            if (fromTicks && e.midiLastTick >= e.midiLastBeatTick) {
                const int sinceBeat = (e.midiTickCount - 1) % kMidiTicksPerBeat;
                next = e.midiLastTick - sinceBeat * 60.0 / (e.midiTempo * kMidiTicksPerBeat);
            }
            while (next <= e.lastBeat.time + 0.5 * beat)
                next += beat;
            const double last = e.frameAt(e.lastBeat.time);
            const double nominal = beat * e.sr;
            e.anchorFrame = last;
            e.anchorLen = std::clamp(e.frameAt(next) - last, 0.5 * nominal, 1.5 * nominal);
            e.beatsSinceAnchor = e.beatOpen ? 0 : 1;
        }
    }
}

/// Tempo, phase and transport of a followed tempo-sync session.
void Metronome::followLink(const MetronomeBlock& block) noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    e.link = m_link.load(std::memory_order_acquire);
    if (e.link && cfg.followLink) {
        const auto st = e.link->audioCapture();
        e.playingTempo = clampTempo(st.tempo / positiveOr(cfg.masterScale, 1.0));
        e.linkQuantum = double(e.main.beats) / e.main.beatScale;
        if (e.running && e.linkStartPending) {
            // A start of our own joins the session at its next beat, in its bar.
            const double b = e.link->audioBeatAtTime(std::max(block.hostTime, e.startHost), e.linkQuantum);
            const double first = std::ceil(b * e.main.beatScale) / e.main.beatScale;
            e.resetRun(std::max(e.frameAt(e.link->audioTimeAtBeat(first, e.linkQuantum)), double(e.blockStart)));
            const double inBar = std::fmod(first * e.main.beatScale, double(e.main.beats));
            e.beatInBar = std::clamp(int(std::lround(inBar)) % e.main.beats, 0, e.main.beats - 1);
            e.linkNextBeat = first;
            if (!st.playing) e.link->audioSetPlaying(true, block.hostTime, first, e.linkQuantum);
        } else if (st.playing && !e.linkWasPlaying && !e.running) {
            // Join the session's transport at its next beat.
            const double b = e.link->audioBeatAtTime(block.hostTime, e.linkQuantum);
            const double first = std::ceil(b * e.main.beatScale) / e.main.beatScale;
            e.resetRun(std::max(e.frameAt(e.link->audioTimeAtBeat(first, e.linkQuantum)), double(e.blockStart)));
            const double inBar = std::fmod(first * e.main.beatScale, double(e.main.beats));
            e.beatInBar = std::clamp(int(std::lround(inBar)) % e.main.beats, 0, e.main.beats - 1);
            e.linkNextBeat = first;
            m_running.store(true);
        } else if (!st.playing && e.linkWasPlaying && e.running) {
            e.running = false;
            m_running.store(false);
        } else if (st.playing && !m_running.load() && e.linkWasPlaying) {
            e.link->audioSetPlaying(false, block.hostTime, 0.0, e.linkQuantum);
        }
        e.linkWasPlaying = e.link->audioCapture().playing;
        // The beat to come follows the session's timeline block by block, whatever the host clock did.
        if (e.running && !e.countingIn && e.linkNextBeat >= 0.0 && !e.linkStartPending) {
            const double next = e.frameAt(e.link->audioTimeAtBeat(e.linkNextBeat, e.linkQuantum));
            if (e.beatOpen) {
                const double begin = e.currentBeatStart();
                if (next > begin) e.anchorLen = next - begin;
            } else {
                e.anchorFrame = next;
                e.beatsSinceAnchor = 0;
            }
        }
    }
    e.linkStartPending = false;
}

/// Fires every click that falls in the block, in time order, and notes the block's beat span.
void Metronome::placeClicks(int frames) noexcept {
    Engine& e = *m_engine;
    const double blockEnd = double(e.blockStart + frames);
    if (e.running && e.tempoDirty) {
        // The new tempo takes over at the next click, which stays where it was due.
        const double now = std::max(double(e.blockStart), e.nextMainPulse());
        if (!e.externalSync()) e.retime(now, e.beatLenFor(e.countingIn ? e.main.countInScale : e.main.beatScale));
    }
    e.tempoDirty = false;

    const double spanFrom = e.itemBeatAt(double(e.blockStart));
    const int itemAtStart = e.itemIndex;
    if (e.running && !e.endReached) {
        int guard = 0;
        while (guard++ < 4096) {
            const double tm = e.nextMainPulse();
            const double tp = e.nextPolyPulse();
            const double t = std::min(tm, tp);
            if (!(std::llround(t) < e.blockStart + frames)) break;
            if (tm <= tp) {
                // A main beat at the same time as a poly pulse goes first, so that a bar line resets the poly layer.
                e.fireMain(tm, *this);
                if (e.endReached) break;
            } else {
                e.firePoly(tp);
            }
        }
        const double seconds = frames / e.sr;
        e.itemSeconds += seconds;
        e.runSeconds += seconds;
    }
    if (e.endReached) e.running = false;
    {
        MetronomeBeatSpan& sp = e.span;
        sp.running = e.running && !e.countingIn && e.lastBeatItemBeat >= 0;
        sp.countingIn = e.countingIn;
        sp.toItemBeat = e.itemBeatAt(blockEnd);
        sp.fromItemBeat = e.itemIndex == itemAtStart && spanFrom <= sp.toItemBeat
                              ? spanFrom
                              : std::max(0.0, sp.toItemBeat - frames / std::max(1.0, e.anchorLen));
        sp.beatsPerBar = e.main.beats;
        sp.item = &e.item();
        sp.itemChanged = e.itemIndex != itemAtStart;
    }
}

/// Adds the sounding voices to the bus.
void Metronome::mixVoices(float* left, float* right, int frames) noexcept {
    Engine& e = *m_engine;
    const float gl = e.gain.current * panLeft(e.pan.current);
    const float gr = e.gain.current * panRight(e.pan.current);
    for (auto& v : e.voices) {
        if (!v.sample) continue;
        const auto& data = v.sample->frames;
        const int n = int(data.size());
        int i = v.delay;
        for (; i < frames && v.pos < n; ++i, ++v.pos) {
            const float s = data[std::size_t(v.pos)] * v.gain;
            left[i] += s * gl;
            right[i] += s * gr;
        }
        v.delay = 0;
        if (v.pos >= n) v.sample = nullptr;
    }
}

/// Publishes what the screens show.
void Metronome::publishDisplay(int frames) noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    const double blockEnd = double(e.blockStart + frames);
    MetronomeDisplayState d;
    d.running = e.running;
    d.countingIn = e.countingIn;
    d.endReached = e.endReached;
    d.sequenceEnded = e.sequenceEnded;
    d.barSilenced = e.barSilent;
    d.beatSilenced = e.beatSilenced;
    d.bar = e.bar;
    d.beatInBar = e.countingIn ? e.countInPos - e.countInLength() : std::min(e.beatInBar, e.main.beats - 1);
    d.beatIndex = e.beatIndex;
    d.countInBeat = e.countingIn ? e.countInPos + 1 : 0;
    d.beatsPerBar = e.main.beats;
    d.polyBeatsPerBar = e.polyOn ? e.poly.beats : 0;
    d.pulsesPerBeat = e.main.pulses;
    d.beatScale = e.main.beatScale;
    const double nowFrame = blockEnd;
    const double beatStart = e.currentBeatStart() - (e.beatOpen ? 0.0 : e.anchorLen);
    d.beatPhase = e.anchorLen > 0.0 ? std::clamp((nowFrame - beatStart) / e.anchorLen, 0.0, 1.0) : 0.0;
    const int openBeat = e.beatOpen ? e.beatInBar : std::max(0, e.beatInBar - 1);
    d.barRemaining = std::clamp(1.0 - (openBeat + d.beatPhase) / double(e.main.beats), 0.0, 1.0);
    d.playingTempo = e.playingTempo;
    d.masterScale = positiveOr(cfg.masterScale, 1.0);
    d.sequenceIndex = e.itemIndex;
    d.nextSequenceIndex = e.nextIndex;
    d.sequencePending = e.pending;
    d.meterMapIndex = e.meterIndex;
    d.tempoMapIndex = std::max(0, e.tempoIndex);
    d.tempoMapBeat = e.itemBeat + 1;
    d.itemBars = e.itemBars;
    d.barAtItemStart = e.barAtItemStart;
    d.itemBeat = e.itemBeat + 1;
    d.itemSeconds = e.itemSeconds;
    d.runSeconds = e.runSeconds;
    d.tempoRampBeatStep = e.rampBeatStep;
    d.tempoMapAdjust = e.rampFraction;
    d.itemStartBarNumber = e.item().mStartBar > 0.0 ? e.item().mStartBar : 1.0;
    d.countInPending = e.countInDue;
    d.appliedTempoGeneration = e.tempoGen;
    d.silentBeats = e.main.silentBeats;
    d.accentBeats = e.main.accentBeats;
    d.polySilentBeats = e.poly.silentBeats;
    d.polyAccentBeats = e.poly.accentBeats;
    d.accentAllowed = cfg.accentAllowed;
    d.beatSeconds = e.anchorLen / e.sr;
    d.lastBeatInBar = e.lastBeat.beat;
    d.lastBeatHostTime = e.lastBeat.time;
    d.lastBarHostTime = e.lastBarHost;
    m_display.publish(d);
    if (e.endReached) m_running.store(false);
}

void Metronome::render(float* left, float* right, int frames, const MetronomeBlock& block) noexcept {
    Engine& e = *m_engine;
    e.cfg = m_settingsHandoff.acquire();
    e.sounds = m_soundsHandoff.acquire();
    if (!e.cfg || frames <= 0) return;
    e.sr = positiveOr(block.sampleRate, 48000.0);
    e.blockHost = block.hostTime;
    e.blockFrames = frames;
    if (const std::uint32_t seed = m_seedRequest.exchange(0)) e.rng = seed;

    takeLevels(frames);
    takeChanges();
    takeCommands(block);
    followMidiClock();
    followLink(block);
    placeClicks(frames);
    mixVoices(left, right, frames);
    publishDisplay(frames);
    e.blockStart += frames;
}

}  // namespace QuilAudio

namespace QuilAudio {

int Metronome::requestedBeatsPerBar() const noexcept {
    return m_settings.freeItem.mLayers.empty() ? 0 : m_settings.freeItem.mLayers[0].beatsPerBar;
}
double Metronome::requestedBeatScale() const noexcept {
    return m_settings.freeItem.mLayers.empty() ? 1.0 : m_settings.freeItem.mLayers[0].beatScale;
}
int Metronome::subdivision() const noexcept {
    return m_settings.freeItem.mLayers.empty() ? 1 : m_settings.freeItem.mLayers[0].pulsesPerBeat;
}

}  // namespace QuilAudio
