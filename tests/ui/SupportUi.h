#pragma once

#include "base/Scheduler.h"
#include "ui/kit/UiScheduler.h"

#include <QWidget>

#include <gtest/gtest.h>

/// A shown top-level window and a manual clock for the kit's timers and animations.
class UiTest : public ::testing::Test {
protected:
    UiTest() : scope(clock) {
        window.resize(1024, 768);
        window.show();
    }
    /// Moves the clock on in display-link steps, so that animations run as on screen.
    void advance(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0)
            clock.advance(std::min(1.0 / 60.0, seconds - t));
    }
    ov::ManualScheduler clock{100.0};
    ov::ui::ScopedUiScheduler scope;
    QWidget window;
};
