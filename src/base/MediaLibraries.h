#pragma once

namespace ov {

/// FFmpeg's libraries (formats, codecs, devices, resampling, scaling) are not linked into the program: the calls
/// that the program makes into them go through forwarders that open them on the first call, from whichever thread
/// makes it. They bring some two hundred libraries with them, which the first frame would otherwise wait for and
/// which would be resident all the time; most sessions never touch a movie, a camera or a compressed file.
///
/// Whether they have been opened so far, for tests and diagnostics. Any thread.
bool mediaLibrariesOpened();

}  // namespace ov
