/*
 * Turns a document into placed rectangles and draws them at one opacity. settle() is the centre:
 * it derives the row tops or the scaled picture from the current width, clamps the scroll offset,
 * asks for page pictures and repaints. In the column layouts the page shown isn't stored but read
 * back from the scroll target, so a change of layout takes currentPage() first, then settles, then
 * calls goToPage(). Painting only reads what these steps left behind.
 */
#include "ui/overlay/PageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/overlay/PdfPages.h"

namespace ov::ui {

namespace {

constexpr double kGap = 8;               // between the pages of a column or a row
constexpr double kScrollSeconds = 0.25;  // a picture's page turn
const QColor kPaper(Qt::white);

}  // namespace

PageView::PageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTakesInput(false);
}

void PageView::showPdf(PdfPages* pages, int page) {
    clear();
    m_pages = pages;
    if (m_pages) {
        connect(m_pages, &PdfPages::pictureReady, this, qOverload<>(&QWidget::update));
        connect(m_pages, &PdfPages::sizesChanged, this, [this] {
            // Taken before settle() replaces the row tops; afterwards the old offset could fall on
            // another page.
            const int page = currentPage();
            settle();
            goToPage(page);
        });
    }
    settle();
    goToPage(page);
}

void PageView::showPicture(QImage picture) {
    clear();
    m_picture = std::move(picture);
    settle();
}

void PageView::clear() {
    if (m_pages) disconnect(m_pages, nullptr, this, nullptr);
    m_pages = nullptr;
    m_picture = {};
    m_scaledPicture = {};
    m_page = 0;
    m_scroll = m_scrollTarget = 0;
    m_scrollTween.stop();
    m_rowTops.clear();
    // No page has this number, so the next goToPage() reports its page even if it is 0.
    m_reported = -1;
    update();
}

void PageView::setPdfOptions(bool twoUp, bool horizontal) {
    const int page = currentPage();
    m_twoUpWanted = twoUp;
    m_horizontal = horizontal;
    settle();
    goToPage(page);
}

void PageView::setZoomToWidth(bool on) {
    const int page = currentPage();
    m_zoomWidth = on;
    settle();
    goToPage(page);
}

// Two-up wins over the zoom: with both wanted, 800 x 600 gives TwoUp and 600 x 800 gives Width. A
// square view doesn't count as wider.
PageView::Layout PageView::layout() const {
    if (m_twoUpWanted && width() > height()) return Layout::TwoUp;
    return m_zoomWidth ? Layout::Width : Layout::Single;
}

