#include "ui/common/ScaleChooser.h"

#include <QCoreApplication>

#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/controls/ArrayChoiceTableViewController.h"

namespace ov::ui::scales {

ArrayChoiceTableViewController* makeChooser(TunerAppDelegate& app, std::function<void()> done) {
    auto* list = new ArrayChoiceTableViewController(ArrayChoiceTableViewController::Style::Grouped);
    list->setTitle(QCoreApplication::translate("Scales", "Scale"));
    const QuilAudio::ScaleManager& library = app.scales();
    const std::string current = app.globals().config.scale_name;
    std::vector<std::string> names;  // element -> scale name
    for (const auto& [category, indexes] : library.categoryIndex()) {
        list->sectionTitles << (category.empty() ? QCoreApplication::translate("Scales", "Common")
                                                 : QString::fromStdString(category));
        QList<int> rows;
        for (int index : indexes) {
            const std::string& name = library.scaleAt(index).m_name;
            rows << int(names.size());
            list->elements << QString::fromStdString(name);
            // A name found in two categories is ticked in both; the list scrolls to the first.
            list->selections << (name == current ? ArrayChoiceTableViewController::kCheckMark : 0);
            names.push_back(name);
        }
        list->sectionLists << rows;
    }
    list->dismissOnSelect = false;
    QObject::connect(list, &ArrayChoiceTableViewController::selected, list, [&app, names, done, list](int element) {
        if (element < 0 || element >= int(names.size())) return;
        app.globals().config.scale_name.set(names[size_t(element)]);
        app.settingsChanged();
        app.updateViewStates();  // every page showing the scale follows
        list->dismiss();
        if (done) done();
    });
    list->refreshData();
    return list;
}

}  // namespace ov::ui::scales
