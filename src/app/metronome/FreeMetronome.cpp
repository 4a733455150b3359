/*
 * Keeps the free metronome's working values and turns them into the item the engine plays. The set
 * and load methods write values under the rules of chooseMeter and chooseSubdivision, then call
 * apply, which builds a preset, exchanges bar and silences with the automation, stores back what
 * the engine was given and reconfigures the counts. Tempo takes a shorter path through playTempo,
 * without a new item of its own. Writing guards mark the time in which values are half written,
 * and m_nextSubdivWait carries the wished moment of change from the chooser to apply.
 * followSequence goes the other way: it copies what a set list plays into the working values and
 * applies nothing.
 */
#include "app/metronome/FreeMetronome.h"

#include <cmath>

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "app/metronome/CountSetup.h"
#include "app/metronome/PresetTempo.h"
#include "app/metronome/SequenceItemBuilder.h"
#include "app/metronome/SetListPlayer.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

MetroPreset workingPreset(const OVConfig& config, const SessionState& session) {
    MetroPreset p(Meter::kFourFour, Subdivision::kBeats);
    p.tempoMap.front().tempo = config.tempo->bpm();
    MetroMeterMapInfo& e = p.meterMap.front();
    e.subdiv = config.metro_subdiv_code;
    e.beatmask64 = config.beatmask;
    e.accentmask64 = config.accentmask;
    // The voice takes the masks of the clicks here; the stored voice masks are not read.
    e.voicemask64 = config.beatmask;
    e.voiceaccentmask = config.accentmask;
    e.meter = config.metro_meter_code;
    // Set after resetMasks, so the item is made with default accents in place of chosen ones.
    e.use_default_accents = session.masksReset;
    e.beatsonly = session.beatsOnly;
    e.topcount = session.topCount;
    e.notebase = config.metro_notebase;
    e.bardur = session.barLength;
    e.beatscale = config.metro_beat_scale;
    p.usePolybeat = config.polybeat_enabled;
    p.usePolysubdiv = config.polysubdiv_enabled;
    p.poly_beat_mix = config.polybeat_mix;
    p.poly_subdiv_mix = config.polysubdiv_mix;
    p.poly_beat_mixmod = config.polybeat_mix_mode;
    p.poly_subdiv_mixmod = config.polysubdiv_mix_mode;
    MetroMeterMapInfo& poly = p.polyMeterMap.front();
    poly.meter = config.polymetercode;
    poly.topcount = config.polybeats_per_bar;
    poly.subdiv = config.polysubdiv_code;
    poly.beatmask64 = config.polybeatmask;
    poly.accentmask64 = config.polyaccentmask;
    return p;
}

namespace {

/// The automation and the working values share a bar: the automation's first meter entry and polyrhythm follow the
/// working values `p`.
void shareBarWithAutomation(const MetroPreset& p, MetroPreset& a) {
    const MetroMeterMapInfo& e = p.meterMap.front();
    MetroMeterMapInfo& ae = a.meterMap.front();
    // The automation's own bar count and bar length are put aside, because the assignment below
    // replaces the whole entry.
    const int automationBars = ae.barcount;
    const double automationBarLength = ae.bardur;
    ae = e;
    ae.barcount = automationBars;
    ae.bardur = automationBarLength;
    a.takePolyrhythmOf(p);
    // The totals depend on the meter entry that was just replaced, so they are worked out again
    // last.
    a.updateTotals();
}

/// And the working values play the automation's silent bars and beats, and its time limit when that overrides. Its
/// tempo change is not theirs: whenever it is on, a start plays the automation's own item.
void takeAutomationSilences(const MetroPreset& a, MetroPreset& p) {
    p.bar_silence_enabled = a.bar_silence_enabled;
    p.bar_silence_mode = a.bar_silence_mode;
    p.bar_silence_audible_bars = a.bar_silence_audible_bars;
    p.bar_silence_silent_bars = a.bar_silence_silent_bars;
    p.bar_silence_audible_bars_min = a.bar_silence_audible_bars_min;
    p.bar_silence_silent_bars_min = a.bar_silence_silent_bars_min;
    p.random_beat_silence = a.random_beat_silence;
    p.random_beat_silence_ratio = a.random_beat_silence_ratio;
    p.never_silence_downbeat = a.never_silence_downbeat;
    p.stop_on_tempo_limit = a.stop_on_tempo_limit;
    if (a.overrideDuration) {
        p.timelimit = a.timelimit;
        p.usetimelimit = a.usetimelimit;
    }
}

/// The stored working values follow what the engine is given: the masks, the pulses, the beats and the beat scale.
void keepWhatPlays(OVConfig& config, SessionState& session, const QuilAudio::MetronomeSequenceItem& item,
                   const MetroMeterMapInfo& e) {
    config.beatmask.set(e.beatmask64);
    config.accentmask.set(e.accentmask64);
    config.voiceaccentmask.set(e.voiceaccentmask);
    config.voicemask.set(e.voicemask64);
    // An item without layers leaves pulses, beats and beat scale as they were.
    if (!item.mLayers.empty()) {
        const auto& l = item.mLayers.front();
        config.metro_subdiv.set(l.pulsesPerBeat);
        session.beatsPerBar.set(l.beatsPerBar);
        const Meter meter = config.metro_meter_code;
        const Subdivision sub = config.metro_subdiv_code;
        const double def =
            meter < 300 ? (sub.isTripletGrouping() ? 3.0 : 1.0) : MeterSubdivInfo::defaultBeatUnitForMeter(meter);
        // A scale equal to the default is stored as 0, which stands for "the default": in a meter
        // below 300 with a triplet subdivision, 3.0 is stored as 0.0 and 1.5 stays 1.5.
        config.metro_beat_scale.set(std::abs(l.beatScale - def) <= 0.00001 ? 0.0 : l.beatScale);
    }
    // The reset has gone into the preset as use_default_accents by now; left set, it would replace
    // the masks chosen later.
    session.masksReset.set(false);
}

}  // namespace

