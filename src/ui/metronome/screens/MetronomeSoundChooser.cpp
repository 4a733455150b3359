/*
 * Offers the click sets for one layer of a preset group, main or polyrhythm, and for the main
 * layer spoken counting as well. A click on a set replaces the layer's set or, with random on,
 * adds it to a pool or takes it out. What is stored goes through edit into the group document, and
 * the marks are worked out again from there. Choosing a sound refreshes the form so that the marks
 * follow, while switching random rebuilds it, as rows come and go.
 */
#include "ui/metronome/screens/MetronomeSoundChooser.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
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
constexpr double kLevelMin = -90, kLevelMax = 12;

QStringList setsIn(const MetronomeContext& context, const char* category) {
    std::vector<std::string> names;
    context.sampleSets.getSampleSetsInCategory(category, names);
    QStringList out;
    for (const std::string& n : names)
        out << QString::fromStdString(n);
    return out;
}
}  // namespace

MetronomeSoundChooser::MetronomeSoundChooser(const MetronomeContext& context, bool polyLayer, int groupIndex,
                                             QWidget* parent)
    : FormScreen(parent), m_context(context), m_poly(polyLayer), m_groupIndex(groupIndex) {
    setTitle(polyLayer ? tr("Polyrhythm Sound") : tr("Metronome Sound"));
    setRebuildOnAppear(true);
}

void MetronomeSoundChooser::viewWillAppear() {
    FormScreen::viewWillAppear();
    showMetronomeTransport(*this, m_context.controller);
}

int MetronomeSoundChooser::groupIndex() const {
    // -1 follows the current group, looked up on each call; any other value pins the screen to
    // that group.
    return m_groupIndex == -1 ? m_context.groups.currentGroupIndex() : m_groupIndex;
}

const MetronomePresetGroup& MetronomeSoundChooser::group() const { return m_context.groups.group(groupIndex()); }

void MetronomeSoundChooser::edit(GroupEditKind kind, const std::function<void(MetronomePresetGroup&)>& change) {
    m_context.groups.editGroup(groupIndex(), kind, change);
}

// Each layer has its own random switch, but both share one pool, RandomSamplesets, along with its
// order and its beat-or-bar setting.
bool MetronomeSoundChooser::randomOn() const { return m_poly ? group().poly_random_sound : group().random_sound; }

QStringList MetronomeSoundChooser::clickSets() const { return setsIn(m_context, kClickCategory); }

// Starts from the layer's stored set, or the one the controller has loaded when none is stored.
// With random off, that set alone is ticked. With random on, it and the pool are marked, and
// playing in order numbers them with the pool starting at 2: stored set C and pool {A, B} give C
// #1, A #2 and B #3.
QString MetronomeSoundChooser::clickSetMark(int row) const {
    const QStringList sets = clickSets();
    if (row < 0 || row >= sets.size()) return {};
    const std::string name = sets[row].toStdString();
    const MetronomePresetGroup& g = group();
    std::string loaded = m_poly ? g.polySamplesetName : g.samplesetName;
    if (loaded.empty()) loaded = m_context.controller.loadedClickSet(m_poly ? 1 : 0);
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
    // These rows are built only while random is on, so setRandom must rebuild the form, not just
    // refresh it.
    if (randomOn()) {
        random.button(tr("Select All"), [this] { selectAllRandom(); });
        random.button(tr("Select None"), [this] { selectNoRandom(); });
        random.segments(tr("Change"), {tr("Every Beat"), tr("Every Bar")},
                        Binding<int>([this] { return group().random_sound_everybar ? 1 : 0; },
                                     [this](int i) {
                                         edit(GroupEditKind::Sounds,
                                              [i](MetronomePresetGroup& g) { g.random_sound_everybar = i == 1; });
                                     }));
        random.segments(tr("Order"), {tr("Random"), tr("In Order")},
                        Binding<int>([this] { return group().random_in_order ? 1 : 0; },
                                     [this](int i) {
                                         edit(GroupEditKind::Sounds,
                                              [i](MetronomePresetGroup& g) { g.random_in_order = i == 1; });
                                         // The marks of the click sets switch between ticks and
                                         // numbers with this setting.
                                         m_form->rebuild();
                                     }));
    }
    // Counting and the voice style are offered for the main layer only, so the polyrhythm screen
    // ends here.
    if (m_poly) return;

    auto& counting = form.section(tr("Voice Counting"));
    counting.segments(tr("Voice"), {tr("Off"), tr("Voice Only"), tr("With Clicks")},
                      Binding<int>(
                          [this] {
                              const MetronomePresetGroup& g = group();
                              // Two flags make three states: no counting is 0, counting alone 1,
                              // counting with clicks 2. Choosing Off clears metro_count_only as
                              // well.
                              return !g.metro_use_count ? 0 : g.metro_count_only ? 1 : 2;
                          },
                          [this](int i) {
                              edit(GroupEditKind::CountIn, [i](MetronomePresetGroup& g) {
                                  g.metro_use_count = i > 0;
                                  g.metro_count_only = i == 1;
                              });
                          }));
    counting.segments(tr("Counts"), {tr("Bars"), tr("Beats"), tr("Eighths")},
                      Binding<int>([this] { return std::clamp(int(group().metro_count_unit), 0, 2); },
                                   [this](int i) {
                                       edit(GroupEditKind::CountIn, [i](MetronomePresetGroup& g) {
                                           g.metro_count_unit = CountUnit(std::clamp(i, 0, 2));
                                       });
                                   }));
    // Shown and stored in whole decibels: a stored -3.4 shows as -3, and moving the slider writes
    // a rounded value.
    counting.slider(tr("Volume"),
                    Binding<double>([this] { return double(std::lround(group().metro_count_level)); },
                                    [this](double v) {
                                        const float level = float(std::lround(v));
                                        edit(GroupEditKind::CountIn,
                                             [level](MetronomePresetGroup& g) { g.metro_count_level = level; });
                                    }),
                    SliderSpec{kLevelMin, kLevelMax, 1, [](double v) { return tr("%1 dB").arg(std::lround(v)); }});
    counting.button(tr("Volume to 0 dB"), [this] {
        edit(GroupEditKind::CountIn, [](MetronomePresetGroup& g) { g.metro_count_level = 0.0f; });
        m_form->refresh();
    });
    // The test rounds as the slider does, so a stored 0.4 already counts as 0 dB.
    counting.visibleWhen([this] { return std::lround(group().metro_count_level) != 0; });

    const QStringList voices = installedCountVoices(m_context.sampleSets);
    auto& style = form.section(tr("Voice Style"));
    for (int i = 0; i < voices.size(); ++i)
        style.link(
            tr(voices[i].toUtf8().constData()), [this, i] { chooseVoice(i); },
            [this, name = voices[i].toStdString()] {
                // Compares the raw set name; only the row's title is translated.
                return group().countIn.sampleset_name == name ? QStringLiteral("✓") : QString();
            });
}

