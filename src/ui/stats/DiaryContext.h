#pragma once

#include <functional>
#include <utility>

#include "ui/stats/DiaryQueries.h"

class QWidget;

namespace QuilAudio {
class AudioTuner;
class QuilUtility;
}  // namespace QuilAudio

namespace ov {
class OVConfig;
struct SessionState;
class StatsManager;
class WallClock;
}  // namespace ov

namespace ov::ui {

/// What the practice diary's screens are built with. The shell fills it once; it outlives the screens.
/// Main thread only (the store's queries themselves run on the screens' workers).
struct DiaryContext {
    StatsManager& stats;
    const WallClock& clock;
    OVConfig& config;
    /// The running session: now, its start and its last write to the diary.
    std::function<RunningSession()> session;
    /// Seconds on the analysis page in this session not yet stored.
    std::function<double()> currentAnalysisDuration;
    /// Seconds practised today, including the running session.
    std::function<double()> currentDayElapsed;
    /// Plays a shown note (the shell adds the display offset and the temperament); the voice, negative for none.
    std::function<int(float)> playNote;
    std::function<void(int)> stopNote;
    /// The main detector and the temperaments, for the live strip; either may be null.
    const QuilAudio::AudioTuner* tuner = nullptr;
    const QuilAudio::QuilUtility* theory = nullptr;
    /// The run-time state whose effective reference the live strip reads notes on; the strip needs it with the
    /// detector.
    const SessionState* sessionState = nullptr;
    /// The current instrument's playable notes (sounding pitch), and how a note stands in the current scale and
    /// key: 0 outside, 1 in the scale, 2 its root.
    std::function<std::pair<int, int>()> playableRange;
    std::function<int(int note)> scaleAccent;
    /// Opens the calendar from the greeting (over whatever shows).
    std::function<void()> showCalendar;
    /// Offers the greeting's share card to copy or to save, from a menu at the view; null: the card is copied.
    std::function<void(QWidget* anchor)> shareCard;
};

}  // namespace ov::ui
