#pragma once

#include "ui/kit/FormScreen.h"

#include <QStringList>

namespace ov {
class TunerAppDelegate;
class OVConfig;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

class Form;

/// The click sound of the main layer or of the polyrhythm layer, the pool of click sounds that alternate at
/// random, and, for the main layer, the spoken count with its level and voice. It edits one set list in place and
/// loads what is chosen at once, but only when that set list is the one playing. Main thread only.
class MetronomeSoundChooser : public FormScreen {
    Q_OBJECT
public:
    /// `groupIndex` −1: the set list playing.
    MetronomeSoundChooser(TunerAppDelegate& app, bool polyLayer, int groupIndex = -1, QWidget* parent = nullptr);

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
    void formChanged() override;
    MetronomePresetGroup& group() const;
    bool live() const;
    bool randomOn() const;
    void build(Form& form) override;
    void reloadRandomSounds();
    void applyRandomOptions();
    void countChanged();

    TunerAppDelegate& m_app;
    OVConfig& m_config;
    bool m_poly;
    int m_groupIndex;
};

}  // namespace ov::ui
