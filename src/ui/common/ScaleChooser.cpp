#include "ui/common/ScaleChooser.h"

#include <QCoreApplication>

#include <string>

#include "model/OVConfig.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/kit/ListView.h"

namespace ov::ui::scales {

ListView* makeChooser(const QuilAudio::ScaleManager& library, OVConfig& config, std::function<void()> done) {
    auto* list = new ListView(ListView::Style::Grouped);
    list->setTitle(QCoreApplication::translate("Scales", "Scale"));
    const std::string current = config.scale_name;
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
    QObject::connect(list, &ListView::selected, list, [&config, done, list](ListIndex index) {
        config.scale_name.set(list->row(index).id.toString().toStdString());
        list->dismiss();
        if (done) done();
    });
    return list;
}

}  // namespace ov::ui::scales
