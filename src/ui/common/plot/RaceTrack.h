#pragma once

#include <QSizeF>
#include <QTransform>

namespace ov::ui {

/// The race-track view of a time plot: the plot laid back in perspective and turned a quarter, so that its time
/// axis runs away from the viewer, the present nearest and the past receding up the view. The tilt grows as the
/// plot gets narrower (a quarter turn times its height over its width); `tablet` lays it back a little further.
/// The projection is shrunk and centred so that the whole track stays within `size`.
///
/// Maps the plot's own coordinates to where they are seen; its inverse maps a point seen back to the plot.
QTransform raceTrackTransform(QSizeF size, bool tablet);

}  // namespace ov::ui
