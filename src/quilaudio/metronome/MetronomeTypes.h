#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "quilaudio/drone/DroneSequence.h"

namespace QuilAudio {

/// The most beats a bar may have; masks are 64 bits wide.
inline constexpr int kMaxBeatsPerBar = 64;
/// The most pulses (subdivision clicks) a beat may have.
inline constexpr int kMaxPulsesPerBeat = 16;

/// One rhythmic layer of a meter entry: the main layer or the polyrhythm layer.
struct MetronomeBeatLayer {
    std::int32_t pulsesPerBeat = 1;
    std::int32_t beatsPerBar = 4;
    double beatScale = 1.0;     ///< beats per felt pulse: a beat lasts 1 / beatScale of a tempo beat
    double countInScale = 1.0;  ///< beat scale of the count-in clicks played before this layer
    std::set<std::int32_t> silentBeats;
    std::set<std::int32_t> silentPulses;
    std::set<std::int32_t> accentBeats;
    std::int32_t noteBase = 4;
    bool tripletLayer = false;
    std::int32_t barCount = 1;  ///< bars this entry lasts before the next entry of the meter map
    bool beatsOnly = false;
    double barDuration = 1.0;

    friend bool operator==(const MetronomeBeatLayer&, const MetronomeBeatLayer&) = default;
};

/// How a tempo-map entry moves the tempo.
enum class TempoSegmentKind : std::int32_t {
    Step = 0,          ///< the end tempo (or the running tempo plus the adjustment) from the start beat on
    AbsoluteRamp = 1,  ///< from the start tempo to the end tempo over the length, beat by beat
    Transition = 3,    ///< the map's own transition: a ramp reached bar by bar
    RelativeRamp = 5,  ///< from the running tempo to it plus the adjustment over the length
};

/// The code as stored; unknown codes become a step.
inline TempoSegmentKind tempoSegmentKindFromCode(std::int32_t code) noexcept {
    switch (code) {
        case 1:
            return TempoSegmentKind::AbsoluteRamp;
        case 3:
            return TempoSegmentKind::Transition;
        case 5:
            return TempoSegmentKind::RelativeRamp;
        default:
            return TempoSegmentKind::Step;
    }
}

/// One entry of an item's tempo map. Beats count from the start of the item.
struct MetronomeTempoSegment {
    std::int32_t kind = 0;  ///< a TempoSegmentKind code
    std::int32_t startBeat = 0;
    std::int32_t lengthBeats = 0;
    std::int32_t anchored = 0;
    double startTempo = 0.0;
    double endTempo = 0.0;
    double adjustment = 0.0;

    friend bool operator==(const MetronomeTempoSegment&, const MetronomeTempoSegment&) = default;
};

/// The drone settings that travel with an item.
struct MetronomeDroneSettings {
    bool auto_trans_ignore_when_off = false;
    std::int32_t auto_trans_countlimit = 0;
    std::int32_t auto_trans_repeat = 1;
    bool repeat_forever = true;
    std::int32_t repeat_count = 1;
    std::int32_t root_key = 0;
    double length = 0.0;
    std::int32_t pos_mode = 0;
    friend bool operator==(const MetronomeDroneSettings&, const MetronomeDroneSettings&) = default;
};

/// How the count-in is measured.
enum class CountInUnit : std::int32_t { Bar = 0, Beats = 1, Eighths = 2 };

/// One preset of a set list as the metronome plays it.
struct MetronomeSequenceItem {
    double mTempo = 0.0;  ///< 0 (or not finite) keeps the running tempo
    double mTempoScale = 1.0;
    std::vector<MetronomeTempoSegment> mTempoSegments;
    std::vector<MetronomeBeatLayer> mLayers;      ///< the meter map, main layer
    std::vector<MetronomeBeatLayer> mPolyLayers;  ///< one per main entry
    std::int32_t mTotalBars = 0;
    std::int32_t mTotalBeats = 0;
    double mStartBar = 0.0;

    bool mDroneActive = false;
    DroneSequence mDrone;
    MetronomeDroneSettings mDroneSettings;
    bool mDroneRepeatBar = false;
    double mDroneRepeatBeats = 0.0;
    std::set<std::int32_t> mDroneMarkedBars;
    bool mCountInDroneActive = false;
    DroneSequence mCountInDrone;
    MetronomeDroneSettings mCountInDroneSettings;

    bool mUseTimeLimit = false;
    double mTimeLimit = 0.0;  ///< seconds
    double mMinTempo = 0.0;
    double mMaxTempo = 0.0;
    bool mStopOnTempoLimit = false;

    float mBeatVolume = 1.0f;
    float mVoiceVolume = 1.0f;
    float mDroneVolume = 1.0f;
    float mPolyBeatMix = 0.5f;
    float mPolySubdivMix = 0.5f;
    bool mUsePolyBeat = false;
    bool mUsePolySubdiv = false;

    std::int32_t mBarSilenceMode = 0;
    std::int32_t mBarSilenceAudible = 0;
    std::int32_t mBarSilenceSilent = 0;
    std::int32_t mBarSilenceAudibleMin = 0;
    std::int32_t mBarSilenceSilentMin = 0;
    bool mRandomSilence = false;
    float mRandomSilenceRatio = 0.0f;
    bool mNeverSilenceDownbeat = false;

    std::vector<std::int32_t> mCountInList;
    std::vector<std::int32_t> mCountInFullList;
    std::int32_t mCountInUnit = 0;  ///< a CountInUnit code
    std::int32_t mCountInBeats = 0;
    std::vector<std::int32_t> mCountList;
    bool mUseVoice = false;
    bool mWaitForBar = false;
};

/// A per-beat count code, decoded. Codes: 0 silent; negative clicks; the magnitude holds a word (1..20 numbers,
/// 500..512 cue words) plus 100 for a spoken accent plus 200 for an accented click; 1000 no word, −2000 an
/// accented click without a word.
struct CountCode {
    bool click = false;
    bool accentClick = false;
    bool voiceAccent = false;
    std::int32_t number = 0;  ///< 1..20, 0 for none
    std::int32_t cue = -1;    ///< 0..12, −1 for none

    static CountCode decode(std::int32_t code) noexcept {
        CountCode c;
        if (code == 0) return c;
        c.click = code < 0;
        std::int32_t m = code < 0 ? -code : code;
        if (m == 2000) {
            c.accentClick = c.click;
            return c;
        }
        if (m >= 1000) return c;
        if (m >= 500 && m <= 512) {
            c.cue = m - 500;
            return c;
        }
        if (m >= 300) {
            c.accentClick = c.click;
            m -= 200;
        }
        if (m >= 200) {
            // 200..299 carries the click accent without the voice accent.
            c.accentClick = c.click;
            m -= 200;
        }
        if (m >= 100) {
            c.voiceAccent = true;
            m -= 100;
        }
        if (m >= 1 && m <= 20) c.number = m;
        return c;
    }
};

}  // namespace QuilAudio
