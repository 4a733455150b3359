#include "quilaudio/drone/DroneSequencer.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {
constexpr double kCatchUpBeats = 0.5;
}

DroneSequencer::DroneSequencer() { publish(); }
DroneSequencer::~DroneSequencer() = default;

void DroneSequencer::publish() { m_handoff.publish(std::make_unique<DroneSequencerSettings>(m_settings)); }

void DroneSequencer::setSequence(const DroneSequence& sequence) {
    m_settings.sequence = sequence;
    publish();
}
void DroneSequencer::setAudible(bool on) {
    m_settings.audible = on;
    publish();
}
void DroneSequencer::setTranspose(int semitones) {
    m_settings.transpose = semitones;
    publish();
}
void DroneSequencer::setCustomTemperament(bool on, const std::array<double, 12>& cents) {
    m_settings.customTemperament = on;
    m_settings.temperamentCents = cents;
    publish();
}
void DroneSequencer::setLevel(float level) {
    m_settings.level = std::isfinite(level) ? std::max(0.0f, level) : 0.0f;
    publish();
}

DroneSequencerState DroneSequencer::state() const noexcept {
    DroneSequencerState s = m_state.read();
    // A restart not yet taken by the audio thread: what was published belongs to the run before.
    if (s.run != m_run.load(std::memory_order_acquire)) s.finished = false;
    return s;
}

void DroneSequencer::releaseAll(DroneNoteSink& sink, int offset) noexcept {
    for (auto& s : m_sounding) {
        if (s.voice >= 0) sink.droneNoteOff(s.voice, offset);
        s.voice = -1;
    }
}

void DroneSequencer::render(double fromBeat, double toBeat, double beatsPerBar, int frames,
                            DroneNoteSink& sink) noexcept {
    play(nullptr, fromBeat, toBeat, beatsPerBar, frames, sink, 0.0);
}

void DroneSequencer::renderSequence(const DroneSequence& sequence, double fromBeat, double toBeat, double beatsPerBar,
                                    int frames, DroneNoteSink& sink, double loopBeats) noexcept {
    play(&sequence, fromBeat, toBeat, beatsPerBar, frames, sink, loopBeats);
}

namespace {

// The level of a note: its own velocity, or that of the dynamics mark in force at its start, gliding from the
// mark's value to its end value over the mark's duration; scaled by the sequencer's level.
float noteVelocity(const DroneSequence& seq, const DroneNotePos& pos, const DroneNote& n, double beatsPerBar,
                   float level) noexcept {
    DroneDynamics dyn;
    float velocity = n.velocity >= 0.0f ? n.velocity : 1.0f;
    if (n.velocity < 0.0f && seq.getDynamicsAt(pos, beatsPerBar, dyn)) {
        velocity = float(dyn.value);
        if (dyn.duration > 0.0) {
            auto markIt = seq.dynamics.upper_bound(pos);
            const double markAt = std::prev(markIt)->first.absoluteBeat(beatsPerBar);
            const double f = std::clamp((pos.absoluteBeat(beatsPerBar) - markAt) / dyn.duration, 0.0, 1.0);
            velocity = float(dyn.value + (dyn.endvalue - dyn.value) * f);
        }
    }
    return std::clamp(velocity * level, 0.0f, 1.0f);
}

}  // namespace

int DroneSequencer::BlockSpan::offsetOf(double beat) const noexcept {
    return std::clamp(int(std::llround((beat - fromBeat) / span * frames)), 0, frames - 1);
}

void DroneSequencer::play(const DroneSequence* given, double fromBeat, double toBeat, double beatsPerBar, int frames,
                          DroneNoteSink& sink, double loopBeats) noexcept {
    const DroneSequencerSettings* cfg = m_handoff.acquire();
    if (!cfg || frames <= 0) return;
    const DroneSequence& seq = follow(*cfg, given ? *given : cfg->sequence, fromBeat, sink);
    if (!(beatsPerBar > 0.0) || !std::isfinite(beatsPerBar)) beatsPerBar = 4.0;
    if (!cfg->audible) releaseAll(sink);
    if (!std::isfinite(fromBeat) || !std::isfinite(toBeat) || !(toBeat > fromBeat)) return;

    const double from = catchUpFrom(fromBeat);
    if (!(toBeat > from)) {
        m_state.publish(m_play);
        return;
    }
    m_playedTo = toBeat;
    const BlockSpan block{fromBeat, toBeat - fromBeat, frames};
    releaseEnded(toBeat, block, sink);

    const double length = loopBeats > 0.0 && std::isfinite(loopBeats) ? loopBeats : seq.getLength(beatsPerBar);
    m_play.length = length;
    if (length <= 0.0) {
        m_state.publish(m_play);
        return;
    }
    if (m_carry) {
        m_carry = false;
        carryOver(seq, *cfg, from, beatsPerBar, length, sink);
    }
    playPasses(seq, *cfg, from, toBeat, beatsPerBar, length, block, sink);
    const double here = std::fmod(std::max(0.0, toBeat), length);
    m_play.position = here;
    const DroneNotePos p = seq.positionFor(here, beatsPerBar);
    m_play.bar = seq.isAbsolute() ? int(here / beatsPerBar) : p.bar;
    m_play.beat = float(seq.isAbsolute() ? std::fmod(here, beatsPerBar) : p.beat);
    m_state.publish(m_play);
}

