#pragma once

#include <QList>

class QWidget;

namespace ov {
class MeterSubdivInfo;
class MetronomeGroupDocument;
class OVConfig;
}  // namespace ov

namespace ov::ui {

class QuilButton;
class FitLabel;
class NumberField;
class PinchBar;
class BeatToggleGrid;
class SegmentedControl;
class TempoWheelView;
class TempoSliderView;
class TapRing;
class PresetStrip;

/// The metronome page's widgets. `makeMetronomeControls` makes and styles them, the page wires them to what
/// they change, and the layouts place them. Controls a variant doesn't have are null. Main thread only.
struct MetronomeControls {
    // The top line: the switch to the other variant, the bar and times, the practice timer.
    QuilButton* mode = nullptr;
    QuilButton* timer = nullptr;
    FitLabel* barLabel = nullptr;
    FitLabel* elapsedLabel = nullptr;
    FitLabel* presetLabel = nullptr;

    // The display's place and the beat grids.
    QWidget* displaySlot = nullptr;
    BeatToggleGrid* grid = nullptr;
    BeatToggleGrid* polyGrid = nullptr;

    // The normal page's meter choosers; the basic page's subdivision buttons instead.
    QuilButton* meterButton = nullptr;
    QuilButton* subdivButton = nullptr;
    QuilButton* meterSelect = nullptr;
    QuilButton* poly = nullptr;
    QList<QuilButton*> subdivButtons;

    // Tempo and start.
    QuilButton* minus = nullptr;
    QuilButton* plus = nullptr;
    NumberField* tempoField = nullptr;
    QuilButton* masterTempo = nullptr;
    FitLabel* bpmLabel = nullptr;
    QuilButton* tap = nullptr;
    FitLabel* tapStatus = nullptr;
    FitLabel* tapDeviation = nullptr;
    FitLabel* tapPercent = nullptr;
    TapRing* tapRing = nullptr;
    QuilButton* start = nullptr;
    PinchBar* volume = nullptr;
    /// How plus and minus change the tempo, and the wheel and the slider they open when held.
    SegmentedControl* tempoChoice = nullptr;
    TempoWheelView* wheel = nullptr;
    TempoSliderView* slider = nullptr;

    // The row of switches and screens.
    QuilButton* countIn = nullptr;
    QuilButton* accent = nullptr;
    QuilButton* eighth = nullptr;
    /// Shows or hides the beat grids (the normal page; optional).
    QuilButton* gridToggle = nullptr;
    QuilButton* flash = nullptr;
    QuilButton* sound = nullptr;
    QuilButton* assistant = nullptr;
    QuilButton* options = nullptr;
    /// The sheet-music overlay's button: wanted only when the settings ask for it (optional).
    QuilButton* overlay = nullptr;
    /// The row in its order; the basic page has fewer. A button whose "wanted" property is false is left out; the
    /// "optional" ones give way where the row has no room for them.
    QList<QuilButton*> rowButtons;

    /// The set list's strip (the normal tab only).
    PresetStrip* presetStrip = nullptr;
};

/// Makes the page's widgets as children of `page`. A button's full text is kept in its "label" property and a
/// shorter one, where the layouts may use it, in "shortLabel".
/// The preset strip is the page's own (it needs the page's context).
MetronomeControls makeMetronomeControls(QWidget* page, bool basic, const MeterSubdivInfo& info);

}  // namespace ov::ui
