#pragma once

#include <QObject>

#include "model/PresetMaps.h"

namespace ov::ui {

class Button;
class Form;
class FormSection;
class PresetEditing;
struct MetronomeContext;
struct PresetRows;

/// The preset editor's tempo section: the preset's tempo (steady, a ramp or a change from the one before), its
/// tempo map with the bar that walks through its changes and the rows of the change shown, and the recording of a
/// tempo map by tapping. It keeps the tempo entry shown, the map's zoom and place, and the tap recording.
class PresetTempoRows : public QObject {
    Q_OBJECT
public:
    PresetTempoRows(const MetronomeContext& context, PresetEditing& editor);

    void build(Form& form, const PresetRows& rows);

    /// The tempo-map entry the tempo-change rows edit; clamped to the preset's map.
    int tempoEntry() const { return m_tempoEntry; }
    void setTempoEntry(int entry);
    bool isRecordingTaps() const { return m_taps.armed(); }
    void stopTaps() { m_taps.stop(); }
    /// Another preset is shown: its first entry, the whole map, no recording.
    void reset();

private:
    /// The first tempo: steady, a ramp (with `buildRamp`'s rows) or a change from the tempo before.
    void buildFirstTempo(FormSection& tempo, const PresetRows& rows);
    /// How the first tempo's ramp gets there: in beats or bars, how long, and whether it ends at the end.
    void buildRamp(FormSection& tempo, const PresetRows& rows);
    /// The whole tempo map over the bars, kept as the user left it.
    void buildMapView(FormSection& tempo);
    /// The bar that walks through the map's changes, and the rows of the change shown.
    void buildTempoMap(FormSection& tempo);
    /// What the change `index` of the map sets, how it gets there, and where.
    void buildChangeRows(FormSection& tempo, int index);
    void buildTapRecording(FormSection& tempo);
    /// One press of the tap pad.
    void tap();
    /// The tempo map chose an entry: the tempo-change rows and the tap recording take it.
    void selectMapEntry(int entry);
    /// The tempo entry moved: a tap series starts again there.
    void moveTempoEntry(int entry);

    const MetronomeContext& m_context;
    PresetEditing& m_editor;
    int m_tempoEntry = 0;
    TempoTapRecorder m_taps;
    Button* m_tapButton = nullptr;
    bool m_refocusTap = false;
    /// The tempo map's view as the user left it: zoom and first beat in view (its selection is m_tempoEntry).
    struct MapState {
        double zoom = 1.0;
        double firstBeat = 0.0;
    } m_map;
};

}  // namespace ov::ui
