#pragma once

#include <memory>

namespace ov {

/// The JACK library walks a client's list of ports on the client's own thread whenever the server tells of a
/// change of latency, with no lock, while unregistering a port takes it out of that list: a client whose ports
/// are closed one after another at the moment such news arrives crashes. Both the sound library and the MIDI
/// library close their JACK ports that way. So once the program has saved everything and is ending, JACK
/// clients are left open, for the server to drop when the process has gone.

/// From now on, JACK clients of this process are left open. Main thread; once the program ends.
void leaveJackClientsOpen();
/// Whether the program is ending and its JACK clients are left open. Any thread.
bool jackClientsLeftOpen();
/// Keeps what a client left open still refers to, until the process ends. Any thread.
void keepUntilProcessEnd(std::shared_ptr<const void> object);

}  // namespace ov
