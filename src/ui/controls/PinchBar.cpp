/*
 * Turns touches, wheel turns and keys into a value, and pinches into a span, and paints the result
 * as an upright or flat bar. The tracker's handler sorts each batch of touches by phase and passes
 * it to touchesBegan, touchesMoved and touchesEnded, which share two finger slots. A drag changes
 * m_yratio first and derives m_value from it, while setValue goes the other way, so the two must
 * be kept in step. A lift ends in collapsePolicy, which decides whether the bar shrinks. Painting
 * the expanded bar also stores the toggle rectangles that touchesBegan tests.
 */
#include "ui/controls/PinchBar.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace ov::ui {

namespace {
constexpr double kQuickTapSeconds = 0.5;  // a lift this soon after expanding leaves the bar open
// Floor for a pinched span only; setSpan may go down to 0.
constexpr float kMinSpanRatio = 0.05f;
constexpr int kToggleHeight = 33;
// Marks a free finger slot, so no touch id may equal it. The header fills m_slots with the same
// number; change both together.
constexpr int kEmptySlot = -1000;
constexpr double kJitter = 4;  // px of movement that is not yet a drag
}  // namespace

PinchBar::PinchBar(QWidget* parent) : QWidget(parent), m_touches(new TouchTracker(this)) {
    m_barColor = sliderColor;
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Slider);
    setAccessibleName(m_label);
    // Screen readers read a widget's "what's this" text as its hint.
    setWhatsThis(tr("Double-tap and hold then drag up or down, or"));
    m_touches->handler = [this](const QList<TouchTracker::Touch>& ts) {
        QList<Touch> began, moved, ended;
        bool cancelled = false;
        for (const auto& t : ts) {
            switch (t.phase) {
                case TouchTracker::Phase::Began:
                    began.append({t.id, t.pos, t.tapCount});
                    break;
                case TouchTracker::Phase::Moved:
                    moved.append({t.id, t.pos, 1});
                    break;
                case TouchTracker::Phase::Ended:
                    ended.append({t.id, t.pos, 1});
                    break;
                case TouchTracker::Phase::Cancelled:
                    cancelled = true;
                    break;
            }
        }
        // The order matters: a finger needs its slot before its move or lift is looked up, and a
        // cancel comes last because it empties both slots.
        if (!began.isEmpty()) touchesBegan(began);
        if (!moved.isEmpty()) touchesMoved(moved);
        if (!ended.isEmpty()) touchesEnded(ended);
        if (cancelled) touchesCancelled();
    };
    refreshAccessibility();
}

// Gives v back untouched while snapping is off, so callers can pass values through it without a
// check of their own.
float PinchBar::snapped(float v) const { return m_integerSnap ? snapToInterval(v, m_snapInterval, m_default) : v; }

// Emits nothing, so an owner may call it from its valueChanged handler without looping; methods
// here that change the value for the user emit the signal themselves. It does not snap either:
// callers that need a snapped value snap it first.
void PinchBar::setValue(float v) {
    if (!allowOutOfRangeSet) v = std::clamp(v, m_curve.minimumValue, m_curve.maximumValue);
    m_value = v;
    m_yratio = m_curve.ratioForValue(v);
    refreshAccessibility();
    update();
}

void PinchBar::setMinimumValue(float v) {
    m_curve.minimumValue = v;
    // The upper bound is raised to the new minimum if need be, because std::clamp needs ordered
    // bounds. Going from 0..1 to 10..20 with the minimum first, the bounds are briefly 10 and 10
    // and the value becomes 10. No signal tells the owner.
    m_value = std::clamp(m_value, m_curve.minimumValue, std::max(m_curve.minimumValue, m_curve.maximumValue));
    m_yratio = m_curve.linearRatioForValue(m_value);
    m_defRatio = m_curve.dbScale ? 0 : m_curve.linearRatioForValue(m_center);
    update();
}

void PinchBar::setMaximumValue(float v) {
    m_curve.maximumValue = v;
    // The mirror case: going from 10..20 to 0..5 with the maximum first clamps between 5 and 5
    // until the minimum follows.
    m_value = std::clamp(m_value, std::min(m_curve.minimumValue, v), v);
    m_yratio = m_curve.linearRatioForValue(m_value);
    m_defRatio = m_curve.dbScale ? 0 : m_curve.linearRatioForValue(m_center);
    update();
}

