/*
 * Builds the grouped list from which a scale is picked. The core overload turns the library's
 * category index into sections whose rows carry the scale name as id, and wires a choice to close
 * the list and report that id. The configuration overload wraps it, storing the name before the
 * caller's callback runs.
 */
#include "ui/common/ScaleChooser.h"

#include <QCoreApplication>

#include <string>

#include "model/OVConfig.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/kit/ListView.h"

namespace ov::ui::scales {

ListView* makeChooser(const QuilAudio::ScaleManager& library, const std::string& current,
                      std::function<void(const std::string&)> chosen) {
    auto* list = new ListView(ListView::Style::Grouped);
    list->setTitle(QCoreApplication::translate("Scales", "Scale"));
    QList<ListSection> sections;
    for (const auto& [category, indexes] : library.categoryIndex()) {
        ListSection& section = sections.emplace_back();
        section.header =
            category.empty() ? QCoreApplication::translate("Scales", "Common") : QString::fromStdString(category);
        for (int index : indexes) {
            const std::string& name = library.scaleAt(index).m_name;
            // A name found in two categories is ticked in both; the list scrolls to the first.
            section.rows.append({.title = QString::fromStdString(name),
                                 .accessory = name == current ? Accessory::Check : Accessory::None,
                                 .id = QString::fromStdString(name)});
        }
    }
    list->setSections(sections);
    QObject::connect(list, &ListView::selected, list, [chosen = std::move(chosen), list](ListIndex index) {
        // The name is copied out of the row before dismiss(), so the callback doesn't depend on
        // the list once it is closing.
        const std::string name = list->row(index).id.toString().toStdString();
        list->dismiss();
        if (chosen) chosen(name);
    });
    return list;
}

ListView* makeChooser(const QuilAudio::ScaleManager& library, OVConfig& config, std::function<void()> done) {
    // The current name is compared only while the rows are built, so the check mark doesn't follow
    // later changes of the setting.
    return makeChooser(library, config.scale_name.get(), [&config, done = std::move(done)](const std::string& name) {
        config.scale_name.set(name);
        if (done) done();
    });
}

}  // namespace ov::ui::scales
