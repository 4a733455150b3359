/*
 * Lays out numbered pads in rows called segments and turns touches and keys into press, move,
 * release and long-press signals. Segment sizes and the item count are stored first, and
 * layoutPads then places the pads, so sizes set later need another layout before they show. Each
 * batch from the TouchTracker goes through touchDown, touchUp and touchMoved, which share the
 * finger-to-pad records and the flags for a sent press, a drag and a long press. The keyboard has
 * its own path around m_keyPad and reports under its own finger id.
 */
#include "ui/controls/BeatToggleGrid.h"

#include "ui/kit/Accessibility.h"

#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
// The signals carry the finger's id, so a pad held from the keyboard must not share the mouse's
// id, or a receiver could not tell the two apart.
static_assert(BeatToggleGrid::kKeyFinger != kMouseTouchId);
constexpr double kLabelFill = 0.85;  ///< a label that would fill its pad's width keeps this share of it
}  // namespace

// Mouse events pass through the pad to the grid, which finds the pad by its geometry in padAt.
BeatPad::BeatPad(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

// Draws in layers: background, active fill, border, focus ring, label. Colours and radius come
// from the grid, and the cast is unchecked, so a pad's parent must be a BeatToggleGrid, as
// refreshGrid makes it.
void BeatPad::paintEvent(QPaintEvent*) {
    auto* grid = static_cast<BeatToggleGrid*>(parentWidget());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabled) p.setOpacity(0.4);
    const double r = grid->itemCornerRadius;
    // Accented wins over selected, so a pad with both flags shows the accent colour.
    QColor bg = accented ? (grid->dimAccents ? grid->dimAccentedColor : grid->accentedColor)
                         : (selected ? grid->onColor : grid->offColor);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), r, r);
    // Inset by activeBorder, so the background stays visible as a frame around the active fill.
    if (active) {
        p.setBrush(activeAlt ? grid->activeAltColor : grid->activeColor);
        p.drawRoundedRect(QRectF(rect()).adjusted(activeBorder, activeBorder, -activeBorder, -activeBorder), r, r);
    }
    if (borderActive) {
        p.setPen(QPen(grid->activeBorderColor, 2));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, so the 2-unit stroke stays inside the pad.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    }
    // The grid holds the focus, not the pads, so the pad at the grid's key position draws the
    // ring, at full opacity even when disabled.
    if (grid->pad(grid->keyPad()) == this && Theme::showsFocus(grid)) {
        p.setOpacity(1.0);
        Theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), r);
    }
    if (!hideLabel && !label.isEmpty()) {
        // Set again because the ring may have raised the opacity. A disabled pad that is neither
        // selected nor accented gets 0.4 * 0.6 = 0.24.
        p.setOpacity((enabled ? 1.0 : 0.4) * (accented || selected ? 1.0 : 0.6));
        QFont f = labelFont;
        // Shrinks to fit the width with a margin at either side, down to a tenth.
        const double room = labelRect.width() * kLabelFill;
        const int natural = QFontMetrics(f).horizontalAdvance(label);
        // With a label rectangle 40 wide the room is 34; a label 68 wide is scaled by 0.5, so a 20
        // pixel font becomes 10.
        if (natural > room && natural > 0)
            f.setPixelSize(std::max(1, int(f.pixelSize() * std::max(0.1, room / natural))));
        p.setFont(f);
        p.setPen(colors::kText);
        p.drawText(labelRect, Qt::AlignCenter, label);
    }
}

