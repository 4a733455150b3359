#include "SupportUi.h"

#include "model/Setting.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Animation.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/PageDots.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Stepper.h"
#include "ui/kit/Switch.h"
#include "ui/kit/TextPicture.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WheelPicker.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace ov::ui;

// ---------------------------------------------------------------------------------------------------------------
// Animation

TEST_F(UiTest, FadeReportsItsEndStateAtOnceAndCompletes) {
    auto* w = new QWidget(&window);
    w->show();
    int done = 0;
    fadeOut(w, 0.25, [&](bool finished) { done += finished ? 1 : 100; });
    EXPECT_EQ(opacityOf(w), 0.0);
    EXPECT_FALSE(isShown(w));
    EXPECT_TRUE(w->isVisible());  // still fading
    advance(0.3);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(w->graphicsEffect(), nullptr);
    fadeIn(w, 0.25);
    EXPECT_TRUE(isShown(w));
    EXPECT_TRUE(w->isVisible());
    advance(0.3);
    EXPECT_EQ(w->graphicsEffect(), nullptr);  // resting at full opacity costs nothing
    EXPECT_EQ(DisplayLink::activeCount(), 0);
}

TEST_F(UiTest, HiddenCostsNothingAndOwnersMayGoMidAnimation) {
    auto* w = new QWidget(&window);
    w->show();
    int ticks = 0;
    auto sub = DisplayLink::subscribe(w, [&](double) { ++ticks; });
    advance(0.1);
    EXPECT_GT(ticks, 3);
    w->hide();
    const int before = ticks;
    advance(0.1);
    EXPECT_EQ(ticks, before);
    EXPECT_EQ(clock.pendingTimers(), 0u);  // no timer runs for a hidden owner
    window.hide();
    w->show();  // shown again with its window, and nothing else subscribes meanwhile
    window.show();
    advance(0.1);
    EXPECT_GT(ticks, before + 3) << "the ticks stay stopped once the owner shows again";

    auto* fading = new QWidget(&window);
    fading->show();
    bool called = false;
    fadeOut(fading, 0.5, [&](bool) { called = true; });
    Spring spring;
    spring.setOwner(fading);
    spring.setTarget(1.0);
    EXPECT_EQ(spring.target(), 1.0);
    advance(0.1);
    delete fading;
    advance(1.0);  // must not touch the deleted widget
    EXPECT_FALSE(called);
}

TEST_F(UiTest, AScalePulseGrowsAboutTheCentreBackAndForthAndPutsTheWidgetBack) {
    QWidget w(&window);
    w.setGeometry(100, 100, 100, 50);
    w.show();
    ScalePulse pulse;
    pulse.start(&w, 1.0, 1.2, 0.5);
    advance(0.5);
    EXPECT_NEAR(pulse.scale(), 1.2, 0.01);
    EXPECT_NEAR(w.width(), 120, 1);
    EXPECT_NEAR(w.height(), 60, 1);
    EXPECT_NEAR(w.geometry().center().x(), 150, 1);
    EXPECT_NEAR(w.geometry().center().y(), 125, 1);
    advance(0.5);
    EXPECT_NEAR(pulse.scale(), 1.0, 0.01);
    // A layout that moves it meanwhile gives the place it grows from.
    w.setGeometry(0, 0, 200, 40);
    advance(0.25);
    EXPECT_NEAR(w.geometry().center().x(), 100, 1);
    EXPECT_GT(w.width(), 200);
    pulse.stop();
    EXPECT_EQ(w.geometry(), QRect(0, 0, 200, 40));
}

TEST_F(UiTest, SpringSettlesOnItsTarget) {
    auto* w = new QWidget(&window);
    w->show();
    Spring s;
    s.setOwner(w);
    bool settled = false;
    s.onSettled = [&] { settled = true; };
    s.setTarget(10);
    advance(2.0);
    EXPECT_TRUE(settled);
    EXPECT_EQ(s.value(), 10);
}

// ---------------------------------------------------------------------------------------------------------------
// Gestures

class GestureTest : public UiTest {
protected:
    GestureTest() {
        pad = new QWidget(&window);
        pad->setGeometry(0, 0, 400, 300);
        pad->show();
    }
    QWidget* pad;
};

TEST_F(GestureTest, SingleTapWaitsForDoubleTapToFail) {
    auto* tap = new TapGesture(pad, 1);
    auto* dbl = new TapGesture(pad, 2);
    tap->requireFailureOf(dbl);
    int taps = 0, doubles = 0;
    tap->handler = [&](Gesture& g) { taps += g.state() == Gesture::State::Ended; };
    dbl->handler = [&](Gesture& g) { doubles += g.state() == Gesture::State::Ended; };
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(taps, 0);
    advance(0.4);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(50, 50));
    advance(0.1);
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(52, 50));
    EXPECT_EQ(doubles, 1);
    advance(0.5);
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, MouseJitterIsNotADragAndPanReportsVelocity) {
    auto* pan = new PanGesture(pad);
    auto* tap = new TapGesture(pad);
    int pans = 0, taps = 0;
    pan->handler = [&](Gesture& g) { pans += g.state() == Gesture::State::Began; };
    tap->handler = [&](Gesture& g) { taps += g.state() == Gesture::State::Ended; };
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(pad, QPoint(103, 102));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(103, 102));
    EXPECT_EQ(pans, 0);
    EXPECT_EQ(taps, 1);

    QPointF velocity;
    pan->handler = [&](Gesture& g) {
        pans += g.state() == Gesture::State::Began;
        if (g.state() == Gesture::State::Ended) velocity = pan->velocity();
    };
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(100, 100));
    for (int i = 1; i <= 10; ++i) {
        clock.advance(0.01);
        QTest::mouseMove(pad, QPoint(100 + 10 * i, 100));
    }
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(pans, 1);
    EXPECT_NEAR(velocity.x(), 1000, 50);  // 10 px every 10 ms
    EXPECT_EQ(taps, 1);                   // the tap lost to the pan
}

TEST_F(GestureTest, LongPressFromHoldAndFromRightClickWithVeto) {
    auto* hold = new LongPressGesture(pad, 0.5);
    int began = 0;
    hold->handler = [&](Gesture& g) { began += g.state() == Gesture::State::Began; };
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(10, 10));
    advance(0.6);
    EXPECT_EQ(began, 1);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(pad, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(began, 2);
    hold->shouldBegin = [](Gesture&) { return false; };
    QTest::mouseClick(pad, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(began, 2);
}

// A tap and a hold on one view, as the tuner's practice time has: a quick click is the tap alone, and the hold
// does not begin later from the press that the tap took.
TEST_F(GestureTest, AClickThatIsATapNeverBecomesAHoldAfterwards) {
    auto* tap = new TapGesture(pad);
    auto* hold = new LongPressGesture(pad, 0.6);
    int taps = 0, holds = 0;
    tap->handler = [&](Gesture& g) { taps += g.state() == Gesture::State::Ended; };
    hold->handler = [&](Gesture& g) { holds += g.state() == Gesture::State::Began; };
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(10, 10));
    advance(1.0);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(holds, 0);
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(10, 10));
    advance(0.7);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(holds, 1);  // a real hold still is one
    EXPECT_EQ(taps, 1);
}

