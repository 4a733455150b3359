/*
 * Turns the playing position of the bar into a flash the moment a beat is heard. Each `tick`
 * shifts the position back by the output latency, reduces it to a beat index and compares that
 * with the state kept from the previous tick. A new beat then passes the silence and meter filters
 * before a view and a duration are chosen.
 */
#include "ui/shell/VisualBeat.h"

#include <cmath>
#include <initializer_list>

namespace ov::ui {

namespace {

constexpr double kBarAtBeatScaleTempo = 106.0;  ///< above this (with a stored beat scale) the flash only blinks
constexpr double kBlinkTempo = 160.0;
constexpr double kHideDelayBeats = 0.3;
constexpr double kFadeBeats = 0.5;

// An index outside 0 to 63 reads as not set, since shifting a 64-bit value that far is undefined.
bool bit(std::uint64_t bits, std::int32_t index) { return index >= 0 && index < 64 && ((bits >> index) & 1u) != 0; }

bool oneOf(std::int32_t t, std::initializer_list<std::int32_t> beats) {
    for (auto b : beats)
        if (t == b) return true;
    return false;
}

}  // namespace

bool VisualBeat::isTripletSubdivision(std::int32_t code) { return code == 460 || code == 465 || code == 468; }

bool VisualBeat::meterAllowsBeat(std::int32_t meterCode, std::int32_t t, std::uint64_t accentBeats) {
    switch (meterCode) {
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
            return bit(accentBeats, t);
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

void VisualBeat::reset() {
    m_lastBeat = -1;
    m_lastPosition = 1000000.0;
    m_nextIsBar = false;
}

VisualBeatFlash VisualBeat::tick(const VisualBeatInput& in) {
    VisualBeatFlash out;
    if (!(in.tempo > 0.0)) return out;
    const float secondsPerBeat = 60.0f / float(in.tempo);
    const bool triplet = isTripletSubdivision(in.subdivCode);
    std::int32_t n = in.beatsPerBar;
    double p = (1.0 - in.barRemaining) * in.beatsPerBar;
    // Triplets are counted in groups of three: 12 beats become 4, and position 7.5 becomes 2.5.
    if (triplet) {
        n /= 3;
        p /= 3.0;
    }
    const double latencyBeats = in.outputLatency / secondsPerBeat;
    // At 120 a beat lasts 0.5 s, so 0.1 s of latency is 0.2 beats. At position 0 of a 4-beat bar
    // this gives 3.8: the last beat is still the one heard.
    const double m = latencyBeats <= p ? p - latencyBeats : p + n - latencyBeats;
    const auto whole = std::int32_t(std::trunc(m));
    const std::int32_t t = n != 0 ? whole % n : whole;

    // With a single beat the index stays 0, so a new bar shows as the position falling back.
    if (n == 1) {
        if (m > m_lastPosition) {
            m_lastPosition = m;
            return out;
        }
    } else if (t == m_lastBeat) {
        m_lastPosition = m;
        return out;
    }

    bool allowed = !in.barSilenced && !in.beatSilenced;
    if (!triplet && in.beatScale > 1.0 && !meterAllowsBeat(in.meterCode, t, in.accentBeats)) allowed = false;
    if (t == 0 && in.accentAllowed) m_nextIsBar = true;
    // Skipped for triplets, where `t` counts groups while the bits count beats.
    if (!triplet && bit(in.silentBeats, t)) allowed = false;

    if (allowed) {
        if (m_nextIsBar)
            out.view = VisualBeatFlash::View::Bar;
        else if (!in.barOnly)
            out.view = VisualBeatFlash::View::Beat;
        // At 120 the view fades over 0.25 s; with a stored scale above 1 it is hidden after 0.15 s
        // instead.
        const double threshold = in.configBeatScale > 1.0 ? kBarAtBeatScaleTempo : kBlinkTempo;
        out.hideAfterDelay = in.tempo > threshold;
        out.seconds = (out.hideAfterDelay ? kHideDelayBeats : kFadeBeats) * secondsPerBeat;
    }
    m_nextIsBar = false;
    // Stored for a suppressed beat too, so later ticks within it stay dark.
    m_lastBeat = t;
    m_lastPosition = m;
    return out;
}

}  // namespace ov::ui
