#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "ui/kit/Animation.h"

namespace ov::ui {

class PdfPages;

/// Draws the overlay's document: the pages of a PDF or one picture, at an opacity, on a clear background.
///
/// A PDF shows one page fitted to the view, two pages a row in one scrolled column (`twoUp` in a view wider than
/// tall), or, zoomed to the width, every page at the view's width in one scrolled column. A picture is shown at the
/// view's width and scrolled by a view's height. Only the visible pages and one either side are asked of the
/// pages' renderer. While it takes input (see setTakesInput) the wheel and a drag scroll it, Ctrl + wheel or a
/// double click zooms to the width and back. Main thread only.
class PageView : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Single, TwoUp, Width };

    explicit PageView(QWidget* parent = nullptr);

    /// Shows the pages of `pages` (which outlives the view or is cleared first) from `page` on.
    void showPdf(PdfPages* pages, int page = 0);
    void showPicture(QImage picture);
    void clear();
    bool showsPdf() const { return m_pages != nullptr; }
    bool showsPicture() const { return !m_picture.isNull(); }

    /// The layout rule of the PDF options: two up only in a view wider than tall; `horizontal` turns single pages
    /// sideways (the swipe that turns them).
    void setPdfOptions(bool twoUp, bool horizontal);
    bool horizontal() const { return m_horizontal; }
    void setZoomToWidth(bool on);
    bool zoomToWidth() const { return m_zoomWidth; }
    Layout layout() const;
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    /// With input the view scrolls and zooms by hand; without it every click passes through to what lies under it.
    void setTakesInput(bool on);
    bool takesInput() const { return m_takesInput; }

    /// The PDF page at the top of the view (the first of its row); 0 for a picture.
    int currentPage() const;
    void goToPage(int page);
    /// One page on or back (a row in two-up; a view's height of a picture); false at the end.
    bool nextPage();
    bool prevPage();
    void firstPage();
    void lastPage();

    /// The picture's scroll offset and its height at the view's width, in pixels of the view.
    double scrollOffset() const { return m_scrollTarget; }
    double contentHeight() const;

signals:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    struct Slot {
        int page;
        QRectF rect;  ///< in content coordinates (the scroll offset not applied)
    };
    /// The pages of the row that holds `page` and their places; rows run top to bottom.
    QVector<Slot> rowOf(int row) const;
    int rowCount() const;
    int rowOfPage(int page) const;
    double rowTop(int row) const;
    double rowHeight(int row) const;
    QVector<Slot> visibleSlots() const;
    void scrollTo(double y, bool animated);
    void settle();
    void requestPictures();
    double maxScroll() const;

    QPointer<PdfPages> m_pages;
    QImage m_picture, m_scaledPicture;
    bool m_twoUpWanted = true, m_horizontal = false, m_zoomWidth = false;
    double m_opacity = 0.5;
    bool m_takesInput = false;
    int m_page = 0;             ///< single layout: the page shown
    double m_scroll = 0;        ///< column layouts and pictures: the offset shown
    double m_scrollTarget = 0;  ///< where the offset goes (the end of a running scroll)
    QVector<double> m_rowTops;  ///< column layouts: each row's top at the current width, and the end
    QPointF m_dragFrom;
    double m_dragScroll = 0;
    Tween m_scrollTween;
    int m_reported = -1;
};

}  // namespace ov::ui