void PinchBar::setDefaultValue(float v) {
    // Needs a minimum no greater than the maximum, so set the range before the default and the
    // centre.
    m_default = std::clamp(v, m_curve.minimumValue, m_curve.maximumValue);
    update();
}

void PinchBar::setCenterValue(float v) {
    m_center = std::clamp(v, m_curve.minimumValue, m_curve.maximumValue);
    // m_defRatio is the end of the bar that stays put while the value moves the other. In dB mode
    // that is the bottom, so the centre value plays no part.
    m_defRatio = m_curve.dbScale ? 0 : m_curve.linearRatioForValue(m_center);
    update();
}

void PinchBar::setSpan(float span) {
    const float range = m_curve.maximumValue - m_curve.minimumValue;
    m_span = std::clamp(span, 0.0f, range);
    // An empty range would divide by zero, so it gives 0. A span of 3 in a range of 12 gives 0.25.
    m_spanRatio = range != 0 ? m_span / range : 0;
    update();
}

void PinchBar::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    refreshAccessibility();
    update();
}

void PinchBar::setUnits(const QString& units) {
    m_units = units;
    refreshAccessibility();
    update();
}

void PinchBar::setActivateButtonTitle(const QString& title) {
    m_activateTitle = title;
    update();
}

void PinchBar::setDbScale(bool on, float offset) {
    m_curve.dbScale = on;
    m_curve.dbOffset = offset;
    if (on) m_defRatio = 0;
    update();
}

void PinchBar::setShowSlider(bool on) {
    m_showSlider = on;
    update();
}

void PinchBar::setIntegerSnap(bool on) {
    m_integerSnap = on;
    if (!on) return update();
    // Switching on pulls the current value onto a step at once, and the owner hears of it only if
    // the value really changed.
    const float v = snapped(m_value);
    if (v != m_value) {
        setValue(v);
        emit valueChanged(m_value);
    }
}

void PinchBar::setSnapInterval(int interval) {
    m_snapInterval = interval;
    // Runs the switch-on path again, so that the current value moves to a step of the new
    // interval.
    if (m_integerSnap) setIntegerSnap(true);
}

void PinchBar::setSprungMode(bool on) {
    m_sprung = on;
    // A sprung bar rests at its default, so the value goes there now and not only at the next
    // lift.
    if (on && m_value != m_default) {
        setValue(m_default);
        emit valueChanged(m_value);
    }
    update();
}

void PinchBar::setExpandedFrame(const QRect& r) {
    m_expandedFrame = r;
    if (m_expanded) setGeometry(r);
}

void PinchBar::setShrunkenFrame(const QRect& r) {
    m_shrunkenFrame = r;
    if (!m_expanded) setGeometry(r);
}

void PinchBar::setExpanded(bool expanded) {
    // Comes before the early return, so that a collapse request also disarms a waiting timer when
    // the bar is already collapsed.
    if (!expanded) m_pendingCollapse = false;
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    if (expanded) {
        // A frame that was never set is invalid and leaves the geometry alone, so a bar without
        // frames changes only its look. The signal goes out after the move, so listeners see the
        // new geometry.
        if (m_expandedFrame.isValid()) setGeometry(m_expandedFrame);
        // The expanded frame may cover sibling widgets, so the bar goes on top of them.
        raise();
    } else if (m_shrunkenFrame.isValid()) {
        setGeometry(m_shrunkenFrame);
    }
    update();
    emit expandedChanged(expanded);
}

void PinchBar::setOrientation(Qt::Orientation orientation) {
    m_horizontal = orientation == Qt::Horizontal;
    update();
}

