#include "ui/shell/WindowPresenter.h"

#include "ui/kit/Alert.h"
#include "ui/kit/Presentation.h"

#include <cstdio>
#include <utility>

namespace ov::ui {

void WindowPresenter::setWindow(QWidget* window) {
    m_window = window;
    showNextAlert();
    for (const QString& tip : std::exchange(m_pendingTips, {}))
        Presentation::tip(tip, m_window);
}

void WindowPresenter::showAlert(const AppAlert& alert) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(alert.title), qPrintable(alert.message));
    // The same alert again while it is still to be read says nothing new.
    if ((m_shown && m_shownAlert == alert) || (!m_waiting.empty() && m_waiting.back() == alert)) return;
    m_waiting.push_back(alert);
    showNextAlert();
}

void WindowPresenter::withdrawAlert(const AppAlert& alert) {
    std::erase(m_waiting, alert);
    if (m_shown && m_shownAlert == alert) m_shown->dismiss();
}

void WindowPresenter::showTip(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (m_window)
        Presentation::tip(text, m_window);
    else
        m_pendingTips.push_back(text);
}

void WindowPresenter::showNextAlert() {
    if (!m_window || m_shown || m_waiting.empty()) return;
    const AppAlert alert = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_shownAlert = alert;
    auto* box = new Alert(alert.title, alert.message);
    if (alert.buttons.isEmpty()) box->addAction(QObject::tr("OK"), {}, ActionStyle::Cancel);
    for (const QString& button : alert.buttons)
        box->addAction(button, {});
    m_shown = alert.blocking ? box->show(m_window) : box->showNotice(m_window);
    if (!m_shown) return;
    connect(m_shown, &Presentation::dismissed, this, [this] {
        m_shown = nullptr;
        showNextAlert();
    });
}

}  // namespace ov::ui
