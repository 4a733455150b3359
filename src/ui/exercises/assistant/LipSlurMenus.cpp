/*
 * Turns the exercise's harmonic-series settings into drop-down menus and writes the choices back
 * through the assistant or the configuration. show() stores the anchor and opens the partials'
 * menu, whose first two entries lead to the brass and start-key menus at the same anchor. A menu
 * is a snapshot of the settings as it is built, so an action whose result should show at once
 * makes its change first and then builds the menu anew. Notes are named as written, which is the
 * stored key minus noteNameOffset().
 */
#include "ui/exercises/assistant/LipSlurMenus.h"

#include <algorithm>

#include "app/ExerciseAssistant.h"
#include "model/BrassInstruments.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/DropdownMenu.h"

namespace ov::ui {
namespace {

QString noteName(int note) { return QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note)); }

}  // namespace

QString partialTitle(int index) {
    static const char* const kTitles[] = {
        QT_TRANSLATE_NOOP("LipSlurMenus", "1st Partial (Pedal)"), QT_TRANSLATE_NOOP("LipSlurMenus", "2nd Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "3rd Partial"),         QT_TRANSLATE_NOOP("LipSlurMenus", "4th Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "5th Partial"),         QT_TRANSLATE_NOOP("LipSlurMenus", "6th Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "7th Partial"),         QT_TRANSLATE_NOOP("LipSlurMenus", "8th Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "9th Partial"),         QT_TRANSLATE_NOOP("LipSlurMenus", "10th Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "11th Partial"),        QT_TRANSLATE_NOOP("LipSlurMenus", "12th Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "13th Partial"),        QT_TRANSLATE_NOOP("LipSlurMenus", "14th Partial"),
        QT_TRANSLATE_NOOP("LipSlurMenus", "15th Partial"),        QT_TRANSLATE_NOOP("LipSlurMenus", "16th Partial")};
    if (index < 0 || index >= int(std::size(kTitles))) return {};
    return LipSlurMenus::tr(kTitles[index]);
}

QString partialOrderText(const std::vector<int>& partials, int base) {
    QString order;
    for (std::size_t i = 0; i < partials.size(); ++i) {
        const int p = partials[i];
        // Partials are stored from 0 and shown from 1, so a stored 2 reads as 3. The cast drops
        // any fraction of the computed pitch before it is named.
        const QString item =
            QStringLiteral("%1 (%2)").arg(p + 1).arg(noteName(int(harmonicPartialOffset(p, float(base)))));
        order += i == 0 ? item : QStringLiteral(" → ") + item;
    }
    return order;
}

LipSlurMenus::LipSlurMenus(ExerciseAssistant& assistant, OVConfig& config, QObject* parent)
    : QObject(parent), m_assistant(assistant), m_config(config) {}

void LipSlurMenus::show(QWidget* anchor) {
    m_anchor = anchor;
    showPartials();
}

