#pragma once

#include "app/AppPresenter.h"
#include "base/Scheduler.h"
#include "ui/kit/Presentation.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace ov::ui {

/// The application's alerts and tips, drawn inside the window by the interface kit. Alerts come one at a time:
/// one asked for while another is open waits until that one is closed, so that no alert hides another. What is
/// asked for before the window exists waits for it.
///
/// Alerts of one cause (a full disk) are told as one: a consequence that comes while the cause's alert waits or
/// shows becomes a line of it, and an alert to be read whole (a take that stopped) takes the lead of one that
/// told only a consequence. Once that alert is closed, further consequences are not told again until the cause
/// ends; an alert to be read whole always is. Each alert, and what is folded into one, is also written to stderr,
/// for a user who started the program from a terminal.
///
/// A notice (an alert that leaves the window usable) tells of the pages' condition, so it waits while a screen the
/// user works in is over them (an editor, the camera, a popover) and is told once they are back; an alert that
/// blocks is told at once. Main thread only.
class WindowPresenter final : public QObject, public AppPresenter {
    Q_OBJECT
public:
    using QObject::QObject;

    void setWindow(QWidget* window);
    /// Whether a screen the user works in is open where no presentation shows it (pushed within a page).
    void setScreenOpen(std::function<bool()> open) { m_screenOpen = std::move(open); }
    void showAlert(const AppAlert& alert) override;
    void withdrawAlert(const AppAlert& alert) override;
    void causeEnded(const QString& cause) override;
    void showTip(const QString& text) override;

    /// The alert on screen now, or null.
    Presentation* shownAlert() const { return m_shown; }
    std::size_t waitingAlerts() const { return m_waiting.size(); }

private:
    /// A cause told in an alert, and the consequences folded into that alert since.
    struct Cause {
        AppAlert lead;     // as the application asked for it
        QStringList also;  // the consequences of the cause that it tells too
        AppAlert told;     // what is waiting or on screen: the lead with those lines
    };
    void showNextAlert();
    /// A screen other than a tip or a notice is presented in the window.
    bool pagesCovered() const;
    void enqueue(const AppAlert& alert);
    void showCausedAlert(const AppAlert& alert);
    /// Puts the cause's alert, told anew from its lead and lines, where its last form waits or shows.
    void retell(Cause& cause);

    QPointer<QWidget> m_window;
    QPointer<Presentation> m_shown;
    AppAlert m_shownAlert;
    std::deque<AppAlert> m_waiting;
    std::vector<QString> m_pendingTips;
    std::map<QString, Cause> m_causes;
    std::function<bool()> m_screenOpen;
    TimerHandle m_uncoverWatch;  ///< looks again while a notice waits for the pages
};

}  // namespace ov::ui
