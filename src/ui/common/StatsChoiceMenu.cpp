/*
 * Builds a popover list from the sections and entries that TimedEvents::menu() gives, and passes
 * the chosen entry on to events.choose() or to the practice timer's callback. Each row carries its
 * entry's enum value as its id, so the handler needs nothing more from the menu once the list is
 * up.
 */
#include "ui/common/StatsChoiceMenu.h"

#include "app/TimedEvents.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"

namespace ov::ui {

namespace {
constexpr int kMenuWidth = 280;

bool opensDiary(StatsMenuItem item) {
    switch (item) {
        case StatsMenuItem::FinishAndView:
        case StatsMenuItem::ViewLastEvent:
        case StatsMenuItem::ShowAllActivity:
        case StatsMenuItem::ShowCurrentSession:
            return true;
        // A new item that opens the diary has to be listed above, or its row stays enabled while
        // there are no statistics screens.
        default:
            return false;
    }
}
}  // namespace

Presentation* presentStatsChoiceMenu(TimedEvents& events, QWidget* anchor, std::function<void()> showPracticeTimer) {
    // Tested before the list is created, so a null anchor leaves nothing behind to delete.
    if (!anchor) return nullptr;
    const StatsMenu menu = events.menu();
    auto* list = new ListView(ListView::Style::Grouped);
    list->setDismissOnSelect(true);
    QList<ListSection> sections;
    for (const auto& entries : menu.sections) {
        ListSection& section = sections.emplace_back();
        for (const auto i : entries) {
            const StatsMenuEntry& e = menu.entries[std::size_t(i)];
            const bool enabled = !(opensDiary(e.id) && !events.hasStatisticsScreens()) &&
                                 !(e.id == StatsMenuItem::PracticeTimer && !showPracticeTimer);
            section.rows.append({.title = e.text, .enabled = enabled, .id = int(e.id)});
        }
    }
    list->setSections(sections);
    list->setPreferredContentSize(QSize(kMenuWidth, int(list->contentHeight())));
    // The list is the connection's context, so the handler goes with it. The handler holds events
    // by reference, so events must outlive the list.
    QObject::connect(list, &ListView::selected, list,
                     [&events, list, timer = std::move(showPracticeTimer)](ListIndex index) {
                         const auto item = StatsMenuItem(list->row(index).id.toInt());
                         // The list has closed by now; the page's own panel takes its place.
                         if (item == StatsMenuItem::PracticeTimer && timer)
                             timer();
                         else
                             events.choose(item);
                     });
    PopoverOptions options;
    options.anchor = anchor;
    // Below the practice time, or above it where the page's bottom leaves no room for every row.
    options.arrows = PopoverArrow::UpOrDown;
    return Presentation::popover(list, options);
}

}  // namespace ov::ui