void PageView::setOpacity(double opacity) {
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void PageView::setTakesInput(bool on) {
    m_takesInput = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

int PageView::rowCount() const { return std::max(0, int(m_rowTops.size()) - 1); }

double PageView::rowTop(int row) const { return m_rowTops.value(row); }

double PageView::rowHeight(int row) const { return m_rowTops.value(row + 1) - m_rowTops.value(row) - kGap; }

int PageView::rowOfPage(int page) const { return layout() == Layout::TwoUp ? page / 2 : page; }

QVector<PageView::Slot> PageView::rowOf(int row) const {
    QVector<Slot> placed;
    if (!m_pages) return placed;
    const double w = width();
    if (layout() == Layout::TwoUp) {
        const double pageWidth = (w - kGap) / 2;
        for (int i = 0; i < 2; ++i) {
            const int page = row * 2 + i;
            const QSizeF size = m_pages->pointSize(page);
            if (size.isEmpty()) break;
            placed.push_back({page, QRectF(i * (pageWidth + kGap), rowTop(row), pageWidth,
                                           pageWidth * size.height() / size.width())});
        }
    } else {
        const QSizeF size = m_pages->pointSize(row);
        if (!size.isEmpty()) placed.push_back({row, QRectF(0, rowTop(row), w, w * size.height() / size.width())});
    }
    return placed;
}

// Recomputes what depends on the width. Example: 808 wide in two-up gives pages 400 wide; three
// pages of 600 x 900 points are then 600 high, so the row tops are 0 and 608, and the end is 1216.
void PageView::settle() {
    m_rowTops.clear();
    m_scaledPicture = {};
    if (m_pages && layout() != Layout::Single && width() > 0) {
        const int pages = m_pages->count();
        const bool twoUp = layout() == Layout::TwoUp;
        const int rows = twoUp ? (pages + 1) / 2 : pages;
        const double pageWidth = twoUp ? (width() - kGap) / 2 : width();
        m_rowTops.reserve(rows + 1);
        double y = 0;
        for (int row = 0; row < rows; ++row) {
            m_rowTops.push_back(y);
            double h = 0;
            for (int page = twoUp ? row * 2 : row; page < std::min(pages, twoUp ? row * 2 + 2 : row + 1); ++page) {
                const QSizeF size = m_pages->pointSize(page);
                if (!size.isEmpty()) h = std::max(h, pageWidth * size.height() / size.width());
            }
            y += h + kGap;
        }
        m_rowTops.push_back(y);
    }
    if (!m_picture.isNull() && width() > 0) {
        const qreal dpr = devicePixelRatioF();
        // Scaled once here rather than at each paint: 400 wide at a ratio of 2 makes 800 pixels,
        // which the ratio set below draws 400 wide.
        m_scaledPicture =
            m_picture.scaledToWidth(std::max(1, int(std::lround(width() * dpr))), Qt::SmoothTransformation);
        m_scaledPicture.setDevicePixelRatio(dpr);
    }
    m_scroll = m_scrollTarget = std::clamp(m_scrollTarget, 0.0, maxScroll());
    requestPictures();
    update();
}

double PageView::contentHeight() const {
    if (!m_picture.isNull())
        return m_picture.width() > 0 ? double(m_picture.height()) * width() / m_picture.width() : 0.0;
    // The end includes a gap below the last row, taken off here: 1216 gives 1208.
    return m_rowTops.isEmpty() ? 0.0 : std::max(0.0, m_rowTops.back() - kGap);
}

double PageView::maxScroll() const { return std::max(0.0, contentHeight() - height()); }

int PageView::currentPage() const {
    if (!m_pages) return 0;
    if (layout() == Layout::Single) return m_page;
    if (m_rowTops.size() < 2) return 0;
    const auto rowsEnd = m_rowTops.end() - 1;
    int row = 0;
    // Example: row tops 0 and 608, content 1208, view 700 high, so scrolling ends at 508. Going to
    // page 2 in two-up stops there; the search in the other branch would answer row 0, this one
    // finds row 1. The minimum covers a last row that starts above the view's top.
    if (maxScroll() > 0 && m_scrollTarget >= maxScroll() - 0.5) {
        // At the end the last rows can't come up to the top: the first row wholly in view is the one shown.
        row = std::min(int(std::lower_bound(m_rowTops.begin(), rowsEnd, m_scrollTarget - 0.5) - m_rowTops.begin()),
                       int(m_rowTops.size()) - 2);
    } else {
        // The last row whose top is at or above the target; the half pixel keeps a rounding error
        // from choosing the row before.
        row = std::max(0,
                       int(std::upper_bound(m_rowTops.begin(), rowsEnd, m_scrollTarget + 0.5) - m_rowTops.begin()) - 1);
    }
    return layout() == Layout::TwoUp ? row * 2 : row;
}

void PageView::goToPage(int page) {
    if (!m_pages || m_pages->count() == 0) return;
    page = std::clamp(page, 0, m_pages->count() - 1);
    if (layout() == Layout::Single) {
        m_page = page;
        requestPictures();
        update();
    } else {
        scrollTo(rowTop(rowOfPage(page)), false);
    }
    // In the columns scrollTo() has already reported, so this serves the single layout. m_reported
    // is set before the signal goes out, so a slot that calls back in doesn't report the same page
    // again.
    if (m_reported != currentPage()) emit pageChanged(m_reported = currentPage());
}

bool PageView::nextPage() {
    if (m_pages) {
        const int row = rowOfPage(currentPage());
        if (layout() == Layout::Single) {
            if (m_page + 1 >= m_pages->count()) return false;
            goToPage(m_page + 1);
            return true;
        }
        // At the lowest offset the remaining rows are already in view, so there is nothing to turn
        // to even if row + 1 exists.
        if (row + 1 >= rowCount() || m_scrollTarget >= maxScroll()) return false;
        goToPage(layout() == Layout::TwoUp ? (row + 1) * 2 : row + 1);
        return true;
    }
    if (m_picture.isNull()) return false;
    const double h = height(), y = m_scrollTarget, end = maxScroll();
    // A view's height on, or to the end when less is left: content 1500 in a view 600 high goes 0,
    // 600, 900, then returns false.
    const double to = y + h < contentHeight() - h ? y + h : end;
    if (to == y) return false;
    scrollTo(to, true);
    return true;
}

bool PageView::prevPage() {
    if (m_pages) {
        if (layout() == Layout::Single) {
            if (m_page == 0) return false;
            goToPage(m_page - 1);
            return true;
        }
        // With row tops 0 and 608, a target of 700 short of the end goes to 608 first; only the
        // next call goes to 0.
        const int row = rowOfPage(currentPage());
        // Part-way into a row, the first step goes back to its top.
        if (m_scrollTarget > rowTop(row) + 0.5 && m_scrollTarget < maxScroll()) {
            goToPage(currentPage());
            return true;
        }
        if (row == 0) return false;
        goToPage(layout() == Layout::TwoUp ? (row - 1) * 2 : row - 1);
        return true;
    }
    if (m_picture.isNull() || m_scrollTarget <= 0) return false;
    scrollTo(std::max(0.0, m_scrollTarget - height()), true);
    return true;
}

void PageView::firstPage() {
    if (m_pages)
        goToPage(0);
    else
        scrollTo(0, true);
}

void PageView::lastPage() {
    if (m_pages)
        goToPage(m_pages->count() - 1);
    else
        scrollTo(maxScroll(), true);
}

// The target is set at once and m_scroll follows, so a second page turn during the animation
// starts from where the first will end. A direct scroll stops the animation, which would otherwise
// go on overwriting m_scroll.
void PageView::scrollTo(double y, bool animated) {
    y = std::clamp(y, 0.0, maxScroll());
    m_scrollTarget = y;
    if (animated && isVisible()) {
        m_scrollTween.start(this, m_scroll, y, kScrollSeconds, [this](double v) {
            m_scroll = v;
            requestPictures();
            update();
        });
    } else {
        m_scrollTween.stop();
        m_scroll = y;
        requestPictures();
        update();
    }
    if (m_pages && m_reported != currentPage()) emit pageChanged(m_reported = currentPage());
}

// The single layout centres its page in view coordinates: 600 x 800 points in a 400 x 600 view
// shrink by 2/3 to 400 x 533, placed 33 down. The columns return content coordinates, which
// paintEvent() shifts.
QVector<PageView::Slot> PageView::visibleSlots() const {
    QVector<Slot> placed;
    if (!m_pages || m_pages->count() == 0) return placed;
    if (layout() == Layout::Single) {
        const QSizeF size = m_pages->pointSize(m_page);
        if (size.isEmpty()) return placed;
        const double scale = std::min(width() / size.width(), height() / size.height());
        const QSizeF shown = size * scale;
        placed.push_back(
            {m_page, QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown)});
        return placed;
    }
    // Finds the row under the view's top edge by the offset drawn, not its target: at 700 with
    // tops 0 and 608 it starts at row 1.
    const auto it = std::upper_bound(m_rowTops.begin(), m_rowTops.end() - 1, m_scroll);
    for (int row = std::max(0, int(it - m_rowTops.begin()) - 1); row < rowCount() && rowTop(row) < m_scroll + height();
         ++row)
        placed += rowOf(row);
    return placed;
}

// Widths are rounded in device pixels just as paintEvent() does it, since it asks for a picture by
// page and width. Visible pages are listed first, then the next, then the previous.
void PageView::requestPictures() {
    if (!m_pages || m_pages->count() == 0) return;
    const qreal dpr = devicePixelRatioF();
    QVector<PdfPages::Request> wanted;
    const QVector<Slot> visible = visibleSlots();
    for (const Slot& s : visible)
        wanted.push_back({s.page, int(std::lround(s.rect.width() * dpr))});
    if (!visible.isEmpty()) {
        // One page either side, at the width the page would be shown at.
        const int width = wanted.front().pixelWidth;
        const int before = visible.front().page - 1, after = visible.back().page + 1;
        auto widthOf = [&](int page) {
            // Column pages share one width; in the single layout each page is fitted by itself, so
            // a neighbour of another shape needs its own.
            if (layout() != Layout::Single) return width;
            const QSizeF size = m_pages->pointSize(page);
            const double scale = std::min(this->width() / size.width(), height() / size.height());
            return int(std::lround(size.width() * scale * dpr));
        };
        if (after < m_pages->count()) wanted.push_back({after, widthOf(after)});
        if (before >= 0) wanted.push_back({before, widthOf(before)});
    }
    m_pages->want(wanted);
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_scaledPicture.isNull()) {
        p.drawImage(QPointF(0, -m_scroll), m_scaledPicture);
        return;
    }
    if (!m_pages) return;
    const qreal dpr = devicePixelRatioF();
    for (Slot s : visibleSlots()) {
        if (layout() != Layout::Single) s.rect.translate(0, -m_scroll);
        QImage standIn;
        // Without a picture for this width, one handed back in standIn is stretched over the slot,
        // or else white paper is drawn; pictureReady brings the next repaint.
        const QImage picture = m_pages->picture(s.page, int(std::lround(s.rect.width() * dpr)), &standIn);
        if (!picture.isNull()) {
            // Drawn pixel for pixel: the picture was rendered at the slot's size.
            p.drawImage(QRectF(s.rect.topLeft(), QSizeF(picture.size()) / dpr), picture);
        } else if (!standIn.isNull()) {
            p.drawImage(s.rect, standIn);
        } else {
            p.fillRect(s.rect, kPaper);
        }
    }
}

