#pragma once

#include "model/ConfigEnums.h"

class QWidget;

namespace QuilAudio {
struct TunerState;
}

namespace ov {
class OVConfig;
}

namespace ov::ui {

struct NoteReading;

/// A tuning display a page feeds on every poll step: the target or the tuner bar. The page owns it.
class TunerDisplayFeed {
public:
    virtual ~TunerDisplayFeed() = default;
    virtual QWidget* widget() = 0;
    /// The thresholds of the instrument family and its skill level changed.
    virtual void setupCentThresholds(const OVConfig& config, InstrumentFamily family) = 0;
    /// The display settings changed.
    virtual void updateOptions(const OVConfig& config) = 0;
    /// Whether the note's start is marked, for a page whose switch for it is not the tuner page's; call after
    /// `updateOptions`. Displays without such a mark ignore it.
    virtual void setShowOnset(bool on) { (void)on; }
    /// One poll step, after the page has stored the reading. With a steady note the display shows the note,
    /// its consistency, the onset and the offset (`reading.cents`); with an unsteady or no note it shows no
    /// offset (0) at the level `magnitude`, and the timbre of `state`.
    virtual void show(const NoteReading& reading, const QuilAudio::TunerState& state, float magnitude) = 0;
    virtual void setIdle(bool idle) = 0;
};

}  // namespace ov::ui
