/*
 * Tests the folder each time an alert is raised and remembers the cause text, because causeEnded()
 * must later be given that same text.
 */
#include "app/StorageAlerts.h"

#include <QCoreApplication>

namespace ov {

void StorageAlerts::raise(AppAlert alert) {
    const std::string problem = m_writeProblem ? m_writeProblem() : std::string();
    if (!problem.empty()) {
        alert.cause = QCoreApplication::translate("ov::StorageAlerts", "The data folder can't be written: %1")
                          .arg(QString::fromStdString(problem));
        m_cause = alert.cause;
    }
    m_presenter.showAlert(alert);
}

void StorageAlerts::folderWritable() {
    // No cause is outstanding, so repeated calls do nothing.
    if (m_cause.isEmpty()) return;
    m_presenter.causeEnded(m_cause);
    m_cause.clear();
}

}  // namespace ov
