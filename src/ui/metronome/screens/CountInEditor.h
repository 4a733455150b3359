#pragma once

#include <functional>

#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov {
class OVConfig;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;
class Form;

/// The count-in of one set list: whether and when it plays, its length in bars, beats or eighths, which of its
/// beats click and which a voice counts (with which number or word), the voice and its level. Its edits go through
/// the set lists' document; the engine follows when the group is the one playing. Main thread only.
class CountInEditor : public FormScreen {
    Q_OBJECT
public:
    /// `groupIndex`: the set list edited; −1 is the basic group while the basic metronome is in use.
    CountInEditor(const MetronomeContext& context, int groupIndex, QWidget* parent = nullptr);

    /// The grids, for tests.
    BeatToggleGrid* voiceGrid() const { return m_voiceGrid; }
    BeatToggleGrid* beatGrid() const { return m_beatGrid; }
    /// Gives voice pad `pad` a word: −1 resets every pad, 0 its own number, 1..20 a number, 500..512 a cue word.
    void chooseVoiceElement(int pad, int element);
    /// The count-in type by its menu row, as the menu does.
    void chooseType(int row);

protected:
    void viewWillAppear() override;

private:
    const MetronomePresetGroup& group() const;
    /// Every change of the count-in goes through the set lists' document.
    void edit(const std::function<void(MetronomePresetGroup&)>& change);
    void build(Form& form) override;
    void configureGrid(BeatToggleGrid* grid, bool voice);
    void togglePad(BeatToggleGrid* grid, int pad);
    void showVoiceElements(int pad);

    MetronomeContext m_context;
    int m_groupIndex;
    BeatToggleGrid* m_voiceGrid = nullptr;
    BeatToggleGrid* m_beatGrid = nullptr;
};

}  // namespace ov::ui
