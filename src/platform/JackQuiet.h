#pragma once

namespace ov {

/// Keeps the JACK library from printing each failed attempt to reach a server. Without a JACK server the
/// audio device and the MIDI ports look for one every few seconds, and that is no news. Any thread; once.
void silenceJackLibrary();

}  // namespace ov
