#pragma once

#include "app/AppPresenter.h"
#include "ui/kit/Presentation.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <vector>

namespace ov::ui {

/// The application's alerts and tips, drawn inside the window by the interface kit. Alerts come one at a time:
/// one asked for while another is open waits until that one is closed, so that no alert hides another. What is
/// asked for before the window exists waits for it. Each is also written to stderr, for a user who started the
/// program from a terminal. Main thread only.
class WindowPresenter final : public QObject, public AppPresenter {
    Q_OBJECT
public:
    using QObject::QObject;

    void setWindow(QWidget* window);
    void showAlert(const AppAlert& alert) override;
    void withdrawAlert(const AppAlert& alert) override;
    void showTip(const QString& text) override;

    /// The alert on screen now, or null.
    Presentation* shownAlert() const { return m_shown; }
    std::size_t waitingAlerts() const { return m_waiting.size(); }

private:
    void showNextAlert();

    QPointer<QWidget> m_window;
    QPointer<Presentation> m_shown;
    AppAlert m_shownAlert;
    std::deque<AppAlert> m_waiting;
    std::vector<QString> m_pendingTips;
};

}  // namespace ov::ui
