/*
 * Opens the metronome page's small popups: the flash menu, the tap tempo options, the master tempo
 * adjustment and the practice timer. Each function builds its content, wires callbacks and returns
 * without waiting for the user. Changes are written straight to the configuration or the timed
 * events, and an optional callback then lets the caller refresh. Objects passed by reference are
 * captured that way, so they must outlive the popup.
 */
#include "ui/metronome/MetronomePopovers.h"

#include "app/TimedEvents.h"
#include "model/OVConfig.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/screens/MasterTempoAdjustController.h"
#include "ui/metronome/screens/TapTempoOptionsViewController.h"
#include "ui/metronome/screens/TimerDisplayView.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>

namespace ov::ui {

namespace {
// Uses the page's translation context, so these free functions find their texts under the same
// catalogue entry as the page.
QString tr(const char* text) { return QCoreApplication::translate("ov::ui::MetronomePage", text); }

constexpr double kTimerRefreshSeconds = 0.5;
constexpr double kDefaultTimeLimit = 600.0;
}  // namespace

void presentVisualBeatMenu(OVConfig& config, QWidget* anchor, std::function<void()> changed) {
    auto* menu = new DropdownMenu();
    // Taken once on opening, to decide which entry is marked as current; the callbacks don't use
    // them.
    const bool beat = config.metro_visual_beat, bar = config.metro_visual_bar;
    // Returns a callback that writes both settings before reporting, so the listener never sees
    // half a change.
    auto set = [&config, changed](bool b, bool r) {
        return [&config, changed, b, r] {
            config.metro_visual_beat.set(b);
            config.metro_visual_bar.set(r);
            if (changed) changed();
        };
    };
    // The beat setting decides first: with beat false and bar true, this entry is still the marked
    // one, and bar only tells the next two apart.
    menu->addItem(tr("Visual Flash OFF"), set(false, false), !beat, Icon::Visibility);
    menu->addItem(tr("Visual Flash Beats"), set(true, false), beat && !bar, Icon::Visibility);
    menu->addItem(tr("Visual Flash Bars"), set(true, true), beat && bar, Icon::Visibility);
    menu->addItem(
        tr("Show Current Beat"),
        [&config, changed] {
            // Reads the setting at the moment of the click, not the value from when the menu
            // opened.
            config.metro_curr_beat.set(!config.metro_curr_beat);
            if (changed) changed();
        },
        config.metro_curr_beat);
    menu->popup(anchor);
}

// The lock stays with the caller: the screen gets only a getter and a setter for it.
void presentTapTempoOptions(const MetronomeContext& context, QWidget* anchor, QList<QPointer<QWidget>> passThrough,
                            std::function<bool()> locked, std::function<void(bool)> setLocked) {
    auto* screen = new TapTempoOptionsViewController(context, std::move(locked), std::move(setLocked));
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::Any;
    o.passThrough = std::move(passThrough);
    Presentation::popover(screen, o);
}

void presentMasterTempoAdjust(const MetronomeContext& context, QWidget* anchor, std::function<void()> changed) {
    auto* screen = new MasterTempoAdjustController(context);
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::Any;
    // Reports once, on closing, not at each adjustment.
    o.onDismiss = [changed] {
        if (changed) changed();
    };
    Presentation::popover(screen, o);
}

void presentPracticeTimer(TimedEvents& events, QWidget* anchor, std::function<void()> changed) {
    auto* content = new ViewController();
    content->setTitle(tr("Practice Timer"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TimerDisplayView(content);
    panel->setShowTitle(false);
    layout->addWidget(panel);
    // Without a positive target the panel starts at 600 seconds, ten minutes; a target of 90 is
    // shown as 90.
    panel->setTimeLimit(events.targetDuration() > 0 ? events.targetDuration() : kDefaultTimeLimit);
    panel->setTimerActive(events.isStarted());
    panel->onTimerStarted = [&events, panel, changed](bool met) {
        events.practiceTimerStarted(met);
        // Shows what the events report after the call, rather than assuming the request took
        // effect.
        panel->setTimerActive(events.isStarted());
        if (changed) changed();
    };
    panel->onTimerCancelled = [&events, panel, changed](bool met) {
        events.practiceTimerCancelled(met);
        panel->setTimerActive(events.isStarted());
        if (changed) changed();
    };
    panel->onLimitChanged = [&events](double s) { events.practiceTimerLimitChanged(s); };
    // Polls twice a second, so the panel also follows changes made elsewhere. The tick uses the
    // raw panel pointer and must therefore end with the popover. The shared handle keeps the timer
    // going after this function returns, because the dismiss callback holds a copy.
    auto feed = std::make_shared<TimerHandle>(uiScheduler().callEvery(kTimerRefreshSeconds, [&events, panel] {
        panel->updateElapsedTime(events.currentDuration(), 0.0);
        panel->setTimerActive(events.isStarted());
    }));
    content->setPreferredContentSize(metronomelook::kTimerPopoverSize);
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::UpOrDown;
    // Ends the polling, and with it the use of the panel, when the popover closes.
    o.onDismiss = [feed] { feed->reset(); };
    Presentation::popover(content, o);
}

}  // namespace ov::ui
