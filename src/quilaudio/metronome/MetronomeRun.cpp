#include "quilaudio/metronome/Metronome.h"

#include <algorithm>
#include <cmath>

#include "quilaudio/metronome/BeatTimeline.h"
#include "quilaudio/metronome/ClickSetChoice.h"
#include "quilaudio/metronome/ClickVoices.h"
#include "quilaudio/metronome/CountSpeech.h"
#include "quilaudio/metronome/LayerPattern.h"
#include "quilaudio/metronome/MetronomeLevels.h"
#include "quilaudio/metronome/MidiClockFollower.h"
#include "quilaudio/metronome/PlayingTempo.h"
#include "quilaudio/metronome/SessionFollower.h"
#include "quilaudio/metronome/SilenceTraining.h"
#include "quilaudio/metronome/TempoMapFollower.h"

// The audio thread's side of the metronome: the run, block by block. Nothing here allocates, locks, logs or
// touches a file.

namespace QuilAudio {

namespace {

constexpr double kLevelGlideSeconds = 0.02;

double positiveOr(double v, double fallback) { return std::isfinite(v) && v > 0.0 ? v : fallback; }

float panLeft(float pan) { return std::min(1.0f, 1.0f - std::clamp(pan, -1.0f, 1.0f)); }
float panRight(float pan) { return std::min(1.0f, 1.0f + std::clamp(pan, -1.0f, 1.0f)); }
float layerMix(float mix) { return std::pow(std::min(2.0f * std::clamp(mix, 0.0f, 1.0f), 1.0f), 1.3f); }

}  // namespace

/// The audio thread's state. Nothing here is touched by another thread.
struct Metronome::Engine {
    const MetronomeSettings* cfg = nullptr;
    const MetronomeSounds* sounds = nullptr;
    std::uint64_t tempoGen = ~std::uint64_t{0};
    std::uint64_t freeGen = ~std::uint64_t{0};
    std::uint64_t levelGen = ~std::uint64_t{0};
    std::uint64_t immediateGen = 0;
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
    double playingTempo = kDefaultPlayingTempo;
    bool tempoDirty = false;

    // The layers and where their pulses fall.
    LayerPattern main, poly;
    bool polyOn = false, polyBeats = false, polySubdiv = false;
    BeatTimeline timeline;
    PolyTimeline polyBar;
    int pulse = 0;          // next pulse of the current beat to fire
    int beatInBar = 0;      // beat of the bar that the next pulse belongs to
    bool beatOpen = false;  // pulse 0 of the current beat has fired

    // Item and sequence.
    int itemIndex = 0;
    int nextIndex = 0;
    bool pending = false;
    bool pendingImmediate = false;
    bool freePending = false;  // a change of the free item waits for the bar line
    int meterIndex = 0;
    int meterBarsLeft = 1;
    int itemBars = 0;
    double itemBarsCounted = 0.0;  // bars of the item played, as its presets count them (bar durations)
    double masterScale = 1.0;      // the master scale the beat length was last taken with
    int barAtItemStart = 0;
    int itemBeat = 0;  // beats since the item started, 0-based
    TempoMapFollower tempoMap;
    double itemSeconds = 0.0;
    double runSeconds = 0.0;
    int bar = 0;
    int beatIndex = 0;

    // Count-in and spoken count.
    bool countingIn = false;
    int countInPos = 0;
    bool countInDue = false;
    bool countArmed = true;  // the spoken count speaks; after counting is switched on, from a downbeat on
    std::int32_t countArmBeat = 0;
    std::uint64_t countStartGen = 0;
    std::int32_t preSpokenBeat = -1;  // the beat whose words already began, lead-in first

    // Silence training and random sounds.
    SilenceTraining silence;
    ClickSetChoice clickSets;
    MetronomeRandom random;

    // Outside clocks.
    SessionFollower session;
    MidiClockFollower midi;

    // Output.
    ClickVoices voices;
    CountSpeech speech;
    GlidingLevel gain, pan{0.0f, 0.0f}, beatVolume, voiceVolume, polyBeatMix{0.5f, 0.5f}, polySubdivMix{0.5f, 0.5f},
        countInGain, countGain;

    BeatMapInfo lastBeat{};
    double lastBeatFrame = 0.0;
    int lastBeatItemBeat = -1;  // item beat of the latest main beat, −1 before the first
    int barStartItemBeat = 0;   // item beat of the latest downbeat
    MetronomeBeatSpan span{};
    double lastBarHost = 0.0;

