/*
 * Builds the count-in and the spoken count from the working values and the current group, hands
 * their beat lists and options to the metronome, and fetches the voices that speak them. Both
 * configure methods take the same path: countedPreset makes a preset, configBeatCountInList turns
 * it into a list, update writes the options, and loadVoicesIfSpoken then reads the finished
 * settings. Each voice is tracked by three names, the group's, the one last asked for and the one
 * loaded; comparing them avoids repeated requests and drops late arrivals.
 */
#include "app/metronome/CountSetup.h"

#include "app/SessionState.h"
#include "app/metronome/SequenceItemBuilder.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/CountSpeech.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

using VoiceSet = std::shared_ptr<const QuilAudio::VoiceSampleSet>;

namespace {

/// The working values as the count lists read them: meter, subdivision and masks, and with `withVoice` the voice's
/// masks and words and the beats of a free meter.
MetroPreset countedPreset(const OVConfig& config, const SessionState& session, bool withVoice) {
    MetroPreset p(Meter::kFourFour, Subdivision::kBeats);
    if (!p.tempoMap.empty()) p.tempoMap.front().tempo = config.tempo->bpm();
    if (!p.meterMap.empty()) {
        MetroMeterMapInfo& e = p.meterMap.front();
        e.meter = config.metro_meter_code;
        e.subdiv = config.metro_subdiv_code;
        e.beatmask64 = config.beatmask;
        e.accentmask64 = config.accentmask;
        e.voiceaccentmask = config.voiceaccentmask;
        // Without the voice these fields keep the preset's defaults, so the count-in lists take no
        // words or free-meter beats from the session.
        if (withVoice) {
            e.voicemask64 = config.voicemask;
            e.VoiceElements = session.voiceElements;
            e.topcount = session.topCount;
            e.bardur = session.barLength;
            e.beatsonly = session.beatsOnly;
            p.usevoice = session.useVoice;
        }
    }
    return p;
}

}  // namespace

double countInScaleFactor(const MetroCountIn& c, const MetroMeterMapInfo& e) {
    const int meter = e.meter;
    const int base = int(e.notebase);
    const bool scaled = c.unit == CountUnit::Eighths || (c.unit == CountUnit::Beats && c.force_beat_quarter);
    double factor = 1.0;
    // The ranges overlap, so the order of the tests decides: meter 150 on note base 16 stops here
    // and gives 0.25 when scaled, not 2.0. In meters 300 to 500 only forced quarters change the
    // factor, to 0.5; a unit of eighths stays at 1.0 there.
    if (meter > 500 || (meter < 300 && base == 16))
        factor = scaled ? 0.25 : 1.0;
    else if ((meter < 300 && base == 2) || (meter >= 100 && meter <= 199))
        factor = scaled ? 2.0 : 1.0;
    else if (meter >= 300 && meter <= 500)
        factor = c.unit == CountUnit::Beats && c.force_beat_quarter ? 0.5 : 1.0;
    return factor;
}

CountSetup::CountSetup(QuilAudio::Metronome& metronome, OVConfig& config, const SessionState& session,
                       VoiceLookup voices)
    : m_metronome(metronome), m_config(config), m_session(session), m_voices(std::move(voices)) {}

void CountSetup::setGroupVoices(std::string countVoice, std::string cueWords) {
    m_groupCountVoice = std::move(countVoice);
    m_groupCueWords = std::move(cueWords);
    loadVoicesIfSpoken();
}

void CountSetup::loadVoicesIfSpoken() {
    // The engine's settings decide, so a caller that changes them has to do so before calling
    // this.
    if (!m_voices || !QuilAudio::CountSpeech::maySpeak(m_metronome.settings())) return;
    // The load runs elsewhere and the engine takes the set at a block boundary, so a word due before then is
    // skipped rather than played late.
    if (!m_groupCountVoice.empty() && m_groupCountVoice != m_askedCountVoice) loadCountVoice(m_groupCountVoice);
    if (!m_groupCueWords.empty() && m_groupCueWords != m_askedCueWords) loadCueWords(m_groupCueWords);
}

void CountSetup::loadCountVoice(const std::string& name) {
    if (!m_voices) return;
    // Noted before the lookup, which may answer at once: the callback compares its name with this
    // one and would drop the set otherwise.
    m_askedCountVoice = name;
    m_voices(name, [this, alive = std::weak_ptr<bool>(m_alive), name](VoiceSet set) {
        // The weak pointer is tested first, because `this` and its names may be gone by now. If A
        // was asked for and then B, A's late arrival no longer matches and is dropped.
        if (alive.expired() || name != m_askedCountVoice) return;
        if (!set) {
            // Going back to the loaded name lets loadVoicesIfSpoken ask for the failed voice
            // again; otherwise it would pass for one already asked for.
            m_askedCountVoice = m_loadedCountVoice;
            return;
        }
        m_metronome.loadCountSampleSet(std::move(set));
        m_loadedCountVoice = name;
    });
}

