#pragma once

namespace ov {

/// Keeps the JACK library from printing each failed attempt to reach a server. Without a JACK server the
/// audio device and the MIDI ports look for one every few seconds, and that is no news. Any thread; once.
void silenceJackLibrary();

/// Whether the JACK server that a client opened now would reach (`JACK_DEFAULT_SERVER`, else "default") has put
/// up its socket. A look this cheap goes before each attempt to open a client: an attempt with no server maps the
/// library's shared memory and opens its database every time. A socket left behind by a server that was killed
/// still counts, so a false answer is certain and a true one only worth a try. Any thread.
bool jackServerSocketPresent();

}  // namespace ov
