/*
 * Turns control calls into work for the audio thread along two routes. Lasting state is edited in
 * m_settings or m_sounds and handed over as a fresh copy; one-off events such as starts, stops and
 * sequence jumps are queued as commands. A setting that has to count as new even when its value is
 * unchanged bumps a generation counter in the same update as the value. Some calls build on
 * earlier ones: the item count has to be set before items can be stored, and click sets have to be
 * loaded before the random sound count can include them.
 */
#include "quilaudio/metronome/Metronome.h"

#include <algorithm>
#include <cmath>

#include "quilaudio/metronome/MetronomeLevels.h"
#include "quilaudio/metronome/PlayingTempo.h"

// The control thread's side of the metronome: settings published whole, commands and clock events into their
// rings, the beat marks out. The audio thread's side is in MetronomeRun.cpp.

namespace QuilAudio {

/// The free metronome's first meter entry and its polyrhythm partner, made when missing.
static MetronomeBeatLayer& freeLayer(MetronomeSettings& s, bool poly = false) {
    // An item applied without meter entries gets a default one here as soon as a setter changes
    // it. Only entry 0 is handed out, so the setters leave later entries of a meter map as they
    // are.
    if (s.freeItem.mLayers.empty()) s.freeItem.mLayers.push_back(MetronomeBeatLayer{});
    // Keeps one polyrhythm entry for each meter entry. With the size already right this moves
    // nothing, so a reference from an earlier call stays valid.
    s.freeItem.mPolyLayers.resize(s.freeItem.mLayers.size());
    return poly ? s.freeItem.mPolyLayers[0] : s.freeItem.mLayers[0];
}

// Copies the whole settings, so the audio thread never reads the object that the control thread
// goes on changing. The set list is behind a shared pointer and is not duplicated by this; that is
// why its setters replace the list instead of editing it.
void Metronome::publish() { m_settingsHandoff.publish(std::make_unique<MetronomeSettings>(m_settings)); }

void Metronome::setTempo(double bpm) {
    if (!usableTempo(bpm)) return;
    update([&](MetronomeSettings& s) {
        s.tempo = bpm;
        // The free metronome's item carries the working tempo too: its start would otherwise bring back the tempo
        // it was given with.
        s.freeItem.mTempo = bpm;
        // tempoChanged() compares this counter with the one the audio thread reports back, so it
        // stays true until this tempo is taken over.
        ++s.tempoGeneration;
    });
}

void Metronome::setTempoScale(double scale) {
    if (!usableTempo(scale)) return;
    update([&](MetronomeSettings& s) { s.masterScale = scale; });
}

void Metronome::setBeatsPerBar(int beats, bool immediate) {
    // An out-of-range count is ignored, not clamped: the old meter stays and nothing is published.
    if (beats < 1 || beats > kMaxBeatsPerBar) return;
    update([&](MetronomeSettings& s) {
        freeLayer(s).beatsPerBar = beats;
        // Both counters change within one update, so the audio thread cannot receive the new meter
        // without the request to apply it early.
        if (immediate) ++s.immediateGeneration;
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
        // Needs the main scale set on the line before, since an unusable polyScale falls back to
        // it. With scale 0.5 and polyScale 0, both layers get 0.5; with both unusable, both get
        // 1.0.
        freeLayer(s, true).beatScale = polyScale > 0.0 && std::isfinite(polyScale) ? polyScale : freeLayer(s).beatScale;
        if (immediate) ++s.immediateGeneration;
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
        // Called only for its side effect: mLayers must hold an entry before its size is used
        // below, or the polyrhythm list would be assigned zero entries.
        freeLayer(s);
        // Every meter entry gets the same polyrhythm layer, replacing whatever an applied item had
        // brought along.
        s.freeItem.mPolyLayers.assign(s.freeItem.mLayers.size(), layer);
        s.polyEnabled = enabled;
        ++s.freeItemGeneration;
    });
}

void Metronome::applyItem(const MetronomeSequenceItem& item, bool immediate) {
    update([&](MetronomeSettings& s) {
        s.freeItem = item;  // an item without meter entries plays nothing
        // The item may bring fewer or more polyrhythm entries than meter entries; missing ones are
        // filled with defaults and extra ones dropped.
        s.freeItem.mPolyLayers.resize(s.freeItem.mLayers.size());
        s.polyEnabled = item.mUsePolyBeat || item.mUsePolySubdiv;
        // An item without a usable tempo leaves the working tempo and its counter alone, so the
        // metronome keeps its present speed.
        if (usableTempo(item.mTempo)) {
            s.tempo = item.mTempo;
            ++s.tempoGeneration;
        }
        if (immediate) ++s.immediateGeneration;
        ++s.freeItemGeneration;
        // The silence training is kept beside the free item in the settings, so it has to be
        // copied out of the item; values set earlier through setBarSilence or setRandomBeatSilence
        // are overwritten.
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
        s.gain = heldLevel(gain, 0.0f, kMaxMetronomeGain, 0.0f);
        // The gain is a target that the audio thread glides to; bumping this counter marks the
        // change as immediate. The other level setters work the same way.
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setPan(bool immediate, float pan) {
    update([&](MetronomeSettings& s) {
        s.pan = heldLevel(pan, -1.0f, 1.0f, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setBeatVolume(bool immediate, float gain) {
    update([&](MetronomeSettings& s) {
        s.beatVolume = heldLevel(gain, 0.0f, kMaxMetronomeGain, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setVoiceVolume(bool immediate, float gain) {
    update([&](MetronomeSettings& s) {
        s.voiceVolume = heldLevel(gain, 0.0f, kMaxMetronomeGain, 0.0f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setPolyBeatMix(bool immediate, float mix) {
    update([&](MetronomeSettings& s) {
        s.polyBeatMix = heldLevel(mix, 0.0f, 1.0f, 0.5f);
        if (immediate) ++s.levelSnapGeneration;
    });
}
void Metronome::setPolySubdivMix(bool immediate, float mix) {
    update([&](MetronomeSettings& s) {
        s.polySubdivMix = heldLevel(mix, 0.0f, 1.0f, 0.5f);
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
        // The finite test comes first because clamp would pass a NaN through. So 1.4 becomes 1.0,
        // while NaN and infinity both become 0.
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
    // The count ends at the first slot without sounds, so the counted slots are all loaded. Asking
    // for 5 with slots 0 to 2 filled and 3 empty gives 3. It is worked out only here: a set loaded
    // later does not raise it until this is called again.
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
void Metronome::setCountStartBeat(int beatIndex) {
    update([&](MetronomeSettings& s) {
        s.countStartBeat = std::max(0, beatIndex);
        // Lets the same beat index be requested twice in a row and still be noticed as a new
        // request.
        ++s.countStartGeneration;
    });
}

void Metronome::setSequenceItemCount(int count) {
    if (count < 0) return;
    // Works on a copy, because the published list may still be in use by the audio thread. Growing
    // appends default items, shrinking drops the tail, and the items that remain keep their
    // contents.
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
    // With 4 items in the list, firstIndex 2 and 5 items given, n is 2: items 2 and 3 are replaced
    // and the other three given are dropped.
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
    // A jump is an event, so it is queued and not stored in the settings. While stopped there is
    // no bar line to wait for, so the jump is always marked immediate. Only negative indexes are
    // turned away here; the index is not compared with the length of the list.
    m_commands.push(Command{CommandKind::SequenceIndex, 0.0, index, immediate || !isRunning()});
}

void Metronome::setSequenceLoopStart(int index) {
    update([&](MetronomeSettings& s) { s.loopStart = index; });
}
void Metronome::setSequenceLoopEnd(int index) {
    update([&](MetronomeSettings& s) { s.loopEnd = index; });
}

bool Metronome::loadClickSampleSet(std::shared_ptr<const ClickSampleSet> set, int slot) {
    // Refusing empty sets keeps the set already in the slot, and nothing is published.
    if (slot < 0 || slot >= MetronomeSounds::kSlots || !set || set->empty()) return false;
    m_sounds.clicks[std::size_t(slot)] = std::move(set);
    m_soundsHandoff.publish(std::make_unique<MetronomeSounds>(m_sounds));
    return true;
}

void Metronome::loadCountSampleSet(std::shared_ptr<const VoiceSampleSet> set) {
    // Unlike a click set, a null set is accepted here: it replaces the voice loaded before.
    m_sounds.countVoice = std::move(set);
    m_soundsHandoff.publish(std::make_unique<MetronomeSounds>(m_sounds));
}

void Metronome::loadCueSampleSet(std::shared_ptr<const VoiceSampleSet> set) {
    m_sounds.cueVoice = std::move(set);
    m_soundsHandoff.publish(std::make_unique<MetronomeSounds>(m_sounds));
}

void Metronome::start(double atHostTime, int startBar, int startBeat) {
    // Runs before anything is queued, so the hook has finished by the time the audio thread can
    // see the start.
    if (m_beforeStart) m_beforeStart();
    m_running.store(true);
    // A relaxed read is enough, as only the control thread writes this counter.
    const std::uint32_t number = m_startsRequested.load(std::memory_order_relaxed) + 1;
    m_commands.push(
        Command{CommandKind::Start, atHostTime, std::max(0, startBar), false, std::max(0, startBeat), number});
    // Stored after the push, with release order, so a thread that reads the new number through
    // startsRequested() also sees what was written before it. The number travels in the command as
    // well, which lets a block's span be matched to the start it belongs to.
    m_startsRequested.store(number, std::memory_order_release);
}

void Metronome::stop() {
    // isRunning() turns false at once, while the clicks end only when the audio thread takes the
    // command.
    m_running.store(false);
    m_commands.push(Command{CommandKind::Stop, 0.0, 0, false});
}

// The pointer is not owned: the session has to outlive its use here, until another one or nullptr
// is set.
void Metronome::setLinkSync(LinkSync* link) { m_link.store(link); }

int Metronome::getBeatMarks(BeatMapInfo* out, int capacity, double from, double to) {
    return m_marks.copy(out, capacity, from, to);
}

void Metronome::midiClockTick(double t, bool followed) noexcept {
    // Clock events have a ring of their own because they come from the MIDI thread, and m_commands
    // is already filled by the control thread. The `followed` flag travels in the command's
    // `immediate` field.
    m_midiCommands.push(Command{CommandKind::MidiTick, t, 0, followed});
}
void Metronome::midiStart(double t) noexcept { m_midiCommands.push(Command{CommandKind::MidiStart, t, 0, false}); }
void Metronome::midiStop(double t) noexcept { m_midiCommands.push(Command{CommandKind::MidiStop, t, 0, false}); }
void Metronome::externalBeat(double t) noexcept {
    m_midiCommands.push(Command{CommandKind::ExternalBeat, t, 0, false});
}

int Metronome::requestedBeatsPerBar() const noexcept {
    // Reads the control thread's copy, so it tells what was asked for, which may not be playing
    // yet. An item without meter entries reports 0 beats here, and the two getters below report 1;
    // none of them adds an entry as freeLayer would.
    return m_settings.freeItem.mLayers.empty() ? 0 : m_settings.freeItem.mLayers[0].beatsPerBar;
}
double Metronome::requestedBeatScale() const noexcept {
    return m_settings.freeItem.mLayers.empty() ? 1.0 : m_settings.freeItem.mLayers[0].beatScale;
}
int Metronome::subdivision() const noexcept {
    return m_settings.freeItem.mLayers.empty() ? 1 : m_settings.freeItem.mLayers[0].pulsesPerBeat;
}

}  // namespace QuilAudio