    // ---- helpers ----
    const std::vector<MetronomeSequenceItem>* items() const {
        return cfg && cfg->sequenceActive && cfg->items && !cfg->items->empty() ? cfg->items.get() : nullptr;
    }
    const MetronomeSequenceItem& item() const {
        if (const auto* list = items()) return (*list)[std::clamp(itemIndex, 0, int(list->size()) - 1)];
        return cfg->freeItem;
    }
    /// The silences of a set list are its item's (the presets' own, or the ones they are given); the free
    /// metronome's are its settings'.
    SilenceRules silenceRules() const { return items() ? SilenceRules::of(item()) : SilenceRules::of(*cfg); }
    double hostAt(double frame) const { return blockHost + (frame - double(blockStart)) / sr; }
    double frameAt(double host) const { return double(blockStart) + (host - blockHost) * sr; }

    double effectiveTempo() const { return clampTempo(playingTempo) * positiveOr(cfg->masterScale, 1.0); }
    double beatLenFor(double beatScale) const { return sr * 60.0 / (effectiveTempo() * beatScale); }
    double currentBeatStart() const { return timeline.beatStart(); }
    double nextMainPulse() const { return timeline.pulseAt(pulse, countingIn ? countInPulses() : main.pulses); }
    double nextPolyPulse() const { return polyOn && !countingIn ? polyBar.next(poly.beats * poly.pulses) : HUGE_VAL; }

    void loadLayers() {
        const auto& it = item();
        if (it.mLayers.empty()) {
            main = LayerPattern{};
            main.silentBeats = ~std::uint64_t{0};  // an item without meter entries plays nothing
        } else {
            meterIndex = std::clamp(meterIndex, 0, int(it.mLayers.size()) - 1);
            main = LayerPattern::from(it.mLayers[meterIndex]);
        }
        if (meterIndex < int(it.mPolyLayers.size()))
            poly = LayerPattern::from(it.mPolyLayers[meterIndex]);
        else
            poly = LayerPattern{};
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
        if (polyOn && polyBar.barLength > 0.0) polyBar.retime(now, newLen * main.beats);
        timeline.retime(now, newLen);
    }

    void resetRun(double firstBeatFrame) {
        running = true;
        ++span.run;
        endReached = sequenceEnded = false;
        lastBeatItemBeat = -1;
        session.restartRun();
        pulse = 0;
        beatInBar = 0;
        beatOpen = false;
        bar = 0;
        beatIndex = 0;
        runSeconds = 0.0;
        countArmed = true;
        dropPendingVoices();
        if (items()) {
            itemIndex = std::clamp(nextIndex, 0, int(items()->size()) - 1);
            nextIndex = itemIndex;
        }
        silence.restart(silenceRules());
        pending = false;
        startItem();
        countingIn = cfg->countInEnabled && countInLength() > 0;
        countInPos = 0;
        timeline.anchorAt(firstBeatFrame, beatLenFor(countingIn ? countInBeatScale() : main.beatScale));
        polyBar.startBar(firstBeatFrame, timeline.length * main.beats);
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
            itemBarsCounted += skip * main.barShare;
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
        polyBar.barLength = timeline.length * main.beats;
        polyBar.barStart = timeline.anchor - beatInBar * timeline.length;
        const int n = poly.beats * poly.pulses;
        polyBar.index = int(std::ceil(double(beatInBar) / main.beats * n - 1e-9));
        if (beatInBar > 0) lastBarHost = hostAt(polyBar.barStart);
    }

    /// Begins the current item. `following` says that it follows another while running, for eighth equals eighth.
    void startItem(bool following = false) {
        const auto& it = item();
        const LayerPattern before = main;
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
        itemBarsCounted = 0.0;
        itemBeat = 0;
        lastBeatItemBeat = -1;
        barAtItemStart = bar;
        tempoMap.restart();
        // The item begins at the tempo its first beat plays (where a ramp starts from, say), so that a count-in
        // before it counts at that tempo rather than at the one the ramp arrives at.
        TempoMapFollower first = tempoMap;
        bool ignored = false;
        first.onBeat(it, 0, main.beats, playingTempo, ignored);
        itemSeconds = 0.0;
        if (items()) {
            beatVolume.target = heldLevel(it.mBeatVolume, 0.0f, kMaxMetronomeGain, 1.0f);
            voiceVolume.target = heldLevel(it.mVoiceVolume, 0.0f, kMaxMetronomeGain, 1.0f);
            polyBeatMix.target = heldLevel(it.mPolyBeatMix, 0.0f, 1.0f, 0.5f);
            polySubdivMix.target = heldLevel(it.mPolySubdivMix, 0.0f, 1.0f, 0.5f);
        }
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
        itemBarsCounted += main.barShare;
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
        silence.onBarStart(silenceRules(), bar, random);
        if (cfg->randomEveryBar) clickSets.pick(*cfg, random);
        polyBar.startBar(currentBeatStart(), timeline.length * main.beats);
    }