// The focused button answers the keys a keyboard user presses on it: Space and Enter (of either kind) click once,
// a held key does not repeat the click, and a disabled button ignores them all. The kit's buttons and the
// metronome's alike.
TEST_F(UiTest, TheFocusedButtonClicksWithSpaceAndEnter) {
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(new Button(QStringLiteral("Start"), &window)),
                                    static_cast<QAbstractButton*>(new QuilButton(&window))}) {
        SCOPED_TRACE(button->metaObject()->className());
        button->show();
        button->setFocus();
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        struct Case {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool autoRepeat, enabled;
            int clicks;
        };
        const Case cases[] = {
            {Qt::Key_Space, {}, false, true, 1},
            {Qt::Key_Return, {}, false, true, 1},
            {Qt::Key_Enter, Qt::KeypadModifier, false, true, 1},
            {Qt::Key_Return, {}, true, true, 0},
            {Qt::Key_Return, {}, false, false, 0},
            {Qt::Key_Return, Qt::ControlModifier, false, true, 0},
        };
        for (const Case& c : cases) {
            clicks = 0;
            button->setEnabled(c.enabled);
            button->setFocus();
            QTest::sendKeyEvent(QTest::Press, button, c.key, QString(), c.modifiers);
            if (c.autoRepeat) {
                // The first press clicked; the repeats of the held key that follow do not.
                clicks = 0;
                QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
                QApplication::sendEvent(button, &repeat);
                QApplication::sendEvent(button, &repeat);
            }
            QTest::sendKeyEvent(QTest::Release, button, c.key, QString(), c.modifiers);
            EXPECT_EQ(clicks, c.clicks) << int(c.key) << " repeat " << c.autoRepeat << " enabled " << c.enabled;
        }
    }
}

// A button with a hold of its own: holding it does the hold's action only, a quick click only the click.
TEST_F(GestureTest, HoldingAButtonDoesNotClickItWhenLetGo) {
    auto* button = new Button(QStringLiteral("Equal"), &window);
    button->setGeometry(0, 0, 120, 40);
    button->show();
    int clicks = 0;
    int holds = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    auto* hold = new LongPressGesture(button, 0.5);
    hold->handler = [&](Gesture& g) { holds += g.state() == Gesture::State::Began; };

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    advance(0.6);
    QTest::mouseMove(button, QPoint(22, 21));  // a hand never holds quite still
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(22, 21));
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isDown());

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(clicks, 1);

    // A widget that ends its own press on release (a list, a pad) still gets the release after a hold.
    struct Pad : QWidget {
        using QWidget::QWidget;
        int releases = 0;
        void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    } list(&window);
    list.setGeometry(0, 50, 200, 100);
    list.show();
    new LongPressGesture(&list, 0.5);
    QTest::mousePress(&list, Qt::LeftButton, {}, QPoint(20, 20));
    advance(0.6);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(list.releases, 1);
}

TEST_F(GestureTest, TouchPinchWithSimultaneousPanAndCtrlWheel) {
    auto* device = QTest::createTouchDevice();
    auto* pinch = new PinchGesture(pad);
    auto* pan = new PanGesture(pad);
    pinch->recognizeSimultaneouslyWith(pan);
    double scale = 0;
    pinch->handler = [&](Gesture&) { scale = pinch->scale(); };
    QTest::touchEvent(pad, device).press(0, QPoint(100, 100)).press(1, QPoint(200, 100));
    QTest::touchEvent(pad, device).move(0, QPoint(50, 100)).move(1, QPoint(250, 100));
    EXPECT_EQ(pinch->state(), Gesture::State::Changed);
    EXPECT_NEAR(scale, 2.0, 1e-6);
    QTest::touchEvent(pad, device).release(0, QPoint(50, 100)).release(1, QPoint(250, 100));
    EXPECT_EQ(pinch->state(), Gesture::State::Possible);

    QWheelEvent wheel(QPointF(10, 10), pad->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pad, &wheel);
    EXPECT_NEAR(scale, PinchGesture::kWheelStep, 1e-9);
    advance(0.5);
    EXPECT_EQ(pinch->state(), Gesture::State::Possible);
}

TEST_F(GestureTest, RawTouchesKeepAnIdentityPerFinger) {
    auto* device = QTest::createTouchDevice();
    auto* tracker = new TouchTracker(pad);
    QList<std::pair<int, TouchTracker::Phase>> seen;
    tracker->handler = [&](const QList<TouchTracker::Touch>& ts) {
        for (const auto& t : ts)
            seen.append({t.id, t.phase});
    };
    QTest::touchEvent(pad, device).press(3, QPoint(10, 10));
    QTest::touchEvent(pad, device).stationary(3).press(7, QPoint(50, 50));
    QTest::touchEvent(pad, device).stationary(3).release(7, QPoint(50, 50));
    QTest::touchEvent(pad, device).release(3, QPoint(10, 10));
    const QList<std::pair<int, TouchTracker::Phase>> expected = {{3, TouchTracker::Phase::Began},
                                                                 {7, TouchTracker::Phase::Began},
                                                                 {7, TouchTracker::Phase::Ended},
                                                                 {3, TouchTracker::Phase::Ended}};
    EXPECT_EQ(seen, expected);
}

TEST_F(GestureTest, ClosingMidGestureCancelsCleanly) {
    auto* pan = new PanGesture(pad);
    auto* hold = new LongPressGesture(pad);
    bool cancelled = false;
    pan->handler = [&](Gesture& g) { cancelled |= g.state() == Gesture::State::Cancelled; };
    hold->handler = [](Gesture&) {};
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(pad, QPoint(80, 10));
    pad->hide();
    EXPECT_TRUE(cancelled);
    delete pad;  // the long-press timer goes with it
    advance(1.0);
}

// ---------------------------------------------------------------------------------------------------------------
// Form

struct Settings {
    bool cents = false;
    bool advanced = false;
    float sensitivity = 4;
    double reference = 440;
    int temperament = 0;
    std::string name = "A";
};

class FormTest : public UiTest {
protected:
    FormTest() {
        form = new Form(&window);
        form->setGeometry(window.rect());
        form->show();
    }
    Form* form;
    Settings s;
};

TEST_F(FormTest, RowsWriteTheirValuesAndRunChangeHandlers) {
    int changes = 0;
    form->section(QStringLiteral("Display"))
        .toggle(QStringLiteral("Show Cents"), s.cents)
        .slider(QStringLiteral("Sensitivity"), s.sensitivity, {1.0, 16.0, 1.0, {}})
        .check(QStringLiteral("Equal"), s.temperament, 0)
        .check(QStringLiteral("Just"), s.temperament, 1);
    form->onChange([&] { ++changes; });
    form->refresh();
    QApplication::processEvents();
    auto* sw = form->rowNamed(QStringLiteral("Show Cents"))->findChild<Switch*>();
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_TRUE(s.cents);
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(form->rowNamed(QStringLiteral("Just")), Qt::LeftButton);
    EXPECT_EQ(s.temperament, 1);
    auto* slider =
        form->rowNamed(QStringLiteral("Sensitivity"))->findChild<QWidget*>(QString(), Qt::FindChildrenRecursively);
    Q_UNUSED(slider);
    s.cents = false;
    form->refresh();
    EXPECT_FALSE(sw->isChecked());  // a change made elsewhere shows after refresh
}

