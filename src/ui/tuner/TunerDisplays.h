#pragma once

namespace QuilAudio {
class AudioTuner;
}

namespace ov {
class OVConfig;
}

namespace ov::ui {

struct TunerPageParts;

/// Puts the tuner page's displays into its parts: the target, the tuner bar and the pitch statistics bar, each
/// fed from the page's poll step, and the display options.
void addTunerDisplays(TunerPageParts& parts, OVConfig& config, const QuilAudio::AudioTuner& mainTuner);

}  // namespace ov::ui
