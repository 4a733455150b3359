#pragma once

#include <memory>

namespace QuilAudio {

/// A tempo-sync session on the local network: tempo, beat phase within a quantum, and start and stop.
/// Times are host seconds (the clock of `ov::hostTimeSeconds`). Control methods: one control thread.
/// The `audio*` methods: the audio thread only; they neither block nor allocate.
class LinkSync {
public:
    explicit LinkSync(double bpm = 120.0);
    ~LinkSync();
    LinkSync(const LinkSync&) = delete;
    LinkSync& operator=(const LinkSync&) = delete;

    // control thread
    void enable(bool on);
    bool isEnabled() const;
    std::size_t numPeers() const;
    void setTempo(double bpm);
    double tempo() const;
    void setPlaying(bool playing);
    bool isPlaying() const;
    /// The session's beat at a host time, for a quantum (beats per bar). Any thread but the audio thread.
    double beatAtTime(double hostTime, double quantum) const;
    double timeAtBeat(double beat, double quantum) const;

    // audio thread
    struct AudioState {
        double tempo = 120.0;
        bool playing = false;
    };
    /// Captures the session for this block; the beat functions below then use it.
    AudioState audioCapture() noexcept;
    double audioBeatAtTime(double hostTime, double quantum) const noexcept;
    double audioTimeAtBeat(double beat, double quantum) const noexcept;
    /// Proposes a tempo to the session from the audio thread.
    void audioSetTempo(double bpm, double hostTime) noexcept;
    /// Starts or stops the session's transport, the beat `beat` falling at `hostTime`.
    void audioSetPlaying(bool playing, double hostTime, double beat, double quantum) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace QuilAudio