BeatToggleGrid::BeatToggleGrid(QWidget* parent) : QWidget(parent), m_touches(new TouchTracker(this)) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(tr("Beats"));
    setFocusPolicy(Qt::TabFocus);
    // Downs and lifts are handled in the order they come, while moves are gathered and passed on
    // in one call after them.
    m_touches->handler = [this](const QList<TouchTracker::Touch>& ts) {
        QList<std::pair<int, QPointF>> moves;
        for (const auto& t : ts) {
            switch (t.phase) {
                case TouchTracker::Phase::Began:
                    touchDown(t.id, t.pos);
                    break;
                case TouchTracker::Phase::Moved:
                    moves.append({t.id, t.pos});
                    break;
                case TouchTracker::Phase::Ended:
                    touchUp(t.id, t.pos, false);
                    break;
                case TouchTracker::Phase::Cancelled:
                    touchUp(t.id, t.pos, true);
                    break;
            }
        }
        if (!moves.isEmpty()) touchMoved(moves);
        bool anyUp = false;
        for (const auto& t : ts)
            anyUp |= t.phase == TouchTracker::Phase::Ended || t.phase == TouchTracker::Phase::Cancelled;
        // Cleared after touchUp has read them, at the end of a batch in which a finger was lifted
        // or cancelled, even if other fingers are still down.
        if (anyUp) {
            m_longPressed = false;
            m_dragging = false;
        }
    };
}

void BeatToggleGrid::setItems(int items) {
    m_items = std::max(0, items);
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // With no items m_keyPad is 0 and points at no pad, hence the valid() checks where it is used.
    m_keyPad = std::clamp(m_keyPad, 0, std::max(0, m_items - 1));
    refreshGrid(false);
}

// Brings the number of pads to m_items and lays them out. Without `rebuild`, pads that remain keep
// their state and label. With it all are deleted, along with their flags, changed labels and the
// custom views they own, and the new ones are labelled from 1 again.
void BeatToggleGrid::refreshGrid(bool rebuild) {
    if (rebuild) {
        qDeleteAll(m_pads);
        m_pads.clear();
    }
    while (m_pads.size() < m_items) {
        auto* pad = new BeatPad(this);
        pad->label = QString::number(m_pads.size() + 1);
        pad->show();
        m_pads.append(pad);
    }
    while (m_pads.size() > m_items)
        delete m_pads.takeLast();
    layoutPads();
}

// A new count clears all sizes and names, while the same count keeps them; either way the last
// segment becomes the selected one, without a signal. Nothing is laid out here, and new sizes are
// 0 until setSegmentSize fills them.
void BeatToggleGrid::setSegments(int count) {
    count = std::max(0, count);
    if (count != m_sizes.size()) {
        m_sizes = QList<int>(count, 0);
        m_names = QStringList(count, QString());
    }
    m_selectedSegment = std::max(0, count - 1);
}

void BeatToggleGrid::setSegmentSize(int size, int segment) {
    if (segment >= 0 && segment < m_sizes.size()) m_sizes[segment] = size;
}

void BeatToggleGrid::setSegmentName(const QString& name, int segment) {
    if (segment >= 0 && segment < m_names.size()) m_names[segment] = name;
}

void BeatToggleGrid::chooseSegment(int segment) {
    if (segment < 0 || segment >= m_sizes.size() || segment == m_selectedSegment) return;
    m_selectedSegment = segment;
    layoutPads();
    emit segmentChanged(segment);
}

