/*
 * Builds a play or pause bar item whose press switches the metronome, and on a screen replaces it
 * afterwards with one built from the new state.
 */
#include "ui/metronome/screens/TransportItem.h"

#include "app/MetronomeController.h"

namespace ov::ui {

BarItem metronomeTransportItem(MetronomeController& metronome, std::function<void()> after) {
    const bool running = metronome.isMetronomeRunning();
    return BarItem::button(running ? Icon::Pause : Icon::Play,
                           running ? QObject::tr("Stop the metronome") : QObject::tr("Start the metronome"),
                           [&metronome, running, after = std::move(after)] {
                               // Acts on the state the icon showed: Pause pressed after the
                               // metronome has already stopped asks for off again and does not
                               // start it.
                               metronome.setMetronomeEnabled(!running);
                               if (after) after();
                           });
}

void showMetronomeTransport(ViewController& screen, MetronomeController& metronome, std::function<void()> after) {
    screen.setRightItems({metronomeTransportItem(metronome, [&screen, &metronome, after] {
        showMetronomeTransport(screen, metronome, after);
        if (after) after();
    })});
}

}  // namespace ov::ui
