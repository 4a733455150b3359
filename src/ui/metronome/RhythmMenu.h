#pragma once

#include "ui/kit/ViewController.h"

#include <QColor>

#include <functional>

class QScrollArea;

namespace ov::ui {

/// The meter and subdivision menus of the metronome page: one column of rows, each a text with an optional
/// rhythm picture; the common rows first in their own colours under a caption of their own, the whole list under
/// another (so that a common row seen twice reads as meant), the current row marked, and a last row that switches
/// closing after a choice on and off. Mouse, wheel, arrow keys and Enter; Esc closes. Main thread only.
class RhythmMenu : public ViewController {
    Q_OBJECT
public:
    using Picture = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    struct Row {
        QString text;
        Picture picture;
    };

    explicit RhythmMenu(QWidget* parent = nullptr);

    void setRows(QList<Row> rows, int commonCount, int current);
    void setAutoHide(bool on);
    bool autoHide() const { return m_autoHide; }
    int current() const { return m_current; }
    const QList<Row>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    /// Chooses row `index` as a tap would (count() is the auto-hide row).
    void choose(int index);
    /// Puts the current row in the middle.
    void scrollToCurrent();
    int scrollOffset() const;
    /// Where row `index` lies in the scrolled column (count() is the auto-hide row), and the row at a point of it
    /// (−1 on a caption or below the last row).
    QRectF rowRect(int index) const;
    int rowAt(double y) const;

    double rowHeight = 52;
    /// A row was chosen; the host applies it (and closes the menu when it should).
    std::function<void(int index)> onChosen;
    std::function<void(bool autoHide)> onAutoHideChanged;

    QSize sizeHint() const override;

    static const QColor kCommonText, kText, kControlText, kSelectedBackground, kCommonBackground, kControlBackground;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    friend class RhythmMenuCanvas;
    /// The reader hears the row the keyboard is on as the menu's name.
    void nameFocusedRow();
    /// Whether the common rows and the whole list each have a caption: only when both are there.
    bool hasCaptions() const { return m_common > 0 && m_common < count(); }
    int columnHeight() const;
    QList<Row> m_rows;
    int m_common = 0, m_current = -1, m_focus = -1;
    bool m_autoHide = true;
    QScrollArea* m_scroll;
    class RhythmMenuCanvas* m_canvas;
};

}  // namespace ov::ui
