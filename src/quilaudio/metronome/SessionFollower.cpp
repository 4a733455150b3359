/*
 * Converts between the layer's beats and a shared session's beats, and turns changes of the
 * session's play state into one request for the run. capture() comes first in a block, since the
 * other calls use the quantum and play state it stores; notePlaying() ends it, so that the next
 * block can spot a start or stop.
 */
#include "quilaudio/metronome/SessionFollower.h"

#include <algorithm>
#include <cmath>

#include "quilaudio/metronome/LinkSync.h"

namespace QuilAudio {

double SessionFollower::capture(int beatsPerBar, double beatScale) noexcept {
    const auto state = m_session->audioCapture();
    m_playing = state.playing;
    // Six layer beats at scale 2 span 3 session beats.
    m_quantum = double(beatsPerBar) / beatScale;
    return state.tempo;
}

SessionFollower::Transport SessionFollower::transport(bool running, bool wanted) const noexcept {
    if (running && m_startPending) return Transport::JoinOwnStart;
    if (m_playing && !m_wasPlaying && !running) return Transport::JoinSession;
    if (!m_playing && m_wasPlaying && running) return Transport::Stop;
    if (m_playing && !wanted && m_wasPlaying) return Transport::StopSession;
    return Transport::Keep;
}

SessionFollower::Join SessionFollower::joinAt(double hostTime, double beatScale) const noexcept {
    Join j;
    const double b = m_session->audioBeatAtTime(hostTime, m_quantum);
    // Rounds up on the layer's grid: beat 4.3 at scale 2 becomes 9 / 2 = 4.5.
    j.beat = std::ceil(b * beatScale) / beatScale;
    j.hostTime = m_session->audioTimeAtBeat(j.beat, m_quantum);
    return j;
}

int SessionFollower::beatInBarOf(double beat, int beatsPerBar, double beatScale) noexcept {
    const double inBar = std::fmod(beat * beatScale, double(beatsPerBar));
    // A remainder of 3.9999 in a bar of 4 rounds to 4 and wraps to beat 0; a negative one is held
    // at 0.
    return std::clamp(int(std::lround(inBar)) % beatsPerBar, 0, beatsPerBar - 1);
}

void SessionFollower::joined(const Join& join, bool startSession, double blockHost) noexcept {
    m_nextBeat = join.beat;
    if (startSession && !m_playing) m_session->audioSetPlaying(true, blockHost, join.beat, m_quantum);
}

void SessionFollower::stopSession(double blockHost) noexcept {
    m_session->audioSetPlaying(false, blockHost, 0.0, m_quantum);
}

// Captures afresh, because joined() or stopSession() may have changed the state since capture().
void SessionFollower::notePlaying() noexcept { m_wasPlaying = m_session->audioCapture().playing; }

double SessionFollower::beatOpens(double hostTime, double scale) noexcept {
    const double b = m_session->audioBeatAtTime(hostTime, m_quantum);
    // Snaps to the nearest layer beat: 2.02 at scale 2 counts as 2.0, so the next falls at 2.5.
    const double here = std::round(b * scale) / scale;
    m_nextBeat = here + 1.0 / scale;
    return m_session->audioTimeAtBeat(m_nextBeat, m_quantum);
}

double SessionFollower::nextBeatTime() const noexcept { return m_session->audioTimeAtBeat(m_nextBeat, m_quantum); }

}  // namespace QuilAudio
