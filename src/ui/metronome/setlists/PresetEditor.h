#pragma once

#include <functional>

#include "model/DroneNoteEntry.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/setlists/PresetDroneRows.h"
#include "ui/metronome/setlists/PresetRows.h"
#include "ui/metronome/setlists/PresetTempoRows.h"
#include "ui/metronome/setlists/PresetTransport.h"

namespace ov {
struct MetroPreset;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;
class Button;
class FormSection;
class Screens;

/// The editor's title for a preset: a name with a digit in it stands alone, any other is numbered by its
/// section ("3. Warm-up"; "3. Unnamed Preset" without a name).
QString presetEditorTitle(const MetroPreset& preset);
/// The editor of one preset of a set list: its name, length and meter, tempo, polyrhythm layers, beats, voice
/// count, drones and bar silencing, as rows bound to the preset's fields. Every edit is one named step of the set
/// lists' document, whose change rebuilds what plays when (and only when) the group is the one playing; the editor
/// writes neither a preset nor the engine itself. The tempo and drone sections and the toolbar have classes of
/// their own. Main thread only.
class PresetEditor : public FormScreen, private PresetEditing {
    Q_OBJECT
public:
    /// `screens` opens the drone's score (may be null: no score row).
    PresetEditor(const MetronomeContext& context, Screens* screens, int group, int preset, QWidget* parent = nullptr);
    /// Closing the editor ends the playing of its preset alone (the set list plays on in turn, or stops as it would).
    ~PresetEditor() override;

    int groupIndex() const override { return m_group; }
    int presetIndex() const override { return m_preset; }
    /// Shows another preset (or, with −1, none: an empty form), as the set list's side-by-side editor does.
    void showPreset(int group, int preset);
    /// The meter-map entry the length rows edit; clamped to the preset's map.
    int meterEntry() const;
    void setMeterEntry(int entry);

    /// The tempo-map entry the tempo-change rows edit; clamped to the preset's map.
    int tempoEntry() const { return m_tempo.tempoEntry(); }
    void setTempoEntry(int entry) { m_tempo.setTempoEntry(entry); }
    /// Tap recording is armed: presses are taps that write the tempo map.
    bool isRecordingTaps() const { return m_tempo.isRecordingTaps(); }

    /// The keyboard on which the drone's notes are entered (null while it is hidden).
    PianoKeyboard* droneKeyboard(PresetDrone which) const { return m_drones.keyboard(which); }

    /// The main layer's beat pads, for tests (null while the beats are off).
    BeatToggleGrid* beatGrid() const { return m_beatGrid; }

signals:
    /// The preset was deleted from its group ("Delete Preset" confirmed).
    void presetDeleted();

protected:
    void build(Form& form) override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    const MetronomePresetGroup& group() const;
    const MetroPreset& preset() const override;
    /// One named step of the document.
    void edit(const QString& step, const std::function<void(MetroPreset&)>& change) override;
    void showMeterEntry(int entry) override { m_meterEntry = entry; }
    void rebuildForm() override;
    void configureBeatGrid();
    void toggleBeat(int pad);
    void confirmDelete(QWidget* anchor);
    /// The sections of the editor, in order; each binds its rows through `PresetRows`.
    void buildName(Form& form, const PresetRows& rows);
    void buildLength(Form& form, const PresetRows& rows);
    /// The meter and the subdivision of the meter entry shown.
    void buildMeter(FormSection& length, const PresetRows& rows);
    /// How long the entry lasts: its beats, the preset's time, or its bars.
    void buildDuration(FormSection& length, const PresetRows& rows);
    /// The bar that walks through the meter changes.
    void buildMeterChanges(FormSection& length, const PresetRows& rows);
    void buildPolyrhythms(Form& form, const PresetRows& rows);
    void buildBeats(Form& form, const PresetRows& rows);
    void buildVoiceCount(Form& form, const PresetRows& rows);
    void buildBarSilencing(Form& form, const PresetRows& rows);
    void buildDeletion(Form& form);
    void showTitle();

    MetronomeContext m_context;
    int m_group;
    int m_preset;
    int m_meterEntry = 0;
    BeatToggleGrid* m_beatGrid = nullptr;
    PresetTempoRows m_tempo;
    PresetDroneRows m_drones;
    PresetTransport m_transport;
    std::shared_ptr<void> m_listening;
};

}  // namespace ov::ui
