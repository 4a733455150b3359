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

void DroneSequencer::play(const DroneSequence* given, double fromBeat, double toBeat, double beatsPerBar, int frames,
                          DroneNoteSink& sink, double loopBeats) noexcept {
    const DroneSequencerSettings* cfg = m_handoff.acquire();
    if (!cfg || frames <= 0) return;
    const DroneSequence* which = given ? given : &cfg->sequence;
    const bool changed = cfg != m_current || which != m_playing;
    m_current = cfg;
    m_playing = which;
    if (!(beatsPerBar > 0.0) || !std::isfinite(beatsPerBar)) beatsPerBar = 4.0;
    if (m_restart.exchange(false) || changed) {
        releaseAll(sink);
        m_play = DroneSequencerState{};
        m_play.run = m_run.load(std::memory_order_acquire);
        m_playedTo = -1.0;
    }
    const DroneSequence& seq = *which;
    if (!cfg->audible) releaseAll(sink);
    if (!std::isfinite(fromBeat) || !std::isfinite(toBeat) || !(toBeat > fromBeat)) return;

    const double span = toBeat - fromBeat;
    // Spans of successive blocks may leave a small gap or overlap (a caller that extrapolates the beat): events in a
    // gap start at once and events already played are not played again. The first block of a run starts at the
    // sequence's beginning. A jump, back or far ahead, plays from the span as given.
    double from = fromBeat;
    const double playedTo = m_playedTo < 0.0 ? 0.0 : m_playedTo;
    if (std::abs(fromBeat - playedTo) < kCatchUpBeats) from = playedTo;
    if (!(toBeat > from)) {
        m_state.publish(m_play);
        return;
    }
    m_playedTo = toBeat;
    auto offsetOf = [&](double beat) {
        return std::clamp(int(std::llround((beat - fromBeat) / span * frames)), 0, frames - 1);
    };

    // Notes that end in this block.
    for (auto& s : m_sounding) {
        if (s.voice >= 0 && s.endBeat <= toBeat) {
            sink.droneNoteOff(s.voice, offsetOf(s.endBeat));
            s.voice = -1;
        }
    }

    const double length = loopBeats > 0.0 && std::isfinite(loopBeats) ? loopBeats : seq.getLength(beatsPerBar);
    m_play.length = length;
    if (length <= 0.0) {
        m_state.publish(m_play);
        return;
    }
    const int passes = seq.repeat_forever ? -1 : std::max(1, seq.repeat_count);

    // Every pass that overlaps the block, in order; a pass's events are placed at pass × length + their beat.
    const auto firstPass = static_cast<long long>(std::floor(std::max(0.0, from) / length));
    for (long long pass = firstPass; double(pass) * length < toBeat; ++pass) {
        if (passes >= 0 && pass >= passes) {
            if (!m_play.finished) releaseAll(sink, offsetOf(double(pass) * length));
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
            // The key in force follows the sequence, shifted with the repeat unless locked.
            DroneKey key;
            const bool hasKey = seq.getKeyAt(pos, beatsPerBar, key);
            if (hasKey) {
                const int shift = seq.auto_trans_lock_key ? 0 : int(std::lround(repeatShift));
                m_play.key = ((key.key + shift + cfg->transpose) % 12 + 12) % 12;
                m_play.sharp = key.sharp;
                m_play.minor = key.minor;
                m_play.temperament = key.temperamentOverride() == TemperamentOverride::CustomTemperament ||
                                     (key.temperamentOverride() == TemperamentOverride::None && cfg->customTemperament);
            }
            if (n.isRest() || n.muted || !cfg->audible) continue;
            float note = n.note + float(cfg->transpose);
            if (!(n.fermata && seq.auto_trans_ignore_fermata)) note += repeatShift;
            const bool tempered = hasKey ? m_play.temperament : cfg->customTemperament;
            if (tempered) {
                const int degree = ((int(std::lround(note)) - m_play.key) % 12 + 12) % 12;
                note += float(cfg->temperamentCents[std::size_t(degree)] / 100.0);
            }
            DroneDynamics dyn;
            float velocity = n.velocity >= 0.0f ? n.velocity : 1.0f;
            if (n.velocity < 0.0f && seq.getDynamicsAt(pos, beatsPerBar, dyn)) {
                // The mark's level at the note's start, gliding from value to end value over its duration.
                velocity = float(dyn.value);
                if (dyn.duration > 0.0) {
                    auto markIt = seq.dynamics.upper_bound(pos);
                    const double markAt = std::prev(markIt)->first.absoluteBeat(beatsPerBar);
                    const double f = std::clamp((pos.absoluteBeat(beatsPerBar) - markAt) / dyn.duration, 0.0, 1.0);
                    velocity = float(dyn.value + (dyn.endvalue - dyn.value) * f);
                }
            }
            velocity = std::clamp(velocity * cfg->level, 0.0f, 1.0f);
            if (!std::isfinite(note)) continue;
            const int voice = sink.droneNoteOn(note, velocity, offsetOf(at));
            if (voice < 0) continue;
            auto slot =
                std::find_if(m_sounding.begin(), m_sounding.end(), [](const Sounding& s) { return s.voice < 0; });
            if (slot == m_sounding.end()) {
                sink.droneNoteOff(voice, offsetOf(at));
                continue;
            }
            // Every note, a held fermata too, ends with the pass it belongs to.
            *slot = Sounding{voice, std::min(at + n.lengthBeats(beatsPerBar), base + length)};
        }
    }
    const double here = std::fmod(std::max(0.0, toBeat), length);
    const DroneNotePos p = seq.positionFor(here, beatsPerBar);
    m_play.bar = seq.isAbsolute() ? int(here / beatsPerBar) : p.bar;
    m_play.beat = float(seq.isAbsolute() ? std::fmod(here, beatsPerBar) : p.beat);
    m_state.publish(m_play);
}

}  // namespace QuilAudio