void MetronomeSoundChooser::chooseClickSet(int row) {
    const QStringList sets = clickSets();
    // Rows pass just their index, and the list is fetched anew here, so the index may no longer
    // fit.
    if (row < 0 || row >= sets.size()) return;
    const std::string name = sets[row].toStdString();
    if (!m_context.sampleSets.find(name)) return;
    const bool random = randomOn();
    // The change refers to the local `name`, so it relies on editGroup running it before
    // returning.
    edit(GroupEditKind::Sounds, [this, random, &name](MetronomePresetGroup& g) {
        if (random) {
            auto& pool = g.RandomSamplesets;
            // A set already in the pool is taken out, and a new one goes to the end. From {A, B},
            // choosing A leaves {B}; choosing it again gives {B, A}, so it now comes last in
            // order.
            const auto at = std::find(pool.begin(), pool.end(), name);
            if (at != pool.end())
                pool.erase(at);
            else
                pool.push_back(name);
        } else {
            (m_poly ? g.polySamplesetName : g.samplesetName) = name;
        }
    });
    if (m_form) m_form->refresh();
}

// The pool isn't touched, so turning random off and on again brings back the same choice.
void MetronomeSoundChooser::setRandom(bool on) {
    edit(GroupEditKind::Sounds,
         [this, on](MetronomePresetGroup& g) { (m_poly ? g.poly_random_sound : g.random_sound) = on; });
    if (m_form) m_form->rebuild();
}

// Replaces the pool with the sets in the order of the list, so an earlier order of choosing is
// lost.
void MetronomeSoundChooser::selectAllRandom() {
    std::vector<std::string> pool;
    for (const QString& s : clickSets())
        pool.push_back(s.toStdString());
    edit(GroupEditKind::Sounds, [&pool](MetronomePresetGroup& g) { g.RandomSamplesets = pool; });
    if (m_form) m_form->refresh();
}

// The layer's own set keeps its mark with an empty pool, as clickSetMark counts it beside the
// pool.
void MetronomeSoundChooser::selectNoRandom() {
    edit(GroupEditKind::Sounds, [](MetronomePresetGroup& g) { g.RandomSamplesets.clear(); });
    if (m_form) m_form->refresh();
}

void MetronomeSoundChooser::chooseVoice(int row) {
    const QStringList voices = installedCountVoices(m_context.sampleSets);
    if (row < 0 || row >= voices.size()) return;
    const std::string name = voices[row].toStdString();
    const auto& sets = m_context.sampleSets;
    if (!sets.find(name)) return;
    // A voice may come with a second set, named "Words" followed by the voice's name. Without one,
    // the stored word set stays as it was.
    const std::string words = kCueWordsPrefix + name;
    const bool hasWords = sets.find(words) != nullptr;
    edit(GroupEditKind::Sounds, [&](MetronomePresetGroup& g) {
        g.countIn.sampleset_name = name;
        if (hasWords) g.countIn.word_sampleset_name = words;
    });
    if (m_form) m_form->refresh();
}

}  // namespace ov::ui
