#pragma once

namespace ov::ui {

class BeatDisplay;
struct MetronomePageContext;

/// Hooks a beat display to the metronome page's collaborators: it follows the engine's metronome as heard, draws the
/// practice timer's frame from the timed event and the automation preset in use, feeds the tuner when its tuner figure
/// is shown and sustains notes through the tone voices. The page still sets the basic or normal mode and the stored
/// figure, and switches the display idle and running with the metronome. Main thread only.
void connectBeatDisplay(BeatDisplay& display, const MetronomePageContext& context);

}  // namespace ov::ui
