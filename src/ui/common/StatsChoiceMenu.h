#pragma once

#include <functional>

class QWidget;

namespace ov {
class TimedEvents;
}

namespace ov::ui {

class Presentation;

/// The statistics menu of the pages' practice-time areas: start or finish a timed event, the practice timer, and
/// the views of the recorded activity. An entry whose screen the application doesn't have stands dimmed: the
/// practice timer without `showPracticeTimer`, and the views of the diary while no statistics screens are set.
/// Main thread only.
Presentation* presentStatsChoiceMenu(TimedEvents& events, QWidget* anchor,
                                     std::function<void()> showPracticeTimer = {});

}  // namespace ov::ui
