#pragma once

#include "ui/kit/ViewController.h"

#include <QIcon>
#include <QVariant>

class QScrollArea;

namespace ov::ui {

/// The generic list chooser: texts (with optional details, pictures, marks and sections), shown as a popover
/// menu or embedded. A tap reports the row's element index (preselected, then selected); with dismissOnSelect
/// the list also closes. It never changes its own marks: the caller updates them and calls refreshData.
class ArrayChoiceTableViewController : public ViewController {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    /// Selection codes. kChosenDisclosure: a row that leads on and holds the current choice (its text stands out).
    static constexpr int kCheckMark = 1, kDisclosure = 2, kSelectedBackground = 3, kChosenDisclosure = 4;

    explicit ArrayChoiceTableViewController(Style style = Style::Plain, QWidget* parent = nullptr);

    QStringList elements;
    QStringList subelements;
    QList<QIcon> imageElements;  ///< a null icon: no picture
    QVariantList idElements;     ///< kept for the caller
    QList<int> selections;
    QList<QList<int>> sectionLists;
    QList<int> disabledElements;  ///< shown dimmed; a tap on them does nothing
    QStringList sectionTitles;
    bool showSelected = false;
    int selectedIndex = 0;
    bool dismissOnSelect = true;
    bool multilineText = false;
    double textFontSize = 0;
    double useSectionFooterHeight = 0;
    bool verticalCentered = false;
    QColor itemNormalBackgroundColor = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    QColor itemNormalSelectedBackgroundColor = QColor::fromRgbF(0.3f, 0.3f, 0.4f);
    QColor itemGroupedBackgroundColor = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
    QColor itemGroupedSelectedBackgroundColor = QColor::fromRgbF(0.3f, 0.3f, 0.4f);
    double rowHeight = 44;

    void refreshData();
    /// The height a popover needs for all rows.
    double getMenuContentHeight() const;
    /// The n-th row across sections, in the list's content coordinates; empty past the end.
    QRect rectForItem(int n) const;
    void scrollToFirstSelected(bool animated, bool centred = true);
    void scrollToEnd(bool animated);
    /// Taps row `row` of `section`, as the user would.
    void tapRow(int section, int row);
    int elementIndex(int section, int row) const;
    int sectionCount() const;
    int rowCount(int section) const;
    /// The scroll position (for tests).
    int scrollOffset() const;

signals:
    void preselected(int element);
    void selected(int element);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class ChoiceCanvas;
    double headerHeight(int section) const;
    double footerHeight(int section) const;
    struct RowGeom {
        int section, row, element;
        QRectF rect;
    };
    QList<RowGeom> layoutRows(double width) const;
    Style m_style;
    double m_centerInset = 0;
    QScrollArea* m_scroll = nullptr;
    class ChoiceCanvas* m_canvas = nullptr;
};

}  // namespace ov::ui
