/*
 * Drives the Settings tab of the running program as a user would. start() launches the program,
 * builds the window and clicks its way to the tab; the helpers then find a row by its title,
 * scroll it into view and send it mouse events. Each click ends in settle(), which moves the
 * harness's scheduler on by hand, so that transitions end without real waiting. Rows are looked up
 * on the screen on top of the navigation stack, so the same title can be asked for again once
 * open() has pushed another screen.
 */
#pragma once

#include "app/AppGlobals.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"
#include "ui/kit/UiScheduler.h"
#include "ui/settings/SettingsPage.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageContainer.h"
#include "ui/shell/Pages.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {

/// The whole program on the fake device, its window shown on the Settings tab.
struct SettingsFixture : ::testing::Test {
    AppHarness h;
    std::unique_ptr<ui::ScopedUiScheduler> scope;
    std::unique_ptr<ui::AppShellHost> host;
    std::unique_ptr<ui::MainWindow> window;
    // Refers into h, so h must stay declared above it.
    OVConfig& config = h.globals.config;

    void SetUp() override { start(); }
    // Runs before any destructor: the window goes before the host it was built on, and both go
    // while the members of derived fixtures still exist.
    void TearDown() override {
        window.reset();
        host.reset();
        scope.reset();
    }
    // Kept apart from SetUp() so that a derived fixture can first put its own parts into h and
    // then launch.
    void start() {
        h.launch();
        scope = std::make_unique<ui::ScopedUiScheduler>(h.scheduler);
        host = std::make_unique<ui::AppShellHost>(*h.app);
        window = std::make_unique<ui::MainWindow>(*host);
        ui::installPages(*window->tabs(), *h.app);
        host->follow(*window->tabs());
        window->resize(1024, 768);
        window->show();
        QTest::mouseClick(window->tabs()->tabButton(ui::MainTabBarController::SettingsTab), Qt::LeftButton);
        settle();
    }
    void settle(double seconds = 1.0) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0)
            h.scheduler.advance(1.0 / 60.0);
        QApplication::processEvents();
    }
    ui::NavigationController* nav() const {
        return window->tabs()->container(ui::MainTabBarController::SettingsTab)->findChild<ui::NavigationController*>();
    }
    // Found wherever it stands in the stack, while top() is the screen being shown; comparing the
    // two tells whether a screen has been pushed.
    ui::SettingsPage* page() const {
        return window->tabs()->container(ui::MainTabBarController::SettingsTab)->findChild<ui::SettingsPage*>();
    }
    ui::ViewController* top() const { return nav()->topController(); }
    ui::Form* form() const {
        auto* screen = qobject_cast<ui::FormScreen*>(top());
        return screen ? screen->form() : nullptr;
    }
    /// The row of the screen on top, by its title.
    QWidget* row(const QString& title) const { return form() ? form()->rowNamed(title) : nullptr; }
    template <class W>
    W* in(const QString& title) const {
        QWidget* r = row(title);
        return r ? r->findChild<W*>() : nullptr;
    }
    /// Chooses a row as a click on it does, after scrolling it into view.
    void open(const QString& title) {
        QWidget* r = row(title);
        ASSERT_NE(r, nullptr) << title.toStdString();
        form()->ensureWidgetVisible(r);
        QApplication::processEvents();
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(24, r->height() / 2));
        settle();
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        form()->ensureWidgetVisible(w);
        QApplication::processEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void clickSegment(ui::SegmentedControl* seg, int index) {
        ASSERT_NE(seg, nullptr);
        form()->ensureWidgetVisible(seg);
        QApplication::processEvents();
        // Takes the segments as equally wide: with three in 300 pixels, index 2 is clicked at 100
        // * 2 + 50 = 250.
        const int w = seg->width() / seg->count();
        QTest::mouseClick(seg, Qt::LeftButton, {}, QPoint(w * index + w / 2, seg->height() / 2));
        settle();
    }
    /// The alert or action sheet shown on top, or null.
    template <class W>
    W* presented() const {
        auto* p = ui::Presentation::top(window.get());
        return p ? p->findChild<W*>() : nullptr;
    }
    /// Presses the button of the alert or sheet on top with this text.
    void press(const QString& text) {
        auto* p = ui::Presentation::top(window.get());
        ASSERT_NE(p, nullptr) << text.toStdString();
        for (auto* b : p->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisible()) {
                // Nothing of the list is touched after this click, since the press may close the
                // sheet and take its buttons along.
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                settle();
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }
};

}  // namespace ov::test
