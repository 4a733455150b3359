#pragma once

#include <QObject>

#include <memory>

#include "ui/common/Screens.h"

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class MainTabBarController;
class ViewController;
struct DiaryContext;

/// Seconds since 1 January 2001, the unit of the greeting's stored times.
double referenceSeconds(double secondsSince1970);
/// Whether the streak greeting is due at a launch: by the show mode, the last time it was shown and the first
/// launch (all in reference seconds; 0 = never). In the first day after the first launch only "Every Launch"
/// shows it.
bool streakGreetingDue(StreaksMode mode, double lastShown, double firstLaunch, double now);

/// The practice diary's screens as the shell opens them: the calendar (with a timed event's or the running
/// session's detail on top), the streak greeting and its share card. Made once by the pages' installation.
class DiaryShell : public QObject, public Screens {
    Q_OBJECT
public:
    DiaryShell(TunerAppDelegate& app, MainTabBarController& tabs);
    ~DiaryShell() override;

    DiaryContext& context() { return *m_context; }

    void showPage(MainPage page) override;
    void dismissTop() override;
    void showActivityStats(QWidget* anchor, std::int64_t eventId) override;
    void showStreakGreeting(bool atLaunch) override;
    void saveStreakShareCard(const std::filesystem::path& file, std::function<void(bool, QString)> done) override;
    void copyStreakShareCard() override;
    /// The calendar and the greeting as screens for a navigation stack (the settings' diary rows).
    ViewController* makeCalendar();
    ViewController* makeGreeting();
    /// Offers the greeting's share card at `anchor`: copied, or saved as a PNG where the user says.
    void presentShareChoices(QWidget* anchor);
    /// At launch: shows the greeting when its show mode says it is due, and notes the time.
    void showGreetingIfDue();

private:
    TunerAppDelegate& m_app;
    MainTabBarController& m_tabs;
    std::unique_ptr<DiaryContext> m_context;
};

}  // namespace ov::ui
