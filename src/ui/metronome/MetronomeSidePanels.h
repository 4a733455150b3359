#pragma once

#include "ui/common/SidePanels.h"

#include <functional>

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class MixerPanel;

/// The metronome tab's side panels: the mixer from the right (when `mixer` is given) and the recorder's side
/// bar with `recorder`'s controls (none: the bar holds only its title); `pageHooks` carries what the page itself
/// does when they move. Main thread only.
SidePanels* makeMetronomeSidePanels(QWidget* page, TunerAppDelegate& app, MixerPanel* mixer, QWidget* recorder,
                                    SidePanels::Hooks pageHooks);

}  // namespace ov::ui
