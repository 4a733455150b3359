#pragma once

#include "app/AppPresenter.h"

#include <functional>
#include <string>

namespace ov {

/// Raises the alerts of faults in writing the data folder. When the folder itself takes no file now (a full disk,
/// a folder made read-only), that is the alert's cause, so that the one condition is told in one alert however
/// many writers run into it; a fault the folder doesn't explain stands alone. Main thread only.
class StorageAlerts {
public:
    /// `writeProblem` tries a small file in the folder: why it can't be written, or empty when it can.
    StorageAlerts(AppPresenter& presenter, std::function<std::string()> writeProblem)
        : m_presenter(presenter), m_writeProblem(std::move(writeProblem)) {}

    /// Shows `alert` with the folder's condition as its cause, when it has one.
    void raise(AppAlert alert);
    /// The folder took files again: what goes wrong there from now on is told anew.
    void folderWritable();

private:
    AppPresenter& m_presenter;
    std::function<std::string()> m_writeProblem;
    QString m_cause;  // the last one told
};

}  // namespace ov