    const ClickSampleSet* clickSet(bool isPoly) const { return clickSets.set(*cfg, sounds, isPoly); }

    /// Whether a beat of the main layer begins a felt pulse: always with a beat scale of 1; with a whole beat scale
    /// n above 1 (three eighths to the dotted quarter), every n-th beat.
    bool feltPulse(int beat) const {
        const double n = std::round(main.beatScale);
        if (n <= 1.0 || std::abs(main.beatScale - n) > 1e-9) return true;
        return beat % int(n) == 0;
    }

    /// A click of the main, poly or count-in layer: from the click set, or a pulse in pulse mode.
    void playClick(const ClickSampleSet* set, ClickSampleSet::Sound s, double frame, float g) {
        if (!cfg->pulseMode) {
            if (set) voices.play(set->sound(s), frame, g, blockStart);
            return;
        }
        voices.playPulse(s, frame, g, sr, blockStart);
    }

    /// Voices of beats still to come (a word leading in, a word between beats) go with a stop or a new start.
    void dropPendingVoices() {
        voices.dropFrom(blockStart);
        preSpokenBeat = -1;
    }

    void recordMark(double frame, int beat, Metronome& owner) {
        BeatMapInfo m{hostAt(frame), bar, beat, effectiveTempo(), main.beatScale};
        lastBeat = m;
        owner.m_marks.push(m);
    }

    // ---- the count-in and the spoken count, of the playing item ----
    CountInPlan countInPlan() const { return speech.plan(item()); }
    int countInLength() const { return countInPlan().length(); }
    /// Count-in beats of a count in eighths are half a count-in beat long.
    double countInBeatScale() const {
        return main.countInScale * (countInPlan().mode >= int(CountInUnit::Eighths) ? 2.0 : 1.0);
    }
    int countInPulses() const {
        return cfg->countInSubdiv && countInPlan().mode < int(CountInUnit::Eighths) ? main.pulses : 1;
    }
    BeatWords wordsOnBeat(const MetronomeSequenceItem& it, bool countIn, int pos, int inBar, bool silentBar,
                          bool armed) const {
        return speech.wordsOnBeat(it, countIn, pos, inBar, silentBar, armed, main.beats, countInGain.current,
                                  countGain.current);
    }

    /// A word whose lead-in begins before its beat's block starts in the block before: the beat to come is
    /// foreseen and its words begin now, so that their attack lands on the beat.
    void preSpeak() {
        if (!running || endReached || preSpokenBeat == beatIndex || !speech.hasVoice()) return;
        const bool begun = pulse > 0;
        const double next = currentBeatStart() + (begun ? timeline.length : 0.0);
        const MetronomeSequenceItem* nextItem = nullptr;  // the item the foreseen beat begins, when another
        bool countIn = countingIn;
        int pos = countInPos + (begun && countingIn ? 1 : 0);
        int inBar = beatInBar + (begun && !countingIn ? 1 : 0);
        bool silentBar = silence.barSilent();
        const SilenceRules rules = silenceRules();
        const bool barSilence = SilenceTraining::trainsBars(rules);
        if (countIn && pos >= countInLength()) {
            // The count-in ends: the first bar follows, unless the run ends with it.
            if (cfg->countInOnly || (barSilence && bar > 0)) return;
            countIn = false;
            inBar = 0;
        } else if (!countIn && inBar >= main.beats) {
            // A bar line: foreseen only when nothing on it can change what the next bar begins with.
            if (countInDue || cfg->countInOnly || cfg->runBarLimit > 0 || cfg->runTimeLimit > 0) return;
            if (const auto* list = items()) {
                // Another item may begin here: its first bar's words are foreseen when it is sure to begin and
                // cannot end the run, or when it speaks the same words as the item that may go on instead.
                const auto& it = item();
                const bool sure = pending || (meterBarsLeft <= 1 && meterIndex + 1 >= int(it.mLayers.size()));
                if (sure || it.mUseTimeLimit) {
                    const int count = int(list->size());
                    const int loopEnd = cfg->loopEnd >= 0 ? std::min(cfg->loopEnd, count - 1) : count - 1;
                    int following = itemIndex;
                    if (pending) {
                        following = std::clamp(nextIndex, 0, count - 1);
                    } else if (!cfg->singleMode) {
                        if (itemIndex >= loopEnd || itemIndex + 1 >= count) {
                            if (!cfg->loopPresets || cfg->countInRangeStart) return;
                            following = cfg->loopStart >= 0 && cfg->loopStart < count ? cfg->loopStart : 0;
                        } else {
                            following = itemIndex + 1;
                        }
                    }
                    if (following != itemIndex && cfg->countInEachPreset) return;
                    nextItem = &(*list)[std::size_t(following)];
                    if (!sure && !speech.sameFirstWords(it, *nextItem, main.beats)) return;
                }
            }
            // As the next bar's start will (a bar line follows the first bar, so the count runs).
            if (barSilence && silence.barsLeft() - 1 <= 0) {
                if (rules.barMode == 2) return;
                silentBar = !silentBar;
            }
            inBar = 0;
        }
        const bool armed = countArmed || (inBar == 0 && beatIndex >= countArmBeat);
        const BeatWords words = wordsOnBeat(nextItem ? *nextItem : item(), countIn, pos, inBar, silentBar, armed);
        int lead = 0;
        for (int i = 0; i < words.count; ++i)
            if (const ClickSample* w = speech.wordSample(words.code[i])) lead = std::max(lead, w->onset);
        if (lead <= 0 || !(std::llround(next) - lead < blockStart + blockFrames)) return;
        for (int i = 0; i < words.count; ++i)
            speak(words.code[i], next, words.gain[i]);
        preSpokenBeat = beatIndex;
    }

