#pragma once

#include "base/Scheduler.h"

namespace ov::ui {

/// The scheduler behind the kit's delayed calls, animations and display link. The application's Qt scheduler
/// (platform/QtScheduler) by default; a test installs a ManualScheduler for its lifetime with ScopedUiScheduler.
/// Main thread only.
Scheduler& uiScheduler();

class ScopedUiScheduler {
public:
    explicit ScopedUiScheduler(Scheduler& scheduler);
    ~ScopedUiScheduler();
    ScopedUiScheduler(const ScopedUiScheduler&) = delete;
    ScopedUiScheduler& operator=(const ScopedUiScheduler&) = delete;

private:
    Scheduler* m_previous;
};

}  // namespace ov::ui
