/*
 * Lets the user pick the instrument that sounds, and keeps the stored choice, the loaded patch and
 * the transposition in step. A choice is first written to the setting of the surface in use, then
 * loaded, and only then is the transposition read from the loaded patch. Two lists are built on
 * this: one that closes on a choice and one that stays open and can be cancelled. In both, a row's
 * id is the patch name, and an empty id stands for silence.
 */
#include "ui/common/InstrumentChooser.h"

#include <QCoreApplication>
#include <QPointer>

#include <array>
#include <cmath>

#include "app/InstrumentLoader.h"
#include "app/SessionState.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "ui/kit/Alert.h"
#include "ui/kit/ListView.h"

namespace ov::ui::instruments {

namespace {
// These names are lookup keys into the patch manager's categories as well as texts to translate,
// so a changed spelling would leave its section empty.
constexpr std::array<const char*, 5> kCategories{"Keyboard", "Woodwind", "Brass", "Strings", "Other"};
constexpr const char* kOther = "Other";
QString tr(const char* text) { return QCoreApplication::translate("Instruments", text); }
}  // namespace

// The result has one section per entry of `kCategories`, in that order, even where a section has
// no patches. A category of the manager that is not in the list does not appear, and "Other" is
// left empty for the caller to fill with the silent choice.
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

// The string tuner is tested first, so it wins even when the tone type is Keyboard. The string
// tuner and the keyboard write their own setting and, unless each page keeps its own instrument,
// `patchname` as well; any other surface writes `patchname` alone.
void storeChoice(OVConfig& config, const SessionState& session, const std::string& patch) {
    const bool ownPerPage = session.perPageInstrument;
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
int patchTransposition(const InstrumentParts& in) {
    const auto& patch = in.loader.currentPatch();
    // A transposition of -2.7 gives -2, and 12 is held to 11; without a patch the result is 0.
    return patch ? std::clamp(int(patch->transpose), -11, 11) : 0;
}
}  // namespace

void choose(const InstrumentParts& in, const std::string& patch) {
    OVConfig& config = in.config;
    storeChoice(config, in.session, patch);
    // Must come before the transposition is taken, since `patchTransposition` reads the loader's
    // current patch and would otherwise return that of the previous instrument.
    in.loader.loadInstrument(patch);
    if (config.auto_transpose) config.transposenote.set(patchTransposition(in));
}

// The patch is chosen in every case; the conditions below decide only about the offer. A null
// `over` suppresses the offer without marking it as made, so a later choice can still bring it.
Alert* chooseOffering(const InstrumentParts& in, const std::string& patch, QWidget* over) {
    choose(in, patch);
    OVConfig& config = in.config;
    const auto& current = in.loader.currentPatch();
    // Compared untruncated, so a patch transposed by half a semitone brings the offer too, though
    // its whole-semitone value is 0.
    if (config.auto_transpose_prompted || !current || current->transpose == 0.0f || !over) return nullptr;
    auto* alert = new Alert(tr("Enable Auto Transpose?"),
                            tr("Would you like the transposition to be set automatically based on the selected "
                               "instrument? You can change this behavior later on the Preferences page. "));
    alert->addAction(tr("Choose Later"), {}, ActionStyle::Cancel);
    // Copying `in` copies its references, not the objects, so config and loader must still exist
    // when the answer comes.
    alert->addAction(tr("Enable Auto Transpose"), [in] {
        OVConfig& c = in.config;
        c.auto_transpose.set(true);
        c.transposenote.set(patchTransposition(in));  // the instrument loaded when the answer comes
    });
    config.auto_transpose_prompted.set(true);  // asked once, whatever the answer
    alert->show(over);
    return alert;
}

void chooseSilent(const InstrumentParts& in) {
    in.loader.unloadToSilence(kSilentPatch);
    in.voices.stopAllNotes();
}

bool isSilent(const InstrumentParts& in) { return in.loader.isSilent(); }

QString shownName(const InstrumentParts& in) {
    // The silent case is tested first because the other branch dereferences the current patch.
    return isSilent(in) ? tr("Silent (MIDI Out)")
                        : QCoreApplication::translate("Instruments", in.loader.currentPatch()->name.c_str());
}

namespace {
/// Checks the rows whose id is `patch` (an empty id is the silent choice) and no other.
void checkOnly(ListView& list, const QString& patch) {
    for (const ListIndex& i : list.indexes()) {
        ListRow row = list.row(i);
        const Accessory mark = row.id.toString() == patch ? Accessory::Check : Accessory::None;
        // Rows already right are not reloaded, so moving the check from one instrument to another
        // touches just two rows.
        if (row.accessory == mark) continue;
        row.accessory = mark;
        list.reloadRow(i, row);
    }
}
}  // namespace

ListView* makeChooser(const InstrumentParts& in, std::function<void()> done) {
    auto* list = new ListView(ListView::Style::Grouped);
    list->setTitle(tr("Instrument"));
    const bool silent = isSilent(in);
    // Left empty while silent, since a patch can stay loaded as settings and its row must not be
    // checked beside the silent one.
    const std::string current = in.loader.currentPatch() && !silent ? in.loader.currentPatch()->name : std::string();
    auto mark = [](bool on) { return on ? Accessory::Check : Accessory::None; };
    QList<ListSection> shown;
    for (const Section& s : sections(in.loader.patches())) {
        // "Other" is kept without patches because it carries the silent row.
        if (s.patches.empty() && s.category != kOther) continue;  // no heading over nothing
        ListSection& section = shown.emplace_back();
        section.header = tr(s.category.c_str());
        if (s.category == kOther)
            section.rows.append({.title = tr("Silent (MIDI Out)"), .accessory = mark(silent), .id = QString()});
        for (const std::string& p : s.patches)
            section.rows.append({.title = QCoreApplication::translate("Instruments", p.c_str()),
                                 .accessory = mark(p == current),
                                 .id = QString::fromStdString(p)});
    }
    list->setSections(shown);
    QObject::connect(list, &ListView::selected, list, [in, done, list](ListIndex index) {
        const QString patch = list->row(index).id.toString();
        if (patch.isEmpty()) {
            chooseSilent(in);
        } else if (chooseOffering(in, patch.toStdString(), list->window())) {
            // The list stays open behind the offer, the new instrument checked.
            checkOnly(*list, patch);
            // On this path `done` runs while the list is still open, so it must not assume that
            // the list has gone.
            if (done) done();
            return;
        }
        list->dismiss();
        if (done) done();
    });
    return list;
}

ListView* makePicker(const InstrumentParts& in, QWidget* over, std::function<void()> changed,
                     std::function<void()> cancelled) {
    // Every choice takes effect at once, so the state to return to is copied here, before the list
    // can change anything. The patch name is copied as a string because the loader's current patch
    // changes with each choice.
    const auto& patch = in.loader.currentPatch();
    auto silent = [in] { return isSilent(in); };
    // What Cancel puts back: the instrument, silence, and the transposition in force now.
    const bool wasSilent = silent();
    const std::string before = patch ? patch->name : std::string();
    const int transposeBefore = in.config.transposenote;
    const std::vector<std::string> names = in.loader.patches().factoryOrder();
    auto* list = new ListView(ListView::Style::Plain);
    list->setTitle(tr("Instrument"));
    QList<ListRow> rows;
    for (const std::string& name : names)
        rows.append(
            {.title = QCoreApplication::translate("Instruments", name.c_str()), .id = QString::fromStdString(name)});
    rows.append({.title = tr("Silent (MIDI Out)"), .id = QString()});
    list->setRows(rows);
    // Reads the loader rather than the tapped row, so the check shows what is in fact loaded or
    // silent.
    auto check = [list, silent, in] {
        const std::string current = in.loader.currentPatch() ? in.loader.currentPatch()->name : std::string();
        checkOnly(*list, silent() ? QString() : QString::fromStdString(current));
    };
    check();
    QObject::connect(list, &ListView::selected, list,
                     [in, over = QPointer<QWidget>(over), list, check, changed](ListIndex index) {
                         const QString patch = list->row(index).id.toString();
                         if (patch.isEmpty())
                             chooseSilent(in);
                         else
                             chooseOffering(in, patch.toStdString(), over ? over->window() : nullptr);
                         check();
                         if (changed) changed();
                     });
    list->setLeftItems({BarItem::textButton(tr("Cancel"), [in, wasSilent, before, transposeBefore, cancelled] {
        OVConfig& config = in.config;
        if (wasSilent) {
            chooseSilent(in);
        } else {
            // Goes through `storeChoice` and the loader, not `choose`, which could take the
            // patch's own transposition.
            storeChoice(config, in.session, before);
            in.loader.loadInstrument(before);
        }
        // Set last and in both cases, because a choice may have changed it under automatic
        // transposition. The automatic transposition setting itself is not put back, so an offer
        // accepted meanwhile stays accepted.
        config.transposenote.set(transposeBefore);
        if (cancelled) cancelled();
    })});
    return list;
}

}  // namespace ov::ui::instruments
