#pragma once

#include "ui/kit/Animation.h"

#include <QWidget>

namespace ov::ui {

/// Spinning wheels side by side, one a column, each a list of texts with a caption after it. A drag or a fling
/// turns a wheel and it settles on a row; the wheel turns one row a notch; Up and Down turn the focused column,
/// Left and Right move between columns.
class WheelPicker : public QWidget {
    Q_OBJECT
public:
    explicit WheelPicker(QWidget* parent = nullptr);
    ~WheelPicker() override;
    /// Replaces the columns. `captions` are drawn after the centred row of each column.
    void setColumns(const QList<QStringList>& columns, const QStringList& captions = {});
    void setColumn(int column, const QStringList& rows);
    /// Shares of the width, one a column (equal shares when unset). Texts wider than their column shrink, down to
    /// half their size, and are then elided; the picker then asks no more width than its shares need of that.
    void setColumnWeights(const QList<double>& weights);
    int columnCount() const { return int(m_columns.size()); }
    int rowCount(int column) const;
    int selectedRow(int column) const;
    /// Moves a column without emitting `picked`.
    void selectRow(int column, int row, bool animated = false);
    static constexpr int kRowHeight = 36;
    QSize sizeHint() const override;

signals:
    /// The user settled a column on a row.
    void picked(int column, int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    struct Column;
    int columnAt(double x) const;
    /// The left edge and width of a column.
    QRectF columnRect(int column) const;
    void beginDrag(double x, double y);
    void dragTo(double y);
    void endDrag();
    void settle(int column, int row, bool notify);
    QList<Column*> m_columns;
    QList<double> m_weights;
    int m_focusColumn = 0;
    int m_dragColumn = -1;
    double m_lastY = 0, m_lastTime = 0, m_velocity = 0, m_pressY = 0;
};

}  // namespace ov::ui