void LipSlurMenus::showPartials() {
    ExerciseAssistant& a = m_assistant;
    const AutoScaleSettings& s = a.exercise().autoScale;
    const auto& families = brassInstrumentFamilies();
    const int family = std::max(0, a.brassFamilyIndex());
    const int inst = a.brassInstrumentIndex();
    const QString instrument =
        inst >= 0 ? QString::fromStdString(families[std::size_t(family)].instruments[std::size_t(inst)].instName)
                  : tr("Instrument");
    // Subtracted from a stored key to get the written note: with an offset of -2 a stored 58 is
    // named as 60.
    const int offset = a.noteNameOffset();
    QStringList keys;
    for (int k : s.HarmonicSeriesStartKeys)
        keys << QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(k - offset, true));
    auto* menu = new DropdownMenu;
    menu->addItem({instrument + QStringLiteral("…"), [this] { showBrassMenu(); }});
    menu->addItem({(keys.isEmpty() ? tr("Select Start Keys") : keys.join(QStringLiteral(", "))) + QStringLiteral("…"),
                   [this] { showStartKeyMenu(); }});
    // The partials' note names are reckoned from the first start key alone, even when several are
    // set, or from the family's fallback key when there is none. The offset comes off here, so the
    // names below are written notes.
    const int base = (s.HarmonicSeriesStartKeys.empty() ? brassFallbackStartKey(s.brass_family)
                                                        : s.HarmonicSeriesStartKeys.front()) -
                     offset;
    // The high partials only when asked for; entries of hidden ones stay in the play order.
    const int highest = m_config.show_autoscale_vhigh_partials ? 15 : m_config.show_autoscale_high_partials ? 10 : 7;
    // Counts down so that the highest partial stands at the top. The limits are indexes: 15, 10
    // and 7 are the 16th, 11th and 8th partials.
    for (int p = highest; p >= 0; --p) {
        // With the very high partials on and the high ones off, the loop starts at 15 and must
        // leave out 8 to 10: the menu then shows 15 to 11 and 7 to 0.
        if (p >= 8 && p <= 10 && !m_config.show_autoscale_high_partials) continue;
        // Gathers the partial's places in the play order, counted from 1: for a stored order of 2,
        // 3, 2 index 2 gets "#1,3" and index 3 gets "#2".
        QString positions;
        for (std::size_t i = 0; i < s.HarmonicSeriesList.size(); ++i)
            if (s.HarmonicSeriesList[i] == p)
                positions +=
                    (positions.isEmpty() ? QStringLiteral("  #") : QStringLiteral(",")) + QString::number(i + 1);
        menu->addItem(
            {QStringLiteral("%1 (%2)").arg(partialTitle(p), noteName(int(harmonicPartialOffset(p, float(base))))) +
                 positions,
             [this, &a, p] {
                 a.editSettings([p](AutoScaleSettings& x) { x.HarmonicSeriesList.push_back(p); }, false);
                 showPartials();  // several partials in a row
             }});
    }
    // The play order so far, partial number and note.
    const QString order = partialOrderText(s.HarmonicSeriesList, base);
    menu->addItem({order.isEmpty() ? tr("Select Partials Above") : order, {}, Icon::None, {}, false, false});
    // The list stays up after each choice (it opens again as it now reads).
    const auto andAgain = [this](std::function<void()> change) {
        // The change must run before the menu is built, as showPartials() reads titles and check
        // marks from the settings.
        return [this, change = std::move(change)] {
            change();
            showPartials();
        };
    };
    menu->addItem({tr("Clear Items"), andAgain([&a] {
                       a.editSettings([](AutoScaleSettings& x) { x.HarmonicSeriesList.clear(); }, false);
                   })});
    menu->addItem({tr("Play Intermediate Partials"),
                   andAgain([&a] {
                       a.editSettings([](AutoScaleSettings& x) { x.harmonic_intermediate = !x.harmonic_intermediate; },
                                      false);
                   }),
                   Icon::None,
                   {},
                   s.harmonic_intermediate});
    OVConfig& c = m_config;
    // This switch and the next belong to the configuration, not to the exercise: they alter which
    // partials are listed and leave the play order alone.
    menu->addItem({tr("Show High Partials (8-11)"),
                   andAgain([&c] { c.show_autoscale_high_partials.set(!c.show_autoscale_high_partials); }),
                   Icon::None,
                   {},
                   c.show_autoscale_high_partials});
    menu->addItem({tr("Show Very High Partials (12-16)"),
                   andAgain([&c] { c.show_autoscale_vhigh_partials.set(!c.show_autoscale_vhigh_partials); }),
                   Icon::None,
                   {},
                   c.show_autoscale_vhigh_partials});
    menu->popup(m_anchor);
}

void LipSlurMenus::showBrassMenu() {
    ExerciseAssistant& a = m_assistant;
    const auto& families = brassInstrumentFamilies();
    // A negative index means no choice. The first family's instruments are then listed, yet no
    // family is checked, since the check compares with the index as it was before the clamp.
    const int family = std::max(0, a.brassFamilyIndex());
    auto* menu = new DropdownMenu;
    for (std::size_t f = 0; f < families.size(); ++f)
        menu->addItem({tr(families[f].familyName.c_str()),
                       [this, &a, f] {
                           a.chooseBrassFamily(int(f));
                           showBrassMenu();
                       },
                       Icon::None,
                       {},
                       int(f) == a.brassFamilyIndex()});
    const auto& instruments = families[std::size_t(family)].instruments;
    for (std::size_t i = 0; i < instruments.size(); ++i)
        menu->addItem({QStringLiteral("   ") + tr(instruments[i].instName.c_str()),
                       [&a, i] { a.chooseBrassInstrument(int(i)); },
                       Icon::None,
                       {},
                       int(i) == a.brassInstrumentIndex()});
    menu->popup(m_anchor);
}

void LipSlurMenus::showStartKeyMenu() {
    ExerciseAssistant& a = m_assistant;
    const auto& families = brassInstrumentFamilies();
    // Both indexes fall back to 0, so without a choice the keys are those of the first family's
    // first instrument.
    const int family = std::max(0, a.brassFamilyIndex());
    const int inst = std::max(0, a.brassInstrumentIndex());
    const auto& keys = families[std::size_t(family)].instruments[std::size_t(inst)].keys;
    const int offset = a.noteNameOffset();
    auto* menu = new DropdownMenu;
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const int written = *k - offset;
        QString text = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(written, true));
        // The remainder of a negative number is negative or zero in C++, so 12 is added and the
        // remainder taken again: -1 gives 11 and 13 gives 1.
        const int pc = ((written % 12) + 12) % 12;
        // These pitch classes are the black keys, which go by two names; both are shown.
        if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
            text = QStringLiteral("%1 / %2").arg(
                QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(written, true, 1)),
                QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(written, true, 2)));
        // Hands over the stored key, not the written one shown. It is copied into the action
        // because the iterator is gone when the entry is chosen.
        menu->addItem({text, [&a, key = *k] { a.addStartKey(key); }});
    }
    menu->addItem({tr("Clear Keys"), [&a] { a.clearStartKeys(); }});
    menu->popup(m_anchor);
}

}  // namespace ov::ui
