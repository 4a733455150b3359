#include "ui/metronome/MetronomeSidePanels.h"

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/PanelHooks.h"

namespace ov::ui {

SidePanels* makeMetronomeSidePanels(QWidget* page, TunerAppDelegate& app, MixerPanel* mixer, QWidget* recorder,
                                    SidePanels::Hooks pageHooks) {
    SidePanels::Options options;
    options.metronome = false;  // this is the metronome
    options.mixer = mixer != nullptr;
    SidePanels::Hooks hooks = std::move(pageHooks);
    hookApplication(hooks, app);
    hookMixer(hooks, [mixer] { return mixer; });
    auto* panels = new SidePanels(page, app.globals().config, options, std::move(hooks));
    if (mixer) panels->setMixerContent(mixer);
    panels->setRecorderPanel(recorder);
    return panels;
}

}  // namespace ov::ui