TEST_F(FormTest, ARowBoundToASettingTakesItsDeclaredRangeAndWritesThroughIt) {
    ov::Setting<float> limit{"limit", 9.0f, 1.0f, 16.0f};
    ov::Setting<std::int32_t> average{"average", 4, 1, 64};
    ov::Setting<double> narrowed{"narrowed", 1.0, 0.0, 10.0};
    int told = 0;
    const ov::SettingWatch watch([&] { ++told; }, limit, average, narrowed);
    form->section()
        .slider(QStringLiteral("Limit"), limit, {.step = 1})
        .stepper(QStringLiteral("Average"), average, {})
        .slider(QStringLiteral("Narrowed"), narrowed, {2.0, 8.0, 1.0, {}});  // a range of its own wins
    form->refresh();
    auto* limitSlider = form->rowNamed(QStringLiteral("Limit"))->findChild<Slider*>();
    auto* narrowedSlider = form->rowNamed(QStringLiteral("Narrowed"))->findChild<Slider*>();
    auto* stepper = form->rowNamed(QStringLiteral("Average"))->findChild<Stepper*>();
    ASSERT_TRUE(limitSlider && narrowedSlider && stepper);
    EXPECT_EQ(limitSlider->minimum(), 1.0);
    EXPECT_EQ(limitSlider->maximum(), 16.0);
    EXPECT_EQ(limitSlider->value(), 9.0);
    EXPECT_EQ(narrowedSlider->minimum(), 2.0);
    EXPECT_EQ(narrowedSlider->maximum(), 8.0);

    QTest::keyClick(limitSlider, Qt::Key_End);
    EXPECT_EQ(limit, 16.0f);
    EXPECT_EQ(told, 1);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(average, 1);  // held at the declared minimum
    EXPECT_EQ(told, 4);
}

TEST_F(FormTest, RowsComeAndGoAndAHandlerMayRebuildItsOwnRow) {
    int builds = 0;
    form->setBuilder([&](Form& f) {
        ++builds;
        f.section()
            .toggle(QStringLiteral("Advanced"), s.advanced)
            .onChange([&] { form->rebuild(); })
            .button(QStringLiteral("Reset"), [] {})
            .visibleWhen([&] { return s.advanced; });
    });
    QApplication::processEvents();
    EXPECT_TRUE(form->rowNamed(QStringLiteral("Reset"))->isHidden());
    auto* sw = form->rowNamed(QStringLiteral("Advanced"))->findChild<Switch*>();
    QTest::mouseClick(sw, Qt::LeftButton);  // the handler rebuilds the form under this switch
    EXPECT_TRUE(s.advanced);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(form->rowNamed(QStringLiteral("Reset"))->isHidden());
}

