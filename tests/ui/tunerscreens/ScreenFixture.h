#pragma once

#include "app/AppGlobals.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {

/// A whole application with one option screen in a navigation stack in a shown window; the kit's timers run on
/// the application's manual scheduler.
struct ScreenFixture : ::testing::Test {
    AppHarness h;
    std::unique_ptr<ui::ScopedUiScheduler> scope;
    QWidget window;
    ui::NavigationController* nav = nullptr;
    OVConfig& config = h.globals.config;

    void SetUp() override {
        h.launch();
        scope = std::make_unique<ui::ScopedUiScheduler>(h.scheduler);
        window.resize(1024, 768);
        nav = new ui::NavigationController(nullptr, &window);
        nav->setGeometry(window.rect());
        window.show();
    }
    void TearDown() override {
        delete nav;
        scope.reset();
    }
    template <class Screen>
    Screen* open(Screen* screen) {
        nav->setControllers({screen});
        settle();
        return screen;
    }
    /// Lets animations and queued calls finish.
    void settle(double seconds = 1.0) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0)
            h.scheduler.advance(1.0 / 60.0);
        QApplication::processEvents();
    }
    void resize(QSize size) {
        window.resize(size);
        nav->setGeometry(window.rect());
        settle(0.3);
    }
    /// Clicks the middle of a widget, as the mouse does.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    /// Clicks segment `index` of a segmented control.
    static void clickSegment(ui::SegmentedControl* seg, int index) {
        ASSERT_NE(seg, nullptr);
        const int w = seg->width() / seg->count();
        QTest::mouseClick(seg, Qt::LeftButton, {}, QPoint(w * index + w / 2, seg->height() / 2));
    }
    /// Types into a line edit and presses Enter.
    static void typeAndEnter(QLineEdit* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    /// The row of a form by its label.
    static QWidget* row(ui::Form* form, const QString& label) { return form ? form->rowNamed(label) : nullptr; }
    template <class W>
    static W* in(QWidget* row) {
        return row ? row->findChild<W*>() : nullptr;
    }
};

}  // namespace ov::test
