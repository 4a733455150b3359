/*
 * Returns the override scheduler while one is set, else a Qt scheduler built on first use; nested
 * scopes must end in reverse order.
 */
#include "ui/kit/UiScheduler.h"

#include "platform/QtScheduler.h"

namespace ov::ui {

namespace {
Scheduler* g_override = nullptr;
}

Scheduler& uiScheduler() {
    if (g_override) return *g_override;
    static QtScheduler scheduler;
    return scheduler;
}

ScopedUiScheduler::ScopedUiScheduler(Scheduler& scheduler) : m_previous(g_override) { g_override = &scheduler; }
ScopedUiScheduler::~ScopedUiScheduler() { g_override = m_previous; }

}  // namespace ov::ui
