/*
 * Draws columns of rows as turning wheels and lets the user pick by drag, fling, click, mouse
 * wheel or arrow keys. A press or touch starts a drag that moves only the column's offset; letting
 * go computes a target row. User input ends in settle(), which clamps the row, starts the slide
 * through selectRow() and emits `picked` if the row changed. Calls to selectRow() and setColumn()
 * from outside emit nothing. Columns are heap objects that the picker owns.
 */
#include "ui/kit/WheelPicker.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace ov::ui {

namespace {
// Odd, so that one row sits exactly in the centre band.
constexpr int kVisibleRows = 5;
constexpr double kFlingSeconds = 0.25;  // how far a fling carries: velocity × this
}  // namespace

// `selected` is the chosen row and `offset` the position drawn. They differ while a drag or slide
// is under way: a drag moves only the offset, whereas a slide sets `selected` at once and lets the
// offset follow.
struct WheelPicker::Column {
    QStringList rows;
    QString caption;
    double offset = 0;  // rows from the top; the selected row is the rounded offset
    int selected = 0;
    Tween tween;
};

WheelPicker::WheelPicker(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::SpinBox);
    // Without this attribute Qt delivers no touch events to the widget, and the touch cases in
    // event() would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFont(Theme::font(FontRole::Body, 22));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

WheelPicker::~WheelPicker() { qDeleteAll(m_columns); }

void WheelPicker::setColumns(const QList<QStringList>& columns, const QStringList& captions) {
    qDeleteAll(m_columns);
    m_columns.clear();
    for (int i = 0; i < columns.size(); ++i) {
        auto* c = new Column;
        c->rows = columns[i];
        // value() gives an empty string past the end, so the caption list may be shorter than the
        // columns.
        c->caption = captions.value(i);
        m_columns.append(c);
    }
    // The old index could lie beyond the new columns.
    m_focusColumn = 0;
    setMinimumWidth(sizeHint().width());
    updateGeometry();
    update();
}

void WheelPicker::setColumn(int column, const QStringList& rows) {
    if (column < 0 || column >= m_columns.size()) return;
    Column* c = m_columns[column];
    c->rows = rows;
    // Keeps the selection where it can: with row 30 chosen and the list cut from 31 to 28 rows, it
    // becomes 27. The inner max keeps the upper bound at 0 for an empty list, since std::clamp
    // needs bounds in order.
    c->selected = std::clamp(c->selected, 0, std::max(0, int(rows.size()) - 1));
    c->offset = c->selected;
    update();
}

int WheelPicker::rowCount(int column) const {
    return column >= 0 && column < m_columns.size() ? int(m_columns[column]->rows.size()) : 0;
}
int WheelPicker::selectedRow(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column]->selected : -1;
}

QSize WheelPicker::sizeHint() const {
    const QFontMetrics numbers(font());
    const QFontMetrics captions(Theme::font(FontRole::Body, 15));
    int w = 0;
    for (const Column* c : m_columns) {
        int n = 0;
        for (const QString& r : c->rows)
            n = std::max(n, numbers.horizontalAdvance(r));
        // Widest row, caption, the 8 px gap that painting puts between them, and 24 px of air: 30
        // + 40 + 8 + 24 = 102.
        w += n + captions.horizontalAdvance(c->caption) + 8 + 24;
    }
    return {std::max(w, 96), kRowHeight * kVisibleRows};
}

void WheelPicker::selectRow(int column, int row, bool animated) {
    if (column < 0 || column >= m_columns.size()) return;
    Column* c = m_columns[column];
    row = std::clamp(row, 0, std::max(0, int(c->rows.size()) - 1));
    c->selected = row;
    if (animated) {
        // Starts at the current offset, so a new target during a slide or after a drag continues
        // without a jump.
        c->tween.start(this, c->offset, row, durations::kShort, [this, c](double v) {
            c->offset = v;
            update();
        });
    } else {
        c->tween.stop();
        c->offset = row;
        update();
    }
}

void WheelPicker::settle(int column, int row, bool notify) {
    Column* c = m_columns[column];
    row = std::clamp(row, 0, std::max(0, int(c->rows.size()) - 1));
    // Compared after clamping and before selectRow() overwrites the old value. Pressing Down on
    // the last row is clamped back to that row and emits nothing.
    const bool changed = row != c->selected;
    selectRow(column, row, true);
    if (notify && changed) emit picked(column, row);
}

void WheelPicker::setColumnWeights(const QList<double>& weights) {
    m_weights = weights;
    // With weights the columns share whatever width there is, so the minimum is lifted; painting
    // then shrinks rows that do not fit.
    setMinimumWidth(m_weights.isEmpty() ? sizeHint().width() : 0);
    update();
}