TEST_F(FormTest, NumberRowReadsTheLocaleAndRestoresBadInput) {
    QLocale::setDefault(QLocale(QLocale::German));
    form->section().number(QStringLiteral("Concert A"), s.reference, {400, 480, 1, QStringLiteral("Hz")});
    form->refresh();
    auto* field = form->rowNamed(QStringLiteral("Concert A"))->findChild<NumberField*>();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("442,5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(s.reference, 442.5);
    EXPECT_EQ(field->text(), QStringLiteral("442,5"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("442,5"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("999"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(s.reference, 480);  // held within the range
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(s.reference, 479.9);
    QLocale::setDefault(QLocale::c());
}

// ---------------------------------------------------------------------------------------------------------------
// Presentations

class PresentationTest : public UiTest {
protected:
    PresentationTest() {
        anchor = new QWidget(&window);
        anchor->setGeometry(100, 50, 60, 44);
        anchor->show();
        other = new QWidget(&window);
        other->setGeometry(600, 600, 100, 50);
        other->show();
    }
    ViewController* content(QSize size) {
        auto* vc = new ViewController;
        vc->setPreferredContentSize(size);
        return vc;
    }
    QWidget* anchor;
    QWidget* other;
};

TEST_F(PresentationTest, PopoverStaysInTheWindowAndResizesWhileOpen) {
    PopoverOptions o;
    o.anchor = anchor;
    auto* vc = content({300, 200});
    auto* p = Presentation::popover(vc, o);
    EXPECT_EQ(p->placedArrow(), PopoverArrow::Up);  // below its anchor
    EXPECT_TRUE(window.rect().contains(p->frame()->geometry()));
    EXPECT_GE(p->frame()->geometry().top(), anchor->geometry().bottom());
    vc->setPreferredContentSize({400, 900});
    EXPECT_TRUE(window.rect().contains(p->frame()->geometry()));
    EXPECT_EQ(p->content()->width(), 400);
}

TEST_F(PresentationTest, AScreenPushedInAPopoverKeepsItsSizeUnlessItAsksForOne) {
    PopoverOptions o;
    o.anchor = anchor;
    auto* nav = new NavigationController(content({400, 640}));
    nav->setPreferredContentSize({400, 640});
    auto* p = Presentation::popover(nav, o);
    nav->push(new ViewController, false);  // nothing asked: its size hint is tiny
    EXPECT_EQ(p->content()->width(), 400);
    EXPECT_GE(p->content()->height(), 640);
    nav->push(content({300, 200}), false);
    EXPECT_EQ(p->content()->width(), 300) << "a screen's own size is kept";
}

TEST_F(PresentationTest, NestedPopoversGoTogetherAndPassThroughViewsStayUsable) {
    PopoverOptions o;
    o.anchor = anchor;
    o.passThrough = {other};
    bool outerClosed = false;
    o.onDismiss = [&] { outerClosed = true; };
    auto* outer = Presentation::popover(content({300, 200}), o);
    PopoverOptions inner;
    inner.anchor = outer->content();
    Presentation::popover(content({200, 100}), inner);
    EXPECT_EQ(Presentation::stackOf(&window).size(), 2);
    // A view left usable behind the popover is outside its mask.
    EXPECT_FALSE(outer->mask().contains(other->geometry().center()));
    EXPECT_TRUE(outer->mask().contains(QPoint(900, 100)));
    outer->dismiss();
    EXPECT_TRUE(outerClosed);
    EXPECT_TRUE(Presentation::stackOf(&window).isEmpty());
    advance(0.5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PresentationTest, OutsideTapAndEscapeCloseTheTopOnly) {
    PopoverOptions o;
    o.anchor = anchor;
    auto* first = Presentation::popover(content({300, 200}), o);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(900, 700));
    EXPECT_TRUE(first->isDismissing());
    auto* second = Presentation::popover(content({300, 200}), o);
    auto* third = Presentation::modal(content({300, 200}), &window);
    QTest::keyClick(third, Qt::Key_Escape);
    EXPECT_TRUE(third->isDismissing());
    EXPECT_FALSE(second->isDismissing());
    advance(0.5);
}

// Tab and Shift+Tab go round the controls of an open popover or alert and never reach the page behind it.
TEST_F(PresentationTest, TabStaysInsideWhatIsPresented) {
    auto* behind = new Button(QStringLiteral("Behind"), &window);
    behind->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const bool popover : {true, false}) {
        SCOPED_TRACE(popover);
        auto* vc = content({300, 200});
        auto* a = new Button(QStringLiteral("A"), vc);
        auto* b = new Button(QStringLiteral("B"), vc);
        b->move(0, 60);
        PopoverOptions o;
        o.anchor = anchor;
        Presentation* p = popover ? Presentation::popover(vc, o) : Presentation::modal(vc, &window);
        a->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), a);
        QList<QWidget*> seen;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        seen << QApplication::focusWidget();
        EXPECT_EQ(seen, (QList<QWidget*>{b, a, b, a, b}));
        p->dismiss(false);
        advance(0.5);
    }
}

TEST_F(PresentationTest, AlertWithTextFieldRunsItsActionWithoutANestedLoop) {
    QString saved;
    auto* alert = new Alert(QStringLiteral("Rename"));
    alert->addTextField(QStringLiteral("Name"));
    alert->addAction(QStringLiteral("Cancel"), {}, ActionStyle::Cancel);
    QPointer<Alert> guard(alert);
    alert->addAction(QStringLiteral("Save"), [&, guard] { saved = guard ? guard->textAt() : QStringLiteral("gone"); });
    auto* p = alert->show(&window);
    ASSERT_NE(p, nullptr);  // show returned at once
    QTest::keyClicks(alert->findChild<QLineEdit*>(), QStringLiteral("Etude"));
    QTest::keyClick(alert->findChild<QLineEdit*>(), Qt::Key_Return);
    EXPECT_EQ(saved, QStringLiteral("Etude"));
    EXPECT_TRUE(p->isDismissing());
    advance(0.5);
}

// Open, the menu has the keys at once, as a keyboard user needs: nothing has to click into it first.
TEST_F(PresentationTest, DropdownChoosesByKeyboard) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int chosen = -1;
    auto* menu = new DropdownMenu;
    menu->addItem(
        QStringLiteral("One"), [&] { chosen = 0; }, true);
    menu->addItem(QStringLiteral("Two"), [&] { chosen = 1; });
    menu->addItem(QStringLiteral("Three"), [&] { chosen = 2; });
    menu->popup(anchor);
    ASSERT_EQ(QApplication::focusWidget(), menu);
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    key(Qt::Key_Down);
    EXPECT_EQ(menu->highlighted(), 1);
    key(Qt::Key_End);
    EXPECT_EQ(menu->highlighted(), 2);
    key(Qt::Key_Home);
    EXPECT_EQ(menu->highlighted(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
}

// Content that grows after the popover opened: it keeps its side of the anchor and shrinks to the room there,
// and it follows the anchor when a layout moves it. Only when the window leaves that side too little room does it
// stand on the other.
TEST_F(PresentationTest, AGrowingPopoverKeepsItsSideAndFollowsItsAnchor) {
    anchor->setGeometry(100, 400, 60, 44);
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::UpOrDown;
    auto* vc = content({300, 200});
    auto* p = Presentation::popover(vc, o);
    ASSERT_EQ(p->placedArrow(), PopoverArrow::Up);  // below the anchor, where it fits
    QApplication::processEvents();
    vc->setPreferredContentSize({300, 350});  // it would fit above now, but not below
    EXPECT_EQ(p->placedArrow(), PopoverArrow::Up);
    EXPECT_GT(p->frame()->geometry().top(), anchor->geometry().bottom());
    EXPECT_TRUE(window.rect().contains(p->frame()->geometry()));

    anchor->move(600, 300);
    const QRect f = p->frame()->geometry();
    EXPECT_GT(f.top(), anchor->geometry().bottom());
    EXPECT_TRUE(f.contains(QPoint(anchor->geometry().center().x(), f.top() + 2)));  // its arrow's column

    window.resize(1024, 400);  // too little room left below
    EXPECT_EQ(p->placedArrow(), PopoverArrow::Down);
    EXPECT_LT(p->frame()->geometry().bottom(), anchor->geometry().top());
    EXPECT_TRUE(window.rect().contains(p->frame()->geometry()));
    p->dismiss(false);
}

// A popover stands on the side of its anchor that its arrow names, its arrow against the anchor's middle: below or
// above, centred on it as far as the window's 8 px margin lets, as tall as the room on that side allows (the arrow
// adds 10 px); beside it, centred on it the other way. A tab bar kept clear at the foot is an edge too.
TEST_F(PresentationTest, APopoverStandsBesideItsAnchorWithinTheWindowsMargins) {
    struct Case {
        const char* what;
        QSize window;
        QRect anchor;
        PopoverArrow arrow;
        QSize want;
        int reservedBottom;
        QRect expected;
    };
    // The anchor's middle is Qt's: (left + right) / 2 with right = left + width - 1.
    const Case cases[] = {
        {"below, centred", {1024, 768}, {400, 50, 60, 44}, PopoverArrow::Up, {300, 200}, 0, {279, 94, 300, 210}},
        {"below, held off the left edge",
         {1024, 768},
         {100, 50, 60, 44},
         PopoverArrow::Up,
         {300, 200},
         0,
         {8, 94, 300, 210}},
        {"below, held off the right edge",
         {1024, 768},
         {980, 300, 40, 44},
         PopoverArrow::Up,
         {300, 200},
         0,
         {716, 344, 300, 210}},
        {"above", {1024, 768}, {500, 600, 60, 44}, PopoverArrow::Down, {300, 200}, 0, {379, 390, 300, 210}},
        {"below, squeezed into the room left",
         {1024, 768},
         {500, 600, 60, 44},
         PopoverArrow::Up,
         {300, 400},
         0,
         {379, 644, 300, 116}},
        {"below, over a tab bar kept clear",
         {1024, 768},
         {500, 600, 60, 44},
         PopoverArrow::Up,
         {300, 400},
         50,
         {379, 644, 300, 66}},
        {"left of it", {1024, 768}, {700, 300, 60, 44}, PopoverArrow::Right, {300, 200}, 0, {390, 221, 310, 200}},
        {"right of it", {1024, 768}, {100, 300, 60, 44}, PopoverArrow::Left, {300, 200}, 0, {160, 221, 310, 200}},
        {"wider than a phone", {390, 844}, {170, 50, 50, 44}, PopoverArrow::Up, {500, 200}, 0, {8, 94, 374, 210}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.resize(c.window);
        Presentation::setReservedBottom(&window, c.reservedBottom);
        anchor->setGeometry(c.anchor);
        PopoverOptions o;
        o.anchor = anchor;
        o.arrows = c.arrow;
        auto* p = Presentation::popover(content(c.want), o);
        EXPECT_EQ(p->placedArrow(), c.arrow);
        EXPECT_EQ(p->frame()->geometry(), c.expected);
        p->dismiss(false);
    }
    Presentation::setReservedBottom(&window, 0);
}

// A list that grows past the strip below its anchor at the window's foot moves above it, where most of it shows,
// rather than staying squeezed into the strip (the scale list of a phone-sized sounds page).
TEST_F(PresentationTest, AListThatOutgrowsAStripAtTheFootGoesWhereMostOfItShows) {
    window.resize(390, 788);
    anchor->setGeometry(250, 580, 80, 44);
    PopoverOptions o;
    o.anchor = anchor;
    auto* vc = content({240, 100});
    auto* p = Presentation::popover(vc, o);
    ASSERT_EQ(p->placedArrow(), PopoverArrow::Up);  // below, where it fits at first
    QApplication::processEvents();
    vc->setPreferredContentSize({240, 2000});  // its rows have come
    EXPECT_EQ(p->placedArrow(), PopoverArrow::Down);
    const QRect f = p->frame()->geometry();
    EXPECT_LT(f.bottom(), anchor->geometry().top());
    EXPECT_GT(f.height(), 400);
    EXPECT_TRUE(window.rect().contains(f));
    p->dismiss(false);
}

// A tip is not modal. A press elsewhere in the window closes it and still reaches what it is on; a press on the
// tip closes the tip only. It leaves the keyboard where it was. Presses go through the window, as on screen.
TEST_F(PresentationTest, APressOutsideATipClosesItAndReachesWhatIsPressed) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* field = new QLineEdit(&window);
    field->setGeometry(300, 300, 200, 40);
    field->show();
    field->setFocus();
    int clicks = 0;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    button->setGeometry(600, 500, 100, 44);
    button->setFocusPolicy(Qt::NoFocus);
    button->show();
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    QPointer<Presentation> tip = Presentation::tip(QStringLiteral("Hello there"), anchor, 30.0);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(window.focusWidget(), field);
    QApplication::processEvents();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(!tip || tip->isDismissing());

    tip = Presentation::tip(QStringLiteral("Hello again"), anchor, 30.0);
    QApplication::processEvents();
    button->setGeometry(tip->frame()->geometry().center().x() - 20, tip->frame()->geometry().center().y() - 10, 40, 20);
    button->raise();
    tip->raise();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_TRUE(!tip || tip->isDismissing());
    EXPECT_EQ(clicks, 1) << "what lay under the tip was not what was pressed";
    EXPECT_EQ(window.focusWidget(), field);
    advance(0.5);
}

// A tip stands apart from the nesting of popovers: one opened while a notice shows outlasts the notice, and a tip
// that replaces another takes nothing else with it. A tip about a control in a popover goes with the popover.
TEST_F(PresentationTest, APopoverOpenedWhileATipShowsOutlastsTheTip) {
    QPointer<Presentation> notice = Presentation::tip(QStringLiteral("No microphone"), &window, 4.0);
    PopoverOptions o;
    o.anchor = anchor;
    auto* popover = Presentation::popover(content({300, 200}), o);
    advance(4.5);
    EXPECT_TRUE(!notice || notice->isDismissing());
    EXPECT_FALSE(popover->isDismissing());
    Presentation::tip(QStringLiteral("First"), &window, 4.0);
    Presentation::tip(QStringLiteral("Second"), anchor, 4.0);
    EXPECT_FALSE(popover->isDismissing());
    EXPECT_EQ(Presentation::stackOf(&window).size(), 2);

    QPointer<Presentation> inside = Presentation::tip(QStringLiteral("Inside"), popover->content(), 4.0);
    popover->dismiss(false);
    EXPECT_TRUE(!inside || inside->isDismissing());
    EXPECT_TRUE(Presentation::stackOf(&window).isEmpty());
    advance(0.5);
}

// An alert is read first: a tip showing when it comes waits hidden under it, as does one asked for while it shows,
// and both come back with their full time once it is closed.
TEST_F(PresentationTest, TipsWaitWhileAnAlertShows) {
    QPointer<Presentation> before = Presentation::tip(QStringLiteral("Before"), anchor, 4.0);
    QApplication::processEvents();
    advance(3.0);
    auto* alert = Presentation::modal(content({300, 150}), &window);
    EXPECT_FALSE(before->isVisible());
    advance(5.0);  // longer than the tip's time
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->isDismissing());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 700));  // on the alert's backdrop
    EXPECT_FALSE(before->isDismissing()) << "a hidden tip is not closed by a press it was not seen under";
    alert->dismiss(false);
    EXPECT_TRUE(before->isVisible());
    advance(3.0);
    EXPECT_FALSE(before->isDismissing());
    advance(1.5);
    EXPECT_TRUE(!before || before->isDismissing());

    alert = Presentation::modal(content({300, 150}), &window);
    QPointer<Presentation> during = Presentation::tip(QStringLiteral("During"), &window, 4.0);
    EXPECT_FALSE(during->isVisible());
    alert->dismiss(false);
    EXPECT_TRUE(during->isVisible());
    advance(0.5);
}

