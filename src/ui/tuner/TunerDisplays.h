#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

struct TunerPageParts;

/// Puts the tuner page's displays into its parts: the target, the tuner bar and the pitch statistics bar, each
/// fed from the page's poll step, and the display options.
void addTunerDisplays(TunerPageParts& parts, TunerAppDelegate& app);

}  // namespace ov::ui
