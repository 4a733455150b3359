#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class BeatDisplay;

/// Hooks a beat display to a whole application: it follows the engine's metronome as heard, draws the practice
/// timer's frame from the timed event and the automation preset in use, feeds the tuner when its tuner figure is
/// shown and sustains notes through the application's voices. The page still sets the basic or normal mode and
/// the stored figure, and switches the display idle and running with the metronome. Main thread only.
void connectBeatDisplay(BeatDisplay& display, TunerAppDelegate& app);

}  // namespace ov::ui
