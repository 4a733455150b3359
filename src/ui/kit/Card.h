#pragma once

#include <QWidget>

namespace ov::ui {

/// The rounded card that groups things on a page or a form, in the card colour. With a separator inset, a
/// hairline lies between its visible children (rows), starting that far from the left edge. Main thread only.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}
    /// Rows stacked in the card get separators starting `inset` px from the left; negative: none.
    void setSeparatorInset(int inset);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_separatorInset = -1;
};

}  // namespace ov::ui