// Chooses the row sizes for a meter code; ranges include both ends. Some codes take a fixed split
// whatever `beats` is, others put the rest in the last row: code 105 with 7 beats gives 4 and 3,
// and code 216 with 12 gives four rows of 3. The number of pads stays as setItems left it, and the
// new rows show at the next layout.
void BeatToggleGrid::setupSegmentsForMeter(int code, int beats) {
    auto rows = [&](QList<int> r) {
        // Must come first, since setSegmentSize ignores a segment that does not exist yet.
        setSegments(int(r.size()));
        for (int i = 0; i < r.size(); ++i)
            setSegmentSize(r[i], i);
    };
    const int B = beats;
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (in(1, 104) || in(116, 204) || code == 418 || code == 419)
        rows({B});
    else if (in(105, 107) || in(205, 207))
        rows({4, B - 4});
    else if (in(108, 109) || in(208, 209))
        rows({5, B - 5});
    else if (in(110, 112) || in(210, 212) || in(460, 462))
        rows({4, 4, B - 8});
    else if (in(113, 115) || in(213, 215) || in(463, 465))
        rows({4, 4, 4, B - 12});
    else if (in(216, 303))
        rows(QList<int>(B / 3, 3));
    else if (code == 396)
        rows({5});
    else if (code == 398)
        rows({4, 3});
    else if (code == 400)
        rows({3, 2});
    else if (code == 401)
        rows({2, 3});
    else if (code == 402)
        rows({3, 2, 2});
    else if (code == 403)
        rows({2, 2, 3});
    else if (code == 404)
        rows({2, 3, 2});
    else if (code == 405)
        rows({2, 2, 2, 3});
    else if (code == 406)
        rows({2, 2, 3, 2});
    else if (code == 407)
        rows({2, 3, 2, 2});
    else if (code == 408)
        rows({3, 2, 2, 2});
    else if (code == 420)
        rows({4});
    else if (code == 430)
        rows({4, 4});
    else if (code == 450 || code == 451)
        rows({3, 3, 4});
    else {
        // About eight to a row, rounded up, with the remainder in the last row: 13 beats give (13
        // + 7) / 8 = 2 rows of 6 and 7. With 0 beats there is one row of size 0.
        const int r = std::max(1, (B + 7) / 8);
        QList<int> sizes(r, B / r);
        sizes.last() += B % r;
        rows(sizes);
    }
}

void BeatToggleGrid::setLandscape(bool landscape) {
    m_landscape = landscape;
    // Rebuilds even when the value is unchanged, so pad states and custom views have to be set
    // again afterwards.
    refreshGrid(true);
}

void BeatToggleGrid::setTopLabelLayout(bool on) {
    m_topLabelLayout = on;
    layoutPads();
}

// Places pads row by row, all of the same width, with shorter rows centred. With a width of 330, a
// gap of 10 and rows of 4 and 3, the widths that fit are 70 and 96.7, so P is 70. The second row
// then starts at x0 = (330 - 250) / 2 = 40, with pads at 50, 130 and 210.
void BeatToggleGrid::layoutPads() {
    const int W = width(), H = height();
    const int g = int(itemGap);
    const int n = int(m_sizes.size());
    // The distance from row to row, one gap included: a height of 220 with gaps of 10 and two rows
    // gives 100, so pads are 90 high and start at 10 and 110.
    const double R = n > 0 ? double(H - 2 * g) / n : 0;
    double P = 1000;
    // The narrowest result wins, and a row of size 0 brings the width of all pads to 0, so sizes
    // belong in place before the layout.
    for (int s : m_sizes)
        P = std::min(P, s > 0 ? double(W - (s + 1) * g) / s : 0.0);
    const double b = std::clamp(R / 8, 2.0, 4.0);
    int k = 0;
    double y = g;
    for (int s : m_sizes) {
        const double x0 = (W - (P * std::max(0, s) + g * (std::max(0, s) + 1))) / 2;
        for (int i = 0; i < s && k < m_pads.size(); ++i, ++k) {
            BeatPad* pad = m_pads[k];
            pad->setGeometry(QRectF(x0 + i * (P + g) + g, y, P, R - g).toRect());
            pad->show();
            pad->hideLabel = hideLabels;
            pad->activeBorder = b;
            const double h = pad->height(), w = pad->width();
            // A pad 50 high asks for 40, or 15 with the label on top. The maximum is applied last
            // and wins if the two limits cross.
            const double f =
                std::round(std::min(maxFontSize, std::max(minFontSize, (m_topLabelLayout ? 0.3 : 0.8) * h)));
            pad->labelFont = useNoteFont ? Theme::font(FontRole::Body, f, QFont::DemiBold)
                                         : Theme::font(FontRole::Body, f, QFont::DemiBold);
            if (m_topLabelLayout) {
                // The label gets a strip 1.1 times the font size, and the custom view gets the
                // space beneath it inside the active frame.
                pad->labelRect = QRectF(2, 2, w - 4, 1.1 * f).toRect();
                pad->customRect = QRectF(b, 1.1 * f + b, w - 2 * b, h - 2 * b - 1.1 * f).toRect();
            } else {
                pad->labelRect = QRectF(2, 2, w - 4, h - 4).toRect();
                pad->customRect = QRectF(b, b, w - 2 * b, h - 2 * b).toRect();
            }
            if (pad->customView) pad->customView->setGeometry(pad->customRect);
            pad->update();
        }
        y += R;
    }
    // Pads beyond the sum of the segment sizes are hidden, and padAt skips hidden pads, so they
    // cannot be touched either.
    for (; k < m_pads.size(); ++k)
        m_pads[k]->hide();
}

