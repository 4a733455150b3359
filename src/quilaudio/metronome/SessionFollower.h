#pragma once

namespace QuilAudio {

class LinkSync;

/// Follows a tempo-sync session: its tempo, the phase of its bar and its transport. It says where a run joins
/// the session and where on the session's timeline the coming beat falls; the metronome moves its beats there.
/// Times are host seconds, beats are the session's. Audio thread only.
class SessionFollower {
public:
    /// What the session's transport asks of the run this block.
    enum class Transport {
        Keep,
        JoinOwnStart,  ///< a start of our own joins the session at its next beat (and starts its transport)
        JoinSession,   ///< the session began playing: the run joins it at its next beat
        Stop,          ///< the session stopped: so does the run
        StopSession    ///< the run was stopped here: the session's transport stops too
    };
    /// Where a run joins the session.
    struct Join {
        double beat = 0.0;      ///< the session's beat
        double hostTime = 0.0;  ///< when it is heard
    };

    /// The block's session, nullptr for none. Read once a block before the session is followed.
    void use(LinkSync* session) noexcept { m_session = session; }
    /// The session is there and followed.
    bool follows(bool followSession) const noexcept { return m_session && followSession; }
    /// Takes the session's state for this block (the metronome's layer gives the quantum), and returns its tempo.
    double capture(int beatsPerBar, double beatScale) noexcept;
    /// A start was asked for: it joins the session when the block follows it.
    void startAsked() noexcept { m_startPending = true; }
    /// The start asked for was taken, joined or not.
    void startTaken() noexcept { m_startPending = false; }
    bool startPending() const noexcept { return m_startPending; }
    /// A run begins: no beat of the session is placed yet.
    void restartRun() noexcept { m_nextBeat = -1.0; }
    /// What the transport asks, from whether the run plays (`running`) and whether it is meant to (`wanted`).
    Transport transport(bool running, bool wanted) const noexcept;
    /// The session's first beat of the layer at or after `hostTime`.
    Join joinAt(double hostTime, double beatScale) const noexcept;
    /// The beat of the bar that a session beat is, in a layer of `beatsPerBar` beats.
    static int beatInBarOf(double beat, int beatsPerBar, double beatScale) noexcept;
    /// The run joined the session: its next beat is `join.beat`, and the transport plays when `startSession`.
    void joined(const Join& join, bool startSession, double blockHost) noexcept;
    /// The run was stopped here: the session's transport stops at `blockHost`.
    void stopSession(double blockHost) noexcept;
    /// Notes whether the session plays, after the block's transport changes.
    void notePlaying() noexcept;
    /// A beat of the layer opens at `hostTime`: returns when the beat after it is heard.
    double beatOpens(double hostTime, double beatScale) noexcept;
    /// The coming beat lies on the session's timeline: the run joined it and no start waits.
    bool placesNextBeat() const noexcept { return m_nextBeat >= 0.0 && !m_startPending; }
    /// When the coming beat is heard.
    double nextBeatTime() const noexcept;

private:
    LinkSync* m_session = nullptr;
    double m_quantum = 4.0;
    bool m_playing = false;     // the session plays, as captured this block
    bool m_wasPlaying = false;  // as it was after the last block's changes
    bool m_startPending = false;
    double m_nextBeat = -1.0;  // the session beat at which our next beat falls, −1 before the first
};

}  // namespace QuilAudio
