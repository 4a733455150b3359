#pragma once

#include "ui/kit/Animation.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace ov::ui {

class Switch;
class QuilButton;
class PanGesture;

/// A row that can be dragged sideways; a swipe past the threshold is reported when the drag ends, and the row
/// slides back. The mouse drags it too; the context menu key or a right click reports a leftward swipe.
class BasicSwipeCell : public QWidget {
    Q_OBJECT
public:
    explicit BasicSwipeCell(QWidget* parent = nullptr);
    /// The threshold: a fifth of the width, within 15 … 50 points.
    float threshold() const;
    /// The offset of the row for a horizontal drag of `x`: the finger's own up to the threshold, then
    /// logarithmic.
    float offsetFor(float x) const;
    float offset() const { return m_offset; }
    QWidget* content() const { return m_content; }

signals:
    void swiped(bool left);

protected:
    void resizeEvent(QResizeEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    QWidget* m_content;
    PanGesture* m_pan;
    float m_offset = 0;
    bool m_triggered = false, m_left = false;
    Tween m_back;
};

/// A row with a title and a switch.
class SwitchTableCell : public QWidget {
    Q_OBJECT
public:
    explicit SwitchTableCell(const QString& title = {}, QWidget* parent = nullptr);
    QLabel* labelItem;
    Switch* switchItem;
};

/// A row with a title and a text field.
class TextFieldTableCell : public QWidget {
    Q_OBJECT
public:
    explicit TextFieldTableCell(const QString& title = {}, QWidget* parent = nullptr);
    QLabel* labelItem;
    QLineEdit* textField;
};

/// A row with a title and two toggle buttons; `update` colours them by their selected state.
class TwoTogglesTableCell : public QWidget {
    Q_OBJECT
public:
    explicit TwoTogglesTableCell(const QString& title = {}, QWidget* parent = nullptr);
    void refresh();
    QLabel* labelItem;
    QuilButton* button1Item;
    QuilButton* button2Item;
    QColor normalButtonColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    QColor selectedButtonColor = QColor::fromRgbF(0.0f, 0.3f, 0.7f);
};

/// A row with a title, an optional detail and the application's own disclosure chevron at half opacity.
class CustomTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit CustomTableViewCell(const QString& title = {}, QWidget* parent = nullptr);
    void setDisclosure(bool on);
    void setDetail(const QString& detail);
    QLabel* textLabel;
    QLabel* detailLabel;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    bool m_disclosure = false;
};

/// A section header in the application's colours.
class CustomHeaderFooterView : public QWidget {
    Q_OBJECT
public:
    explicit CustomHeaderFooterView(const QString& text = {}, QWidget* parent = nullptr);
    QLabel* textLabel;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace ov::ui
