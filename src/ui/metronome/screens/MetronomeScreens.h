#pragma once

class QWidget;

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Presentation;

/// The metronome's option screens, each opened as a popover with a navigation stack at the control that asked
/// for it (the screens push their sound and count-in choosers onto it). Main thread only.
Presentation* presentCountInEditor(TunerAppDelegate& app, QWidget* anchor);
Presentation* presentMetronomeSoundChooser(TunerAppDelegate& app, QWidget* anchor);
Presentation* presentPolyrhythmEditor(TunerAppDelegate& app, QWidget* anchor);
Presentation* presentAutomationEditor(TunerAppDelegate& app, QWidget* anchor);
Presentation* presentMetronomeOptions(TunerAppDelegate& app, QWidget* anchor);

}  // namespace ov::ui