    void fireCountIn(double frame, Metronome& owner) {
        const CountInPlan plan = countInPlan();
        const int n = plan.length();
        const CountCode c = speech.countInCode(plan, countInPos);
        if (c.click) {
            const bool accent = c.accentClick && cfg->accentAllowed && cfg->countInAllowAccent;
            playClick(clickSet(false), accent ? ClickSampleSet::Bar : ClickSampleSet::Beat, frame,
                      beatVolume.current * countInGain.current);
        }
        if (preSpokenBeat != beatIndex) speak(c, frame, countInGain.current);
        preSpokenBeat = -1;
        recordMark(frame, countInPos - n, owner);
        ++beatIndex;
        owner.m_beatCounter.store(beatIndex);
    }

    void speak(const CountCode& c, double frame, float level) {
        if (const ClickSample* w = speech.wordSample(c))
            voices.play(*w, frame, voiceVolume.current * level, blockStart);
    }

    /// Pulse 0 of a main beat: bar logic, tempo, then the click.
    void openBeat(double frame, Metronome& owner) {
        if (beatInBar == 0) {
            onBarStart();
            barStartItemBeat = itemBeat;
        }
        tempoMap.onBeat(item(), itemBeat, main.beats, playingTempo, endReached);
        syncBeat(frame);
        const double len = beatLenFor(main.beatScale);
        if (std::abs(len - timeline.length) > 1e-9 * len && !externalSync()) retime(frame, len);
        beatOpen = true;
        silence.onBeat(silenceRules(), beatInBar, random);
        if (!cfg->randomEveryBar) clickSets.pick(*cfg, random);

        const bool audible = !silence.barSilent() && !silence.beatSilenced() && !main.silentBeat(beatInBar);
        if (audible && !(cfg->countEnabled && !cfg->countClicks)) {
            ClickSampleSet::Sound s = ClickSampleSet::Beat;
            if (cfg->accentAllowed && beatInBar == 0 && main.accentBeat(0))
                s = ClickSampleSet::Bar;
            else if (cfg->accentAllowed && main.accentBeat(beatInBar))
                s = cfg->secondaryAccentPrimary ? ClickSampleSet::Bar : ClickSampleSet::Accent;
            else if (cfg->pulseMode && !feltPulse(beatInBar))
                s = ClickSampleSet::Subdiv;  // an eighth inside a felt pulse of a compound bar feels as a subdivision
            playClick(clickSet(false), s, frame, beatVolume.current * mainMix(polyBeats, polyBeatMix));
        }
        if (!countArmed && beatInBar == 0 && beatIndex >= countArmBeat) countArmed = true;
        if (preSpokenBeat != beatIndex) {
            const BeatWords words = wordsOnBeat(item(), false, 0, beatInBar, silence.barSilent(), countArmed);
            for (int i = 0; i < words.count; ++i)
                speak(words.code[i], frame, words.gain[i]);
        }
        preSpokenBeat = -1;
        const auto& list = speech.countList(item());
        if (countArmed && speech.wordsOn(item()) && !silence.barSilent() && !list.empty()) {
            // The words between beats of a count in eighths (or finer).
            const int per = CountSpeech::wordsPerBeat(list.size(), main.beats);
            for (int k = 1; k < per; ++k)
                speak(CountCode::decode(list[std::size_t(beatInBar * per + k) % list.size()]),
                      frame + timeline.length * double(k) / per, countGain.current);
        }
        recordMark(frame, beatInBar, owner);
        lastBeatFrame = frame;
        lastBeatItemBeat = itemBeat;
        ++beatIndex;
        owner.m_beatCounter.store(beatIndex);
    }

