#include "ui/common/InstrumentChooser.h"

#include <QCoreApplication>
#include <QPointer>

#include <array>
#include <cmath>

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "ui/controls/ArrayChoiceTableViewController.h"
#include "ui/kit/Alert.h"

namespace ov::ui::instruments {

namespace {
constexpr std::array<const char*, 5> kCategories{"Keyboard", "Woodwind", "Brass", "Strings", "Other"};
constexpr const char* kOther = "Other";
QString tr(const char* text) { return QCoreApplication::translate("Instruments", text); }
}  // namespace

std::vector<Section> sections(const QuilAudio::PatchConfigManager& patches) {
    std::vector<Section> out;
    for (const char* c : kCategories) {
        Section s{c, {}};
        if (std::string(c) != kOther) {
            const auto it = patches.categories().find(c);
            if (it != patches.categories().end()) s.patches.assign(it->second.begin(), it->second.end());
        }
        out.push_back(std::move(s));
    }
    return out;
}

void storeChoice(OVConfig& config, const std::string& patch) {
    const bool ownPerPage = config.perPageInstrument;
    if (config.last_used_page == MainPage::Tuner && config.tuning_page_type == TuningPageType::StringTuner) {
        config.string_patchname.set(patch);
        if (!ownPerPage) config.patchname.set(patch);
    } else if (config.tone_play_type == TonePlayType::Keyboard) {
        config.key_patchname.set(patch);
        if (!ownPerPage) config.patchname.set(patch);
    } else {
        config.patchname.set(patch);
    }
}

namespace {
/// The current patch's transposition in whole semitones, truncated toward zero.
int patchTransposition(const TunerAppDelegate& app) {
    const auto& patch = app.globals().currentPatch;
    return patch ? std::clamp(int(patch->transpose), -11, 11) : 0;
}
}  // namespace

void choose(TunerAppDelegate& app, const std::string& patch) {
    OVConfig& config = app.globals().config;
    storeChoice(config, patch);
    app.loadInstrument(patch);
    if (config.auto_transpose) {
        config.transposenote.set(patchTransposition(app));
        app.updateViewStates();
    }
    app.settingsChanged();
}

Alert* chooseOffering(TunerAppDelegate& app, const std::string& patch, QWidget* over) {
    choose(app, patch);
    OVConfig& config = app.globals().config;
    const auto& current = app.globals().currentPatch;
    if (config.auto_transpose_prompted || !current || current->transpose == 0.0f || !over) return nullptr;
    auto* alert = new Alert(tr("Enable Auto Transpose?"),
                            tr("Would you like the transposition to be set automatically based on the selected "
                               "instrument? You can change this behavior later on the Preferences page. "));
    alert->addAction(tr("Choose Later"), {}, ActionStyle::Cancel);
    alert->addAction(tr("Enable Auto Transpose"), [&app] {
        OVConfig& c = app.globals().config;
        c.auto_transpose.set(true);
        c.transposenote.set(patchTransposition(app));  // the instrument loaded when the answer comes
        app.settingsChanged();
        app.updateViewStates();
    });
    config.auto_transpose_prompted.set(true);  // asked once, whatever the answer
    app.settingsChanged();
    alert->show(over);
    return alert;
}

void chooseSilent(TunerAppDelegate& app) {
    app.renderer().unloadSampleSet(0);
    app.voices().stopAllNotes();
    if (const QuilAudio::PatchConfig* saw = app.patchManager().find(kSilentPatch))
        app.globals().currentPatch = std::make_shared<const QuilAudio::PatchConfig>(*saw);
}

bool isSilent(TunerAppDelegate& app) {
    return !app.renderer().sampleSet(0) || app.renderer().silenced.load() || !app.globals().currentPatch;
}

QString shownName(TunerAppDelegate& app) {
    return isSilent(app) ? tr("Silent (MIDI Out)")
                         : QCoreApplication::translate("Instruments", app.globals().currentPatch->name.c_str());
}

ArrayChoiceTableViewController* makeChooser(TunerAppDelegate& app, std::function<void()> done) {
    auto* list = new ArrayChoiceTableViewController(ArrayChoiceTableViewController::Style::Grouped);
    list->setTitle(tr("Instrument"));
    const auto all = sections(app.patchManager());
    const bool silent = isSilent(app);
    const std::string current =
        app.globals().currentPatch && !silent ? app.globals().currentPatch->name : std::string();
    std::vector<std::string> names;  // element -> patch, empty for the silent choice
    for (const Section& s : all) {
        if (s.patches.empty() && s.category != kOther) continue;  // no heading over nothing
        QList<int> rows;
        list->sectionTitles << tr(s.category.c_str());
        if (s.category == kOther) {
            rows << int(names.size());
            list->elements << tr("Silent (MIDI Out)");
            list->selections << (silent ? ArrayChoiceTableViewController::kCheckMark : 0);
            names.emplace_back();
        }
        for (const std::string& p : s.patches) {
            rows << int(names.size());
            list->elements << QCoreApplication::translate("Instruments", p.c_str());
            list->selections << (p == current ? ArrayChoiceTableViewController::kCheckMark : 0);
            names.push_back(p);
        }
        list->sectionLists << rows;
    }
    list->dismissOnSelect = false;
    QObject::connect(list, &ArrayChoiceTableViewController::selected, list, [&app, names, done, list](int element) {
        if (element < 0 || element >= int(names.size())) return;
        const std::string& name = names[size_t(element)];
        if (name.empty()) {
            chooseSilent(app);
        } else if (chooseOffering(app, name, list->window())) {
            // The list stays open behind the offer, the new instrument checked.
            for (int i = 0; i < list->selections.size() && i < int(names.size()); ++i)
                list->selections[i] = !names[size_t(i)].empty() && names[size_t(i)] == name
                                          ? ArrayChoiceTableViewController::kCheckMark
                                          : 0;
            list->refreshData();
            if (done) done();
            return;
        }
        list->dismiss();
        if (done) done();
    });
    list->refreshData();
    return list;
}

ArrayChoiceTableViewController* makePicker(TunerAppDelegate& app, QWidget* over, std::function<void()> changed,
                                           std::function<void()> cancelled) {
    const auto& patch = app.globals().currentPatch;
    auto silent = [&app] { return isSilent(app); };
    // What Cancel puts back: the instrument, silence, and the transposition in force now.
    const bool wasSilent = silent();
    const std::string before = patch ? patch->name : std::string();
    const int transposeBefore = app.globals().config.transposenote;
    const std::vector<std::string> names = app.patchManager().factoryOrder();
    auto* list = new ArrayChoiceTableViewController(ArrayChoiceTableViewController::Style::Plain);
    list->setTitle(tr("Instrument"));
    for (const std::string& name : names)
        list->elements << QCoreApplication::translate("Instruments", name.c_str());
    list->elements << tr("Silent (MIDI Out)");
    auto check = [list, names, silent, &app] {
        const std::string current = app.globals().currentPatch ? app.globals().currentPatch->name : std::string();
        list->selections.clear();
        for (const std::string& name : names)
            list->selections << (!silent() && name == current ? ArrayChoiceTableViewController::kCheckMark : 0);
        list->selections << (silent() ? ArrayChoiceTableViewController::kCheckMark : 0);
        list->refreshData();
    };
    check();
    list->dismissOnSelect = false;
    QObject::connect(list, &ArrayChoiceTableViewController::selected, list,
                     [&app, over = QPointer<QWidget>(over), names, check, changed](int row) {
                         if (row >= 0 && row < int(names.size()))
                             chooseOffering(app, names[size_t(row)], over ? over->window() : nullptr);
                         else if (row == int(names.size()))
                             chooseSilent(app);
                         check();
                         if (changed) changed();
                     });
    list->setLeftItems({BarItem::textButton(tr("Cancel"), [&app, wasSilent, before, transposeBefore, cancelled] {
        OVConfig& config = app.globals().config;
        if (wasSilent) {
            chooseSilent(app);
        } else {
            storeChoice(config, before);
            app.loadInstrument(before);
        }
        config.transposenote.set(transposeBefore);
        app.settingsChanged();
        if (cancelled) cancelled();
    })});
    return list;
}

}  // namespace ov::ui::instruments