// The track is what the label and the value leave over. With a 40 px label, a 50 px value text and
// a 300 by 40 bar, left is 12 + 40 + 12 = 64, right is 50 + 24 = 74, and the track is 162 px wide.
// Width and height stay at 1 or more however narrow the bar is.
QRect PinchBar::trackRect() const {
    if (!m_horizontal) return {};
    const QFontMetrics name(Theme::font(FontRole::Body, 12));
    const QFontMetrics value(Theme::font(FontRole::Body, 14));
    const int left = 12 + name.horizontalAdvance(m_label) + 12;
    // Room for the widest value the range can show, so that the track keeps still while the value changes.
    const float widest = std::max(std::abs(m_curve.minimumValue), std::abs(m_curve.maximumValue)) * valueScale;
    const QString sample = QString::number(double(widest), 'f', integerDisplay ? 0 : 1) + m_units;
    const int right = std::max(value.horizontalAdvance(sample), value.horizontalAdvance(QStringLiteral("00.0 s"))) + 24;
    return QRect(left, 4, std::max(1, width() - left - right), std::max(1, height() - 8));
}

// Flat, with the track from 64 and 162 wide, x = 64 gives 162 and x = 226 gives 0. The touch code
// can therefore handle both orientations with the same signs.
double PinchBar::along(QPointF pos) const {
    if (!m_horizontal) return pos.y();
    const QRect t = trackRect();
    return t.left() + t.width() - pos.x();
}

// At least 1, because ratioAt and touchesMoved divide by it.
double PinchBar::travel() const { return m_horizontal ? std::max(1, trackRect().width()) : std::max(1, height()); }

// Places beyond either end count as that end. On an upright bar 200 px high, y = 50 gives (200 -
// 50) / 200 = 0.75.
float PinchBar::ratioAt(QPointF pos) const {
    const double h = travel();
    return float((h - std::min(std::max(along(pos), 0.0), h)) / h);
}

// Returns -1 for a finger without a slot, such as one that pressed a toggle button; callers skip
// those.
int PinchBar::slotOf(int id) const {
    for (int i = 0; i < 2; ++i)
        if (m_slots[i] == id) return i;
    return -1;
}

void PinchBar::touchesBegan(const QList<Touch>& touches) {
    if (!m_expanded) {
        setExpanded(true);
        m_expandTime = uiScheduler().now();
    }
    emit touchDown();
    // At most two touches of a batch are looked at, as there are only two slots.
    const int look = touches.size() == 1 ? 1 : 2;
    for (int i = 0; i < look && i < touches.size(); ++i) {
        const Touch& t = touches[i];
        // The toggle buttons take their own taps.
        if (m_expanded && m_showSprung && m_sprungButton.contains(t.pos.toPoint())) {
            setSprungMode(!m_sprung);
            continue;
        }
        if (m_expanded && m_showSnap && m_snapButton.contains(t.pos.toPoint())) {
            setIntegerSnap(!m_integerSnap);
            continue;
        }
        // The second slot is used only while the first is taken. After the first finger of a pair
        // lifts, the next finger gets slot 0 again.
        const int slot = (m_slots[0] != kEmptySlot && m_slots[1] == kEmptySlot) ? 1 : 0;
        m_slots[slot] = t.id;
        m_lastPoint[slot] = t.pos;
        m_pressPoint = t.pos;
        m_moved = false;
        m_barColor = hiliteColor;
        // In jump mode the value goes to the finger at once. Setting m_moved switches off the
        // jitter allowance and keeps the lift from counting as a tap.
        if (jumpMode) {
            m_yratio = ratioAt(t.pos);
            m_value = snapped(m_curve.valueForRatio(m_yratio));
            emit valueChanged(m_value);
            m_moved = true;
        }
        // Zero means that no move has come yet, so accelerateMode leaves the first step at plain
        // sensitivity.
        m_lastDragTime = 0;
        m_magnet.cumulativeDelta = 0;
        m_touchActive = true;
        // Only noted here; touchesEnded acts on it when the finger lifts.
        if (t.tapCount > 1) m_pendingDoubleTap = true;
    }
    if (m_slots[0] != kEmptySlot && m_slots[1] != kEmptySlot) {
        // "High" means further along, which is towards the minimum: the lower finger on an upright
        // bar. The order is fixed when the second finger lands, so the distance starts out at zero
        // or more.
        m_highIndex = along(m_lastPoint[1]) > along(m_lastPoint[0]) ? 1 : 0;
        m_lowIndex = 1 - m_highIndex;
        m_lastSpanPix = float(along(m_lastPoint[m_highIndex]) - along(m_lastPoint[m_lowIndex]));
    }
    update();
}

