#pragma once

#include "ui/kit/ViewController.h"

#include <functional>

namespace ov {
class MetronomeController;
}

namespace ov::ui {

/// The play or pause item of the metronome's option screens: pause while the metronome runs, else play.
/// `after` runs once the metronome was started or stopped (the screen puts up the other item).
BarItem metronomeTransportItem(MetronomeController& metronome, std::function<void()> after);

/// Puts that item at the right of `screen`'s bar, and the other one each time it is used (then `after` runs). A
/// screen calls it again when it appears, as the metronome may have started or stopped meanwhile.
void showMetronomeTransport(ViewController& screen, MetronomeController& metronome, std::function<void()> after = {});

}  // namespace ov::ui