void CountSetup::loadCueWords(const std::string& name) {
    if (!m_voices) return;
    m_askedCueWords = name;
    m_voices(name, [this, alive = std::weak_ptr<bool>(m_alive), name](VoiceSet set) {
        if (alive.expired() || name != m_askedCueWords) return;
        if (!set) {
            m_askedCueWords = m_loadedCueWords;
            return;
        }
        m_metronome.loadCueSampleSet(std::move(set));
        m_loadedCueWords = name;
    });
}

void CountSetup::setCountInLevel(float db) {
    // configureCountIn writes the same gain from the group's stored level, so a level set here
    // lasts only until then unless the group holds it too.
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.countInGain = countLevelGain(db); });
}

void CountSetup::setCountLevel(float db) {
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.countGain = countLevelGain(db); });
}

void CountSetup::configureCountIn() {
    const MetronomePresetGroup& g = m_config.getCurrentMetroGroup();
    const MetroCountIn& c = g.countIn;
    const MetroPreset p = countedPreset(m_config, m_session, false);
    m_metronome.setCountInBeatList(configBeatCountInList(c, p));
    // The full list is made from a copy with every beat and voice bit set, so the group's own
    // count-in masks do not thin it out.
    MetroCountIn full = c;
    full.beatmask64 = full.voicemask64 = ~std::uint64_t{0};
    m_metronome.setCountInFullBeatList(configBeatCountInList(full, p));
    const Meter meter = m_config.metro_meter_code;
    const bool eighths = meter >= 300 && meter <= 500;
    const int unit = int(c.unit);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        // In meters 300 to 500 a beat is three eighths: 2 beats give a length of 6, or stay 2 when
        // quarters are forced. Unit 0 counts by the bar and leaves the length and the eighths as
        // they were; the remaining units run in the Beats mode with the eighth count as the
        // length.
        if (eighths) {
            s.countInMode = unit != 0 ? int(QuilAudio::CountInUnit::Beats) : int(QuilAudio::CountInUnit::Bar);
            if (unit == 1) {
                s.countInLength = c.force_beat_quarter ? c.beatcount : 3 * c.beatcount;
            } else if (unit != 0) {
                s.countInLength = s.countInEighths = c.eighthcount;
            }
        } else {
            s.countInMode = unit;
            s.countInLength = c.beatcount;
            s.countInEighths = c.eighthcount;
        }
        s.countInUseBarCount = c.use_barcount && meter < 400;
        s.countInBars = c.barcount;
        s.countInAllowAccent = c.allow_accent;
        s.countInSubdiv = c.use_subdiv && !(eighths && c.force_beat_quarter);
        s.countInEachPreset = g.countin_type == CountInType::EachPreset;
        s.countInEachBar = g.countin_type == CountInType::EachBar;
        s.countInRangeStart = g.countin_type == CountInType::RangeStart;
        s.countInOnly = g.countin_type == CountInType::CountOnly;
        s.countInEnabled = g.do_countin;
        s.countInGain = countLevelGain(g.metro_countin_level);
    });
    loadVoicesIfSpoken();
}

void CountSetup::configureCount() {
    const MetronomePresetGroup& g = m_config.getCurrentMetroGroup();
    const MetroPreset p = countedPreset(m_config, m_session, true);
    const MetroMeterMapInfo& e = p.meterMap.front();
    MetroCountIn count;
    count.unit = e.beatsonly ? CountUnit::Beats : g.metro_count_unit;
    // Counting only empties the beat mask and turns the clicks off below; the voice mask is set
    // separately, so the words remain.
    count.beatmask64 = g.metro_count_only ? 0 : e.beatmask64;
    count.voicemask64 = p.usevoice ? e.voicemask64 : e.beatmask64;
    count.voiceaccentmask = p.usevoice ? e.voiceaccentmask : e.accentmask64;
    count.accentmask = e.accentmask64;
    count.allow_accent = true;
    count.beatcount = e.beatsonly && e.topcount > 0 ? e.topcount : MeterSubdivInfo::getBeatsPerBarForMeterCode(e.meter);
    // Below meter 300 a beat holds two eighths, so 4 beats give 8. From 300 up the beats are
    // already eighths and both counts are equal.
    count.eighthcount = e.meter < 300 ? 2 * count.beatcount : count.beatcount;
    count.VoiceElements = e.VoiceElements;
    m_metronome.setCountBeatList(configBeatCountInList(count, p));
    // m_counting still holds the result of the previous call here, so the start beat moves only
    // when counting goes from off to on, not at each reconfiguration.
    const bool counting = p.usevoice || g.metro_use_count;
    // Counting switched on while running begins at the next bar; a count-in that runs counts into it anyway.
    if (counting && !m_counting && !m_metronome.displayState().countingIn)
        m_metronome.setCountStartBeat(m_metronome.displayState().beatIndex);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        s.countEnabled = counting;
        if (!p.usevoice) s.countWords = counting;
        s.countClicks = !g.metro_count_only;
        s.countGain = countLevelGain(g.metro_count_level);
    });
    m_counting = counting;
    loadVoicesIfSpoken();
}

}  // namespace ov
