#pragma once

#include <memory>

class QWidget;

namespace QuilAudio {
class AudioTuner;
}

namespace ov {
class OVConfig;
}

namespace ov::ui {

class TunerDisplayFeed;

struct TunerPageParts;

/// Puts the tuner page's displays into its parts: the target, the tuner bar and the pitch statistics bar, each
/// fed from the page's poll step, and the display options.
void addTunerDisplays(TunerPageParts& parts, OVConfig& config, const QuilAudio::AudioTuner& mainTuner);

/// The same displays for the analysis page, whose target follows the analysis page's display settings.
std::unique_ptr<TunerDisplayFeed> makeAnalysisTarget(QWidget* parent);
std::unique_ptr<TunerDisplayFeed> makeTunerBar(QWidget* parent);
std::unique_ptr<TunerDisplayFeed> makeStatisticsBar(QWidget* parent);

}  // namespace ov::ui
