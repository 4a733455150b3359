#pragma once

#include "ui/kit/Icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace ov::ui {

class NavigationController;
class Presentation;

/// Regular when the window is at least 700 × 600, else compact.
enum class SizeClass { Compact, Regular };
SizeClass sizeClassFor(QSize windowSize);

/// An item of a navigation bar or bottom toolbar: an icon or a text, with a tooltip that is also its
/// accessible name. `widget`, when set, is shown instead (a value read-out, a segmented control).
struct BarItem {
    Icon icon = Icon::None;
    QString text;
    QString tooltip;
    std::function<void()> action;
    QPointer<QWidget> widget;
    bool enabled = true;
    bool checked = false;
    bool flexibleSpace = false;  ///< a spacer in a toolbar

    static BarItem button(Icon icon, QString tooltip, std::function<void()> action);
    static BarItem textButton(QString text, std::function<void()> action);
    static BarItem custom(QWidget* widget);
    static BarItem space();
};

/// One screen. Subclasses build their widgets in viewDidLoad (once, before the first appearance) and keep state in
/// members. The appearance hooks follow what the user sees: pushing, popping, switching tabs, presenting and
/// dismissing; minimising the window is not a disappearance. Children are plain child widgets that are view
/// controllers themselves; they get their hooks when they are shown and hidden inside this one.
class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    QList<BarItem> leftItems() const { return m_leftItems; }
    QList<BarItem> rightItems() const { return m_rightItems; }
    QList<BarItem> toolbarItems() const { return m_toolbarItems; }
    void setLeftItems(QList<BarItem> items);
    void setRightItems(QList<BarItem> items);
    /// Items of the bottom toolbar, shown while this screen is on top of a navigation stack.
    void setToolbarItems(QList<BarItem> items);
    /// Hides the navigation bar while this screen is on top.
    void setNavigationBarHidden(bool hidden);
    bool navigationBarHidden() const { return m_barHidden; }

    /// The size a popover gives this screen; an empty size means the screen's size hint. Changing it while the
    /// popover is open resizes the popover.
    void setPreferredContentSize(QSize size);
    QSize preferredContentSize() const;
    /// A size was given with setPreferredContentSize (else the preferred size is the size hint).
    bool hasOwnPreferredContentSize() const { return m_preferred.isValid() && !m_preferred.isEmpty(); }

    SizeClass sizeClass() const;
    bool isLoaded() const { return m_loaded; }
    bool isAppeared() const { return m_appeared; }
    /// Loads the view now, if not yet loaded.
    void loadViewIfNeeded();

    /// The nearest navigation stack holding this screen, or null.
    NavigationController* navigation() const;
    /// The presentation (popover, alert, full screen) this screen is shown in, or null.
    Presentation* presentation() const;
    /// Closes this screen: dismisses its presentation, or pops it from its navigation stack.
    void dismiss(bool animated = true);

    QList<ViewController*> childControllers() const;

signals:
    void titleChanged(const QString& title);
    void barItemsChanged();
    void preferredContentSizeChanged(QSize size);
    void sizeClassChanged(ov::ui::SizeClass sizeClass);

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    /// Called when the window crosses the 700 × 600 line, and before the first appearance.
    virtual void traitsChanged(SizeClass) {}

    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(const QList<BarItem>& items);
    void watchWindow();
    QString m_title;
    QList<BarItem> m_leftItems, m_rightItems, m_toolbarItems;
    /// Custom widgets that items once held; those that no bar has taken in by the end go with the controller.
    QList<QPointer<QWidget>> m_customWidgets;
    QSize m_preferred;
    bool m_loaded = false, m_appeared = false, m_barHidden = false;
    SizeClass m_sizeClass = SizeClass::Regular;
    QPointer<QWidget> m_watchedWindow;
};

}  // namespace ov::ui