FreeMetronome::FreeMetronome(QuilAudio::Metronome& metronome, OVConfig& config, SessionState& session,
                             CountSetup& counts, SetListPlayer& setList, MetronomeController& host,
                             std::function<void(double bpm, double hostTime)> clockOut)
    : m_metronome(metronome),
      m_config(config),
      m_session(session),
      m_counts(counts),
      m_setList(setList),
      m_host(host),
      m_clockOut(std::move(clockOut)) {}

MetronomePresetGroup& FreeMetronome::group() { return m_config.getCurrentMetroGroup(); }

void FreeMetronome::takeLaunchTempo() {
    // The engine gets the tempo without the clock, the host or the set list being told.
    // Remembering it gives the first applyTempo a real tempo to compare with.
    m_playedTempo = m_config.tempo;
    m_metronome.setTempo(m_playedTempo.bpm());
}

void FreeMetronome::apply() {
    const Writing writing(*this);
    MetroPreset p = workingPreset(m_config, m_session);
    const MetroMeterMapInfo& e = p.meterMap.front();
    // The bar goes to the automation first, then its silences come back into `p`. The totals
    // follow, once a time limit may have been taken over.
    keepAutomation([&p](MetroPreset& a) { shareBarWithAutomation(p, a); });
    takeAutomationSilences(m_config.activeAutomatePreset(), p);
    p.updateTotals();

    QuilAudio::MetronomeSequenceItem item;
    configMetroState(item, p);
    // Has to follow configMetroState, whose layers it reads, and come before the counts below,
    // which read the masks stored here.
    keepWhatPlays(m_config, m_session, item, e);
    item.mWaitForBar = m_nextSubdivWait;
    // The factor multiplies the scale that configMetroState has just put into each layer. That is
    // right only for a freshly built item; a second pass would scale twice.
    const double factor = countInScaleFactor(group().countIn, e);
    for (auto& l : item.mLayers)
        l.countInScale *= factor;

    // While the automation's sequence runs, its own item is rebuilt in place of applying this one.
    // The new meter and masks are already in it through shareBarWithAutomation.
    if (m_metronome.isRunning() && !m_session.setList->active && m_host.isAutomatePresetSequenceActive())
        m_host.configureAutomatePresetSequenceItem(true, false);
    else
        m_metronome.applyItem(item, !m_metronome.isRunning());
    m_counts.configureCount();
    m_counts.configureCountIn();
    if (m_host.onConfigured) m_host.onConfigured();
}

void FreeMetronome::applyWorkingValues(When when) {
    // Only noted here; apply puts it into the item as mWaitForBar.
    m_nextSubdivWait = when == When::NextBar;
    if (m_session.setList->active) m_setList.updateAllItems();
    apply();
}