// A tip about a control of one page must not stay over the next page when the first is left.
TEST_F(PresentationTest, ATipGoesWhenThePageOfItsControlIsHidden) {
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 400, 300);
    page->show();
    auto* control = new QWidget(page);
    control->setGeometry(10, 10, 40, 40);
    control->show();
    ASSERT_NE(Presentation::tip(QStringLiteral("Hello"), control, 4.0), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Presentation::stackOf(&window).size(), 1);
    page->hide();
    advance(0.1);
    EXPECT_TRUE(Presentation::stackOf(&window).isEmpty());
}

// A word about the whole window (a missing microphone) has nothing to point at: it stands whole inside the window,
// however long, not squeezed against an edge.
TEST_F(PresentationTest, ATipAboutTheWindowStandsWholeInsideIt) {
    window.resize(1024, 768);
    const QString text = QStringLiteral(
        "No microphone: listening to the monitor of the speakers, which hears what this computer plays. Connect a "
        "microphone to tune an instrument.");
    Presentation* tip = Presentation::tip(text, &window, 4.0);
    ASSERT_NE(tip, nullptr);
    QApplication::processEvents();
    const QRect card = tip->frame()->geometry();
    EXPECT_TRUE(window.rect().contains(card))
        << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
    EXPECT_GE(card.height(), tip->content()->preferredContentSize().height());
    EXPECT_GT(card.top(), window.height() / 2);
}

// A tip asked to stand beside its control keeps that side where it fits whole; where the window leaves too little
// room there (a narrow window), it stands whole on a side that has the room, not squeezed and cut off.
TEST_F(PresentationTest, ATipTakesAnotherSideWhereItsOwnIsTooNarrow) {
    const QString text = QStringLiteral(
        "This button allows for selection of the instrument mode, in-tune range, and damping. Choose the setting "
        "that best represents the instrument you are tuning.");
    struct Case {
        int windowWidth, anchorX;
        PopoverArrow expected;
    };
    const Case cases[] = {{1024, 700, PopoverArrow::Right}, {390, 190, PopoverArrow::Up}};
    for (const Case& c : cases) {
        window.resize(c.windowWidth, 760);
        anchor->setGeometry(c.anchorX, 20, 100, 44);
        Presentation* tip = Presentation::tip(text, anchor, 4.0, PopoverArrow::Right, 220);
        ASSERT_NE(tip, nullptr);
        QApplication::processEvents();
        const QRect card = tip->frame()->geometry();
        EXPECT_EQ(tip->placedArrow(), c.expected) << c.windowWidth;
        EXPECT_TRUE(window.rect().contains(card)) << c.windowWidth;
        EXPECT_GE(card.height(), tip->content()->preferredContentSize().height()) << c.windowWidth;
        EXPECT_FALSE(card.intersects(anchor->geometry())) << c.windowWidth;
        tip->dismiss(false);
    }
}

// A tip told to keep clear of a view (the page's display) leaves its middle in sight: where its own side would
// cover it, it stands on another where it fits whole.
TEST_F(PresentationTest, ATipKeepsOffTheMiddleOfTheDisplayItIsToLeaveReadable) {
    window.resize(1024, 768);
    anchor->setGeometry(700, 20, 100, 44);
    QWidget display(&window);
    display.setGeometry(540, 60, 100, 100);
    display.show();
    const QPoint middle = display.geometry().center();
    const QString text = QStringLiteral(
        "This button allows for selection of the instrument mode, in-tune range, and damping. Choose the setting "
        "that best represents the instrument you are tuning.");
    for (QWidget* keepClear : {static_cast<QWidget*>(nullptr), &display}) {
        Presentation* tip = Presentation::tip(text, anchor, 4.0, PopoverArrow::Right, 220, keepClear);
        ASSERT_NE(tip, nullptr);
        QApplication::processEvents();
        const QRect card(tip->frame()->mapTo(&window, QPoint()), tip->frame()->size());
        if (!keepClear) {
            EXPECT_EQ(tip->placedArrow(), PopoverArrow::Right);
            EXPECT_TRUE(card.contains(middle)) << "the fixture puts the middle under the tip's own side";
        } else {
            EXPECT_NE(tip->placedArrow(), PopoverArrow::Right);
            EXPECT_FALSE(card.contains(middle));
            EXPECT_TRUE(window.rect().contains(card));
            EXPECT_GE(card.height(), tip->content()->preferredContentSize().height());
        }
        tip->dismiss(false);
    }
}

