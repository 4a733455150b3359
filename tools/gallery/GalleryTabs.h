#pragma once

#include "ui/kit/ViewController.h"

namespace ov::ui {

class Button;

/// The gallery's pages under a bottom tab bar; one shows at a time. Ctrl+1…9 choose a page.
class GalleryTabs : public ViewController {
    Q_OBJECT
public:
    explicit GalleryTabs(QWidget* parent = nullptr);
    int addTab(ViewController* controller, Icon icon, const QString& title);
    int count() const { return int(m_tabs.size()); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    ViewController* controllerAt(int index) const;
    /// The tab's button, to anchor a popover at it.
    Button* tabButton(int index) const;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void place();
    struct Tab {
        QPointer<ViewController> controller;
        Button* button;
    };
    QList<Tab> m_tabs;
    int m_current = -1;
};

}  // namespace ov::ui