void FreeMetronome::setTempo(Tempo tempo) {
    const Tempo old = m_config.tempo;
    {
        // The guard ends before playTempo, so that unless an outer one is held, the host hears of
        // the tempo with writing() false again.
        const Writing writing(*this);
        m_config.tempo.set(tempo);
    }
    playTempo(tempo, old);
}

// The stored tempo has already been overwritten by now, so the one before it comes from
// m_playedTempo.
void FreeMetronome::applyTempo() { playTempo(m_config.tempo, m_playedTempo); }

// Both tempos are passed by value: applyTempo hands in m_playedTempo as `old`, and the first line
// overwrites it. Through a reference, the limit test below would compare the new tempo with
// itself.
void FreeMetronome::playTempo(Tempo tempo, Tempo old) {
    m_playedTempo = tempo;
    const double bpm = tempo.bpm();
    m_metronome.setTempo(bpm);
    // The clock goes out at the tempo heard, the set list's scale on it, which may lie outside the tempo range.
    if (m_metronome.isRunning() && m_clockOut) m_clockOut(bpm * m_metronome.tempoScale(), 0.0);
    if (m_host.onTempoChanged) m_host.onTempoChanged(tempo);
    const double limit = kCountInEighthsMaxTempo;
    // A tempo exactly on the limit belongs to the lower side: leaving it upwards is a crossing,
    // reaching it from below is not. Only a crossing rebuilds the spoken count, so a tempo being
    // dragged does not rebuild it at each step.
    const bool crossed = (old.bpm() <= limit && limit < bpm) || (bpm <= limit && limit < old.bpm());
    if (m_metronome.isRunning() && group().metro_use_count && crossed) m_counts.configureCount();
    if (m_session.setList->active) m_setList.updateAllItems();
}

void FreeMetronome::resetMasks() {
    // All 64 beats sound and only the first has an accent, until the next apply asks for the
    // default accents.
    m_config.beatmask.set(~std::uint64_t{0});
    m_config.accentmask.set(1);
    m_session.masksReset.set(true);
}

void FreeMetronome::setSubdivision(Subdivision code, When when) {
    const Writing writing(*this);
    m_nextSubdivWait = when == When::NextBar;
    chooseSubdivision(code);
    apply();
}

void FreeMetronome::chooseSubdivision(Subdivision code) {
    const Meter meter = m_config.metro_meter_code;
    const bool silencesBeats = code == 105 || (code >= 400 && code <= 402);
    // Compared with the stored code before that is overwritten, so choosing the same subdivision
    // again keeps the masks.
    if (meter >= 300 && meter <= 500 && code != m_config.metro_subdiv_code && silencesBeats) resetMasks();
    m_config.metro_subdiv_code.set(code);
    // On the basic page the choice goes to the basic group's first preset, and the normal page's
    // remembered subdivision stays untouched for showNormalPage.
    if (m_config.use_basic_met) {
        keepBasicGroup([code](MetronomePresetGroup& basic) {
            if (basic.count() > 0 && !basic.getPreset(0).meterMap.empty())
                basic.getPreset(0).meterMap.front().subdiv = code;
        });
    } else {
        m_config.last_main_metro_subdiv_code.set(code);
    }
}

void FreeMetronome::setMeter(Meter code, MeterChoice choice, When when) {
    const Writing writing(*this);
    m_nextSubdivWait = when == When::NextBar;
    chooseMeter(code, choice);
    apply();
}