    /// Count-in beats since the count-in began, at a frame, continuous between its beats.
    double countInBeatAt(double frame) const {
        if (!countingIn || !(timeline.length > 0.0)) return 0.0;
        return std::max(0.0, countInPos + (frame - currentBeatStart()) / timeline.length);
    }

    /// The item's beat position at a frame, continuous between beats.
    double itemBeatAt(double frame) const {
        if (countingIn || !(timeline.length > 0.0)) return 0.0;
        // Before the first beat of the item the position runs up to 0 at that beat.
        if (lastBeatItemBeat < 0) return running ? itemBeat + (frame - currentBeatStart()) / timeline.length : 0.0;
        return lastBeatItemBeat + std::max(0.0, frame - lastBeatFrame) / timeline.length;
    }

    float mainMix(bool layerOn, const GlidingLevel& mix) const {
        return polyOn && layerOn ? layerMix(1.0f - mix.current) : 1.0f;
    }

    void firePoly(double frame) {
        const int beat = polyBar.index / poly.pulses;
        const int p = polyBar.index % poly.pulses;
        ++polyBar.index;
        if (silence.barSilent() || silence.beatSilenced()) return;
        const auto* set = clickSet(true);
        if (!set && !cfg->pulseMode) return;
        if (p == 0) {
            if (!polyBeats || poly.silentBeat(beat)) return;
            const bool accent = cfg->accentAllowed && poly.accentBeat(beat);
            playClick(set, accent ? ClickSampleSet::Accent : ClickSampleSet::Beat, frame,
                      beatVolume.current * layerMix(polyBeatMix.current));
        } else {
            if (!polySubdiv || poly.silentPulse(p) || poly.silentBeat(beat)) return;
            playClick(set, ClickSampleSet::Subdiv, frame, beatVolume.current * layerMix(polySubdivMix.current));
        }
    }

    /// A silent beat rests for its whole length, as in the polyrhythm layer and the count-in: its subdivision
    /// clicks go with it.
    void fireSubdiv(double frame) {
        if (silence.barSilent() || silence.beatSilenced() || main.silentPulse(pulse)) return;
        if (main.silentBeat(beatInBar)) return;
        if (cfg->countEnabled && !cfg->countClicks) return;
        playClick(clickSet(false), cfg->subdivBeatSound ? ClickSampleSet::Beat : ClickSampleSet::Subdiv, frame,
                  beatVolume.current * mainMix(polySubdiv, polySubdivMix));
    }

    /// After the last pulse of a beat: on to the next beat, the next bar, the end of the count-in.
    void closeBeat() {
        pulse = 0;
        beatOpen = false;
        ++timeline.beatsSinceAnchor;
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
            retime(frame, beatLenFor(countInBeatScale()));
        }
        countInDue = false;
    }

    bool externalSync() const { return session.follows(cfg->followLink) || midi.following(); }

    /// With a tempo-sync session, the beat that opens now sets where the next one falls.
    void syncBeat(double frame) {
        if (session.follows(cfg->followLink)) {
            const double scale = main.beatScale;
            const double nextHost = session.beatOpens(hostAt(frame), scale);
            const double nominal = beatLenFor(scale);
            const double len = std::clamp(frameAt(nextHost) - frame, 0.5 * nominal, 1.5 * nominal);
            timeline.anchorAt(frame, len);
            polyBar.barLength = len * main.beats;
        }
    }