QRectF WheelPicker::columnRect(int column) const {
    const int n = int(m_columns.size());
    // Weights count only when there is one for each column; otherwise all columns are equally
    // wide.
    const bool weighted = m_weights.size() == n;
    double total = 0, left = 0;
    for (int i = 0; i < n; ++i) {
        const double w = weighted ? std::max(0.0, m_weights[i]) : 1.0;
        total += w;
        if (i < column) left += w;
    }
    // No columns, or weights that are all zero or negative, would mean dividing by zero.
    // Otherwise, weights 1, 2, 1 over 400 px put the middle column at 100 with a width of 200.
    if (total <= 0) return {};
    const double share = weighted ? std::max(0.0, m_weights[column]) : 1.0;
    return QRectF(left / total * width(), 0, share / total * width(), height());
}

int WheelPicker::columnAt(double x) const {
    if (m_columns.isEmpty()) return -1;
    // Positions left of the widget fall to the first column and those past the right edge to the
    // last, so -1 means that there are no columns.
    for (int i = 0; i < m_columns.size(); ++i)
        if (x < columnRect(i).right()) return i;
    return int(m_columns.size()) - 1;
}

void WheelPicker::beginDrag(double x, double y) {
    m_dragColumn = columnAt(x);
    if (m_dragColumn < 0) return;
    m_focusColumn = m_dragColumn;
    // A press catches a wheel that is still sliding; otherwise the slide would keep overwriting
    // the dragged offset.
    m_columns[m_dragColumn]->tween.stop();
    m_lastY = y;
    m_lastTime = uiScheduler().now();
    m_velocity = 0;
}

void WheelPicker::dragTo(double y) {
    if (m_dragColumn < 0) return;
    Column* c = m_columns[m_dragColumn];
    // Moving up lowers y and gives a positive step, towards later rows.
    const double dRows = (m_lastY - y) / kRowHeight;
    const double now = uiScheduler().now();
    // Speed in rows per second, smoothed so that one jerky event does not decide the fling: 10
    // before and 20 now give 17. Events with the same time are skipped to avoid dividing by zero.
    if (now > m_lastTime) m_velocity = 0.7 * (dRows / (now - m_lastTime)) + 0.3 * m_velocity;
    m_lastTime = now;
    m_lastY = y;
    // The wheel can be pulled half a row past either end: -0.5 to 9.5 for ten rows.
    c->offset = std::clamp(c->offset + dRows, -0.5, c->rows.size() - 0.5);
    update();
}

void WheelPicker::endDrag() {
    if (m_dragColumn < 0) return;
    // The drag is ended before settle() emits `picked`, so a listener finds no drag in progress.
    const int col = std::exchange(m_dragColumn, -1);
    Column* c = m_columns[col];
    // At offset 3.2 and 8 rows per second the target is 3.2 + 8 × 0.25 = 5.2, so row 5. settle()
    // clamps a fling past the end.
    settle(col, int(std::lround(c->offset + m_velocity * kFlingSeconds)), true);
}

void WheelPicker::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) beginDrag(e->position().x(), e->position().y());
    m_pressY = e->position().y();
}

void WheelPicker::mouseMoveEvent(QMouseEvent* e) { dragTo(e->position().y()); }

void WheelPicker::mouseReleaseEvent(QMouseEvent* e) {
    // Less than 4 px between press and release counts as a click.
    if (m_dragColumn >= 0 && std::abs(e->position().y() - m_pressY) < 4) {
        // A click on a row above or below the centre turns the wheel to it.
        const int col = std::exchange(m_dragColumn, -1);
        // Whole rows from the centre, rounded to the nearest: 0.8 rows below gives floor(1.3) = 1,
        // and anything less than half a row away gives 0.
        const int delta = int(std::floor((e->position().y() - height() / 2.0) / kRowHeight + 0.5));
        settle(col, m_columns[col]->selected + delta, true);
        return;
    }
    endDrag();
}

bool WheelPicker::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin: {
            auto* t = static_cast<QTouchEvent*>(e);
            if (!t->points().isEmpty())
                beginDrag(t->points().first().position().x(), t->points().first().position().y());
            m_pressY = t->points().isEmpty() ? 0 : t->points().first().position().y();
            // Accepting the begin event makes the updates and the end of this touch come here.
            // Only the first touch point is followed.
            e->accept();
            return true;
        }
        case QEvent::TouchUpdate: {
            auto* t = static_cast<QTouchEvent*>(e);
            if (!t->points().isEmpty()) dragTo(t->points().first().position().y());
            return true;
        }
        case QEvent::TouchEnd:
            endDrag();
            return true;
        case QEvent::TouchCancel:
            if (m_dragColumn >= 0) {
                const int col = std::exchange(m_dragColumn, -1);
                // The drag never touched `selected`, so this slides back to the row chosen before
                // it, with nothing to report.
                settle(col, m_columns[col]->selected, false);
            }
            return true;
        default:
            return QWidget::event(e);
    }
}

