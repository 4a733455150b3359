#pragma once

namespace ov {

/// Keeps the JACK library from printing each failed attempt to reach a server. Without a JACK server the
/// audio device and the MIDI ports look for one every few seconds, and that is no news. Any thread; once.
void silenceJackLibrary();

/// Whether a JACK server may answer a client now. The JACK library opens its metadata store (a database in
/// shared memory) for every client it opens, even when no server runs, and prints the store's own complaints;
/// the store is also left half made when a program is stopped while it makes it, and every later program that
/// opens a client then prints "mmap: Invalid argument". So the looks for a server go to the library only where
/// one may answer: for the JACK 2 library, while the default server's socket is there; for any other library
/// (the sound server's own JACK library, say), always. Any thread.
bool jackServerMayAnswer();

}  // namespace ov
