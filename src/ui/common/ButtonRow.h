#pragma once

#include "ui/kit/Icons.h"

#include <QWidget>

#include <functional>

namespace ov::ui {

class Button;
class FlowLayout;

/// The pages' rows of buttons: in a row that wraps onto further rows when the width runs out (landscape to
/// portrait), or in a column. Each button shows its icon or its current value, and has a tooltip and an
/// accessible name. A button whose screen is not there yet stands in its place, disabled. Main thread only.
class ButtonRow : public QWidget {
    Q_OBJECT
public:
    enum class Direction { Row, Column };
    explicit ButtonRow(Direction direction = Direction::Row, QWidget* parent = nullptr);

    /// A button with an icon; `checkable` for the ones that show a state.
    Button* addIcon(Icon icon, const QString& tooltip, std::function<void()> action, bool checkable = false);
    /// A button that shows a value ("Wind · Med", "♩ 120"); the tooltip names what it opens.
    Button* addValue(const QString& text, const QString& tooltip, std::function<void()> action);
    /// Places a widget of the page's own in the row.
    void addWidget(QWidget* widget);
    /// Leaves a button in place but unusable, and says why in its tooltip.
    static void setUnavailable(Button* button, const QString& why);

    void setDirection(Direction direction);
    Direction direction() const { return m_direction; }

    /// The width of all the buttons side by side.
    int naturalWidth() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    void rebuild();
    Direction m_direction;
    QList<QWidget*> m_items;
};

}  // namespace ov::ui