// A notice that comes while a tip shows (the start's word about the microphone over a first-use tip) does not
// cover it: the tip moves to a side of its control clear of the notice, and back to its own once the notice goes;
// where no side is clear, it waits until the notice goes.
TEST_F(PresentationTest, ATipMakesWayForANoticeAndTakesItsPlaceBackAfter) {
    window.resize(1024, 768);
    anchor->setGeometry(600, 20, 100, 44);
    const QString text = QStringLiteral(
        "This button allows for selection of the instrument mode, in-tune range, and damping. Choose the setting "
        "that best represents the instrument you are tuning.");
    QPointer<Presentation> tip = Presentation::tip(text, anchor, 30.0, PopoverArrow::Right, 220);
    ASSERT_TRUE(tip);
    QApplication::processEvents();
    const auto card = [&] { return QRect(tip->frame()->mapTo(&window, QPoint()), tip->frame()->size()); };
    const QRect own = card();
    ASSERT_EQ(tip->placedArrow(), PopoverArrow::Right);

    Presentation* notice = Presentation::notice(content({320, 240}), &window);
    QApplication::processEvents();
    const QRect noticeCard(notice->frame()->mapTo(&window, QPoint()), notice->frame()->size());
    ASSERT_TRUE(own.intersects(noticeCard)) << "the fixture puts the notice over the tip's own place";
    ASSERT_TRUE(tip && tip->isVisible());
    EXPECT_FALSE(card().intersects(noticeCard));
    EXPECT_TRUE(window.rect().contains(card()));
    EXPECT_FALSE(card().intersects(anchor->geometry()));

    notice->dismiss(false);
    QApplication::processEvents();
    ASSERT_TRUE(tip);
    EXPECT_EQ(card(), own);
    tip->dismiss(false);

    // A control under the notice leaves its tip no place clear of it: the tip waits hidden, its time stopped,
    // and shows for its whole time once the notice has gone.
    anchor->setGeometry(462, 20, 100, 44);
    tip = Presentation::tip(text, anchor, 4.0, PopoverArrow::Right, 220);
    QApplication::processEvents();
    ASSERT_TRUE(tip && tip->isVisible());
    notice = Presentation::notice(content({320, 240}), &window);
    QApplication::processEvents();
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->isVisible());
    advance(6.0);
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->isDismissing());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 700));
    EXPECT_FALSE(tip->isDismissing()) << "a hidden tip is not closed by a press it was not seen under";
    notice->dismiss(false);
    QApplication::processEvents();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->isVisible());
    advance(3.0);
    EXPECT_FALSE(tip->isDismissing());
    advance(1.5);
    EXPECT_TRUE(!tip || tip->isDismissing());
}

TEST_F(PresentationTest, ATipShowsItsTextThroughTheRepaintsOfWhatLiesUnderIt) {
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 600, 400);
    page->setAutoFillBackground(true);
    page->show();
    auto* control = new QWidget(page);
    control->setGeometry(250, 20, 40, 40);
    control->show();
    Presentation* tip = Presentation::tip(QStringLiteral("WWWW WWWW"), control, 4.0);
    ASSERT_NE(tip, nullptr);
    QApplication::processEvents();
    const auto whitePixels = [&] {
        const QImage shot = window.grab().toImage();
        int n = 0;
        for (int y = 60; y < 200; ++y)
            for (int x = 150; x < 400; ++x)
                n += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
        return n;
    };
    const int shown = whitePixels();
    EXPECT_GT(shown, 50);  // the text, in white on the tip's colour
    page->update();
    QApplication::processEvents();
    EXPECT_EQ(whitePixels(), shown);
}

// A tip's time runs out with a short fade, and the card fades where it stood: nothing of it shows elsewhere.
TEST_F(PresentationTest, ATipFadesOutWhereItStands) {
    auto* page = new QWidget(&window);
    page->setGeometry(window.rect());
    page->setAutoFillBackground(true);
    page->show();
    auto* control = new QWidget(page);
    control->setGeometry(800, 20, 100, 44);
    control->show();
    QApplication::processEvents();
    const QImage before = window.grab().toImage();
    const auto region = [](const QImage& shot, const QRect& r) { return shot.copy(r); };
    Presentation* tip = Presentation::tip(QStringLiteral("WWWW WWWW WWWW WWWW"), control, 4.0, PopoverArrow::Right);
    ASSERT_NE(tip, nullptr);
    QApplication::processEvents();
    const QRect card(tip->frame()->mapTo(&window, QPoint()), tip->frame()->size());
    ASSERT_GT(card.left(), 400) << "the fixture keeps the card on the window's right half";
    const QRect leftHalf(0, 0, 400, window.height());
    advance(4.0 + durations::kShort / 2);
    ASSERT_TRUE(tip->isDismissing());
    QApplication::processEvents();
    const QImage fading = window.grab().toImage();
    EXPECT_EQ(region(fading, leftHalf), region(before, leftHalf)) << "the fading card shows away from its place";
    EXPECT_NE(region(fading, card), region(before, card)) << "the card is still seen, fading";
}

