#pragma once

#include "ui/metronome/MetronomeContext.h"

class QWidget;

namespace ov {
class MixAdjusters;
}

namespace ov::ui {

class Presentation;

/// The metronome's option screens, each opened as a popover with a navigation stack at the control that asked
/// for it (the screens push their sound and count-in choosers onto it). Main thread only.
Presentation* presentCountInEditor(const MetronomeContext& context, QWidget* anchor);
Presentation* presentMetronomeSoundChooser(const MetronomeContext& context, QWidget* anchor);
Presentation* presentPolyrhythmEditor(const MetronomeContext& context, MixAdjusters& mix, QWidget* anchor);
Presentation* presentAutomationEditor(const MetronomeContext& context, QWidget* anchor);
Presentation* presentMetronomeOptions(const MetronomeContext& context, const TempoSync& tempoSync, QWidget* anchor);

}  // namespace ov::ui
