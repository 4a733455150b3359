/*
 * Shows a scrolling column of painted rows and reports the one picked by mouse or keyboard. A
 * canvas inside a scroll area does the painting and the mouse handling, while the menu keeps the
 * rows and the state that the canvas reads. Both take their geometry from rowRect, where index
 * count() stands for the auto-hide row after the real ones. Clicks and Enter meet in choose(),
 * which updates the state and then calls the host's callback. The current row (m_current), the
 * keyboard's row (m_focus) and the hovered row (m_hover) are separate and may all differ.
 */
#include "ui/metronome/RhythmMenu.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace ov::ui {

const QColor RhythmMenu::kCommonText = colors::rgb(0.8, 0.8, 0.7);
const QColor RhythmMenu::kText = colors::grey(0.8);
const QColor RhythmMenu::kControlText = colors::rgb(0.3, 0.6, 0.8);
const QColor RhythmMenu::kSelectedBackground = colors::rgb(0.2, 0.4, 0.6);
const QColor RhythmMenu::kCommonBackground = colors::grey(0.16);
const QColor RhythmMenu::kControlBackground = colors::rgb(0.05, 0.05, 0.05);

namespace {
constexpr double kTextSize = 22, kControlTextSize = 17;
constexpr int kMinTextSize = 14;
constexpr double kPictureWidth = 96;
constexpr int kMenuWidth = 300, kMaxRowsShown = 9;
constexpr double kCaptionHeight = 28, kCaptionTextSize = 13;
const QColor kCaptionText = colors::grey(0.6);
const QColor kSeparator = colors::rgb(0.25, 0.25, 0.25, 0.8);
}  // namespace

// The canvas is as tall as the whole column and moves inside the viewport, so its own coordinates
// are those of rowRect and rowAt, with no scroll offset to add.
class RhythmMenuCanvas : public QWidget {
public:
    // Without tracking, moves arrive only while a button is held, and the hover mark would not
    // follow the pointer.
    explicit RhythmMenuCanvas(RhythmMenu* menu) : QWidget(menu), m_menu(menu) { setMouseTracking(true); }
    int m_hover = -1;

