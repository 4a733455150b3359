#pragma once

#include <QString>
#include <QStringList>

namespace ov {

/// An alert the application asks the screens to show: a title, a message and its buttons (the first is the
/// default).
struct AppAlert {
    QString title;
    QString message;
    QStringList buttons;
    /// False for a notice that leaves the window usable while it shows (a condition that may end by itself).
    bool blocking = true;
    /// What went wrong underneath ("the data folder can't be written: No space left on device"), when several
    /// alerts may come of it; empty for an alert that stands alone. A cause is told once, in one alert, until it
    /// ends (AppPresenter::causeEnded()).
    QString cause;
    /// For an alert that tells only a consequence of its cause, that consequence in a few words ("the practice
    /// diary was not updated"): it is told as a line of the cause's alert. Empty for an alert to be read whole.
    QString consequence;
    friend bool operator==(const AppAlert&, const AppAlert&) = default;
};

/// How the application, which never calls a page, asks for alerts and tips. The window implements it; tests
/// record what was asked. Main thread.
class AppPresenter {
public:
    virtual ~AppPresenter() = default;
    virtual void showAlert(const AppAlert& alert) = 0;
    /// What the alert told of is over: it goes from the screen, or is not shown at all if it still waits.
    virtual void withdrawAlert(const AppAlert& alert) { (void)alert; }
    /// The cause of earlier alerts is over: the next alert of that cause is told again.
    virtual void causeEnded(const QString& cause) { (void)cause; }
    /// A short note over the current page that goes by itself.
    virtual void showTip(const QString& text) = 0;
};

}  // namespace ov