void BeatToggleGrid::resizeEvent(QResizeEvent*) { layoutPads(); }

void BeatToggleGrid::paintEvent(QPaintEvent*) {}

BeatPad* BeatToggleGrid::pad(int item) const { return valid(item) ? m_pads[item] : nullptr; }

// The caller must have checked the item. m_redraws counts repaints caused by changed state flags;
// label changes and updateAllPadItems do not add to it.
void BeatToggleGrid::redraw(int item) {
    ++m_redraws;
    m_pads[item]->update();
}

// Each setter ignores an invalid item and an unchanged value, so repeating a state costs no
// repaint.
#define OV_PAD_SETTER(name, field)                             \
    void BeatToggleGrid::name(bool on, int item) {             \
        if (!valid(item) || m_pads[item]->field == on) return; \
        m_pads[item]->field = on;                              \
        redraw(item);                                          \
    }
OV_PAD_SETTER(setSelected, selected)
OV_PAD_SETTER(setAccented, accented)
OV_PAD_SETTER(setEnabled, enabled)
OV_PAD_SETTER(setBorderActive, borderActive)
#undef OV_PAD_SETTER

void BeatToggleGrid::setActive(bool on, int item, bool alt) {
    if (!valid(item)) return;
    BeatPad* p = m_pads[item];
    // Both flags are compared, so changing just the alternate colour of an active pad still
    // repaints it.
    if (p->active == on && p->activeAlt == alt) return;
    p->active = on;
    p->activeAlt = alt;
    redraw(item);
}

void BeatToggleGrid::setLabel(const QString& label, int item) {
    if (!valid(item)) return;
    m_pads[item]->label = label;
    m_pads[item]->update();
}

void BeatToggleGrid::setCustomView(QWidget* view, int item) {
    if (!valid(item)) return;
    BeatPad* p = m_pads[item];
    // A null view just clears the pointer; the earlier view is neither hidden nor deleted here.
    p->customView = view;
    if (!view) return;
    // The pad becomes the owner and deletes the view with itself. setParent hides a widget, so
    // show() has to follow.
    view->setParent(p);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);  // touches on the pad reach the grid
    view->setGeometry(p->customRect);
    view->show();
}

QWidget* BeatToggleGrid::customViewForItem(int item) const {
    return valid(item) ? m_pads[item]->customView.data() : nullptr;
}
QRect BeatToggleGrid::itemRect(int item) const { return valid(item) ? m_pads[item]->geometry() : QRect(); }

void BeatToggleGrid::updateAllPadItems() {
    for (auto* p : m_pads)
        p->update();
}

// Gives -1 for the gaps between pads as well as for points outside them.
int BeatToggleGrid::padAt(QPointF p) const {
    for (int i = 0; i < m_pads.size() && i < m_items; ++i)
        if (m_pads[i]->isVisible() && m_pads[i]->geometry().contains(p.toPoint())) return i;
    return -1;
}

