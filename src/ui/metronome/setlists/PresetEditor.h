#pragma once

#include <functional>
#include <optional>
#include <tuple>

#include <QPointer>

#include "base/Scheduler.h"
#include "model/DroneNoteEntry.h"
#include "model/PresetMaps.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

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
/// The toolbar's tempo: "120 bpm", or, while a tempo ratio other than 1 scales the presets, the tempo with the
/// ratio as a percentage over what is heard ("100+10%" over "= 110").
QString toolbarTempoText(double tempo, double ratio);

/// The editor of one preset of a set list: its name, length and meter, tempo, polyrhythm layers, beats, voice
/// count, drones and bar silencing, as rows bound to the preset's fields. Every edit is one named step of the set
/// lists' document, whose change rebuilds what plays when (and only when) the group is the one playing; the editor
/// writes neither a preset nor the engine itself. Main thread only.
class PresetEditor : public FormScreen {
    Q_OBJECT
public:
    /// `screens` opens the drone's score (may be null: no score row).
    PresetEditor(const MetronomeContext& context, Screens* screens, int group, int preset, QWidget* parent = nullptr);
    /// Closing the editor ends the playing of its preset alone (the set list plays on in turn, or stops as it would).
    ~PresetEditor() override;

    int groupIndex() const { return m_group; }
    int presetIndex() const { return m_preset; }
    /// Shows another preset (or, with −1, none: an empty form), as the set list's side-by-side editor does.
    void showPreset(int group, int preset);
    /// The meter-map entry the length rows edit; clamped to the preset's map.
    int meterEntry() const;
    void setMeterEntry(int entry);

    /// The tempo-map entry the tempo-change rows edit; clamped to the preset's map.
    int tempoEntry() const { return m_tempoEntry; }
    void setTempoEntry(int entry);
    /// Tap recording is armed: presses are taps that write the tempo map.
    bool isRecordingTaps() const { return m_taps.armed(); }

    /// The keyboard on which the drone's notes are entered (null while it is hidden).
    PianoKeyboard* droneKeyboard(PresetDrone which) const { return m_keyboards[int(which)].data(); }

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
    const MetroPreset& preset() const;
    /// One named step of the document.
    void edit(const QString& step, const std::function<void(MetroPreset&)>& change);
    void configureBeatGrid();
    void toggleBeat(int pad);
    void confirmDelete(QWidget* anchor);
    /// The sections of the editor, in order; each binds its rows through `Rows`.
    struct Rows;
    void buildName(Form& form, const Rows& rows);
    void buildLength(Form& form, const Rows& rows);
    void buildTempo(Form& form, const Rows& rows);
    void buildPolyrhythms(Form& form, const Rows& rows);
    void buildBeats(Form& form, const Rows& rows);
    void buildVoiceCount(Form& form, const Rows& rows);
    void buildDrones(Form& form, const Rows& rows);
    void buildBarSilencing(Form& form, const Rows& rows);
    void buildDeletion(Form& form);
    void buildTempoMap(FormSection& tempo);
    void buildTapRecording(FormSection& tempo);
    /// One press of the tap pad.
    void tap();
    /// The drone's notes: a button that lists them and shows the keyboard, add mode, clear, and the keyboard.
    void buildDroneNotes(FormSection& section, PresetDrone which);
    void droneKeyPressed(PresetDrone which, int key);
    void droneKeyMoved(PresetDrone which, int from, int to);
    void droneKeyReleased(PresetDrone which, int key);
    /// A key of a drone keyboard goes down or up: its note is heard while it is held.
    void sound(int note, bool on);
    /// Ends every note still heard.
    void silence();
    QString droneTitle(PresetDrone which) const;
    /// The main drone's key at its start, and its temperament when it has its own.
    QString droneKeyText() const;
    /// The main drone's automatic transposition: off or each pass or bar, its kind, interval or direction, the
    /// octaves it may go, whether the key goes along.
    void buildDroneTransposition(FormSection& drone);
    /// What the toolbar shows of the metronome: running, presets in turn, this preset only, this group plays, the
    /// playing preset.
    using TransportState = std::tuple<bool, bool, bool, bool, int>;
    TransportState transportState() const;
    /// The toolbar: previous preset, play this one next, auto-advance, start or stop, the tempo, next preset (or
    /// add one).
    void updateToolbar();
    void updateTempoButton();
    void followPlayback();
    /// The line under the name that shows how far the preset has played, while it plays in its set list.
    void updateProgress();
    void showTitle();
    void start();
    void selectSelf();
    /// The tempo map chose an entry: the tempo-change rows and the tap recording take it.
    void selectMapEntry(int entry);
    /// The tempo entry moved: a tap series starts again there.
    void moveTempoEntry(int entry);

    MetronomeContext m_context;
    Screens* m_screens;
    int m_group;
    int m_preset;
    int m_meterEntry = 0;
    int m_tempoEntry = 0;
    TempoTapRecorder m_taps;
    Button* m_tapButton = nullptr;
    bool m_refocusTap = false;
    bool m_keyboardShown[2] = {false, false};
    bool m_addMode[2] = {false, false};
    QPointer<PianoKeyboard> m_keyboards[2];
    int m_keyboardStart[2] = {48, 48};
    bool m_keyboardMoved[2] = {false, false};  ///< the keyboard was played on: it keeps where it was
    /// The drone as the held keys make it; written as one step when the last key goes up.
    std::optional<MetroPreset> m_droneDraft;
    int m_keysHeld = 0;
    std::vector<int> m_sounding;  ///< notes of held keys being heard
    /// The tempo map's view as the user left it: zoom and first beat in view (its selection is m_tempoEntry).
    struct MapState {
        double zoom = 1.0;
        double firstBeat = 0.0;
    } m_map;
    BeatToggleGrid* m_beatGrid = nullptr;
    Button* m_advanceButton = nullptr;
    Button* m_tempoButton = nullptr;
    double m_shownTempo = 0;
    TransportState m_shownState{};
    TimerHandle m_poll;
    QPointer<QWidget> m_progress;
    std::shared_ptr<void> m_listening;
};

}  // namespace ov::ui
