// Every screen opened from the pages, the settings and the practice diary, walked with Tab as a keyboard or screen
// reader user meets it: each stop shows its focus, has a name and says what it is, and every button on the screen
// is among the stops.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <functional>

#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/common/Screens.h"
#include "ui/common/SidePanels.h"
#include "ui/common/recorder/RecordSidebar.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/media/MediaFilesScreen.h"
#include "ui/settings/SettingsPage.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageContainer.h"
#include "ui/shell/Pages.h"
#include "ui/stats/StatsCalendarScreen.h"
#include "ui/tuner/TunerViewController.h"

namespace ov::ui {
namespace {

struct Walk {
    test::AppHarness h;
    std::optional<ScopedUiScheduler> scope;
    TunerAppDelegate* app = nullptr;
    std::unique_ptr<AppShellHost> host;
    std::unique_ptr<MainWindow> window;

    Walk() {
        scope.emplace(h.scheduler);
        app = &h.launch();
        OVConfig& c = app->globals().config;
        for (Setting<bool>* shown : {&c.shown_mode_tooltip, &c.shown_tunertype_tooltip, &c.shown_temp_tooltip,
                                     &c.shown_met_tooltip, &c.shown_mettype_tooltip, &c.shown_met_poly_tooltip})
            shown->set(true);
        host = std::make_unique<AppShellHost>(*app);
        window = std::make_unique<MainWindow>(*host);
        host->follow(*window->tabs());
        installPages(*window->tabs(), *app);
        window->resize(1024, 768);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    void settle() {
        h.scheduler.advance(1.0);
        QApplication::processEvents();
    }

    void dismissAll() {
        for (int i = 0; i < 10; ++i) {
            Presentation* p = Presentation::top(window.get());
            if (!p) break;
            p->dismiss(false);
            settle();
            if (Presentation::top(window.get()) == p) p->deleteLater(), QApplication::processEvents();
        }
    }

    /// Tabs through the stops inside `screen` and asks each what a reader needs of it.
    void walk(QWidget* screen, const QString& name) {
        ASSERT_NE(screen, nullptr) << name.toStdString();
        const std::string where = name.toStdString();
        QWidget* first = nullptr;
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                first = w;
                break;
            }
        if (!first)
            return;  // a screen with nothing to operate (a picture, a message)  // a screen with nothing to operate (a
                     // picture, a message)
        first->setFocus(Qt::TabFocusReason);
        QSet<QWidget*> seen;
        // Each stop is asked once Tab has brought the focus to it (the way it shows its focus to the keyboard).
        for (int i = 0; i < 150; ++i) {
            QWidget* before = QApplication::focusWidget();
            QTest::keyClick(before ? before : window.get(), Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            if (w && (w == screen || screen->isAncestorOf(w)) && !seen.contains(w)) {
                seen.insert(w);
                check(w, where);
            }
        }
        for (QWidget* b : screen->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->visibleRegion().isEmpty()) continue;
            // The arrows of a stepper are worked through the stepper, which is the stop.
            if (b->focusPolicy() == Qt::NoFocus && seen.contains(b->parentWidget())) continue;
            EXPECT_TRUE(seen.contains(b)) << where << ": " << b->metaObject()->className() << " "
                                          << b->accessibleName().toStdString() << " is out of reach of Tab";
        }
    }

