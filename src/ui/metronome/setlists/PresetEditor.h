#pragma once

#include <functional>

#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov {
struct MetroPreset;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;
class Screens;

/// The editor of one preset of a set list: its name, length and meter, tempo, polyrhythm layers, beats, voice
/// count, drones and bar silencing, as rows bound to the preset's fields. Every edit is one named step of the set
/// lists' document, whose change rebuilds what plays when (and only when) the group is the one playing; the editor
/// writes neither a preset nor the engine itself. Main thread only.
class PresetEditor : public FormScreen {
    Q_OBJECT
public:
    /// `screens` opens the drone's score (may be null: no score row).
    PresetEditor(const MetronomeContext& context, Screens* screens, int group, int preset, QWidget* parent = nullptr);

    int groupIndex() const { return m_group; }
    int presetIndex() const { return m_preset; }
    /// Shows another preset (or, with −1, none: an empty form), as the set list's side-by-side editor does.
    void showPreset(int group, int preset);
    /// The meter-map entry the length rows edit; clamped to the preset's map.
    int meterEntry() const;
    void setMeterEntry(int entry);

    /// The main layer's beat pads, for tests (null while the beats are off).
    BeatToggleGrid* beatGrid() const { return m_beatGrid; }

signals:
    /// The preset was deleted from its group ("Delete Preset" confirmed).
    void presetDeleted();

protected:
    void build(Form& form) override;
    void viewWillAppear() override;

private:
    const MetronomePresetGroup& group() const;
    const MetroPreset& preset() const;
    /// One named step of the document.
    void edit(const QString& step, const std::function<void(MetroPreset&)>& change);
    void configureBeatGrid();
    void toggleBeat(int pad);
    void confirmDelete(QWidget* anchor);

    MetronomeContext m_context;
    Screens* m_screens;
    int m_group;
    int m_preset;
    int m_meterEntry = 0;
    /// The tempo map's view as the user left it: selected entry, zoom and first beat in view.
    struct MapState {
        int entry = 0;
        double zoom = 1.0;
        double firstBeat = 0.0;
    } m_map;
    BeatToggleGrid* m_beatGrid = nullptr;
    std::shared_ptr<void> m_listening;
};

}  // namespace ov::ui