void PinchBar::touchesMoved(const QList<Touch>& touches) {
    const int n = (m_slots[0] != kEmptySlot) + (m_slots[1] != kEmptySlot);
    if (n == 0) return;
    const float before = m_yratio;
    const double now = uiScheduler().now();
    const float h = float(travel());
    float delta = 0;
    if (n == 1 && !m_moved) {
        // A hand that shakes by a few pixels is still tapping.
        bool beyond = false;
        for (const Touch& t : touches)
            if (const int slot = slotOf(t.id); slot >= 0 && std::abs(along(t.pos) - along(m_pressPoint)) >= kJitter)
                beyond = true;
        // m_lastPoint still holds the press, so once the finger is 4 px away the first step covers
        // the whole distance and nothing is lost.
        if (!beyond) return;
    }
    for (const Touch& t : touches) {
        const int slot = slotOf(t.id);
        if (slot < 0) continue;
        delta = float(along(t.pos) - along(m_lastPoint[slot]));
        if (n == 1) {
            float k = sensitivity;
            // Scales the step by the square root of the speed over 40 px/s: 160 px/s doubles it,
            // 10 px/s halves it.
            if (accelerateMode && m_lastDragTime > 0 && delta != 0)
                k *= float(std::sqrt((std::abs(delta) / (now - m_lastDragTime)) / 40.0));
            // Moving up makes delta negative and so raises the ratio. With 200 px of travel and a
            // factor of 1, 20 px upwards adds 0.1.
            m_yratio = std::clamp(m_yratio - delta * k / h, 0.0f, 1.0f);
        }
        m_lastPoint[slot] = t.pos;
        m_lastDragTime = now;
    }
    const float range = m_curve.maximumValue - m_curve.minimumValue;
    if (n > 1 && pinchEnabled) {
        const float d = float(along(m_lastPoint[m_highIndex]) - along(m_lastPoint[m_lowIndex]));
        const float old = m_spanRatio;
        // The span grows by the change in finger distance, and the position gives way by half of
        // that. With 200 px of travel, fingers 20 px further apart take the span ratio from 0.1 to
        // 0.2 and the position from 0.5 to 0.45. The upper limit keeps position plus span within
        // the full range.
        m_spanRatio = std::clamp((d - m_lastSpanPix) / h + old, kMinSpanRatio, 1.0f);
        m_yratio = std::clamp(m_yratio - 0.5f * (m_spanRatio - old), 0.0f, 1.0f - m_spanRatio);
        m_lastSpanPix = d;
        m_span = m_spanRatio * range;
        m_value = m_curve.minimumValue + m_yratio * range;
        if (m_integerSnap) {
            m_value = snapped(m_value);
            // An interval of 0 would divide by zero, so 1 is the least. With interval 5, a span of
            // 12 becomes 10.
            const float i = float(std::max(1, m_snapInterval));
            m_span = roundEven(m_span / i) * i;
        }
    } else {
        // Two fingers with pinching off also come here, but the ratio was left alone above, so
        // they do not drag the value.
        float v = snapped(m_curve.valueForRatio(m_yratio));
        if (magneticDefault && !m_sprung) {
            const auto r = m_magnet.apply(v, m_value, m_default, delta);
            v = r.value;
            // While the magnet holds the value, the ratio goes back to where it was before this
            // move, so that the handle does not drift away from the held value.
            if (r.held) m_yratio = before;
        }
        m_value = v;
    }
    refreshAccessibility();
    emit valueChanged(m_value);
    m_moved = true;
    m_touchActive = true;
    update();
}

