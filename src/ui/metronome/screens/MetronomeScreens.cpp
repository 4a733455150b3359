/*
 * Wraps a new screen in a navigation stack and opens it as a popover at the anchor. The public
 * functions differ only in the screen they make; each call makes a fresh one and hands back its
 * presentation.
 */
#include "ui/metronome/screens/MetronomeScreens.h"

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
    // The size is set on the screen and on the stack around it, so both ask for the same 400 by
    // 640.
    screen->setPreferredContentSize(kScreenSize);
    auto* nav = new NavigationController(screen);
    nav->setPreferredContentSize(kScreenSize);
    PopoverOptions options;
    options.anchor = anchor;
    options.arrows = PopoverArrow::Any;
    return Presentation::popover(nav, options);
}
}  // namespace

Presentation* presentCountInEditor(const MetronomeContext& context, QWidget* anchor) {
    const OVConfig& c = context.config;
    // The basic metronome is passed as -1, otherwise the configured group's index, read once at
    // opening.
    return present(new CountInEditor(context, c.use_basic_met ? -1 : c.current_met_group), anchor);
}

Presentation* presentMetronomeSoundChooser(const MetronomeContext& context, QWidget* anchor) {
    // false asks for the main click layer, not the polyrhythm's.
    return present(new MetronomeSoundChooser(context, false), anchor);
}

Presentation* presentPolyrhythmEditor(const MetronomeContext& context, MixAdjusters& mix, QWidget* anchor) {
    return present(new PolyrhythmEditor(context, mix), anchor);
}

Presentation* presentAutomationEditor(const MetronomeContext& context, QWidget* anchor) {
    return present(new AutomationEditor(context), anchor);
}

Presentation* presentMetronomeOptions(const MetronomeContext& context, const TempoSync& tempoSync, QWidget* anchor) {
    return present(new MetronomeOptions(context, tempoSync), anchor);
}

}  // namespace ov::ui
