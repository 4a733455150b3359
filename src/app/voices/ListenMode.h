#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "app/SessionState.h"
#include "base/Scheduler.h"

namespace ov {

class Clock;
class ToneVoices;
class OVConfig;
struct SessionState;

/// What the listen mode reads of the two pitch detectors at each tick.
struct ListenReading {
    int partials = 0;                ///< second detector: 0 = no pitch
    double note = 0.0;               ///< second detector: fractional note number
    float level = 0.0f;              ///< second detector: input level, linear
    float levelThresholdDb = 0.0f;   ///< second detector: the level that starts a pitch
    double mainNote = 0.0;           ///< main detector's note
    double mainSteadySeconds = 0.0;  ///< how long the main detector has held a steady pitch
};

/// The listen mode: the tone generator follows the player, playing the detected note back (with up to two
/// more voices at chosen intervals) on the automatic voice slots, holding or dropping it when the pitch goes,
/// optionally making it the key, and switching the second detector to the long analysis for low notes.
///
/// Main thread only.
class ListenMode final : public QObject {
    Q_OBJECT
public:
    static constexpr double kStartDelaySeconds = 0.75;
    static constexpr double kTickSeconds = 0.01;
    static constexpr double kHoldReleaseSeconds = 0.8;
    static constexpr double kLowNoteSteadySeconds = 0.6;
    static constexpr double kLowNote = 45.0;  // A2
    static constexpr int kLowestNote = 10;
    static constexpr int kHighestNote = 108;
    static constexpr float kCentreWindow = 0.4f;

    struct Dependencies {
        OVConfig& config;
        /// Its guide voices (`listenGuides`): a guide switched off stops sounding.
        SessionState& session;
        ToneVoices& voices;
        Scheduler& scheduler;
        const Clock& clock;
        std::function<ListenReading()> read;
        std::function<void(bool)> setResponsiveAudioMode;
        std::function<bool()> headphones;
        /// Both detectors take the key and temperament; the reference is recomputed.
        std::function<void()> keyChanged;
        /// The instrument's playable range (min, max).
        std::function<std::pair<float, float>()> range;
        /// Hands the input to the detector that `read` reads (true) or stops it (false): that detector has no
        /// other listener, so it hears only while automatic tone tracking is on.
        std::function<void(bool)> feedDetector;
    };

    explicit ListenMode(Dependencies deps, QObject* parent = nullptr);
    ~ListenMode() override;

    void setPitchTrackerListening(bool on);
    bool pitchTrackerListening() const { return m_requested; }
    bool isListening() const { return m_listening; }
    void setAutoToneTrackMode(bool on);
    bool autoToneTrackMode() const { return m_autoToneTrack; }
    float playingDetectNote() const { return m_playingDetectNote; }

    /// One tick of the listen timer.
    void tick();

private:
    void startListening();
    void stopListening();
    void startTimer();
    void stopTimer();
    void release(double now);

    Dependencies m_deps;
    bool m_requested = false;
    bool m_listening = false;
    bool m_autoToneTrack = false;
    float m_playingDetectNote = 0.0f;
    float m_currDetectNote = 0.0f;
    double m_noNoteSince = -1.0;
    TimerHandle m_startTimer;
    TimerHandle m_timer;
    // The guides as last heard, so that one switched off is stopped.
    ListenGuides m_guides;
    SettingConnection m_guidesWatch;
};

}  // namespace ov
