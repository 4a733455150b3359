/*
 * Builds the metronome page's side panels in one pass: the page's hooks are extended first by the
 * application, then by the mixer, and finally moved into the panels, so later additions to `hooks`
 * here would not reach them.
 */
#include "ui/metronome/MetronomeSidePanels.h"

#include "ui/common/MixerPanel.h"
#include "ui/common/PanelHooks.h"

namespace ov::ui {

SidePanels* makeMetronomeSidePanels(QWidget* page, OVConfig& config, SessionState& session,
                                    const std::function<void(SidePanels::Hooks&)>& hookApplication, MixerPanel* mixer,
                                    QWidget* recorder, SidePanels::Hooks pageHooks) {
    SidePanels::Options options;
    options.metronome = false;  // this is the metronome
    // Must agree with the null check before setMixerContent().
    options.mixer = mixer != nullptr;
    SidePanels::Hooks hooks = std::move(pageHooks);
    if (hookApplication) hookApplication(hooks);
    hookMixer(hooks, [mixer] { return mixer; });
    auto* panels = new SidePanels(page, config, session, options, std::move(hooks));
    if (mixer) panels->setMixerContent(mixer);
    panels->setRecorderPanel(recorder);
    return panels;
}

}  // namespace ov::ui