const DroneSequence& DroneSequencer::follow(const DroneSequencerSettings& cfg, const DroneSequence& which,
                                            double fromBeat, DroneNoteSink& sink) noexcept {
    const bool changed = &cfg != m_current || &which != m_playing;
    m_current = &cfg;
    m_playing = &which;
    const bool restart = m_restart.exchange(false);
    if (!restart && !changed) return which;
    // Changed as the run goes on (an edit while it plays, new settings): the run keeps its place and what sounds
    // is brought in line with the new sequence in the block. A restart or a jump starts the run again.
    if (!restart && m_playedTo >= 0.0 && std::abs(fromBeat - m_playedTo) < kCatchUpBeats) {
        m_carry = true;
        return which;
    }
    releaseAll(sink);
    m_play = DroneSequencerState{};
    m_play.run = m_run.load(std::memory_order_acquire);
    m_playedTo = -1.0;
    m_carry = false;
    return which;
}

bool DroneSequencer::soundOf(const DroneSequence& seq, const DroneSequencerSettings& cfg, const DroneNotePos& pos,
                             const DroneNote& n, double beatsPerBar, float repeatShift, bool hasKey,
                             Sound& out) const noexcept {
    if (n.isRest() || n.muted || !cfg.audible) return false;
    float note = n.note + float(cfg.transpose);
    if (!(n.fermata && seq.auto_trans_ignore_fermata)) note += repeatShift;
    const bool tempered = hasKey ? m_play.temperament : cfg.customTemperament;
    if (tempered) {
        const int degree = ((int(std::lround(note)) - m_play.key) % 12 + 12) % 12;
        note += float(cfg.temperamentCents[std::size_t(degree)] / 100.0);
    }
    if (!std::isfinite(note)) return false;
    out = {note, noteVelocity(seq, pos, n, beatsPerBar, cfg.level)};
    return true;
}

void DroneSequencer::carryOver(const DroneSequence& seq, const DroneSequencerSettings& cfg, double from,
                               double beatsPerBar, double length, DroneNoteSink& sink) noexcept {
    // The notes of the new sequence that span `from`: those sounding already as they are go on; the others start
    // now. Whatever else sounds stops.
    struct Start {
        Sound sound;
        double startBeat, endBeat;
    };
    std::array<Start, kMaxSounding> starts{};
    std::size_t startCount = 0;
    std::array<bool, kMaxSounding> kept{};
    const int passes = seq.repeat_forever ? -1 : std::max(1, seq.repeat_count);
    const auto pass = static_cast<long long>(std::floor(std::max(0.0, from) / std::max(length, 1e-9)));
    if (length > 0.0 && (passes < 0 || pass < passes)) {
        const double base = double(pass) * length;
        const float repeatShift = seq.getRepeatTranspose(int(pass));
        for (const auto& [pos, n] : seq.events) {
            const double at = base + pos.absoluteBeat(beatsPerBar);
            const double end = std::min(at + n.lengthBeats(beatsPerBar), base + length);
            if (at >= from || end <= from) continue;
            const bool hasKey = followKey(seq, cfg, pos, beatsPerBar, repeatShift);
            Sound sound;
            if (!soundOf(seq, cfg, pos, n, beatsPerBar, repeatShift, hasKey, sound)) continue;
            bool sounding = false;
            for (std::size_t i = 0; i < m_sounding.size() && !sounding; ++i) {
                Sounding& s = m_sounding[i];
                if (s.voice < 0 || kept[i] || s.startBeat != at || s.sound.note != sound.note ||
                    s.sound.velocity != sound.velocity)
                    continue;
                kept[i] = sounding = true;
                s.endBeat = end;
            }
            if (!sounding && startCount < starts.size()) starts[startCount++] = {sound, at, end};
        }
    }
    for (std::size_t i = 0; i < m_sounding.size(); ++i) {
        if (m_sounding[i].voice >= 0 && !kept[i]) {
            sink.droneNoteOff(m_sounding[i].voice, 0);
            m_sounding[i].voice = -1;
        }
    }
    for (std::size_t i = 0; i < startCount; ++i)
        startNote(starts[i].sound, 0, starts[i].startBeat, starts[i].endBeat, sink);
}

