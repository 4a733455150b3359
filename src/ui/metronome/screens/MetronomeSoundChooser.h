#pragma once

#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

#include <QStringList>

#include <functional>

namespace ov {
enum class GroupEditKind;
class OVConfig;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

class Form;

/// The click sound of the main layer or of the polyrhythm layer, the pool of click sounds that alternate at
/// random, and, for the main layer, the spoken count with its level and voice. It edits one set list; what is
/// chosen is loaded at once when that set list is the one playing. Main thread only.
class MetronomeSoundChooser : public FormScreen {
    Q_OBJECT
public:
    /// `groupIndex` −1: the set list playing.
    MetronomeSoundChooser(const MetronomeContext& context, bool polyLayer, int groupIndex = -1,
                          QWidget* parent = nullptr);

    QStringList clickSets() const;
    /// Chooses click set `row` (the list of installed click sounds), as a tap on its row does.
    void chooseClickSet(int row);
    /// Whether row `row` is ticked and, with the pool in order, its place ("#2"); empty when not.
    QString clickSetMark(int row) const;
    void setRandom(bool on);
    void selectAllRandom();
    void selectNoRandom();
    /// Chooses counting voice `row`, as a tap does.
    void chooseVoice(int row);

protected:
    void viewWillAppear() override;

private:
    int groupIndex() const;
    const MetronomePresetGroup& group() const;
    /// Every change goes through the set lists' document, which loads the sounds when the group plays.
    void edit(GroupEditKind kind, const std::function<void(MetronomePresetGroup&)>& change);
    bool randomOn() const;
    void build(Form& form) override;

    MetronomeContext m_context;
    bool m_poly;
    int m_groupIndex;
};

}  // namespace ov::ui