void PinchBar::touchesEnded(const QList<Touch>& touches) {
    // Counted before the loop frees slots. A tap changes the value only if exactly one finger was
    // tracked, so a press on a toggle button, which takes no slot, leaves the value alone.
    const int c = (m_slots[0] != kEmptySlot) + (m_slots[1] != kEmptySlot);
    bool doubleTapped = false;
    for (const Touch& t : touches) {
        if (!m_moved && tapChanges && c == 1) {
            m_yratio = ratioAt(t.pos);
            m_value = snapped(m_curve.valueForRatio(m_yratio));
            emit valueChanged(m_value);
        } else if (m_integerSnap) {
            // The drag left the ratio under the finger, between steps; this puts the handle on the
            // snapped value.
            m_yratio = m_curve.ratioForValue(m_value);
        }
        const int slot = slotOf(t.id);
        if (slot < 0) continue;  // a finger that was never tracked
        m_slots[slot] = kEmptySlot;
        // The owner first hears the dragged values and then, at the lift, the default.
        if (m_sprung) {
            setValue(m_default);
            emit valueChanged(m_value);
        }
        if (m_pendingDoubleTap) {
            m_pendingDoubleTap = false;
            doubleTapped = true;
            // Resetting wins over editing when both flags are set. Sprung bars have already gone
            // back to the default above, and in jump mode the press has already set the value.
            if (doubleTapDefault) {
                if (!m_sprung && !jumpMode) {
                    setValue(m_default);
                    emit valueChanged(m_value);
                }
            } else if (doubleTapEdit) {
                emit editingDidBegin();
            }
            // A double tap that did something shrinks the bar without regard to the quick-tap
            // rule; collapsePolicy then finds it collapsed and returns.
            if ((doubleTapDefault || doubleTapEdit) && m_expanded && !neverShrink) setExpanded(false);
        }
        m_touchActive = false;
    }
    Q_UNUSED(doubleTapped);
    collapsePolicy(false);
    const bool wasMoved = m_moved;
    Q_UNUSED(wasMoved);
    refreshAccessibility();
    if (hasFocus()) announce(this, tr("%1 is now %2").arg(m_label, accessibleDescription()));
    m_barColor = sliderColor;
    emit touchUpInside();
    update();
}

// One cancelled touch drops both fingers, whichever it was, and touchUpInside is not emitted.
void PinchBar::touchesCancelled() {
    m_slots[0] = m_slots[1] = kEmptySlot;
    m_touchActive = false;
    collapsePolicy(true);
    m_barColor = sliderColor;
    update();
}

// Decides what a lift does to an expanded bar. With alwaysShrink it collapses at once. Otherwise a
// bar expanded at 10.0 s and released at 10.8 s collapses, but one released at 10.3 s was only
// tapped open and stays. With a collapseTimeout of 3 that one closes at 13.3 s, and with 0 it
// waits for another touch or call.
void PinchBar::collapsePolicy(bool afterCancel) {
    if (!m_expanded || neverShrink) return;
    const bool slotsEmpty = afterCancel || (m_slots[0] == kEmptySlot && m_slots[1] == kEmptySlot);
    if (alwaysShrink) {
        setExpanded(false);
    } else if (uiScheduler().now() - m_expandTime > kQuickTapSeconds && slotsEmpty) {
        setExpanded(false);
    } else if (collapseTimeout > 0) {
        m_pendingCollapse = true;
        // The timer ends with the bar; a new touch does not cancel it, a collapse in between clears the flag.
        m_collapseTimer = uiScheduler().callAfter(collapseTimeout, [this] {
            if (m_pendingCollapse) setExpanded(false);
        });
    }
}

QString PinchBar::valueText() const {
    if (hideValue) return {};
    return formattedValue({});
}

// Takes the first form that applies: the curve's floor label, a whole number, six significant
// digits, or fixed decimals. integerDisplay therefore wins over fullFloatDisplay. valueScale
// affects only what is shown: 0.5 with a scale of 100 reads as 50.
QString PinchBar::formattedValue(const QString& beforeUnits) const {
    const QString units = m_units.isEmpty() ? QString() : beforeUnits + m_units;
    if (m_curve.showsFloor(m_value)) return m_curve.floorLabel(units);
    const float v = m_value * valueScale;
    if (integerDisplay) return QString::number(int(roundEven(v))) + units;
    if (fullFloatDisplay) return QString::asprintf("%.6g", double(v)) + units;
    // Small values get a second decimal, since 0.04 would otherwise read as 0.0.
    return QString::asprintf(v < 0.1f ? "%.2f" : "%.1f", double(v)) + units;
}

void PinchBar::refreshAccessibility() {
    // A screen reader hears the value that the bar shows, scaled and rounded the same way, even where the
    // value itself is hidden; a space keeps the number and its unit apart when spoken.
    setAccessibleDescription(formattedValue(QStringLiteral(" ")));
    // The event carries the raw value, while the description set above carries the scaled text
    // with its unit.
    QAccessibleValueChangeEvent ev(this, m_value);
    QAccessible::updateAccessibility(&ev);
}

