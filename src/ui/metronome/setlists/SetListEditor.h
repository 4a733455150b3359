#pragma once

#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

#include <QPointer>

#include <tuple>

#include "base/Scheduler.h"
#include "model/Setting.h"
#include "ui/kit/ListView.h"

namespace ov {
struct MetronomePresetGroup;
}

namespace ov::ui {

class Button;
class PresetEditor;
class Screens;

/// The editor of one set list: its name, its count-in and playing options, and its presets in order, which are
/// added, copied, pasted, moved (dragged, or Alt+Up/Down), deleted and selected together. A tap on a preset opens
/// its editor: pushed on a narrow window, beside the list in the side-by-side editor. The current-preset mark
/// follows what plays only while this group is the one playing. Every edit goes through the set lists' document.
/// Main thread only.
class SetListEditor : public FormScreen {
    Q_OBJECT
public:
    SetListEditor(const MetronomeContext& context, Screens* screens, int group, QWidget* parent = nullptr);

    int groupIndex() const { return m_group; }
    /// The presets' list, for tests.
    ListView* presets() const { return m_list; }
    /// Inside the side-by-side editor a tap on a preset is reported instead of pushing its editor.
    void setEmbedded(bool on) { m_embedded = on; }
    /// The text of preset `index`'s row: "120  4/4  8 bars".
    QString summary(int index) const;

    /// Moves the current-preset mark to the preset playing (the editor polls this while it is shown).
    void followPlayback();

    void addPreset();
    void copySelected();
    void pasteAfterSelection();
    void deleteSelected();

signals:
    void presetChosen(int preset);
    /// The preset at `from` was moved to `to` (the others between them moved by one the other way).
    void presetMoved(int from, int to);

protected:
    void build(Form& form) override;
    void viewWillAppear() override;
    /// The bar's edit menu and the metronome's start or stop.
    void showTopItems();

private:
    const MetronomePresetGroup& group() const;
    void reloadList();
    QList<int> selectedPresets() const;
    void choose(int preset);
    /// A preset row was chosen: it becomes the group's current preset and, in the group that plays, the one that
    /// plays (next, while the presets play in turn).
    void select(int preset);
    void updateToolbar();

    MetronomeContext m_context;
    Screens* m_screens;
    int m_group;
    bool m_embedded = false;
    BarItem m_editMenu;
    QPointer<ListView> m_list;
    int m_shownCurrent = -2;
};

/// The set list and its current preset side by side, for windows 1024 or more wide: a tap on a preset shows it
/// in the editor on the right.
class SetListSplitEditor : public ViewController {
    Q_OBJECT
public:
    SetListSplitEditor(const MetronomeContext& context, Screens* screens, int group, QWidget* parent = nullptr);
    SetListEditor* setList() const { return m_setList; }
    PresetEditor* preset() const { return m_preset; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    /// The button row: the preset editor shown or hidden, the list's edit mode, then auto-advance, loop, start or
    /// stop, the tempo, the eighth note kept, accents, the document overlay (where the settings show its switch);
    /// in edit mode copy, paste and delete; the edit menu, add.
    void updateButtons();
    void updateTempo();
    void toggleAutoAdvance();

    MetronomeContext m_context;
    int m_group;
    SetListEditor* m_setList;
    PresetEditor* m_preset;
    BarItem m_editMenu;
    Button* m_advance = nullptr;
    Button* m_tempo = nullptr;
    bool m_groupOnly = false;
    double m_shownTempo = 0;
    std::tuple<bool, bool, bool> m_shownState{};
    TimerHandle m_poll;
    SettingWatch m_overlayWatch;  ///< the overlay's switch follows the overlay and whether it is wanted
};

/// The editor for a window of `width`: side by side from 1024 wide, else the set list alone.
ViewController* makeSetListEditor(const MetronomeContext& context, Screens* screens, int group, int width);

}  // namespace ov::ui
