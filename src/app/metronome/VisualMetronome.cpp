/*
 * Decides at each timer tick whether a beat or bar flash is due, and how it goes out again.
 * visualMetronomeInput gathers the engine's display state and the settings into one plain struct,
 * and VisualMetronome::tick works from that struct and the little it remembers of the last tick.
 * Because ticks come much more often than beats, tick mostly finds the same beat again and returns
 * no flash.
 */
#include "app/metronome/VisualMetronome.h"

#include "model/OVConfig.h"
#include "model/Subdivision.h"
#include "quilaudio/metronome/BeatPosition.h"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace ov {
namespace {

// The range check comes first because shifting a 64-bit value by 64 or more is undefined; beats
// out of range count as not set.
bool bit(std::uint64_t mask, int b) { return b >= 0 && b < 64 && ((mask >> b) & 1u); }
bool oneOf(int t, std::initializer_list<int> beats) {
    for (int b : beats)
        if (b == t) return true;
    return false;
}

// Beats of an odd or compound bar that open a group and so may flash.
bool mayFlashInGroup(int meter, int t, std::uint64_t accents) {
    // Beats are counted from 0. Code 402, for example, lets beats 0, 3 and 5 flash and holds back
    // 1, 2 and 4, while the codes that return the accent bit follow the preset's own accents.
    switch (meter) {
        case 300:
        case 301:
        case 302:
        case 303:
        case 464:
            return t % 3 == 0;
        case 396:
        case 398:
        case 418:
        case 420:
        case 430:
        case 450:
        case 460:
        case 462:
        case 463:
        case 465:
            return bit(accents, t);
        case 400:
            return oneOf(t, {0, 3});
        case 401:
            return oneOf(t, {0, 2});
        case 402:
            return oneOf(t, {0, 3, 5});
        case 403:
            return oneOf(t, {0, 2, 4});
        case 404:
            return oneOf(t, {0, 2, 5});
        case 405:
            return oneOf(t, {0, 2, 4, 6});
        case 406:
            return oneOf(t, {0, 2, 4, 7});
        case 407:
            return oneOf(t, {0, 2, 5, 7});
        case 408:
            return oneOf(t, {0, 3, 5, 7});
        default:
            return true;
    }
}

}  // namespace

VisualMetronomeInput visualMetronomeInput(const QuilAudio::MetronomeDisplayState& d, const OVConfig& config,
                                          double outputLatency, double now, double ahead) {
    VisualMetronomeInput in;
    in.playingTempo = d.playingTempo;
    in.outputLatency = outputLatency;
    in.beatsPerBar = d.beatsPerBar;
    in.barRemaining = d.barRemaining;
    // The bar as it is heard, rather than as the last block rendered it less a latency: the state is up to a block
    // old when it is read.
    const double heard = QuilAudio::heardBeatPosition(d, now + ahead);
    if (heard >= 0.0 && d.beatsPerBar > 0 && d.beatIndex > 0) {
        // A heard position of 5 in a bar of 4 is one beat into the bar, so 0.75 of it remains. The
        // latency is then zeroed so that tick does not subtract it again.
        in.barRemaining = 1.0 - std::fmod(heard, double(d.beatsPerBar)) / d.beatsPerBar;
        in.outputLatency = 0.0;
    }
    in.beatScale = d.beatScale;
    in.barSilenced = d.barSilenced;
    in.beatSilenced = d.beatSilenced;
    in.accentAllowed = d.accentAllowed;
    in.silentBeats = d.silentBeats;
    in.accentBeats = d.accentBeats;
    in.visualBeat = config.metro_visual_beat;
    in.visualBar = config.metro_visual_bar;
    in.meterCode = config.metro_meter_code->code();
    in.subdivCode = config.metro_subdiv_code->code();
    in.settingsBeatScale = config.metro_beat_scale;
    return in;
}

void VisualMetronome::reset() {
    m_lastBeat = -1;
    // Larger than any position in a bar, so the first tick in a one-beat bar is not taken for a
    // continuation.
    m_lastPosition = 1000000.0;
    m_nextIsBar = false;
}

VisualFlash VisualMetronome::tick(const VisualMetronomeInput& in) {
    VisualFlash out;
    // Written as a negation so that a NaN tempo is turned away along with zero and negative ones.
    if (!in.visualBeat || !(in.playingTempo > 0.0)) return out;
    const double s = double(float(60.0 / in.playingTempo));
    int n = in.beatsPerBar;
    double p = (1.0 - in.barRemaining) * in.beatsPerBar;
    const std::optional<Subdivision> subdivision = Subdivision::fromCode(in.subdivCode);
    const bool triplet = in.tripletGrouping && subdivision && subdivision->isTripletGrouping();
    // Three beats become one felt pulse: in a bar of 12, n becomes 4 and position 7.5 becomes 2.5.
    if (triplet) {
        n /= 3;
        p /= 3.0;
    }
    const double latency = in.outputLatency / s;
    // Early in a bar the listener still hears the end of the one before: with p = 0.1, a latency
    // of 0.3 beats and n = 4, the result is 3.8.
    const double m = latency <= p ? p - latency : p + n - latency;
    const auto whole = std::int32_t(std::trunc(m));
    // Dividing by 3 above turns a bar of one or two beats into n = 0, where the remainder would be
    // undefined.
    const std::int32_t t = n == 0 ? whole : whole % n;

    // In a one-beat bar the beat number is always 0, so a new bar shows only by the position no
    // longer growing.
    if (n == 1 ? m > m_lastPosition : t == m_lastBeat) {
        m_lastPosition = m;
        return out;
    }

    bool allowed = !in.barSilenced && !in.beatSilenced;
    if (allowed && !triplet && in.beatScale > 1.0) allowed = mayFlashInGroup(in.meterCode, t, in.accentBeats);
    if (t == 0 && in.accentAllowed) m_nextIsBar = true;
    if (allowed && !triplet && bit(in.silentBeats, t)) allowed = false;

    if (allowed) {
        if (m_nextIsBar) {
            out.view = VisualFlash::View::Bar;
            out.alpha = in.barAlpha;
        } else if (!in.visualBar) {
            out.view = VisualFlash::View::Beat;
            out.alpha = kBeatFlashAlpha;
        }
        if (out.view != VisualFlash::View::None) {
            const double threshold = in.settingsBeatScale > 1.0 ? 106.0 : 160.0;
            // At fast tempos the view is hidden after 0.3 beats instead of fading: at 200 that is
            // 0.09 seconds, while at 120 a fade of half a beat takes 0.25.
            out.fade = !(in.playingTempo > threshold || in.slowDevice);
            out.afterSeconds = (out.fade ? in.fadeBeats : 0.3) * s;
        }
    }
    // Cleared and stored for silenced beats too, so a silent downbeat neither marks the next beat
    // as a bar start nor gets looked at again.
    m_nextIsBar = false;
    m_lastBeat = t;
    m_lastPosition = m;
    return out;
}

}  // namespace ov
