#pragma once

#include "ui/kit/Icons.h"
#include "ui/kit/ViewController.h"

#include <functional>

class QPainter;

namespace ov::ui {

class Presentation;

/// A menu of rows, each with a picture (an icon or a drawing), a text and an optional check mark, opened as a
/// popover at an anchor. The arrow keys move, Enter chooses, Esc closes. Choosing closes the menu, then runs
/// the row's handler.
class DropdownMenu : public ViewController {
    Q_OBJECT
public:
    using Picture = std::function<void(QPainter&, const QRectF&)>;
    struct Item {
        QString text;
        std::function<void()> handler;
        Icon icon = Icon::None;
        Picture picture;
        bool checked = false;
        bool enabled = true;
    };

    explicit DropdownMenu(QWidget* parent = nullptr);
    DropdownMenu& addItem(Item item);
    DropdownMenu& addItem(const QString& text, std::function<void()> handler, bool checked = false,
                          Icon icon = Icon::None);
    int count() const { return int(m_items.size()); }
    QString itemText(int index) const { return index >= 0 && index < count() ? m_items[index].text : QString(); }
    /// Room for the rows' pictures (28 × 28 by default); wide drawings such as rhythms want more width.
    void setPictureSize(QSize size) { m_picture = size; }
    int highlighted() const { return m_highlight; }
    void choose(int index);
    Presentation* popup(QWidget* anchor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    int rowAt(QPoint p) const;
    QList<Item> m_items;
    int m_highlight = -1;
    QSize m_picture{28, 28};
};

}  // namespace ov::ui
