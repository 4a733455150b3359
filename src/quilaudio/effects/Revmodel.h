#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "base/Snapshot.h"

namespace QuilAudio {

/// The reverb's settings, handed to the audio thread whole.
struct ReverbParams {
    float roomsize = 0.5f;  ///< 0..1: decay time
    float damping = 1.0f;   ///< 0..1: how fast highs decay
    float wet = 1.0f;       ///< gain of the reverberated sound
    float dry = 0.0f;       ///< gain of the sound passed through unchanged
    float mix = 1.0f;       ///< 0..1: share of the reverb's return in the output
    float width = 1.0f;     ///< 0 (mono) .. 1 (full stereo)
    float predelay = 0.0f;  ///< seconds, at most kMaxPredelaySeconds
    bool active = true;
    bool zitamode = true;  ///< the dense feedback-delay network; off: parallel combs and all-passes
};

/// The engine's reverb: two engines, a dense eight-line feedback-delay network and a lighter network of parallel
/// comb filters and series all-passes. process() adds dry and reverberated sound into the output.
///
/// Threads: prepare() on the control thread while the audio is stopped; the setters on one control thread;
/// process() on the audio thread.
class revmodel {
public:
    static constexpr float kMaxPredelaySeconds = 0.2f;

    revmodel();
    ~revmodel();

    void prepare(double sampleRate);

    void setParams(const ReverbParams& params);
    ReverbParams getParams() const { return m_params; }
    void setActive(bool on);
    void setRoomSize(float size);
    void setDamping(float damping);
    void setZitaMode(bool on);
    bool mZitaMode() const { return m_params.zitamode; }
    /// Empties the reverb's tail at the next block.
    void mute() { m_muteRequest.store(true, std::memory_order_relaxed); }

    /// Audio thread: reverberates `inLeft`/`inRight` and adds the result into `outLeft`/`outRight`. Once the
    /// input has been silent and the output inaudible for longer than the lines can hold a sound, the reverb
    /// sleeps with its lines emptied: it adds nothing and costs nothing until sound comes in again.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames) noexcept;
    /// Audio thread (or a test): whether it sleeps now.
    bool asleep() const noexcept { return m_asleep; }
    /// Audio thread: takes in what process() would take in first (new settings, a mute), and tells whether a
    /// block of silence would then add nothing and leave the reverb as it is: switched off, or asleep.
    bool atRest() noexcept;

private:
    struct Line {
        std::vector<float> buffer;
        std::size_t index = 0;
        float filter = 0.0f;
    };

    void clear() noexcept;
    void processFdn(float inL, float inR, float& outL, float& outR) noexcept;
    void processCombs(float inL, float inR, float& outL, float& outR) noexcept;

    ReverbParams m_params;  // control side copy
    ov::RtHandoff<ReverbParams> m_handoff;
    std::atomic<bool> m_muteRequest{false};
    double m_rate = 48000.0;

    // Audio-thread state.
    ReverbParams m_live;
    std::vector<float> m_predelay[2];
    std::size_t m_predelayIndex = 0;
    std::array<Line, 8> m_fdn;
    std::array<Line, 16> m_combs;     // 8 a channel
    std::array<Line, 8> m_allpasses;  // 4 a channel
    float m_fdnGain = 0.0f, m_fdnDamp = 0.0f;
    float m_combFeedback = 0.0f, m_combDamp = 0.0f;
    bool m_asleep = false;
    std::size_t m_quietFrames = 0;
    std::size_t m_sleepAfterFrames = 0;  ///< quiet frames after which nothing can be left in the lines
};

}  // namespace QuilAudio
