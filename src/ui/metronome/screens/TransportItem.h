#pragma once

#include "ui/kit/ViewController.h"

#include <functional>

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

/// The play or pause item of the metronome's option screens: pause while the metronome runs, else play.
/// `after` runs once the metronome was started or stopped (the screen puts up the other item).
BarItem metronomeTransportItem(TunerAppDelegate& app, std::function<void()> after);

}  // namespace ov::ui
