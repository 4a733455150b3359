#include "ui/metronome/screens/MetronomeScreens.h"

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/metronome/screens/AutomationEditor.h"
#include "ui/metronome/screens/CountInEditor.h"
#include "ui/metronome/screens/MetronomeOptions.h"
#include "ui/metronome/screens/MetronomeSoundChooser.h"
#include "ui/metronome/screens/PolyrhythmEditor.h"

namespace ov::ui {

namespace {
const QSize kScreenSize(400, 640);

Presentation* present(ViewController* screen, QWidget* anchor) {
    screen->setPreferredContentSize(kScreenSize);
    auto* nav = new NavigationController(screen);
    nav->setPreferredContentSize(kScreenSize);
    PopoverOptions options;
    options.anchor = anchor;
    options.arrows = PopoverArrow::Any;
    return Presentation::popover(nav, options);
}
}  // namespace

Presentation* presentCountInEditor(TunerAppDelegate& app, QWidget* anchor) {
    const OVConfig& c = app.globals().config;
    return present(new CountInEditor(app, c.use_basic_met ? -1 : c.current_met_group), anchor);
}

Presentation* presentMetronomeSoundChooser(TunerAppDelegate& app, QWidget* anchor) {
    return present(new MetronomeSoundChooser(app, false), anchor);
}

Presentation* presentPolyrhythmEditor(TunerAppDelegate& app, QWidget* anchor) {
    return present(new PolyrhythmEditor(app), anchor);
}

Presentation* presentAutomationEditor(TunerAppDelegate& app, QWidget* anchor) {
    return present(new AutomationEditor(app), anchor);
}

Presentation* presentMetronomeOptions(TunerAppDelegate& app, QWidget* anchor) {
    return present(new MetronomeOptions(app), anchor);
}

}  // namespace ov::ui
