#pragma once

#include "ui/kit/ViewController.h"
#include "ui/metronome/MetronomeContext.h"

#include <QStringList>

namespace QuilAudio {
class SampleSetManager;
}

namespace ov::ui {

class ListView;

/// The counting voice of a set list's count-in: one row per installed voice, the chosen one ticked. Choosing stores
/// the voice and its cue words in the group; the engine loads them at once only when the group is playing.
class CountSoundChooser : public ViewController {
    Q_OBJECT
public:
    CountSoundChooser(const MetronomeContext& context, int groupIndex, QWidget* parent = nullptr);
    QStringList voices() const { return m_voices; }
    /// Chooses row `row` of the list, as a tap does.
    void choose(int row);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void reload();

    MetronomeContext m_context;
    int m_groupIndex;
    QStringList m_voices;
    ListView* m_list = nullptr;
};

/// The voice sets installed for counting, in the manager's order.
QStringList installedCountVoices(const QuilAudio::SampleSetManager& sets);

}  // namespace ov::ui
