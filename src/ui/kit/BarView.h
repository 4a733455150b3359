#pragma once

#include "ui/kit/ViewController.h"

#include <QWidget>

class QHBoxLayout;

namespace ov::ui {

class Button;
class FitLabel;

/// A horizontal strip of bar items: the navigation bar's sides and the bottom toolbar.
class BarItemsRow : public QWidget {
    Q_OBJECT
public:
    explicit BarItemsRow(QWidget* parent = nullptr);
    void setItems(const QList<BarItem>& items);
    /// The button made for item `index`, or null (for anchoring popovers at a bar item).
    Button* buttonAt(int index) const;

private:
    QHBoxLayout* m_layout;
    QList<QPointer<QWidget>> m_made;
    QList<QPointer<QWidget>> m_custom;  ///< the custom widgets shown now: hidden once no item holds them
    QList<Button*> m_buttons;
};

/// The navigation bar: back button, left items, title, right items.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    /// Null: no back button. A title too long for the bar shows as "Back".
    void setBackTitle(const QString& title);
    void setItems(const QList<BarItem>& left, const QList<BarItem>& right);
    Button* backButton() const { return m_back; }
    BarItemsRow* rightRow() const { return m_right; }
    BarItemsRow* leftRow() const { return m_left; }

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    QString m_backTitle;
    Button* m_back;
    BarItemsRow* m_left;
    BarItemsRow* m_right;
    FitLabel* m_title;
};

/// The bottom toolbar of a navigation stack.
class Toolbar : public QWidget {
    Q_OBJECT
public:
    explicit Toolbar(QWidget* parent = nullptr);
    void setItems(const QList<BarItem>& items);
    BarItemsRow* row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BarItemsRow* m_row;
};

}  // namespace ov::ui
