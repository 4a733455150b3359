#pragma once

#include "ui/kit/Animation.h"
#include "ui/kit/ViewController.h"

namespace ov::ui {

class NavigationBar;
class Toolbar;

/// A stack of screens under a navigation bar, with a bottom toolbar for the screen on top when it has items.
/// The stack owns what is pushed: a popped screen is deleted. Esc and the back button pop.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);
    ~NavigationController() override;

    void push(ViewController* controller, bool animated = true);
    void pop(bool animated = true);
    void popToRoot(bool animated = true);
    /// Replaces the whole stack.
    void setControllers(const QList<ViewController*>& controllers);

    ViewController* topController() const;
    ViewController* rootController() const;
    int depth() const { return int(m_stack.size()); }
    NavigationBar* bar() const { return m_bar; }
    Toolbar* toolbar() const { return m_toolbar; }

    QSize sizeHint() const override;

signals:
    void didShow(ov::ui::ViewController* controller);

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void refreshBars();
    void layoutContent();
    void followPreferredSize();
    QRect contentRect() const;
    NavigationBar* m_bar;
    Toolbar* m_toolbar;
    QList<QPointer<ViewController>> m_stack;
    Tween m_slide;
};

}  // namespace ov::ui