TEST_F(PresentationTest, ClosingTheWindowWithATipAndAFadePendingIsClean) {
    auto* win = new QWidget;
    win->resize(800, 600);
    win->show();
    auto* a = new QWidget(win);
    a->setGeometry(10, 10, 40, 40);
    a->show();
    Presentation::tip(QStringLiteral("Hello"), a, 4.0);
    PopoverOptions o;
    o.anchor = a;
    Presentation::popover(content({200, 100}), o)->dismiss(true);  // fading out
    advance(0.05);
    delete win;
    advance(5.0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// What a screen opens belongs to it: when the screen goes while that still shows (popped, closed or rebuilt under
// it, or faded out as it was tapped), it closes at once, and none of its handlers, which act on the screen, runs.
// What is shown over the window stays.
TEST_F(PresentationTest, WhatAScreenOpenedClosesQuietlyWhenTheScreenGoes) {
    using Open = std::function<Presentation*(ViewController * screen, NavigationController * nav, int* handlers)>;
    const std::pair<const char*, Open> cases[] = {
        {"an alert over a button of the screen",
         [](ViewController* screen, NavigationController*, int* handlers) {
             auto* button = new QPushButton(screen);
             button->show();
             auto* alert = new Alert(QStringLiteral("Delete?"));
             alert->addAction(QStringLiteral("Delete"), [handlers] { ++*handlers; });
             return alert->show(button);
         }},
        {"a sheet at a bar button of the screen on top",
         [](ViewController*, NavigationController* nav, int* handlers) {
             auto* sheet = new ActionSheet;
             sheet->addAction(QStringLiteral("Sort by Name"), [handlers] { ++*handlers; });
             return sheet->show(nav->bar()->rightRow()->buttonAt(0));
         }},
        {"a popover in a child of the screen, with its own alert over it",
         [this](ViewController* screen, NavigationController*, int* handlers) {
             auto* part = new QWidget(screen);
             auto* field = new QWidget(part);
             part->show(), field->show();
             PopoverOptions o;
             o.anchor = field;
             o.onDismiss = [handlers] { ++*handlers; };
             Presentation* editor = Presentation::popover(content({300, 200}), o);
             (new Alert(QStringLiteral("Discard?")))->show(editor->content());
             return editor;
         }},
        {"a full-window editor over the screen",
         [this](ViewController* screen, NavigationController*, int*) {
             return Presentation::fullScreen(content({300, 200}), screen, false);
         }},
    };
    for (const auto& [what, open] : cases) {
        SCOPED_TRACE(what);
        auto* nav = new NavigationController(new ViewController);
        QPointer<Presentation> stack = Presentation::fullScreen(nav, &window, false);
        auto* screen = new ViewController;
        screen->setRightItems({BarItem::textButton(QStringLiteral("Sort"), [] {})});
        nav->push(screen, false);
        QPointer<Presentation> overWindow = (new Alert(QStringLiteral("No microphone")))->show(&window);
        int handlers = 0;
        QPointer<Presentation> shown = open(screen, nav, &handlers);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->openedFrom(), screen);
        QObject::connect(shown, &Presentation::dismissed, screen, [&handlers] { ++handlers; });
        const auto before = Presentation::stackOf(&window).size();
        screen->dismiss(false);  // popped: deleted once the event loop comes round
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(shown) << "it is gone before anything can be clicked on it";
        EXPECT_EQ(Presentation::stackOf(&window).size(), 2) << "of " << before;
        EXPECT_EQ(Presentation::top(&window), overWindow.data());
        EXPECT_EQ(handlers, 0);
        overWindow->dismiss(false);
        stack->dismiss(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A screen fading out as its popover closes still takes a tap, and still owns the sheet that tap opens.
    PopoverOptions o;
    o.anchor = anchor;
    auto* closing = new ViewController;
    Presentation::popover(closing, o)->dismiss(true);
    QPointer<Presentation> late = (new ActionSheet)->show(closing);
    EXPECT_EQ(late->openedFrom(), closing);
    advance(0.5);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(late);
}

// ---------------------------------------------------------------------------------------------------------------
// View controllers

class Recorder : public ViewController {
public:
    explicit Recorder(QStringList* log, QString name) : m_log(log), m_name(std::move(name)) { setTitle(m_name); }

protected:
    void viewDidLoad() override { m_log->append(m_name + QStringLiteral(" load")); }
    void viewWillAppear() override { m_log->append(m_name + QStringLiteral(" appear")); }
    void viewWillDisappear() override { m_log->append(m_name + QStringLiteral(" disappear")); }
    void traitsChanged(SizeClass c) override {
        m_log->append(m_name + (c == SizeClass::Regular ? QStringLiteral(" regular") : QStringLiteral(" compact")));
    }

private:
    QStringList* m_log;
    QString m_name;
};

TEST_F(UiTest, NavigationHooksAndSizeClasses) {
    QStringList log;
    auto* nav = new NavigationController(new Recorder(&log, QStringLiteral("root")), &window);
    nav->setGeometry(window.rect());
    nav->show();
    EXPECT_EQ(
        log, (QStringList{QStringLiteral("root load"), QStringLiteral("root regular"), QStringLiteral("root appear")}));
    log.clear();
    nav->push(new Recorder(&log, QStringLiteral("child")), true);
    advance(0.5);
    EXPECT_EQ(log, (QStringList{QStringLiteral("child load"), QStringLiteral("child regular"),
                                QStringLiteral("child appear"), QStringLiteral("root disappear")}));
    log.clear();
    window.resize(390, 844);
    EXPECT_EQ(log, QStringList{QStringLiteral("child compact")});
    log.clear();
    QTest::keyClick(nav->topController(), Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 1);
    advance(0.5);
    EXPECT_TRUE(log.contains(QStringLiteral("root appear")));
    EXPECT_TRUE(log.contains(QStringLiteral("child disappear")));
    EXPECT_TRUE(log.contains(QStringLiteral("root compact")));
    EXPECT_EQ(sizeClassFor({700, 600}), SizeClass::Regular);
    EXPECT_EQ(sizeClassFor({699, 600}), SizeClass::Compact);
    EXPECT_EQ(sizeClassFor({700, 599}), SizeClass::Compact);
    delete nav;  // before the log it writes to
}

TEST_F(UiTest, ABackTitleThatDoesNotFitSaysBackInsteadOfBeingCut) {
    auto* root = new ViewController;
    root->setTitle(QStringLiteral("Transposition and Reference"));
    auto* nav = new NavigationController(root, &window);
    nav->setGeometry(0, 0, 360, 600);
    nav->show();
    auto* child = new ViewController;
    child->setTitle(QStringLiteral("Notation"));
    nav->push(child, false);
    QApplication::processEvents();
    Button* back = nav->bar()->backButton();
    EXPECT_EQ(back->text(), QStringLiteral("Back"));
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back to Transposition and Reference"));
    EXPECT_GE(back->width(), back->sizeHint().width());

    // Wide enough, the screen below is named.
    nav->setGeometry(0, 0, 1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(back->text(), QStringLiteral("Transposition and Reference"));
    EXPECT_GE(back->width(), back->sizeHint().width());
    delete nav;
}

TEST_F(UiTest, AScreenPushedBeforeItsStackIsShownNamesTheScreenBelowOnceShown) {
    auto* root = new ViewController;
    root->setTitle(QStringLiteral("Activity"));
    auto* nav = new NavigationController(root);
    nav->push(new ViewController, false);
    nav->setParent(&window);
    nav->setGeometry(0, 0, 1000, 600);
    nav->show();
    QApplication::processEvents();
    Button* back = nav->bar()->backButton();
    EXPECT_EQ(back->text(), QStringLiteral("Activity"));
    EXPECT_GE(back->width(), back->sizeHint().width());
    delete nav;
}

TEST_F(UiTest, ABarItemMayReplaceTheItemsThatHoldIt) {
    auto* page = new ViewController;
    int presses = 0;
    std::function<void()> toggle;
    toggle = [&] {
        ++presses;
        page->setRightItems(
            {BarItem::textButton(presses % 2 ? QStringLiteral("Done") : QStringLiteral("Edit"), toggle)});
    };
    page->setRightItems({BarItem::textButton(QStringLiteral("Edit"), toggle)});
    auto* nav = new NavigationController(page, &window);
    nav->setGeometry(window.rect());
    nav->show();
    QApplication::processEvents();
    nav->bar()->rightRow()->buttonAt(0)->click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Button* now = nav->bar()->rightRow()->buttonAt(0);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral("Done"));
    EXPECT_TRUE(now->isVisible());
    EXPECT_GT(now->width(), 40);
    EXPECT_TRUE(nav->bar()->rect().contains(now->geometry().translated(nav->bar()->rightRow()->pos())));
    delete nav;
}

TEST_F(UiTest, ClosingAStackMidSlideAndATweenWhoseOwnerWentAreClean) {
    auto* nav = new NavigationController(new ViewController, &window);
    nav->setGeometry(window.rect());
    nav->show();
    nav->push(new ViewController, true);
    advance(0.05);  // mid-slide
    delete nav;
    advance(0.5);

    auto* owner = new QWidget(&window);
    owner->show();
    Tween tween;
    double last = -1;
    bool finished = false;
    tween.start(
        owner, 0, 1, 0.5, [&](double v) { last = v; }, [&](bool f) { finished = f; });
    advance(0.1);
    const double seen = last;
    delete owner;
    advance(1.0);
    EXPECT_EQ(last, seen);  // nothing applied after the owner went
    EXPECT_FALSE(finished);
    EXPECT_FALSE(tween.running());
}

// Every value control answers the arrow keys and the wheel.
TEST_F(UiTest, ValueControlsAnswerKeysAndWheel) {
    auto wheel = [](QWidget* w, int notches) {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120 * notches), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    auto* slider = new Slider(&window);
    slider->setRange(0, 10);
    slider->setStep(1);
    auto* stepper = new Stepper(&window);
    stepper->setRange(0, 5);
    auto* seg = new SegmentedControl({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, &window);
    auto* dots = new PageDots(&window);
    dots->setCount(3);
    auto* picker = new WheelPicker(&window);
    picker->setColumns({{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}});
    for (QWidget* w : std::initializer_list<QWidget*>{slider, stepper, seg, dots, picker})
        w->show();

    QTest::keyClick(slider, Qt::Key_Right);
    wheel(slider, 2);
    EXPECT_EQ(slider->value(), 3);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(slider->value(), 10);

    QTest::keyClick(stepper, Qt::Key_Up);
    wheel(stepper, 3);
    EXPECT_EQ(stepper->value(), 4);
    wheel(stepper, 5);
    EXPECT_EQ(stepper->value(), 5);  // held at the end

    QSignalSpy chosen(seg, &SegmentedControl::activated);
    QTest::keyClick(seg, Qt::Key_Right);
    wheel(seg, -1);
    EXPECT_EQ(seg->currentIndex(), 2);
    EXPECT_EQ(chosen.count(), 2);

    QTest::keyClick(dots, Qt::Key_Right);
    EXPECT_EQ(dots->current(), 1);

    QSignalSpy picked(picker, &WheelPicker::picked);
    QTest::keyClick(picker, Qt::Key_Down);
    wheel(picker, -1);
    EXPECT_EQ(picker->selectedRow(0), 2);
    EXPECT_EQ(picked.count(), 2);
}

// In a form that fits its view there is nothing to scroll: the wheel turns the control under the pointer, focused
// or not (a picker alone on its screen).
TEST_F(UiTest, WheelOverAValueControlInAFormThatFitsTurnsIt) {
    auto* area = new QScrollArea(&window);
    area->resize(400, 300);
    auto* content = new QWidget;
    content->setFixedSize(380, 200);
    auto* picker = new WheelPicker(content);
    picker->setColumns({{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}});
    picker->setGeometry(0, 0, 380, 180);
    area->setWidget(content);
    area->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    const QPointF at(picker->width() / 2.0, picker->height() / 2.0);
    QWheelEvent e(at, picker->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    const int before = picker->selectedRow(0);
    qApp->notify(picker, &e);
    advance(1.0);
    EXPECT_EQ(picker->selectedRow(0), before + 1);
}

// In a scrolling form the wheel scrolls past value controls that lack the focus, as on any desktop, and turns
// the one that has it. The wheel arrives as the window system delivers it: at the widget under the pointer, free
// to travel up to the scroll area.
TEST_F(UiTest, WheelOverAnUnfocusedValueControlScrollsTheForm) {
    auto* area = new QScrollArea(&window);
    area->resize(400, 300);
    auto* content = new QWidget;
    content->setFixedSize(380, 2000);
    auto* slider = new Slider(content);
    slider->setRange(0, 10);
    slider->setStep(1);
    auto* stepper = new Stepper(content);
    stepper->setRange(0, 5);
    slider->setValue(5);
    stepper->setValue(2);
    auto* seg = new SegmentedControl({QStringLiteral("Wheel"), QStringLiteral("Slider")}, content);
    auto* picker = new WheelPicker(content);
    picker->setColumns({{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}});
    auto* layout = new QVBoxLayout(content);
    for (QWidget* w : std::initializer_list<QWidget*>{slider, stepper, seg, picker})
        layout->addWidget(w);
    layout->addStretch();
    area->setWidget(content);
    area->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto wheelDown = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(w, &e);  // as delivered: sendEvent would make it synthetic, which never travels
    };
    struct Case {
        const char* name;
        QWidget* control;
        std::function<int()> value;
    };
    const Case cases[] = {
        {"slider", slider, [&] { return int(slider->value()); }},
        {"stepper", stepper, [&] { return stepper->value(); }},
        {"segments", seg, [&] { return seg->currentIndex(); }},
        {"picker", picker, [&] { return picker->selectedRow(0); }},
    };
    QScrollBar* bar = area->verticalScrollBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->ensureWidgetVisible(c.control);
        slider->setFocus();  // another control's focus changes nothing
        if (c.control == slider) window.setFocus();
        const int before = c.value();
        const int scrolled = bar->value();
        wheelDown(c.control);
        EXPECT_EQ(c.value(), before);
        EXPECT_GT(bar->value(), scrolled);

        area->ensureWidgetVisible(c.control);
        c.control->setFocus();
        ASSERT_TRUE(c.control->hasFocus());
        const int held = bar->value();
        wheelDown(c.control);
        EXPECT_NE(c.value(), before);
        EXPECT_EQ(bar->value(), held);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Text pictures

// Large text from its picture lands on the pixels drawText gives it, wherever it is put (on whole pixels), and
// the picture is drawn afresh only when the text, its font, colour or box size changes.
TEST(TextPictureTest, SamePixelsAsDrawTextAndRedrawnOnlyWhenTheTextChanges) {
    const auto shot = [](const std::function<void(QPainter&)>& paint) {
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 20, 20));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint(p);
        return image;
    };
    QFont font = Theme::font(FontRole::Hero, 140);
    const QColor colour(230, 230, 230);
    TextPicture picture;
    struct Row {
        QPointF at;
        QString text;
        double opacity;
        int renders;
    };
    for (const Row& r : {Row{{10, 20}, "A", 1.0, 1},
                         {{60, 30}, "A", 1.0, 1},
                         {{61, 35}, "A", 0.4, 1},
                         {{40, 10}, QString::fromUtf8("G\u266F"), 1.0, 2}}) {
        const QRectF box(r.at, QSizeF(200, 180));
        const QImage direct = shot([&](QPainter& p) {
            p.setOpacity(r.opacity);
            p.setFont(font);
            p.setPen(colour);
            p.drawText(box, Qt::AlignCenter, r.text);
        });
        const QImage pictured = shot([&](QPainter& p) {
            p.setOpacity(r.opacity);
            picture.draw(p, box, Qt::AlignCenter, r.text, font, colour);
        });
        int apart = 0, inked = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                inked += qGreen(direct.pixel(x, y)) > 100;
                apart += std::abs(qGreen(direct.pixel(x, y)) - qGreen(pictured.pixel(x, y))) > 8;
            }
        EXPECT_GT(inked, 500) << r.text.toStdString();
        EXPECT_EQ(apart, 0) << r.text.toStdString() << " at " << r.at.x();
        EXPECT_EQ(picture.renders(), r.renders) << r.text.toStdString() << " at " << r.at.x();
    }
}

namespace ov::ui {
namespace {

// A screen reader acts through a control's first action. On a checkable button the toolkit's own first action is
// a toggle, which lights the button and skips what it does (the document overlay's switch stayed lit over no
// document): here the first action is the button's click, plain or checkable, and it runs the handler once.
TEST_F(UiTest, AScreenReadersPressOfAButtonIsItsClickCheckableOrNot) {
    for (const bool checkable : {false, true}) {
        QWidget host;
        auto* button = new Button(Icon::Layers, QStringLiteral("Document overlay"), &host);
        button->setCheckable(checkable);
        int clicks = 0;
        button->onClick([&] { ++clicks; });
        host.show();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::Button);
        EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Document overlay"));
        QAccessibleActionInterface* actions = reader->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_FALSE(actions->actionNames().isEmpty());
        actions->doAction(actions->actionNames().first());
        EXPECT_EQ(clicks, 1) << "checkable " << checkable;
        EXPECT_EQ(button->isChecked(), checkable);
        EXPECT_EQ(reader->state().checked, checkable);
        button->setEnabled(false);
        if (!actions->actionNames().isEmpty()) actions->doAction(actions->actionNames().first());
        EXPECT_EQ(clicks, 1) << "a disabled button does nothing";
    }
}

}  // namespace
}  // namespace ov::ui
