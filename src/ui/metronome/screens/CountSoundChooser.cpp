/*
 * Lists the sample sets installed in one category and writes the picked one into a group's
 * count-in. The view holds no choice of its own: reload() rereads the installed sets and the
 * group's countIn, so the tick follows the document. choose() turns a row back into a set name,
 * edits the group through the document, then reloads to move the tick.
 */
#include "ui/metronome/screens/CountSoundChooser.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "ui/kit/ListView.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/TransportItem.h"

#include <QVBoxLayout>

namespace ov::ui {

namespace {
constexpr const char* kVoiceCategory = "MetronomeCount";
constexpr const char* kCueWordsPrefix = "Words";
}  // namespace

QStringList installedCountVoices(const QuilAudio::SampleSetManager& sets) {
    std::vector<std::string> names;
    sets.getSampleSetsInCategory(kVoiceCategory, names);
    QStringList out;
    for (const std::string& n : names)
        out << QString::fromStdString(n);
    return out;
}

CountSoundChooser::CountSoundChooser(const MetronomeContext& context, int groupIndex, QWidget* parent)
    : ViewController(parent), m_context(context), m_groupIndex(groupIndex) {
    setTitle(tr("Counting Voice"));
}

void CountSoundChooser::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new ListView(ListView::Style::Plain, this);
    layout->addWidget(m_list);
    connect(m_list, &ListView::selected, this, [this](ListIndex index) { choose(index.row); });
    reload();
}

void CountSoundChooser::viewWillAppear() { reload(); }

void CountSoundChooser::reload() {
    m_voices = installedCountVoices(m_context.sampleSets);
    const MetroCountIn& c = m_context.groups.group(m_groupIndex).countIn;
    // The list is created in viewDidLoad(), so a reload before that refreshes just the voices and
    // the bar item.
    if (m_list) {
        QList<ListRow> rows;
        // The tick compares the raw set name, as the title shown is translated.
        for (const QString& v : m_voices)
            rows.append({.title = tr(v.toUtf8().constData()),
                         .accessory = v.toStdString() == c.sampleset_name ? Accessory::Check : Accessory::None});
        m_list->setRows(rows);
    }
    setRightItems({metronomeTransportItem(m_context.controller, [this] { reload(); })});
}

// A row out of range or a name the manager doesn't find leaves the group untouched.
void CountSoundChooser::choose(int row) {
    const QStringList voices = installedCountVoices(m_context.sampleSets);
    if (row < 0 || row >= voices.size()) return;
    const std::string name = voices[row].toStdString();
    const auto& sets = m_context.sampleSets;
    if (!sets.find(name)) return;
    const std::string words = kCueWordsPrefix + name;
    const bool hasWords = sets.find(words) != nullptr;
    m_context.groups.editGroup(m_groupIndex, GroupEditKind::Sounds, [&](MetronomePresetGroup& g) {
        g.countIn.sampleset_name = name;
        // For a voice "Anna" the cue words are looked up as "WordsAnna". Without such a set the
        // group keeps the word set it had.
        if (hasWords) g.countIn.word_sampleset_name = words;
    });
    reload();
}

}  // namespace ov::ui