    int rowAt(QPoint p) const { return m_menu->rowAt(p.y()); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colors::kPopover);
        const RhythmMenu& m = *m_menu;
        if (m.hasCaptions()) {
            p.setPen(kCaptionText);
            p.setFont(Theme::font(FontRole::Caption, kCaptionTextSize));
            const auto caption = [&](double y, const QString& text) {
                p.drawText(QRectF(16, y, width() - 28, kCaptionHeight), int(Qt::AlignLeft | Qt::AlignBottom),
                           text.toUpper());
            };
            caption(0, RhythmMenu::tr("Common"));
            // rowRect leaves a caption's height free above the first row after the common ones;
            // this caption fills that gap.
            caption(m.rowRect(m.m_common).top() - kCaptionHeight, RhythmMenu::tr("All"));
        }
        for (int i = 0; i <= m.count(); ++i) {
            const QRectF r = m.rowRect(i);
            // Scrolling exposes only a strip, so rows outside it are skipped.
            if (!r.intersects(e->rect())) continue;
            const bool control = i == m.count();
            // The colour stays invalid for a plain row, which then keeps the popover's fill. The
            // current row's colour wins over the common one, and the translucent marks go on top
            // of either.
            QColor bg;
            if (control)
                bg = RhythmMenu::kControlBackground;
            else if (i == m.m_current)
                bg = RhythmMenu::kSelectedBackground;
            else if (i < m.m_common)
                bg = RhythmMenu::kCommonBackground;
            if (bg.isValid()) p.fillRect(r, bg);
            if (i == m_hover) p.fillRect(r, colors::kHover);
            if (i == m.m_focus && m_menu->hasFocus()) Theme::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 4);
            p.fillRect(QRectF(0, r.bottom() - 0.5, width(), 0.5), kSeparator);
            if (control) {
                p.setPen(m.m_autoHide ? RhythmMenu::kControlText : RhythmMenu::kText);
                p.setFont(Theme::font(FontRole::Body, kControlTextSize));
                // U+FE0E asks for the text form of the symbol instead of an emoji, so that it
                // takes the pen's colour.
                const QString box = m.m_autoHide ? QStringLiteral("\u2611\uFE0E ") : QStringLiteral("\u25FB\uFE0E ");
                p.drawText(r, Qt::AlignCenter, box + RhythmMenu::tr("Auto-Hide"));
                continue;
            }
            const auto& row = m.m_rows[i];
            const QColor ink = i < m.m_common ? RhythmMenu::kCommonText : RhythmMenu::kText;
            // With a picture the text starts at 16 + 96 + 12 = 124 and is left-aligned; without
            // one it starts at 16 and is centred.
            double x = 16;
            if (row.picture) {
                row.picture(p, QRectF(x, r.y() + 4, kPictureWidth, r.height() - 8), ink);
                x += kPictureWidth + 12;
            }
            p.setPen(ink);
            // A long name in a narrow window shrinks to fit rather than being cut off.
            const QRectF textRect(x, r.y(), width() - x - 12, r.height());
            QFont font = Theme::font(FontRole::Body, kTextSize);
            // Measured at full size first: a name 300 wide in 240 of room gives 22 * 240 / 300 =
            // 17.6, cut to 17. The size does not go below kMinTextSize, however long the name.
            const double natural = QFontMetricsF(font).horizontalAdvance(row.text);
            if (natural > textRect.width() && natural > 0)
                font.setPixelSize(std::max(kMinTextSize, int(kTextSize * textRect.width() / natural)));
            p.setFont(font);
            p.drawText(textRect, int(Qt::AlignVCenter | (row.picture ? Qt::AlignLeft : Qt::AlignHCenter)), row.text);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int r = rowAt(e->position().toPoint());
        // Moves within one row change nothing, so the canvas repaints only when the row does.
        if (r != m_hover) {
            m_hover = r;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        m_hover = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // The row under the pointer at release counts, so a press can still slide to another row.
        // A caption gives −1 and chooses nothing.
        const int r = rowAt(e->position().toPoint());
        if (r >= 0) m_menu->choose(r);
    }

private:
    RhythmMenu* m_menu;
};

