#include "ui/metronome/screens/MetronomeSoundChooser.h"

#include "app/AppGlobals.h"
#include "app/MetronomeController.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "ui/kit/Form.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/CountSoundChooser.h"
#include "ui/metronome/screens/TransportItem.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr const char* kClickCategory = "Metronome";
constexpr const char* kCueWordsPrefix = "Words";
constexpr int kFirstRandomSlot = 2, kLastSlot = 47;
constexpr double kLevelMin = -90, kLevelMax = 12;

QStringList setsIn(TunerAppDelegate& app, const char* category) {
    std::vector<std::string> names;
    app.sampleSetManager().getSampleSetsInCategory(category, names);
    QStringList out;
    for (const std::string& n : names)
        out << QString::fromStdString(n);
    return out;
}
}  // namespace

MetronomeSoundChooser::MetronomeSoundChooser(TunerAppDelegate& app, bool polyLayer, int groupIndex, QWidget* parent)
    : FormScreen(parent), m_app(app), m_config(app.globals().config), m_poly(polyLayer), m_groupIndex(groupIndex) {
    setTitle(polyLayer ? tr("Polyrhythm Sound") : tr("Metronome Sound"));
    setRebuildOnAppear(true);
}

void MetronomeSoundChooser::viewWillAppear() {
    FormScreen::viewWillAppear();
    showMetronomeTransport(*this, m_app);
}

void MetronomeSoundChooser::formChanged() { m_app.settingsChanged(); }

MetronomePresetGroup& MetronomeSoundChooser::group() const {
    return m_groupIndex == -1 ? m_config.getCurrentMetroGroup() : m_config.getMetroGroup(m_groupIndex);
}

bool MetronomeSoundChooser::live() const { return m_groupIndex == -1 || isPlayingMetroGroup(m_config, m_groupIndex); }

bool MetronomeSoundChooser::randomOn() const { return m_poly ? group().poly_random_sound : group().random_sound; }

QStringList MetronomeSoundChooser::clickSets() const { return setsIn(m_app, kClickCategory); }

QString MetronomeSoundChooser::clickSetMark(int row) const {
    const QStringList sets = clickSets();
    if (row < 0 || row >= sets.size()) return {};
    const std::string name = sets[row].toStdString();
    const MetronomePresetGroup& g = group();
    std::string loaded = m_poly ? g.polySamplesetName : g.samplesetName;
    if (loaded.empty()) loaded = m_app.metronome().loadedClickSet(m_poly ? 1 : 0);
    if (!randomOn()) return name == loaded ? QStringLiteral("✓") : QString();
    const auto& pool = g.RandomSamplesets;
    const auto at = std::find(pool.begin(), pool.end(), name);
    if (at == pool.end() && name != loaded) return {};
    if (!g.random_in_order) return QStringLiteral("✓");
    return QString("#%1").arg(at != pool.end() ? int(at - pool.begin()) + 2 : 1);
}

void MetronomeSoundChooser::build(Form& form) {
    const QStringList sets = clickSets();
    auto& sounds = form.section(m_poly ? tr("Polyrhythm Sound") : tr("Metronome Sound"));
    for (int i = 0; i < sets.size(); ++i)
        sounds.link(
            sets[i], [this, i] { chooseClickSet(i); }, [this, i] { return clickSetMark(i); });

    auto& random = form.section();
    random.toggle(tr("Randomize Sounds"),
                  Binding<bool>([this] { return randomOn(); }, [this](bool on) { setRandom(on); }));
    if (randomOn()) {
        random.button(tr("Select All"), [this] { selectAllRandom(); });
        random.button(tr("Select None"), [this] { selectNoRandom(); });
        random.segments(tr("Change"), {tr("Every Beat"), tr("Every Bar")},
                        Binding<int>([this] { return group().random_sound_everybar ? 1 : 0; },
                                     [this](int i) {
                                         group().random_sound_everybar = i == 1;
                                         applyRandomOptions();
                                     }));
        random.segments(tr("Order"), {tr("Random"), tr("In Order")},
                        Binding<int>([this] { return group().random_in_order ? 1 : 0; },
                                     [this](int i) {
                                         group().random_in_order = i == 1;
                                         applyRandomOptions();
                                         m_form->rebuild();
                                     }));
    }
    if (m_poly) return;

    auto& counting = form.section(tr("Voice Counting"));
    counting.segments(tr("Voice"), {tr("Off"), tr("Voice Only"), tr("With Clicks")},
                      Binding<int>(
                          [this] {
                              const MetronomePresetGroup& g = group();
                              return !g.metro_use_count ? 0 : g.metro_count_only ? 1 : 2;
                          },
                          [this](int i) {
                              group().metro_use_count = i > 0;
                              group().metro_count_only = i == 1;
                              countChanged();
                          }));
    counting.segments(tr("Counts"), {tr("Bars"), tr("Beats"), tr("Eighths")},
                      Binding<int>([this] { return std::clamp(int(group().metro_count_unit), 0, 2); },
                                   [this](int i) {
                                       group().metro_count_unit = CountUnit(std::clamp(i, 0, 2));
                                       countChanged();
                                   }));
    counting.slider(tr("Volume"),
                    Binding<double>([this] { return double(std::lround(group().metro_count_level)); },
                                    [this](double v) {
                                        const float level = float(std::lround(v));
                                        group().metro_count_level = level;
                                        if (live()) m_app.metronome().setCountLevel(level);
                                    }),
                    SliderSpec{kLevelMin, kLevelMax, 1, [](double v) { return tr("%1 dB").arg(std::lround(v)); }});
    counting.button(tr("Volume to 0 dB"), [this] {
        group().metro_count_level = 0.0f;
        if (live()) m_app.metronome().setCountLevel(0.0f);
        m_form->refresh();
    });
    counting.visibleWhen([this] { return std::lround(group().metro_count_level) != 0; });

    const QStringList voices = installedCountVoices(m_app);
    auto& style = form.section(tr("Voice Style"));
    for (int i = 0; i < voices.size(); ++i)
        style.link(
            tr(voices[i].toUtf8().constData()), [this, i] { chooseVoice(i); },
            [this, name = voices[i].toStdString()] {
                return group().countIn.sampleset_name == name ? QStringLiteral("✓") : QString();
            });
}