void FreeMetronome::chooseMeter(Meter code, MeterChoice choice) {
    const double scale = choice.beatScale;
    const int noteBase = choice.noteBase;
    const bool keepMasks = choice.keepMasks;
    const Meter oldMeter = m_config.metro_meter_code;
    const int oldBase = int(m_config.metro_notebase.get());
    // A stored scale of 0 stands for the note base's default, which has to be filled in before it
    // can be compared or divided by.
    const double oldScale = m_config.metro_beat_scale != 0.0 ? m_config.metro_beat_scale
                                                             : MeterSubdivInfo::defaultBeatUnitForNotebase(oldBase);
    const int n = noteBase != 0 ? noteBase : MeterSubdivInfo::getNoteBaseForMeterCode(code);
    m_config.metro_notebase.set(NoteBase(n));
    // With the same meter and the same scale, masks, subdivision and tempo stay as they are. A
    // chosen scale of 0 is compared as 0, not as the default it stands for.
    if (!(code == oldMeter && std::abs(oldScale - scale) <= 0.0001)) {
        if (!keepMasks) resetMasks();
        if (oldBase != n) {
            struct BaseDefaults {
                int base;
                Subdivision subdiv;
                // The pointer names the base class OVSettings, as a pointer to an inherited member
                // has the type of the class that declares it.
                Setting<double> OVSettings::*scale;
            };
            const BaseDefaults defaults[] = {{4, Subdivision::kBeats, &OVConfig::metro_4beat_scale},
                                             {2, Subdivision::kHalfNotes, &OVConfig::metro_2beat_scale},
                                             {8, Subdivision::kEighths, &OVConfig::metro_8beat_scale},
                                             {16, Subdivision::kSixteenths, &OVConfig::metro_16beat_scale}};
            // A new note base brings its usual subdivision and, when no scale was chosen, its
            // stored scale. A base outside the table changes neither.
            for (const auto& d : defaults)
                if (d.base == n) {
                    m_config.metro_subdiv_code.set(d.subdiv);
                    if (scale == 0.0) m_config.metro_beat_scale.set(m_config.*(d.scale));
                }
        }
        m_config.metro_meter_code.set(code);
        // Code 0 is the free meter: the number of beats already set stays, and only beatsOnly is
        // switched on.
        if (code != 0) {
            m_session.topCount.set(MeterSubdivInfo::getBeatsPerBarForMeterCode(code));
            m_session.beatsOnly.set(false);
        } else {
            m_session.beatsOnly.set(true);
        }
        if (scale != 0.0) m_config.metro_beat_scale.set(scale);
        // Keeps the eighth note at its speed across the change by converting the beat. From base 4
        // at scale 1.0 and 120 bpm to base 8 at scale 3.0, the ratio is 8 / 4 = 2 and the tempo
        // 120 * 1.0 * 2 / 3.0 = 80.
        if (group().eighth_equals_eighth) {
            double x = scale != 0.0 ? scale : m_config.metro_beat_scale;
            if (x == 0.0) x = MeterSubdivInfo::defaultBeatUnitForNotebase(n);
            const double ratio = (n != 0 && oldBase != 0) ? double(n) / double(oldBase) : 1.0;
            const double tempo = m_config.tempo->bpm() * oldScale * ratio / x;
            if (tempo != m_config.tempo->bpm() && tempo > 0.0) setTempo(Tempo::clamped(tempo));
        }
    }
    // Remembered for the return from the basic page, so nothing is stored while that page is in
    // use.
    if (!m_config.use_basic_met) {
        m_config.last_main_metro_meter_code = m_config.metro_meter_code;
        m_config.last_main_metro_subdiv_code = m_config.metro_subdiv_code;
        m_config.last_main_metro_notebase = m_config.metro_notebase;
    }
}