void BeatToggleGrid::touchDown(int id, QPointF p) {
    // The point, the time and the sent flag are shared by all fingers, so the latest touch down
    // replaces those of an earlier one.
    m_downPoint = p;
    m_downTime = uiScheduler().now();
    m_pressSent = false;
    const int item = padAt(p);
    if (longPressEnabled()) {
        // Captures the point of the touch, so the long press is judged by where the finger came
        // down.
        m_longPressTimer = uiScheduler().callAfter(kLongPressSeconds, [this, p] { longPress(p); });
    }
    // Reports the press at once only if no long press has to be waited for before dragging.
    // Otherwise nothing is recorded, and touchMoved or touchUp reports it later.
    if (!m_longPressToDrag && m_pressImmediate && item >= 0 && m_pads[item]->enabled) {
        m_value = item;
        emit valueChanged(item);
        m_records[id] = item;
        m_pressSent = true;
        emit itemPressed(item, id);
    }
}

void BeatToggleGrid::touchMoved(const QList<std::pair<int, QPointF>>& moves) {
    // After a long press the finger's moves are ignored until a lift clears the flag.
    if (m_longPressed) return;
    bool late = false;
    if (m_longPressToDrag) {
        late = uiScheduler().now() - m_downTime > kLateSeconds;
        // Where dragging waits for a long press and presses are not immediate, moves before
        // kLateSeconds have no effect and do not start a drag.
        if (!m_pressImmediate && !late) return;
    }
    for (const auto& [id, p] : moves) {
        if (!m_dragging) {
            // More than kDragStart on either axis starts the drag. From then on smaller moves
            // count too, and the long-press timer is dropped.
            if (std::abs(p.x() - m_downPoint.x()) > kDragStart || std::abs(p.y() - m_downPoint.y()) > kDragStart) {
                m_dragging = true;
                m_longPressTimer.reset();
            } else {
                return;
            }
        }
        const int item = padAt(p);
        // The record stays on the last pad while the finger crosses a gap or a disabled pad, so
        // going from pad 2 over a gap to pad 3 is reported as a move from 2 to 3.
        if (item < 0 || !m_pads[item]->enabled) continue;
        const auto rec = m_records.constFind(id);
        if (rec != m_records.cend() && *rec == item) continue;
        // Copied out before m_records is written below. -1 means the finger has no pad yet, so
        // reaching one is a press and not a move.
        const int previous = rec == m_records.cend() ? -1 : *rec;
        m_value = item;
        emit valueChanged(item);
        m_records[id] = item;
        // Early in long-press-to-drag mode valueChanged alone goes out, but the record still
        // follows the finger.
        if (late || !m_longPressToDrag) {
            if (previous < 0) {
                m_pressSent = true;
                emit itemPressed(item, id);
            } else {
                emit itemMoved(previous, item, id);
            }
        }
    }
}

void BeatToggleGrid::touchUp(int id, QPointF p, bool cancelled) {
    m_longPressTimer.reset();
    // In long-press-to-drag mode a short touch counts only if presses are immediate and no drag
    // has begun; otherwise it must have lasted longer than kLateSeconds.
    const bool counts =
        !m_longPressToDrag || (m_pressImmediate && !m_dragging) || uiScheduler().now() - m_downTime > kLateSeconds;
    const auto rec = m_records.constFind(id);
    const int recorded = rec == m_records.cend() ? -1 : *rec;
    // Removed before the early return, so a touch that does not count leaves no record for a later
    // finger with the same id.
    m_records.remove(id);
    if (!counts) return;
    if (recorded >= 0) {
        // Supplies the press if none went out yet, so the release has its partner. A cancelled
        // touch or one that became a long press gets the release alone.
        if (!cancelled && !m_longPressed && !m_pressSent) emit itemPressed(recorded, id);
        emit itemReleased(recorded, id);
        return;
    }
    // A finger without a record, such as a quick tap while m_pressImmediate is off, is reported by
    // the pad under the point where it was lifted; over a gap nothing is sent.
    const int item = padAt(p);
    if (item < 0) return;
    if (cancelled ? !m_longPressed : (!m_longPressed && !m_pressSent)) emit itemPressed(item, id);
    emit itemReleased(item, id);
}

