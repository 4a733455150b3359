/*
 * Queues alerts and tells them one at a time over the window, holding alerts and tips back until
 * there is one. Alerts that share a cause are folded into a single message as long as that message
 * is still to be read. Every route ends in `showNextAlert`, which runs again when an alert is
 * queued, when the shown one is dismissed, and on a timer while notices wait for the pages to be
 * uncovered.
 */
#include "ui/shell/WindowPresenter.h"

#include "ui/kit/Alert.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ov::ui {

namespace {
constexpr double kUncoverLookSeconds = 0.25;

void print(const AppAlert& alert) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(alert.title), qPrintable(alert.message));
}
}  // namespace

void WindowPresenter::setWindow(QWidget* window) {
    m_window = window;
    showNextAlert();
    // The list is emptied before the loop, so each held tip is handed over once.
    for (const QString& tip : std::exchange(m_pendingTips, {}))
        Presentation::tip(tip, m_window);
}

void WindowPresenter::showAlert(const AppAlert& alert) {
    if (!alert.cause.isEmpty()) return showCausedAlert(alert);
    print(alert);
    // The same alert again while it is still to be read says nothing new.
    if ((m_shown && m_shownAlert == alert) || (!m_waiting.empty() && m_waiting.back() == alert)) return;
    enqueue(alert);
}

void WindowPresenter::enqueue(const AppAlert& alert) {
    m_waiting.push_back(alert);
    showNextAlert();
}

void WindowPresenter::showCausedAlert(const AppAlert& alert) {
    const auto found = m_causes.find(alert.cause);
    if (found == m_causes.end()) {
        print(alert);
        m_causes.emplace(alert.cause, Cause{alert, {}, alert});
        return enqueue(alert);
    }
    Cause& cause = found->second;
    // `told` is the exact form last queued or shown, so comparing with it finds the alert even
    // after its message has grown.
    const bool pending = (m_shown && !m_shown->isDismissing() && m_shownAlert == cause.told) ||
                         std::find(m_waiting.begin(), m_waiting.end(), cause.told) != m_waiting.end();
    // An alert with a consequence is worth telling only as part of a pending one; once that has
    // been read, it is just logged.
    if (!alert.consequence.isEmpty()) {
        if (!pending) {
            std::fprintf(stderr, "(told before) %s: %s\n", qPrintable(alert.title), qPrintable(alert.message));
            return;
        }
        std::fprintf(stderr, "(told with \"%s\") %s: %s\n", qPrintable(cause.lead.title), qPrintable(alert.title),
                     qPrintable(alert.message));
        if (alert.consequence != cause.lead.consequence && !cause.also.contains(alert.consequence))
            cause.also << alert.consequence;
        retell(cause);
        return;
    }
    print(alert);
    if (pending && !cause.lead.consequence.isEmpty()) {
        // It takes the lead, and what the earlier alert told becomes one of its lines.
        cause.also.prepend(cause.lead.consequence);
        cause.lead = alert;
        retell(cause);
        return;
    }
    if (pending && cause.lead == alert) return;  // a repeat says nothing new
    // Starts the cause afresh, dropping the collected consequences. An alert that was already read
    // is therefore told again when it recurs.
    cause = Cause{alert, {}, alert};
    enqueue(alert);
}

// Rebuilds the message from the lead and the collected lines: consequences "A" and "B" end it with
// "Because of this, also: A; B."
void WindowPresenter::retell(Cause& cause) {
    AppAlert next = cause.lead;
    if (!cause.also.isEmpty())
        next.message +=
            QStringLiteral("\n\n") + tr("Because of this, also: %1.").arg(cause.also.join(QStringLiteral("; ")));
    const AppAlert before = std::exchange(cause.told, next);
    if (m_shown && !m_shown->isDismissing() && m_shownAlert == before) {
        // The new form takes its place at once.
        m_waiting.push_front(next);
        // The new form must be queued before the dismissal, whose handler picks the next alert
        // from the front.
        m_shownAlert = next;
        m_shown->dismiss(false);
        return;
    }
    std::replace(m_waiting.begin(), m_waiting.end(), before, next);
}

// The next alert with this cause counts as the first again; one already queued stays.
void WindowPresenter::causeEnded(const QString& cause) { m_causes.erase(cause); }

void WindowPresenter::withdrawAlert(const AppAlert& alert) {
    // Removed from the queue first, so the dismissal below cannot bring up an equal alert.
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

// Tips, notices and anything already closing do not count as cover.
bool WindowPresenter::pagesCovered() const {
    if (m_screenOpen && m_screenOpen()) return true;
    const auto stack = Presentation::stackOf(m_window);
    return std::any_of(stack.begin(), stack.end(), [](const Presentation* p) {
        return !p->isDismissing() && p->kind() != Presentation::Kind::Tip && p->kind() != Presentation::Kind::Notice;
    });
}

void WindowPresenter::showNextAlert() {
    if (!m_window || m_shown || m_waiting.empty()) return;
    // The first that may be told now: a notice waits behind a screen over the pages, an alert does not.
    const bool covered = pagesCovered();
    // Behind a screen, a blocking alert overtakes notices queued before it.
    const auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                                   [covered](const AppAlert& a) { return a.blocking || !covered; });
    if (next == m_waiting.end()) {
        // Only notices wait: they are told once the screens over the pages have closed.
        if (!m_uncoverWatch.active())
            m_uncoverWatch = uiScheduler().callEvery(kUncoverLookSeconds, [this] { showNextAlert(); });
        return;
    }
    // Notices left behind need no timer now: the dismissal handler looks at the queue again.
    m_uncoverWatch.reset();
    // Copied, because the erase below destroys the element.
    const AppAlert alert = *next;
    m_waiting.erase(next);
    m_shownAlert = alert;
    auto* box = new Alert(alert.title, alert.message);
    if (alert.buttons.isEmpty()) box->addAction(QObject::tr("OK"), {}, ActionStyle::Cancel);
    for (const QString& button : alert.buttons)
        box->addAction(button, {});
    m_shown = alert.blocking ? box->show(m_window) : box->showNotice(m_window);
    if (!m_shown) return;
    connect(m_shown, &Presentation::dismissed, this, [this] {
        // Cleared first, since `showNextAlert` returns at once while an alert is shown.
        m_shown = nullptr;
        showNextAlert();
    });
}

}  // namespace ov::ui