// One step from the keyboard or the wheel. It emits touchUpInside as a lift does, so an owner that
// commits its change on that signal also hears of steps.
void PinchBar::step(int direction) {
    setValue(m_value + direction * m_curve.accessibilityStep(m_integerSnap));
    emit valueChanged(m_value);
    emit touchUpInside();
    // Said after the owner has had its say, as it may round the value to what it can use.
    if (hasFocus()) announce(this, tr("%1 is now %2").arg(m_label, accessibleDescription()));
}

// Escape is taken only while expanded. Otherwise it goes to the base class like other unused keys,
// which leaves it to the parent, such as a dialog that closes on it.
void PinchBar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Right)
        step(1);
    else if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Left)
        step(-1);
    else if (e->key() == Qt::Key_Escape && m_expanded)
        setExpanded(false);
    else
        QWidget::keyPressEvent(e);
}

void PinchBar::wheelEvent(QWheelEvent* e) {
    // A wheel notch is 120 units, so 240 gives 2 steps and 60 gives none. The event is accepted in
    // both cases, which keeps a surrounding scroll area still.
    const int notches = e->angleDelta().y() / 120;
    if (!notches) return e->accept();
    if ((e->modifiers() & Qt::ControlModifier) && pinchEnabled) {
        // Each notch changes the span by a tenth: 10 becomes 12.1 after two notches up.
        // Multiplying cannot get away from 0, so a zero span starts at 5% of the range. setSpan
        // limits the result.
        setSpan(m_span * std::pow(1.1f, float(notches)) +
                (m_span == 0 ? 0.05f * (m_curve.maximumValue - m_curve.minimumValue) : 0));
        // The value is the same as before; the signal prompts the owner to read span() again.
        emit valueChanged(m_value);
    } else {
        for (int i = 0; i < std::abs(notches); ++i)
            step(notches > 0 ? 1 : -1);
    }
    e->accept();
}

// The touch tracker takes the mouse; these only keep the events from reaching the parent.
void PinchBar::mousePressEvent(QMouseEvent* e) { e->accept(); }
void PinchBar::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void PinchBar::paintHorizontal(QPainter& p) {
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f, m_touchActive ? 0.5f : 0.3f), 1));
    p.setBrush(m_touchActive ? bgHiliteColor : bgColor);
    p.drawRoundedRect(bounds, 6, 6);
    const QRect track = trackRect();
    p.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.85f));
    p.setFont(Theme::font(FontRole::Body, 12));
    p.drawText(QRect(12, 0, track.left() - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    // The groove, then the handle at the value: a slab as wide as the span in line mode, else a bar from the
    // centre value.
    const double mid = track.center().y() + 0.5;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.8f));
    p.drawRoundedRect(QRectF(track.left(), mid - 3, track.width(), 6), 3, 3);
    // An out-of-range value has its handle at the nearer end of the track.
    const double x = track.left() + track.width() * double(std::clamp(m_yratio, 0.0f, 1.0f));
    QRectF handle;
    if (lineMode) {
        const double w = std::max(12.0, track.width() * double(m_spanRatio));
        handle = QRectF(x - w / 2, track.top(), w, track.height());
    } else {
        const double d = track.left() + track.width() * double(m_defRatio);
        // Fills from the centre value to the current one, whichever is further left. On a 200 px
        // track from 100, ratios 0.5 and 0.75 give d = 200 and x = 250, a handle 50 px wide from
        // 200. At least 4 px stays visible when the two meet.
        handle = QRectF(std::min(x, d), mid - 6, std::max(4.0, std::abs(x - d)), 12);
    }
    // The handle may stick out by 6 px at either end but no further, so it keeps clear of the
    // label and the value.
    handle = handle.intersected(QRectF(track).adjusted(-6, 0, 6, 0));
    p.setPen(QPen(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.5f), 1));
    p.setBrush(m_barColor);
    p.drawRoundedRect(handle, 6, 6);
    p.setFont(Theme::font(FontRole::Body, 14));
    p.setPen(QColor::fromRgbF(0.95f, 0.95f, 0.7f, 0.75f));
    p.drawText(QRect(track.right() + 12, 0, width() - track.right() - 24, height()), Qt::AlignRight | Qt::AlignVCenter,
               valueText());
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect(), 6);
}

void PinchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_horizontal) return paintHorizontal(p);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Three looks follow: the expanded bar, the thin collapsed bar, and the titled button when
    // neither applies.
    const bool showBar = m_expanded || m_showSlider;
    if (m_expanded) {
        p.setPen(QPen(QColor(0, 0, 0, 102), 1));
        p.setBrush(neverShrink && m_touchActive ? bgHiliteColor : bgColor);
        p.drawRoundedRect(bounds, 6, 6);
    }
    if (showBar && !m_expanded) {
        // The thin collapsed bar keeps a visible track.
        p.setPen(QPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.3f), 1));
        p.setBrush(bgColor);
        p.drawRoundedRect(bounds, 6, 6);
    }
    if (showBar) {
        const double B = height();
        // Heights count up from the bottom inside a 1 px border. At height 202, ratios 0.75 and
        // 0.5 give y = 150 and d = 100, so the bar starts at 202 - 1 - 150 = 51 and is 50 px high.
        // In line mode a slab of height s is centred on the value instead.
        const int y = int((B - 2) * m_yratio);
        const int s = std::max(3, int(B * m_spanRatio));
        const int d = int((B - 2) * m_defRatio);
        QRectF bar;
        if (lineMode)
            bar = QRectF(1, B - 2 - y - int(s * 0.5), width() - 3, s);
        else if (y > d)
            bar = QRectF(1, B - 1 - y, width() - 3, y - d);
        else
            bar = QRectF(1, B - 1 - d, width() - 3, d - y);
        p.save();
        p.setClipRect(rect().adjusted(1, 1, -1, -1));  // a value beyond the range is drawn clipped
        p.setPen(QPen(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.5f), 1));
        p.setBrush(m_barColor);
        p.drawRoundedRect(bar, 6, 6);
        p.restore();
    }
    if (!showBar) {
        p.setPen(QPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.6f), 1));
        p.setBrush(bgColor);
        p.drawRoundedRect(bounds, 6, 6);
        p.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.75f));
        p.setFont(Theme::font(FontRole::Body, 12, QFont::Bold));
        const QString title = m_activateTitle.isEmpty() ? tr("Pitch Zoom") : m_activateTitle;
        // A 120 by 40 button takes the one-line form; at 56 by 120 the title wraps at the bottom
        // and the value is left out.
        if (width() > 2 * height()) {
            // A wide button reads as one line in its middle, with the value it would change.
            p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter,
                       QStringLiteral("%1   %2").arg(title, valueText()));
        } else {
            p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, title);
        }
    }
    p.setFont(Theme::font(FontRole::Body, 14));
    p.setPen(QColor::fromRgbF(0.95f, 0.95f, 0.7f, 0.75f));
    if (showBar) p.drawText(QRect(2, 2, width() - 4, 21), Qt::AlignCenter, valueText());
    if (m_expanded) {
        p.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.85f));
        p.setFont(Theme::font(FontRole::Body, 12));
        p.drawText(QRect(0, 24, width(), 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_label);
        // Kept for the hit test in touchesBegan; a hidden button gets an empty rectangle, which
        // can't be hit and is skipped below. At height 200 the sprung button starts at 167 and the
        // snap button covers 138 to 171. The 4 px they share belong to the sprung button, as it is
        // tested first.
        m_sprungButton = m_showSprung ? QRect(0, height() - kToggleHeight, width(), kToggleHeight) : QRect();
        m_snapButton = m_showSnap ? QRect(0, height() - 2 * kToggleHeight + 4, width(), kToggleHeight) : QRect();
        p.setFont(Theme::font(FontRole::Body, 11, QFont::Bold));
        for (auto [r, on, offText, onText] : {std::tuple{m_sprungButton, m_sprung, tr("Free"), tr("Sprung")},
                                              std::tuple{m_snapButton, m_integerSnap, tr("Smooth"), tr("Snap")}}) {
            if (r.isEmpty()) continue;
            p.setPen(QPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.2f), 1));
            p.setBrush(QColor(0, 0, 0, 77));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.7f));
            p.drawText(r, Qt::AlignCenter, on ? onText : offText);
        }
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect(), 6);
}

}  // namespace ov::ui