void BeatToggleGrid::keyPressEvent(QKeyEvent* e) {
    if (m_items <= 0) return QWidget::keyPressEvent(e);
    const int key = e->key();
    int step = 0;
    if (key == Qt::Key_Right || key == Qt::Key_Down) step = 1;
    if (key == Qt::Key_Left || key == Qt::Key_Up) step = -1;
    if (step != 0) {
        if (m_keyHeld) return;  // a held pad stays where it is
        const int before = m_keyPad;
        // Adding m_items keeps the remainder from going negative: Left from pad 0 of 8 gives (0 -
        // 1 + 8) % 8 = 7. Up and Down step by one pad like Left and Right, not by a row.
        m_keyPad = (m_keyPad + step + m_items) % m_items;
        for (int item : {before, m_keyPad})
            if (valid(item)) m_pads[item]->update();
        setAccessibleDescription(tr("Pad %1 of %2").arg(m_keyPad + 1).arg(m_items));
        // A grid taller than its view scrolls the chosen pad into sight.
        for (QWidget* w = parentWidget(); w && valid(m_keyPad); w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(m_pads[m_keyPad], 0, 0);
                break;
            }
        }
        return;
    }
    const bool tap = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (tap && !e->isAutoRepeat() && !m_keyHeld && valid(m_keyPad) && m_pads[m_keyPad]->enabled) {
        // A tap as a finger gives it: reported now, or on release where the grid waits for a long press.
        m_keyHeld = true;
        m_value = m_keyPad;
        emit valueChanged(m_keyPad);
        if (!longPressEnabled()) emit itemPressed(m_keyPad, kKeyFinger);
        return;
    }
    // Taps that do nothing, such as auto-repeats or a disabled pad, are still consumed here and do
    // not travel on to a parent widget.
    if (tap) return;
    // The Menu key stands for a long press and sends no press or release.
    if (key == Qt::Key_Menu && longPressEnabled() && valid(m_keyPad) && m_pads[m_keyPad]->enabled) {
        emit itemLongPressed(m_keyPad);
        return;
    }
    QWidget::keyPressEvent(e);
}

void BeatToggleGrid::keyReleaseEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool tap = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!tap || e->isAutoRepeat() || !m_keyHeld) return QWidget::keyReleaseEvent(e);
    // Cleared before the validity check, so the grid does not stay held if the pad was removed
    // while the key was down.
    m_keyHeld = false;
    if (!valid(m_keyPad)) return;
    // Where long presses are enabled, keyPressEvent held the press back, so it goes out now, just
    // before the release.
    if (longPressEnabled()) emit itemPressed(m_keyPad, kKeyFinger);
    emit itemReleased(m_keyPad, kKeyFinger);
}

void BeatToggleGrid::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (!valid(m_keyPad)) m_keyPad = 0;
    if (valid(m_keyPad)) m_pads[m_keyPad]->update();
}

void BeatToggleGrid::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // A pad held from the keyboard is let go, as a finger that leaves.
    if (m_keyHeld) {
        // Cleared here so that the key's later release is not reported a second time.
        m_keyHeld = false;
        if (valid(m_keyPad)) emit itemReleased(m_keyPad, kKeyFinger);
    }
    if (valid(m_keyPad)) m_pads[m_keyPad]->update();
}

void BeatToggleGrid::longPress(QPointF p) {
    const int item = padAt(p);
    if (item < 0 || !m_pads[item]->enabled) return;
    // Set before the signal; touchMoved then ignores the finger and touchUp sends no press for it.
    // Over a gap or a disabled pad the flag stays off, and the touch goes on as an ordinary one.
    m_longPressed = true;
    emit itemLongPressed(item);
}

}  // namespace ov::ui