void PageView::resizeEvent(QResizeEvent*) {
    const int page = currentPage();
    settle();
    if (m_pages) goToPage(page);
}

void PageView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        if (m_pages) setZoomToWidth(e->angleDelta().y() > 0);
        e->accept();
        return;
    }
    // A wheel notch (120) scrolls 60 pixels; a device that reports pixels is followed exactly. Up
    // is positive: it lowers the offset or, in the single layout, turns one page back per event,
    // however small.
    const double dy = e->pixelDelta().isNull() ? e->angleDelta().y() / 120.0 * 60 : e->pixelDelta().y();
    if (m_pages && layout() == Layout::Single) {
        if (dy < 0)
            nextPage();
        else if (dy > 0)
            prevPage();
    } else {
        scrollTo(m_scrollTarget - dy, false);
    }
    e->accept();
}

void PageView::mousePressEvent(QMouseEvent* e) {
    m_dragFrom = e->position();
    m_dragScroll = m_scrollTarget;
    e->accept();
}

void PageView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    if (m_pages && layout() == Layout::Single) return;
    // Pressed at y 300 with offset 100, a move to 250 gives 150. Counting from the press rather
    // than from the last move keeps the document under the pointer after a drag past the end and
    // back.
    scrollTo(m_dragScroll - (e->position().y() - m_dragFrom.y()), false);
}

void PageView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_pages) setZoomToWidth(!m_zoomWidth);
    e->accept();
}

}  // namespace ov::ui