RhythmMenu::RhythmMenu(QWidget* parent) : ViewController(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The rows are painted: the menu is one stop, Return chooses the row the keyboard is on.
    setAccessibleRole(this, QAccessible::List);
    setAccessiblePress(this);
    setAccessibleName(tr("Rhythms"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // the menu takes the focus, not the pane
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new RhythmMenuCanvas(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(false);
    // The rows span the visible width: the canvas follows the viewport, which the scroll area sizes only after
    // this menu has been resized.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll);
}

bool RhythmMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_canvas->resize(m_scroll->viewport()->width(), columnHeight());
    return ViewController::eventFilter(watched, event);
}

// The rows and the common count must be stored first, since naming the focused row and measuring
// the column both read them. With `current` at −1 no row is marked, and Down or Up then starts at
// row 0.
void RhythmMenu::setRows(QList<Row> rows, int commonCount, int current) {
    m_rows = std::move(rows);
    m_common = commonCount;
    m_current = current;
    m_focus = current;
    nameFocusedRow();
    m_canvas->resize(m_scroll->viewport()->width(), columnHeight());
    setPreferredContentSize(sizeHint());
    m_canvas->update();
}

// Sets the state without calling onAutoHideChanged; only a choice made in the menu reports a
// change.
void RhythmMenu::setAutoHide(bool on) {
    m_autoHide = on;
    m_canvas->update();
}

// An index outside 0 to count() is ignored, as happens on Enter while m_focus is still −1. State,
// accessible text and repaint come before the callback, so the host finds the menu up to date when
// it reacts.
void RhythmMenu::choose(int index) {
    if (index == count()) {
        m_autoHide = !m_autoHide;
        nameFocusedRow();
        m_canvas->update();
        if (onAutoHideChanged) onAutoHideChanged(m_autoHide);
        return;
    }
    if (index < 0 || index > count()) return;
    m_current = index;
    nameFocusedRow();
    m_canvas->update();
    if (onChosen) onChosen(index);
}

void RhythmMenu::scrollToCurrent() {
    if (m_current < 0) return;
    // A row centred at 602 in a viewport 468 high asks for 602 − 234 = 368. The scroll bar itself
    // limits values past its end.
    const int middle = int(rowRect(m_current).center().y() - m_scroll->viewport()->height() / 2.0);
    m_scroll->verticalScrollBar()->setValue(std::max(0, middle));
}

int RhythmMenu::scrollOffset() const { return m_scroll->verticalScrollBar()->value(); }

// Rows after the common ones lie below both captions. With 3 common rows of height 52, row 2 spans
// 132 to 184 and row 3 starts at 156 + 56 = 212; the 28 between them belong to the second caption.
QRectF RhythmMenu::rowRect(int index) const {
    double top = index * rowHeight;
    if (hasCaptions()) top += index < m_common ? kCaptionHeight : 2 * kCaptionHeight;
    return {0, top, double(m_canvas->width()), rowHeight};
}

int RhythmMenu::rowAt(double y) const {
    for (int i = 0; i <= count(); ++i) {
        const QRectF r = rowRect(i);
        // The bottom edge is excluded, so a point on the border of two rows belongs to the lower
        // one.
        if (y >= r.top() && y < r.bottom()) return i;
    }
    return -1;
}

int RhythmMenu::columnHeight() const { return int(std::ceil(rowRect(count()).bottom())); }

QSize RhythmMenu::sizeHint() const {
    // Wide enough for the longest name beside its picture (and the scroll bar), so that no name is cut off; the
    // popover keeps it within the window.
    const QFontMetrics fm(Theme::font(FontRole::Body, kTextSize));
    int widest = kMenuWidth;
    for (const Row& row : m_rows)
        widest = std::max(widest, 16 + (row.picture ? int(kPictureWidth) + 12 : 0) + fm.horizontalAdvance(row.text) +
                                      12 + m_scroll->verticalScrollBar()->sizeHint().width());
    // The auto-hide row counts among those shown. With 20 rows, 3 of them common, the ninth row
    // ends at 9 * 52 + 56 = 524, and the rest is reached by scrolling.
    const int shown = std::min(count() + 1, kMaxRowsShown);
    return {widest, int(std::min(rowRect(shown - 1).bottom(), double(columnHeight())))};
}

void RhythmMenu::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    m_canvas->resize(m_scroll->viewport()->width(), columnHeight());
    // A resize puts the current row back in the middle, wherever the user had scrolled to.
    scrollToCurrent();
}

// Moving keys change only the keyboard's row; nothing is chosen until Return, Enter or Space. The
// row stops at either end instead of wrapping round.
void RhythmMenu::keyPressEvent(QKeyEvent* e) {
    const int last = count();
    switch (e->key()) {
        case Qt::Key_Down:
            m_focus = std::min(last, m_focus + 1);
            break;
        case Qt::Key_Up:
            m_focus = std::max(0, m_focus - 1);
            break;
        case Qt::Key_Home:
            m_focus = 0;
            break;
        case Qt::Key_End:
            m_focus = last;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            choose(m_focus);
            return;
        default:
            ViewController::keyPressEvent(e);
            return;
    }
    // The margin is a full row height around the row's centre, so the row shows whole together
    // with half of its neighbour on each side.
    m_scroll->ensureVisible(0, int(rowRect(m_focus).center().y()), 0, int(rowHeight));
    nameFocusedRow();
    m_canvas->update();
}

// Has to run after a change of m_focus, m_current or m_autoHide made in the menu, because the
// description tells whether the focused row is the current one or the auto-hide switch is on.
void RhythmMenu::nameFocusedRow() {
    if (m_focus == count())
        setAccessibleName(tr("Auto-Hide"));
    else if (m_focus >= 0 && m_focus < count())
        setAccessibleName(m_rows[m_focus].text);
    setAccessibleDescription(m_focus == count() ? (m_autoHide ? tr("Selected") : QString())
                                                : (m_focus == m_current ? tr("Selected") : QString()));
}

}  // namespace ov::ui