void FreeMetronome::loadPreset(int index) {
    const Writing writing(*this);
    // A copy: setting the meter may rebuild the group's items, and the editors may replace the preset meanwhile.
    const MetroPreset preset = group().getPreset(index);
    const MetroMeterMapInfo& e = preset.meterMap.front();
    const double scale =
        e.beatscale != 0.0 ? e.beatscale : MeterSubdivInfo::defaultBeatUnitForNotebase(int(e.notebase));
    // Comes before the fields below, because choosing a meter may reset the masks, the beats and
    // the subdivision that the entry then sets.
    takePresetMeter(e, {scale, int(e.notebase), false});

    OVConfig& c = m_config;
    // With usemetbeats off, the empty masks leave no beat to click.
    c.beatmask.set(preset.usemetbeats ? e.beatmask64 : 0);
    c.accentmask.set(preset.usemetbeats ? e.accentmask64 : 0);
    c.voicemask.set(e.voicemask64);
    m_session.voiceElements.set(e.VoiceElements);
    // The entry's own voice accents count only for a voice preset in an active set list; otherwise
    // they follow the accent mask written just above.
    c.voiceaccentmask.set(preset.usevoice && m_session.setList->active ? e.voiceaccentmask : c.accentmask);
    m_session.beatsOnly.set(e.beatsonly);
    m_session.topCount.set(e.topcount);
    c.metro_notebase.set(e.notebase);
    m_session.barLength.set(e.bardur);
    // The choosers may have asked for default accents; the preset brings its own masks, so the
    // request is withdrawn.
    m_session.masksReset.set(false);
    m_session.useVoice.set(preset.usevoice);
    c.metro_beat_scale.set(scale);
    const MetroMeterMapInfo& poly = preset.polyMeterMap.front();
    c.polybeats_per_bar.set(poly.topcount);
    c.polybeat_enabled.set(preset.usePolybeat);
    c.polysubdiv_enabled.set(preset.usePolysubdiv);
    c.polybeat_mix.set(preset.poly_beat_mix);
    c.polysubdiv_mix.set(preset.poly_subdiv_mix);
    c.polybeat_mix_mode.set(preset.poly_beat_mixmod);
    c.polysubdiv_mix_mode.set(preset.poly_subdiv_mixmod);
    c.polysubdiv_code.set(poly.subdiv);
    c.polybeatmask.set(preset.usemetbeats ? poly.beatmask64 : 0);
    c.polyaccentmask.set(preset.usemetbeats ? poly.accentmask64 : 0);

    // Filled in only now: the tempo may have been converted by chooseMeter, and note base and
    // scale are the preset's.
    PresetTempoContext context;
    context.tempo = c.tempo;
    context.noteBase = int(c.metro_notebase.get());
    context.beatScale = c.metro_beat_scale;
    context.restorePresetTempo = c.restore_preset_tempo;
    context.sequenceActive = m_session.setList->active;
    // No tempo, or one of zero or less, leaves the working tempo alone. It is set before apply, so
    // the item is built at the new tempo.
    if (const auto tempo = tempoForLoadedPreset(group(), index, context); tempo && *tempo > 0.0)
        setTempo(Tempo::clamped(*tempo));

    apply();

    if (preset.usedrone) {
        c.droneSequencePreset = preset.drone;
        // Changed in the working copy only; the preset keeps its length.
        c.droneSequencePreset.length_beats = 0.0;
        if (m_host.onPresetDroneLoaded) m_host.onPresetDroneLoaded();
    }
}

// The meter goes first, since a new note base puts its default subdivision in place. Both steps
// can reset the masks, so callers write theirs afterwards.
void FreeMetronome::takePresetMeter(const MetroMeterMapInfo& e, MeterChoice choice) {
    chooseMeter(e.meter, choice);
    m_nextSubdivWait = true;
    chooseSubdivision(e.subdiv);
}

bool FreeMetronome::loadPresetMeter(int index) {
    const MetronomePresetGroup& g = group();
    // Both checks come before anything is written, so a false result leaves the working values
    // untouched.
    if (index < 0 || index >= g.count()) return false;
    const MetroPreset preset = g.getPreset(index);
    if (preset.meterMap.empty()) return false;
    const Writing writing(*this);
    const MetroMeterMapInfo& e = preset.meterMap.front();
    takePresetMeter(e, {});
    m_config.beatmask.set(e.beatmask64);
    m_config.accentmask.set(e.accentmask64);
    // The preset's tempo is taken only if the user's setting and the preset both ask for it and it
    // is above zero.
    if (m_config.restore_preset_tempo && preset.usetempo && !preset.tempoMap.empty() &&
        preset.tempoMap.front().tempo > 0)
        setTempo(Tempo::clamped(preset.tempoMap.front().tempo));
    apply();
    return true;
}

