#pragma once

#include "ui/common/SidePanels.h"

#include <functional>

namespace ov {
class OVConfig;
struct SessionState;
}  // namespace ov

namespace ov::ui {

class MixerPanel;

/// The metronome tab's side panels: the mixer from the right (when `mixer` is given) and the recorder's side
/// bar with `recorder`'s controls (none: the bar holds only its title); `pageHooks` carries what the page itself
/// does when they move, `hookApplication` adds what the application does. Main thread only.
SidePanels* makeMetronomeSidePanels(QWidget* page, OVConfig& config, SessionState& session,
                                    const std::function<void(SidePanels::Hooks&)>& hookApplication, MixerPanel* mixer,
                                    QWidget* recorder, SidePanels::Hooks pageHooks);

}  // namespace ov::ui