double DroneSequencer::catchUpFrom(double fromBeat) const noexcept {
    // Spans of successive blocks may leave a small gap or overlap (a caller that extrapolates the beat): events in a
    // gap start at once and events already played are not played again. The first block of a run starts at the
    // sequence's beginning. A jump, back or far ahead, plays from the span as given.
    const double playedTo = m_playedTo < 0.0 ? 0.0 : m_playedTo;
    return std::abs(fromBeat - playedTo) < kCatchUpBeats ? playedTo : fromBeat;
}

void DroneSequencer::releaseEnded(double toBeat, const BlockSpan& block, DroneNoteSink& sink) noexcept {
    for (auto& s : m_sounding) {
        if (s.voice >= 0 && s.endBeat <= toBeat) {
            sink.droneNoteOff(s.voice, block.offsetOf(s.endBeat));
            s.voice = -1;
        }
    }
}

void DroneSequencer::playPasses(const DroneSequence& seq, const DroneSequencerSettings& cfg, double from, double toBeat,
                                double beatsPerBar, double length, const BlockSpan& block,
                                DroneNoteSink& sink) noexcept {
    const int passes = seq.repeat_forever ? -1 : std::max(1, seq.repeat_count);
    // Every pass that overlaps the block, in order; a pass's events are placed at pass × length + their beat.
    const auto firstPass = static_cast<long long>(std::floor(std::max(0.0, from) / length));
    for (long long pass = firstPass; double(pass) * length < toBeat; ++pass) {
        if (passes >= 0 && pass >= passes) {
            if (!m_play.finished) releaseAll(sink, block.offsetOf(double(pass) * length));
            m_play.finished = true;
            break;
        }
        const double base = double(pass) * length;
        const float repeatShift = seq.getRepeatTranspose(int(pass));
        m_play.pass = int(pass);
        m_play.repeatTranspose = repeatShift;
        for (const auto& [pos, n] : seq.events) {
            const double at = base + pos.absoluteBeat(beatsPerBar);
            if (at < from || at >= toBeat) continue;
            const bool hasKey = followKey(seq, cfg, pos, beatsPerBar, repeatShift);
            Sound sound;
            if (!soundOf(seq, cfg, pos, n, beatsPerBar, repeatShift, hasKey, sound)) continue;
            // Every note, a held fermata too, ends with the pass it belongs to.
            startNote(sound, block.offsetOf(at), at, std::min(at + n.lengthBeats(beatsPerBar), base + length), sink);
        }
    }
}

bool DroneSequencer::followKey(const DroneSequence& seq, const DroneSequencerSettings& cfg, const DroneNotePos& pos,
                               double beatsPerBar, float repeatShift) noexcept {
    // The key in force follows the sequence, shifted with the repeat unless locked.
    DroneKey key;
    if (!seq.getKeyAt(pos, beatsPerBar, key)) return false;
    const int shift = seq.auto_trans_lock_key ? 0 : int(std::lround(repeatShift));
    m_play.key = ((key.key + shift + cfg.transpose) % 12 + 12) % 12;
    m_play.sharp = key.sharp;
    m_play.minor = key.minor;
    m_play.temperament = key.temperamentOverride() == TemperamentOverride::CustomTemperament ||
                         (key.temperamentOverride() == TemperamentOverride::None && cfg.customTemperament);
    return true;
}

void DroneSequencer::startNote(const Sound& sound, int offset, double startBeat, double endBeat,
                               DroneNoteSink& sink) noexcept {
    const int voice = sink.droneNoteOn(sound.note, sound.velocity, offset);
    if (voice < 0) return;
    auto slot = std::find_if(m_sounding.begin(), m_sounding.end(), [](const Sounding& s) { return s.voice < 0; });
    // With every slot taken the note can't be followed to its end: it is let go at once.
    if (slot == m_sounding.end()) {
        sink.droneNoteOff(voice, offset);
        return;
    }
    *slot = Sounding{voice, startBeat, endBeat, sound};
}

}  // namespace QuilAudio