bool FreeMetronome::followSequence(const QuilAudio::MetronomeDisplayState& d) {
    // During a count-in with a sequence pending, the item about to start is shown, not the one
    // just left.
    const int playing = d.countingIn && d.sequencePending ? d.nextSequenceIndex : d.sequenceIndex;
    if (playing == m_followedItem && d.meterMapIndex == m_followedMeterIndex) return false;
    // Noted before the range check below, so an entry that is not there is looked up once and not
    // again at each call.
    m_followedItem = playing;
    m_followedMeterIndex = d.meterMapIndex;
    const MetroPreset& preset = group().getPreset(playing);
    const int index = d.meterMapIndex;
    if (index < 0 || index >= int(preset.meterMap.size())) return false;
    const Writing writing(*this);
    OVConfig& c = m_config;
    const MetroMeterMapInfo& e = preset.meterMap[std::size_t(index)];
    // The values are written directly, not through the choosers, whose rules could reset the masks
    // or convert the tempo of an entry already playing.
    c.tempo.set(Tempo::clamped(m_metronome.requestedTempo()));
    c.metro_meter_code.set(e.meter);
    if (!c.use_basic_met) c.last_main_metro_meter_code.set(e.meter);
    c.metro_subdiv_code.set(e.subdiv);
    c.beatmask.set(e.beatmask64);
    c.accentmask.set(e.accentmask64);
    m_session.beatsPerBar.set(d.beatsPerBar);
    const double unit =
        e.meter < 300 && e.subdiv.isTripletGrouping() ? 3.0 : MeterSubdivInfo::defaultBeatUnitForMeter(e.meter);
    // Stored in the same form as in keepWhatPlays, with 0 for a scale that matches the default.
    c.metro_beat_scale.set(std::abs(unit - e.beatscale) < 0.00001 ? 0.0 : e.beatscale);
    // The polyrhythm list may be shorter than the meter list; past its end the earlier polyrhythm
    // values stay.
    if (index < int(preset.polyMeterMap.size())) {
        const MetroMeterMapInfo& p = preset.polyMeterMap[std::size_t(index)];
        c.polymetercode.set(p.meter);
        c.polysubdiv_code.set(p.subdiv);
        c.polybeatmask.set(p.beatmask64);
        c.polyaccentmask.set(p.accentmask64);
    }
    // The engine reports the beats it really plays; zero or less keeps the last known number.
    if (d.polyBeatsPerBar > 0) c.polybeats_per_bar.set(d.polyBeatsPerBar);
    c.polybeat_enabled.set(preset.usePolybeat);
    c.polysubdiv_enabled.set(preset.usePolysubdiv);
    c.polybeat_mix.set(preset.poly_beat_mix);
    c.polysubdiv_mix.set(preset.poly_subdiv_mix);
    c.polybeat_mix_mode.set(preset.poly_beat_mixmod);
    c.polysubdiv_mix_mode.set(preset.poly_subdiv_mixmod);
    return true;
}

void FreeMetronome::showBasicPage() {
    const Writing writing(*this);
    OVConfig& c = m_config;
    // Expects use_basic_met to be on already: with it off, chooseMeter would store this meter as
    // the normal page's own.
    chooseMeter(Meter::kOneFour, {});  // one beat a bar
    c.voicemask.set(0);
    c.voiceaccentmask.set(0);
    c.beatmask.set(1);
    c.accentmask.set(1);
    m_session.masksReset.set(false);
    m_session.topCount.set(1);
    m_session.beatsOnly.set(false);
    c.polybeat_enabled.set(false);
    c.polysubdiv_enabled.set(false);
    // Read after the meter is chosen, as a change of note base would overwrite the subdivision.
    if (c.basic_keeps_state) {
        const MetronomePresetGroup& basic = c.basicGroup;
        if (basic.count() > 0 && !basic.getPreset(0).meterMap.empty())
            c.metro_subdiv_code.set(basic.getPreset(0).meterMap.front().subdiv);
    }
    m_session.useVoice.set(false);
    // Done before apply, which configures the count-in from the current group.
    keepBasicGroup([](MetronomePresetGroup& b) { b.countIn.unit = CountUnit::Beats; });
    apply();
}

void FreeMetronome::showNormalPage() {
    const Writing writing(*this);
    OVConfig& c = m_config;
    // The subdivision chosen on the basic page carries over unless the basic page keeps its own.
    if (!c.basic_keeps_state && !m_session.setList->active) c.last_main_metro_subdiv_code = c.metro_subdiv_code;
    // Copied first, because chooseMeter stores its own result in last_main_metro_subdiv_code once
    // the basic page is off.
    const Subdivision subdiv = c.last_main_metro_subdiv_code;
    // Set after the meter: a change of note base would otherwise put the family's default subdivision in its place.
    chooseMeter(c.last_main_metro_meter_code, {});
    m_nextSubdivWait = false;
    chooseSubdivision(subdiv);
    apply();
}

void FreeMetronome::keepAutomation(const std::function<void(MetroPreset&)>& edit) {
    // With a group document the edit goes through it; without one, it is made directly on the
    // configuration's preset.
    if (MetronomeGroupDocument* groups = m_host.groupDocument())
        groups->keepPlayedAutomation(edit);
    else
        edit(m_config.activeAutomatePreset());
}

void FreeMetronome::keepBasicGroup(const std::function<void(MetronomePresetGroup&)>& edit) {
    if (MetronomeGroupDocument* groups = m_host.groupDocument())
        groups->keepPlayedBasicGroup(edit);
    else
        edit(m_config.basicGroup);
}

}  // namespace ov