void MetronomeSoundChooser::chooseClickSet(int row) {
    const QStringList sets = clickSets();
    if (row < 0 || row >= sets.size()) return;
    const std::string name = sets[row].toStdString();
    if (!m_app.sampleSetManager().find(name)) return;
    MetronomePresetGroup& g = group();
    if (randomOn()) {
        auto& pool = g.RandomSamplesets;
        const auto at = std::find(pool.begin(), pool.end(), name);
        if (at != pool.end())
            pool.erase(at);
        else
            pool.push_back(name);
        reloadRandomSounds();
    } else {
        (m_poly ? g.polySamplesetName : g.samplesetName) = name;
        if (live()) m_app.metronome().loadClickSet(name, m_poly ? 1 : 0);
    }
    m_app.settingsChanged();
    if (m_form) m_form->refresh();
}

void MetronomeSoundChooser::setRandom(bool on) {
    (m_poly ? group().poly_random_sound : group().random_sound) = on;
    applyRandomOptions();
    if (m_form) m_form->rebuild();
}

void MetronomeSoundChooser::selectAllRandom() {
    auto& pool = group().RandomSamplesets;
    pool.clear();
    for (const QString& s : clickSets())
        pool.push_back(s.toStdString());
    reloadRandomSounds();
    if (m_form) m_form->refresh();
}

void MetronomeSoundChooser::selectNoRandom() {
    group().RandomSamplesets.clear();
    reloadRandomSounds();
    if (m_form) m_form->refresh();
}

void MetronomeSoundChooser::reloadRandomSounds() {
    if (!live()) return;
    const auto& pool = group().RandomSamplesets;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (m_app.sampleSetManager().find(pool[i]))
            m_app.metronome().loadClickSet(pool[i], std::min(int(i) + kFirstRandomSlot, kLastSlot));
    // As the set list's own load counts them: the pool after the main and polyrhythm sounds.
    m_app.engine().metronome().setRandomSoundCount(int(pool.size()) + kFirstRandomSlot);
}

void MetronomeSoundChooser::applyRandomOptions() {
    if (!live()) return;
    const MetronomePresetGroup& g = group();
    m_app.engine().metronome().setRandomSoundOptions(g.random_sound, g.poly_random_sound, g.random_sound_everybar,
                                                     g.random_in_order);
}

void MetronomeSoundChooser::countChanged() {
    if (!live()) return;
    MetronomeController& mc = m_app.metronome();
    mc.configMetroFromSettings();
    if (mc.isMetronomeSequenceActive()) mc.updateAllMetronomeSequenceItems();
}

void MetronomeSoundChooser::chooseVoice(int row) {
    const QStringList voices = installedCountVoices(m_app);
    if (row < 0 || row >= voices.size()) return;
    const std::string name = voices[row].toStdString();
    const auto& sets = m_app.sampleSetManager();
    if (!sets.find(name)) return;
    MetroCountIn& c = group().countIn;
    c.sampleset_name = name;
    const std::string words = kCueWordsPrefix + name;
    const bool hasWords = sets.find(words) != nullptr;
    if (hasWords) c.word_sampleset_name = words;
    if (live()) {
        m_app.metronome().loadCountVoice(name);
        if (hasWords) m_app.metronome().loadCueWords(words);
    }
    m_app.settingsChanged();
    if (m_form) m_form->refresh();
}

}  // namespace ov::ui
