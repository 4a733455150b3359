#pragma once

#include "ui/metronome/MetronomeContext.h"

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

/// The metronome's collaborators, taken from the application: what its option screens share, the tempo-sync
/// session, and what its page uses besides. Each refers to parts of `app`, which outlives what is built with them.
/// Main thread only.
MetronomeContext metronomeContext(TunerAppDelegate& app);
TempoSync tempoSync(TunerAppDelegate& app);
MetronomePageContext metronomePageContext(TunerAppDelegate& app);

}  // namespace ov::ui