    static void check(QWidget* w, const std::string& where) {
        std::string what = std::string(w->metaObject()->className()) + " " + w->accessibleName().toStdString();
        for (QWidget* up = w->parentWidget(); up && what.size() < 200; up = up->parentWidget())
            what += std::string(" in ") + up->metaObject()->className();
        const QImage focused = w->grab().toImage();
        w->clearFocus();
        const QImage unfocused = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(reader, nullptr) << where << ": " << what;
        // A menu has the focus for as long as it is open; its highlighted item is where the focus is.
        if (reader->role() != QAccessible::PopupMenu) {
            EXPECT_NE(focused, unfocused) << where << ": " << what << " shows no focus";
        }
        EXPECT_FALSE(reader->text(QAccessible::Name).trimmed().isEmpty()) << where << ": " << what << " has no name";
        EXPECT_NE(reader->role(), QAccessible::Client) << where << ": " << what << " does not say what it is";
        // A painted row or list acts on a click; the reader must be able to do the same.
        if (!qobject_cast<QAbstractButton*>(w) &&
            (reader->role() == QAccessible::ListItem || reader->role() == QAccessible::List)) {
            const QAccessibleActionInterface* actions = reader->actionInterface();
            EXPECT_TRUE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
                << where << ": " << what << " cannot be pressed";
        }
    }
};

/// The rows of a form that open another screen: those ending in a chevron.
QStringList openerRows(const Form& form) {
    QStringList titles;
    for (auto* label : form.findChildren<QLabel*>()) {
        QWidget* box = label->parentWidget();
        if (label->pixmap().isNull() || !box || !box->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        QWidget* row = box->parentWidget();
        if (!row || row->accessibleName().isEmpty() || !row->isVisibleTo(const_cast<Form*>(&form))) continue;
        if (!titles.contains(row->accessibleName())) titles.append(row->accessibleName());
    }
    return titles;
}

TEST(ScreensReach, TheSettingsScreensCanBeWalkedWithTab) {
    Walk t;
    MainTabBarController& tabs = *t.window->tabs();
    // A reader presses the tab, which shows its page.
    QAccessibleInterface* tab =
        QAccessible::queryAccessibleInterface(tabs.tabButton(MainTabBarController::SettingsTab));
    ASSERT_TRUE(tab && tab->actionInterface());
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    ASSERT_EQ(tab->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    t.settle();
    ASSERT_EQ(tabs.currentIndex(), int(MainTabBarController::SettingsTab));
    EXPECT_TRUE(tab->state().checked);
    auto* nav = tabs.container(MainTabBarController::SettingsTab)->findChild<NavigationController*>();
    auto* page = tabs.container(MainTabBarController::SettingsTab)->findChild<SettingsPage*>();
    ASSERT_TRUE(nav && page && page->form());
    Form& form = *page->form();
    const QStringList rows = openerRows(form);
    EXPECT_GT(rows.size(), 5);
    for (const QString& title : rows) {
        QWidget* row = form.rowNamed(title);
        if (!row || !row->isEnabled()) continue;
        ViewController* here = nav->topController();
        Presentation* under = Presentation::top(t.window.get());
        form.ensureWidgetVisible(row);
        // Opened as a screen reader opens it: through the row's press.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(reader && reader->actionInterface()) << title.toStdString();
        ASSERT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << title.toStdString() << " cannot be pressed";
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        t.settle();
        EXPECT_TRUE(nav->topController() != here || Presentation::top(t.window.get()) != under)
            << title.toStdString() << " opened nothing";
        if (nav->topController() != here)
            t.walk(nav->topController(), title);
        else if (Presentation* shown = Presentation::top(t.window.get()); shown && shown != under)
            t.walk(shown, title);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != t.window.get() && top->isVisible() && top->isModal()) top->close();
        t.dismissAll();
        while (nav->topController() != here && nav->topController())
            nav->pop(false), QApplication::processEvents();
        t.settle();
    }
}

TEST(ScreensReach, WhatThePageButtonsOpenCanBeWalkedWithTab) {
    Walk t;
    MainTabBarController& tabs = *t.window->tabs();
    for (int tab : {int(MainTabBarController::TunerTab), int(MainTabBarController::SoundsTab),
                    int(MainTabBarController::MetronomeTab)}) {
        tabs.tapTab(tab);
        t.settle();
        t.dismissAll();
        // The buttons are gathered afresh after each click: a switch to another face of the page shows that
        // face's buttons, one of which leads back.
        QStringList done;
        for (int round = 0; round < 60; ++round) {
            QPointer<QAbstractButton> b;
            for (auto* candidate : tabs.container(tab)->findChildren<QAbstractButton*>()) {
                const QString name = candidate->accessibleName();
                if (!candidate->isVisibleTo(t.window.get()) || !candidate->isEnabled() || name.isEmpty() ||
                    done.contains(name) || name.contains(QLatin1String("ecord"), Qt::CaseInsensitive))
                    continue;
                b = candidate;
                break;
            }
            if (!b) break;
            const QString name = b->accessibleName();
            done.append(name);
            b->click();
            t.settle();
            if (Presentation* shown = Presentation::top(t.window.get()))
                t.walk(shown, QStringLiteral("tab %1, %2").arg(tab).arg(name));
            else if (b && b->isVisibleTo(t.window.get()) && b->isEnabled() && b->isCheckable())
                b->click(), t.settle();  // a switch or a handle: put back
            t.dismissAll();
            if (tabs.currentIndex() != tab) tabs.tapTab(tab), t.settle();
        }
    }
}

TEST(ScreensReach, TheDiaryAndTheRecordingsCanBeWalkedWithTab) {
    Walk t;
    MainTabBarController& tabs = *t.window->tabs();
    tabs.showActivityStats(nullptr, Screens::kNoEvent);
    t.settle();
    auto* calendar = t.window->findChild<StatsCalendarScreen*>();
    ASSERT_NE(calendar, nullptr);
    t.walk(Presentation::top(t.window.get()), QStringLiteral("calendar"));
    calendar->openCube(1);
    t.settle();
    if (auto* nav = calendar->navigation()) {
        t.walk(nav->topController(), QStringLiteral("day detail"));
        nav->popToRoot(false);
        t.settle();
        calendar->openNotes();
        t.settle();
        t.walk(nav->topController(), QStringLiteral("notes"));
    }
    t.dismissAll();

    tabs.showPage(MainPage::Tuner);
    t.settle();
    auto* tuner = tabs.container(MainTabBarController::TunerTab)->findChild<TunerViewController*>();
    ASSERT_TRUE(tuner && tuner->panels());
    tuner->panels()->openSidebar();
    t.settle();
    auto* bar = tuner->panels()->sidebarContainer()->findChild<RecordSidebar*>();
    ASSERT_NE(bar, nullptr);
    if (bar->fileButton()->isEnabled()) {
        bar->fileButton()->click();
        t.settle();
        t.walk(Presentation::top(t.window.get()), QStringLiteral("recordings"));
    }
}

}  // namespace
}  // namespace ov::ui
