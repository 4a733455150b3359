/*
 * Joins the metronome to an Ableton Link session and converts between host time in seconds and the
 * session clock in microseconds. The plain methods capture the app session state anew at each call
 * and commit it after a change. The audio methods share the state and clock offset stored by
 * audioCapture(), so that everything computed in one block agrees. These two stored values have no
 * lock, which keeps all audio methods on one thread.
 */
#include "quilaudio/metronome/LinkSync.h"

// The session library's network code (asio) orders its own threads with fences, which the thread sanitizer cannot
// follow and GCC therefore warns about; nothing of ours relies on them.
#if defined(__GNUC__) && !defined(__clang__) && defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <ableton/Link.hpp>
#include <chrono>
#include <cmath>
#include <optional>

#include "base/Clock.h"

namespace QuilAudio {

using std::chrono::microseconds;

// The offset is added on the way into the session and subtracted on the way out. If host time is
// 10 s when the session clock shows 12,000,000, the offset is 2,000,000 and host time 10.5 s
// becomes 12,500,000.
struct LinkSync::Impl {
    explicit Impl(double bpm) : link(bpm) { link.enableStartStopSync(true); }
    ableton::Link link;
    std::optional<ableton::Link::SessionState> audioState;
    double audioOffsetMicros = 0.0;  // the session clock minus host time, at the last capture

    // The session clock and host time both run on the monotonic clock, but may differ by an offset.
    double offsetMicros() const noexcept {
        return static_cast<double>(link.clock().micros().count()) - ov::hostTimeSeconds() * 1e6;
    }
    microseconds toLink(double hostTime, double offset) const noexcept {
        return microseconds(static_cast<long long>(std::llround(hostTime * 1e6 + offset)));
    }
};

// The check also catches NaN, for which the comparison is false; such a tempo starts the session
// at 120.
LinkSync::LinkSync(double bpm) : m_impl(std::make_unique<Impl>(bpm > 0.0 && std::isfinite(bpm) ? bpm : 120.0)) {}
LinkSync::~LinkSync() { m_impl->link.enable(false); }

void LinkSync::enable(bool on) { m_impl->link.enable(on); }
bool LinkSync::isEnabled() const { return m_impl->link.isEnabled(); }
std::size_t LinkSync::numPeers() const { return m_impl->link.numPeers(); }

void LinkSync::setTempo(double bpm) {
    if (!(bpm > 0.0) || !std::isfinite(bpm)) return;
    // The captured state is a copy, so the change reaches the session only with the commit.
    auto state = m_impl->link.captureAppSessionState();
    state.setTempo(bpm, m_impl->link.clock().micros());
    m_impl->link.commitAppSessionState(state);
}

double LinkSync::tempo() const { return m_impl->link.captureAppSessionState().tempo(); }

void LinkSync::setPlaying(bool playing) {
    auto state = m_impl->link.captureAppSessionState();
    state.setIsPlaying(playing, m_impl->link.clock().micros());
    m_impl->link.commitAppSessionState(state);
}

bool LinkSync::isPlaying() const { return m_impl->link.captureAppSessionState().isPlaying(); }

// The quantum is the beat length of the cycle whose phase the session's peers align.
double LinkSync::beatAtTime(double hostTime, double quantum) const {
    const double offset = m_impl->offsetMicros();
    return m_impl->link.captureAppSessionState().beatAtTime(m_impl->toLink(hostTime, offset), quantum);
}

double LinkSync::timeAtBeat(double beat, double quantum) const {
    const double offset = m_impl->offsetMicros();
    const auto t = m_impl->link.captureAppSessionState().timeAtBeat(beat, quantum);
    return (static_cast<double>(t.count()) - offset) * 1e-6;
}

// Has to run before the other audio methods: until a first capture the time queries return 0 and
// the setters do nothing. Capturing once a block picks up tempo and transport changes made by
// peers.
LinkSync::AudioState LinkSync::audioCapture() noexcept {
    m_impl->audioOffsetMicros = m_impl->offsetMicros();
    m_impl->audioState.emplace(m_impl->link.captureAudioSessionState());
    return {m_impl->audioState->tempo(), m_impl->audioState->isPlaying()};
}

double LinkSync::audioBeatAtTime(double hostTime, double quantum) const noexcept {
    if (!m_impl->audioState) return 0.0;
    return m_impl->audioState->beatAtTime(m_impl->toLink(hostTime, m_impl->audioOffsetMicros), quantum);
}

double LinkSync::audioTimeAtBeat(double beat, double quantum) const noexcept {
    if (!m_impl->audioState) return 0.0;
    const auto t = m_impl->audioState->timeAtBeat(beat, quantum);
    return (static_cast<double>(t.count()) - m_impl->audioOffsetMicros) * 1e-6;
}

void LinkSync::audioSetTempo(double bpm, double hostTime) noexcept {
    if (!m_impl->audioState || !(bpm > 0.0) || !std::isfinite(bpm)) return;
    // The stored state is changed as well as committed, so later queries in the same block already
    // use the new tempo.
    m_impl->audioState->setTempo(bpm, m_impl->toLink(hostTime, m_impl->audioOffsetMicros));
    m_impl->link.commitAudioSessionState(*m_impl->audioState);
}

// Asks that `beat` fall at `hostTime` when playing starts. With peers connected, Link may place it
// later, at the next time whose phase in the quantum matches.
void LinkSync::audioSetPlaying(bool playing, double hostTime, double beat, double quantum) noexcept {
    if (!m_impl->audioState) return;
    m_impl->audioState->setIsPlayingAndRequestBeatAtTime(playing, m_impl->toLink(hostTime, m_impl->audioOffsetMicros),
                                                         beat, quantum > 0.0 ? quantum : 1.0);
    m_impl->link.commitAudioSessionState(*m_impl->audioState);
}

}  // namespace QuilAudio
