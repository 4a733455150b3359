#pragma once

#include "ui/tuner/TunerPageParts.h"

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class PitchStatsBar;
class PitchTargetViewNew;
class PitchTunerBar;
class ToneWheel;

/// The tuner page's target: the ring of in-tune bands with its faces, fed from the page's reading.
std::unique_ptr<TunerDisplayFeed> makeTargetFeed(QWidget* parent);
/// The horizontal tuner bar.
std::unique_ptr<TunerDisplayFeed> makeTunerBarFeed(QWidget* parent);
/// The bar of in-tune, out-of-tune and far-out shares of the tuning group, under the read-out.
std::unique_ptr<TunerDisplayFeed> makeStatisticsFeed(QWidget* parent);

/// Everything the rest of the program puts into the tuner page: the displays, the tone wheel, the mixer and the
/// option screens that exist.
TunerPageParts tunerPageParts(TunerAppDelegate& app);

}  // namespace ov::ui