void WheelPicker::wheelEvent(QWheelEvent* e) {
    // An ignored wheel event goes on to the parent, which lets the surrounding form scroll.
    if (Theme::passesWheelOn(this)) return e->ignore();
    const int col = columnAt(e->position().x());
    // A standard wheel notch is 120 units, positive when turned away from the user, which leads to
    // earlier rows: 240 over row 7 selects row 5.
    const int notches = e->angleDelta().y() / 120;
    if (col >= 0 && notches) settle(col, m_columns[col]->selected - notches, true);
    e->accept();
}

void WheelPicker::keyPressEvent(QKeyEvent* e) {
    // Without columns m_focusColumn points at nothing, and the cases below index with it.
    if (m_columns.isEmpty()) return QWidget::keyPressEvent(e);
    switch (e->key()) {
        case Qt::Key_Up:
            settle(m_focusColumn, m_columns[m_focusColumn]->selected - 1, true);
            break;
        case Qt::Key_Down:
            settle(m_focusColumn, m_columns[m_focusColumn]->selected + 1, true);
            break;
        case Qt::Key_Left:
            m_focusColumn = std::max(0, m_focusColumn - 1);
            update();
            break;
        case Qt::Key_Right:
            m_focusColumn = std::min(int(m_columns.size()) - 1, m_focusColumn + 1);
            update();
            break;
        default:
            QWidget::keyPressEvent(e);
    }
}

void WheelPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(colors::grey(1.0, 0.08));
    p.drawRoundedRect(QRectF(4, cy - kRowHeight / 2.0, width() - 8, kRowHeight), metrics::kRadius, metrics::kRadius);
    const int n = int(m_columns.size());
    const QFont captionFont = Theme::font(FontRole::Body, 15);
    for (int ci = 0; ci < n; ++ci) {
        const Column* c = m_columns[ci];
        const QRectF column = columnRect(ci);
        const double left = column.left();
        const double cw = column.width();
        // The number and its caption are centred together in the column; rows too wide for it shrink.
        QFont rowFont = font();
        int numberWidth = 0;
        for (const QString& r : c->rows)
            numberWidth = std::max(numberWidth, QFontMetrics(rowFont).horizontalAdvance(r));
        const double room = cw - 8;
        if (numberWidth > room && numberWidth > 0) {
            // Shrinks to half size at most: rows 80 px wide in a room of 60 scale by 0.75, taking
            // a 22 px font to 16. What is still too wide is cut with an ellipsis when drawn.
            const double scale = std::max(0.5, room / numberWidth);
            rowFont.setPixelSize(std::max(1, int(QFontInfo(font()).pixelSize() * scale)));
            numberWidth = 0;
            for (const QString& r : c->rows)
                numberWidth = std::max(numberWidth, QFontMetrics(rowFont).horizontalAdvance(r));
            numberWidth = std::min(numberWidth, int(room));
        }
        const int captionWidth = c->caption.isEmpty() ? 0 : QFontMetrics(captionFont).horizontalAdvance(c->caption) + 8;
        // Right edge shared by all rows, so digits line up. In a column of 200 px, a number of 40
        // and a caption of 50 with its gap leave 55 on either side, which puts the edge at 95.
        const double numberRight = left + std::max(0.0, (cw - numberWidth - captionWidth) / 2) + numberWidth;
        p.save();
        p.setClipRect(QRectF(left, 0, cw, height()));
        // Starts a row early and ends late, so rows partly in view are drawn during a slide:
        // offset 3.4 gives rows 0 to 7. Indexes outside the list are skipped.
        const int first = int(std::floor(c->offset)) - kVisibleRows / 2 - 1;
        for (int r = first; r <= first + kVisibleRows + 2; ++r) {
            if (r < 0 || r >= c->rows.size()) continue;
            const double y = cy + (r - c->offset) * kRowHeight;
            const double dist = std::abs(y - cy) / (height() / 2.0);
            QColor col = colors::kText;
            // Fades with distance from the centre: at the hinted height a row two places away has
            // a distance of 0.8 and an opacity of 0.36. The floor of 0.15 keeps outer rows
            // visible.
            col.setAlphaF(float(std::clamp(1.0 - dist * 0.8, 0.15, 1.0)));
            p.setPen(col);
            p.setFont(rowFont);
            const QRectF box(left, y - kRowHeight / 2.0, numberRight - left, kRowHeight);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                       QFontMetrics(rowFont).elidedText(c->rows[r], Qt::ElideRight, int(box.width())));
        }
        if (!c->caption.isEmpty()) {
            p.setPen(colors::kCaption);
            p.setFont(captionFont);
            // Drawn once at the centre, so the caption stands still while the rows turn beside it.
            p.drawText(QRectF(numberRight + 8, cy - kRowHeight / 2.0, left + cw - numberRight - 8, kRowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, c->caption);
        }
        p.restore();
        if (Theme::showsFocus(this) && ci == m_focusColumn)
            Theme::paintFocusRing(p, QRectF(left + 4, cy - kRowHeight / 2.0 - 2, cw - 8, kRowHeight + 4));
    }
}

}  // namespace ov::ui