    void fireMain(double frame, Metronome& owner) {
        crossBarLine(frame);
        if (endReached) return;
        if (countingIn) {
            if (pulse == 0) {
                fireCountIn(frame, owner);
            } else if (!main.silentPulse(pulse)) {
                playClick(clickSet(false), ClickSampleSet::Subdiv, frame, beatVolume.current * countInGain.current);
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

Metronome::Metronome() : m_engine(std::make_unique<Engine>()) {
    // The free metronome starts with one meter entry, its downbeat accented, and an empty polyrhythm partner.
    MetronomeBeatLayer first;
    first.accentBeats = {0};
    m_settings.freeItem.mLayers = {first};
    m_settings.freeItem.mPolyLayers.resize(1);
    publish();
}

Metronome::~Metronome() = default;

const MetronomeBeatSpan& Metronome::lastBlockSpan() const noexcept { return m_engine->span; }

void Metronome::resetBeatMarks() noexcept { m_marks.reset(); }

/// Levels glide towards their targets over the block, or jump after an immediate change.
void Metronome::takeLevels(int frames) noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    e.gain.target = heldLevel(cfg.gain, 0.0f, kMaxMetronomeGain, 0.0f);
    e.pan.target = heldLevel(cfg.pan, -1.0f, 1.0f, 0.0f);
    e.countInGain.target = heldLevel(cfg.countInGain, 0.0f, kMaxMetronomeGain, 0.0f);
    e.countGain.target = heldLevel(cfg.countGain, 0.0f, kMaxMetronomeGain, 0.0f);
    if (!e.items()) {
        e.beatVolume.target = heldLevel(cfg.beatVolume, 0.0f, kMaxMetronomeGain, 0.0f);
        e.voiceVolume.target = heldLevel(cfg.voiceVolume, 0.0f, kMaxMetronomeGain, 0.0f);
        e.polyBeatMix.target = heldLevel(cfg.polyBeatMix, 0.0f, 1.0f, 0.5f);
        e.polySubdivMix.target = heldLevel(cfg.polySubdivMix, 0.0f, 1.0f, 0.5f);
    }
    GlidingLevel* levels[] = {&e.gain,        &e.pan,           &e.beatVolume,  &e.voiceVolume,
                              &e.polyBeatMix, &e.polySubdivMix, &e.countInGain, &e.countGain};
    const bool snap = cfg.levelSnapGeneration != e.levelGen;
    e.levelGen = cfg.levelSnapGeneration;
    const float coef = snap ? 1.0f : float(1.0 - std::exp(-double(frames) / (e.sr * kLevelGlideSeconds)));
    for (GlidingLevel* l : levels)
        l->glide(coef);
}

/// Tempo, free-metronome and sequence changes published since the last block.
void Metronome::takeChanges() noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    if (cfg.countStartGeneration != e.countStartGen) {
        e.countStartGen = cfg.countStartGeneration;
        if (e.running) {
            e.countArmed = false;
            e.countArmBeat = cfg.countStartBeat;
        }
    }
    if (!cfg.countInEnabled) e.countInDue = false;  // a count-in switched off is no longer due
    if (cfg.masterScale != e.masterScale) {
        e.masterScale = cfg.masterScale;
        e.tempoDirty = true;  // the new scale takes over at the next click, like a new tempo
    }
    e.silence.limitRuns(e.silenceRules());
    if (cfg.tempoGeneration != e.tempoGen) {
        e.tempoGen = cfg.tempoGeneration;
        e.playingTempo = clampTempo(cfg.tempo);
        e.tempoDirty = true;
    }
    if (cfg.freeItemGeneration != e.freeGen) {
        e.freeGen = cfg.freeItemGeneration;
        if (!e.items()) {
            const bool atOnce =
                cfg.immediateGeneration != e.immediateGen || (cfg.applyAtOnce && !cfg.freeItem.mWaitForBar);
            if (atOnce || !e.running) {
                e.loadLayers();  // a bar now shorter than the beat reached ends at the next beat
                e.tempoDirty = true;
            } else {
                e.freePending = true;
            }
        }
    }
    e.immediateGen = cfg.immediateGeneration;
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
                e.span.start = c.start;
                e.resetRun(c.time > block.hostTime ? e.frameAt(c.time) : double(e.blockStart));
                if (c.index > 0 || c.beat > 0) e.moveTo(c.index, c.beat);
                e.session.startAsked();
                break;
            case CommandKind::Stop:
                e.running = false;
                e.dropPendingVoices();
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
void Metronome::followMidiClock(const MetronomeBlock& block) noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    // The run goes on at the tempo asked for, which the feeder has been keeping at the clock's.
    const auto released = [&e, &cfg] { e.playingTempo = clampTempo(cfg.tempo); };
    Command c;
    while (m_midiCommands.pop(c)) {
        switch (c.kind) {
            case CommandKind::MidiStart:
                e.midi.start();
                break;
            case CommandKind::MidiStop:
                if (e.midi.stop()) released();
                break;
            case CommandKind::ExternalBeat:
                // Beats smoothed by the feeder: its tempo arrives through setTempo.
                e.midi.beat(c.time);
                break;
            case CommandKind::MidiTick:
                switch (e.midi.tick(c.time, c.immediate)) {
                    case MidiClockFollower::TickResult::Released:
                        released();
                        break;
                    case MidiClockFollower::TickResult::RunStarts:
                        e.resetRun(std::max(e.frameAt(c.time), double(e.blockStart)));
                        m_running.store(true);
                        break;
                    case MidiClockFollower::TickResult::None:
                        break;
                }
                break;
            default:
                break;
        }
    }
    // A clock whose ticks stopped coming is no longer followed.
    if (e.midi.expire(block.hostTime)) released();
    if (e.midi.placesBeats()) {
        // From raw ticks the tempo is measured here; beats from a feeder that smooths them come with its tempo.
        const bool fromTicks = e.midi.tempoFromTicks();
        if (fromTicks) e.playingTempo = e.midi.measuredTempo() / positiveOr(cfg.masterScale, 1.0);
        const double tempo = fromTicks ? e.midi.measuredTempo() : e.effectiveTempo();
        // The beat after the last one played falls where the clock predicts it.
        if (e.running && !e.countingIn && e.beatIndex > 0) {
            const double beat = 60.0 / tempo / e.main.beatScale;
            const double next = e.midi.nextBeatAfter(e.lastBeat.time, beat);
            const double last = e.frameAt(e.lastBeat.time);
            const double nominal = beat * e.sr;
            e.timeline.anchorAt(last, std::clamp(e.frameAt(next) - last, 0.5 * nominal, 1.5 * nominal));
            e.timeline.beatsSinceAnchor = e.beatOpen ? 0 : 1;
        }
    }
}

/// Tempo, phase and transport of a followed tempo-sync session.
void Metronome::followLink(const MetronomeBlock& block) noexcept {
    Engine& e = *m_engine;
    const MetronomeSettings& cfg = *e.cfg;
    SessionFollower& session = e.session;
    session.use(m_link.load(std::memory_order_acquire));
    if (session.follows(cfg.followLink)) {
        const double tempo = session.capture(e.main.beats, e.main.beatScale);
        e.playingTempo = clampTempo(tempo / positiveOr(cfg.masterScale, 1.0));
        // A run joins the session at its next beat, in its bar.
        const auto join = [&e, &session, &block](double from, bool startSession) {
            const auto at = session.joinAt(from, e.main.beatScale);
            e.resetRun(std::max(e.frameAt(at.hostTime), double(e.blockStart)));
            e.beatInBar = SessionFollower::beatInBarOf(at.beat, e.main.beats, e.main.beatScale);
            session.joined(at, startSession, block.hostTime);
        };
        switch (session.transport(e.running, m_running.load())) {
            case SessionFollower::Transport::JoinOwnStart:
                join(std::max(block.hostTime, e.startHost), true);
                break;
            case SessionFollower::Transport::JoinSession:
                join(block.hostTime, false);
                m_running.store(true);
                break;
            case SessionFollower::Transport::Stop:
                e.running = false;
                m_running.store(false);
                break;
            case SessionFollower::Transport::StopSession:
                session.stopSession(block.hostTime);
                break;
            case SessionFollower::Transport::Keep:
                break;
        }
        session.notePlaying();
        // The beat to come follows the session's timeline block by block, whatever the host clock did.
        if (e.running && !e.countingIn && session.placesNextBeat()) {
            const double next = e.frameAt(session.nextBeatTime());
            if (e.beatOpen) {
                const double begin = e.currentBeatStart();
                if (next > begin) e.timeline.length = next - begin;
            } else {
                e.timeline.anchor = next;
                e.timeline.beatsSinceAnchor = 0;
            }
        }
    }
    session.startTaken();
}

/// Fires every click that falls in the block, in time order, and notes the block's beat span.
void Metronome::placeClicks(int frames) noexcept {
    Engine& e = *m_engine;
    const double blockEnd = double(e.blockStart + frames);
    if (e.running && e.tempoDirty) {
        // The new tempo takes over at the next click, which stays where it was due.
        const double now = std::max(double(e.blockStart), e.nextMainPulse());
        if (!e.externalSync()) e.retime(now, e.beatLenFor(e.countingIn ? e.countInBeatScale() : e.main.beatScale));
    }
    e.tempoDirty = false;

    const double spanFrom = e.itemBeatAt(double(e.blockStart));
    const double countInFrom = e.countInBeatAt(double(e.blockStart));
    const bool countingInAtStart = e.countingIn;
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
        if (!e.endReached) e.preSpeak();
        const double seconds = frames / e.sr;
        e.itemSeconds += seconds;
        e.runSeconds += seconds;
    }
    if (e.endReached) e.running = false;
    {
        MetronomeBeatSpan& sp = e.span;
        sp.running = e.running && !e.countingIn && e.lastBeatItemBeat >= 0;
        sp.countingIn = e.running && e.countingIn;
        sp.toCountInBeat = e.countInBeatAt(blockEnd);
        sp.fromCountInBeat = countingInAtStart && countInFrom <= sp.toCountInBeat ? countInFrom : 0.0;
        sp.toItemBeat = e.itemBeatAt(blockEnd);
        sp.fromItemBeat = e.itemIndex == itemAtStart && spanFrom <= sp.toItemBeat
                              ? spanFrom
                              : std::max(0.0, sp.toItemBeat - frames / std::max(1.0, e.timeline.length));
        sp.beatsPerBar = e.main.beats;
        sp.itemBar = e.itemBars;
        sp.barStartItemBeat = e.barStartItemBeat;
        sp.item = &e.item();
        sp.itemChanged = e.itemIndex != itemAtStart;
    }
}

/// Adds the sounding voices to the bus.
void Metronome::mixVoices(float* left, float* right, int frames) noexcept {
    Engine& e = *m_engine;
    e.voices.mix(left, right, frames, e.gain.current * panLeft(e.pan.current),
                 e.gain.current * panRight(e.pan.current));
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
    d.barSilenced = e.silence.barSilent();
    d.beatSilenced = e.silence.beatSilenced();
    d.bar = e.bar;
    d.beatInBar = e.countingIn ? e.countInPos - e.countInLength() : std::min(e.beatInBar, e.main.beats - 1);
    d.beatIndex = e.beatIndex;
    d.countInBeat = e.countingIn ? e.countInPos + 1 : 0;
    {
        const auto plan = e.countInPlan();
        d.countInLength = plan.length();
        d.countInCounts = plan.counts;
        d.countInMode = plan.mode;
    }
    d.beatsPerBar = e.main.beats;
    d.polyBeatsPerBar = e.polyOn ? e.poly.beats : 0;
    d.pulsesPerBeat = e.main.pulses;
    d.beatScale = e.main.beatScale;
    const double nowFrame = blockEnd;
    const double beatStart = e.currentBeatStart() - (e.beatOpen ? 0.0 : e.timeline.length);
    d.beatPhase = e.timeline.length > 0.0 ? std::clamp((nowFrame - beatStart) / e.timeline.length, 0.0, 1.0) : 0.0;
    const int openBeat = e.beatOpen ? e.beatInBar : std::max(0, e.beatInBar - 1);
    d.barRemaining = std::clamp(1.0 - (openBeat + d.beatPhase) / double(e.main.beats), 0.0, 1.0);
    d.playingTempo = e.playingTempo;
    d.masterScale = positiveOr(cfg.masterScale, 1.0);
    d.sequenceIndex = e.itemIndex;
    d.nextSequenceIndex = e.nextIndex;
    d.sequencePending = e.pending;
    d.meterMapIndex = e.meterIndex;
    d.tempoMapIndex = std::max(0, e.tempoMap.segment());
    d.tempoMapBeat = e.itemBeat + 1;
    d.itemBars = e.itemBars;
    d.barAtItemStart = e.barAtItemStart;
    d.itemBeat = e.itemBeat + 1;
    d.itemSeconds = e.itemSeconds;
    d.runSeconds = e.runSeconds;
    d.tempoRampBeatStep = e.tempoMap.rampBeatStep();
    d.tempoMapAdjust = e.tempoMap.rampFraction();
    d.itemStartBarNumber = e.item().mStartBar > 0.0 ? e.item().mStartBar : 1.0;
    d.barNumber = d.itemStartBarNumber + e.itemBarsCounted;
    d.countInPending = e.countInDue;
    d.appliedTempoGeneration = e.tempoGen;
    d.silentBeats = e.main.silentBeats;
    d.accentBeats = e.main.accentBeats;
    d.polySilentBeats = e.poly.silentBeats;
    d.polyAccentBeats = e.poly.accentBeats;
    d.accentAllowed = cfg.accentAllowed;
    d.beatSeconds = e.timeline.length / e.sr;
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
    e.speech.use(e.cfg, e.sounds);
    if (!e.cfg || frames <= 0) return;
    e.sr = positiveOr(block.sampleRate, 48000.0);
    e.blockHost = block.hostTime;
    e.blockFrames = frames;
    if (const std::uint32_t seed = m_seedRequest.exchange(0)) e.random.state = seed;

    takeLevels(frames);
    takeChanges();
    takeCommands(block);
    followMidiClock(block);
    followLink(block);
    placeClicks(frames);
    mixVoices(left, right, frames);
    publishDisplay(frames);
    e.blockStart += frames;
}

}  // namespace QuilAudio
