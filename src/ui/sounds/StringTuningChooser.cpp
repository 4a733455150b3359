/*
 * Lists the string tunings in two levels: groups first, then the tunings of the group picked,
 * pushed onto the same navigation stack. The selection lives in OVConfig, which both lists read
 * when they rebuild their rows and only the second one writes. The chosen callback is handed from
 * the first list to the second and runs after a valid pick; StringTuner uses it to close the
 * chooser and applies the selection once that is dismissed.
 */
#include "ui/sounds/StringTuningChooser.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/NavigationController.h"
#include "ui/sounds/StringTuner.h"

namespace ov::ui {

namespace {
using QuilAudio::QuilUtility;
const QSize kChooserSize(400, 550);  ///< a seven-string tuning's name and notes on one line
}  // namespace

StringTuningGroupList::StringTuningGroupList(OVConfig& config, std::function<void()> chosen, QWidget* parent)
    : ListView(Style::Plain, parent), m_config(config), m_chosen(std::move(chosen)) {
    setTitle(tr("String Tunings"));
    setPreferredContentSize(kChooserSize);
    connect(this, &ListView::selected, this, [this](ListIndex index) {
        // The row number serves as the group number, so reload() must keep one row per group in
        // catalogue order.
        const int group = index.row;
        const auto categories = QuilUtility::getStringTuningCategories();
        if (group < 0 || group >= int(QuilUtility::getStringTuningGroups().size()) || !navigation()) return;
        auto* items = new StringTuningItemList(m_config, group, m_chosen);
        // Titles come from a separate list of categories; a group beyond its end gets an empty
        // title.
        items->setTitle(group < int(categories.size()) ? QString::fromStdString(categories[size_t(group)]) : QString());
        navigation()->push(items);
    });
    reload();
}

void StringTuningGroupList::viewWillAppear() { reload(); }

void StringTuningGroupList::reload() {
    const OVConfig& config = m_config;
    const auto groups = QuilUtility::getStringTuningGroups();
    QList<ListRow> rows;
    for (int g = 0; g < int(groups.size()); ++g) {
        const bool selected = g == config.selected_tuning_group;
        // Only the selected group looks up its tuning, so the other rows show no detail.
        const QuilAudio::StringTuning* tuning =
            selected ? QuilUtility::getStringTuningByGroup(g, config.selected_tuning_group_item) : nullptr;
        rows.append({.title = QString::fromStdString(groups[size_t(g)]),
                     .detail = tuning ? QString::fromStdString(tuning->name) : QString(),
                     .accessory = Accessory::Disclosure,
                     .emphasized = selected});
    }
    setRows(rows);
}

StringTuningItemList::StringTuningItemList(OVConfig& config, int group, std::function<void()> chosen, QWidget* parent)
    : ListView(Style::Plain, parent), m_config(config), m_group(group), m_chosen(std::move(chosen)) {
    setPreferredContentSize(kChooserSize);
    connect(this, &ListView::selected, this, [this](ListIndex index) {
        const int item = index.row;
        // A row without a tuning behind it is ignored, which leaves the stored selection as it
        // was.
        if (!QuilUtility::getStringTuningByGroup(m_group, item)) return;
        m_config.selected_tuning_group.set(m_group);
        m_config.selected_tuning_group_item.set(item);
        reload();
        // Comes last because the callback may close the chooser: by then both halves of the
        // selection are stored and the check mark has moved.
        if (m_chosen) m_chosen();
    });
    reload();
}

void StringTuningItemList::viewWillAppear() { reload(); }

void StringTuningItemList::viewDidAppear() {
    // Only the selected tuning's own group has a row to bring into view.
    scrollToFirstChosen();
}

void StringTuningItemList::reload() {
    const OVConfig& config = m_config;
    const auto groups = QuilUtility::getStringTuningGroups();
    ListSection section;
    section.header =
        m_group >= 0 && m_group < int(groups.size()) ? QString::fromStdString(groups[size_t(m_group)]) : QString();
    // An item without a tuning still gets a blank row, so that row numbers stay equal to item
    // numbers for the selection handler.
    for (int i = 0; i < QuilUtility::getNumItemsInStringTuningGroup(m_group); ++i) {
        const QuilAudio::StringTuning* tuning = QuilUtility::getStringTuningByGroup(m_group, i);
        // Both numbers must match: with group 1, item 2 selected, item 2 of group 0 gets no check
        // mark.
        const bool chosen = m_group == config.selected_tuning_group && i == config.selected_tuning_group_item;
        section.rows.append({.title = tuning ? QString::fromStdString(tuning->name) : QString(),
                             .detail = tuning ? tunings::stringNotes(*tuning) : QString(),
                             .accessory = chosen ? Accessory::Check : Accessory::None});
    }
    setSections({section});
}

}  // namespace ov::ui
