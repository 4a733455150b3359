#include "ui/metronome/screens/TransportItem.h"

#include "app/TunerAppDelegate.h"

namespace ov::ui {

BarItem metronomeTransportItem(TunerAppDelegate& app, std::function<void()> after) {
    const bool running = app.isMetronomeEnabled();
    return BarItem::button(running ? Icon::Pause : Icon::Play,
                           running ? QObject::tr("Stop the metronome") : QObject::tr("Start the metronome"),
                           [&app, running, after = std::move(after)] {
                               app.setMetronomeEnabled(!running);
                               if (after) after();
                           });
}

void showMetronomeTransport(ViewController& screen, TunerAppDelegate& app, std::function<void()> after) {
    screen.setRightItems({metronomeTransportItem(app, [&screen, &app, after] {
        showMetronomeTransport(screen, app, after);
        if (after) after();
    })});
}

}  // namespace ov::ui
