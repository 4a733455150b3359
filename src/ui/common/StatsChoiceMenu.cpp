#include "ui/common/StatsChoiceMenu.h"

#include "app/TimedEvents.h"
#include "ui/controls/ArrayChoiceTableViewController.h"
#include "ui/kit/Presentation.h"

namespace ov::ui {

namespace {
constexpr int kMenuWidth = 280;

bool waitsForStatisticsScreens(StatsMenuItem item) {
    switch (item) {
        case StatsMenuItem::FinishAndView:
        case StatsMenuItem::ViewLastEvent:
        case StatsMenuItem::ShowAllActivity:
        case StatsMenuItem::ShowCurrentSession:
            return true;
        default:
            return false;
    }
}
}  // namespace

Presentation* presentStatsChoiceMenu(TimedEvents& events, QWidget* anchor, std::function<void()> showPracticeTimer) {
    if (!anchor) return nullptr;
    const StatsMenu menu = events.menu();
    auto* list = new ArrayChoiceTableViewController(ArrayChoiceTableViewController::Style::Grouped);
    for (int i = 0; i < int(menu.entries.size()); ++i) {
        const StatsMenuEntry& e = menu.entries[std::size_t(i)];
        list->elements << e.text;
        list->idElements << int(e.id);
        if (waitsForStatisticsScreens(e.id) || (e.id == StatsMenuItem::PracticeTimer && !showPracticeTimer))
            list->disabledElements << i;
    }
    for (const auto& section : menu.sections)
        list->sectionLists << QList<int>(section.begin(), section.end());
    list->setPreferredContentSize(QSize(kMenuWidth, int(list->getMenuContentHeight())));
    QObject::connect(list, &ArrayChoiceTableViewController::selected, list,
                     [&events, list, timer = std::move(showPracticeTimer)](int element) {
                         const auto item = StatsMenuItem(list->idElements.value(element).toInt());
                         // The list has closed by now; the page's own panel takes its place.
                         if (item == StatsMenuItem::PracticeTimer && timer)
                             timer();
                         else
                             events.choose(item);
                     });
    PopoverOptions options;
    options.anchor = anchor;
    options.arrows = PopoverArrow::Up;
    return Presentation::popover(list, options);
}

}  // namespace ov::ui
