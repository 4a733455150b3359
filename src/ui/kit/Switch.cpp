/*
 * Draws an on/off switch whose knob slides between its two ends. A change of the checked state
 * emits toggled, which starts a tween that moves m_knob between 0 (off) and 1 (on) and repaints;
 * paintEvent() derives both the knob's place and the track's colour from it.
 */
#include "ui/kit/Switch.h"

#include "ui/kit/Animation.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace ov::ui {

Switch::Switch(QWidget* parent) : QAbstractButton(parent), m_tween(std::make_unique<Tween>()) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // The slide starts from the present m_knob, so a toggle in mid-slide turns back from there
        // without a jump.
        m_tween->start(this, m_knob, on ? 1.0 : 0.0, durations::kShort, [this](double v) {
            m_knob = v;
            update();
        });
    });
}

// Deleting m_tween needs the complete Tween type, which is known here.
Switch::~Switch() = default;

void Switch::nextCheckState() { setChecked(!isChecked()); }

void Switch::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        const bool on = e->key() == Qt::Key_Right;
        if (on != isChecked()) {
            setChecked(on);
            // setChecked() emits toggled but not clicked, so clicked is sent by hand, as for a
            // mouse click. An arrow towards the present state sends nothing.
            emit clicked(on);
        }
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void Switch::paintEvent(QPaintEvent*) {
    if (!m_tween->running()) m_knob = isChecked() ? 1.0 : 0.0;  // a change with signals blocked has no slide
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(4, (height() - 28) / 2.0, 52, 28);
    const QColor off = colors::grey(0.3);
    const QColor on = colors::kAccent.darker(130);
    QColor c = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * float(m_knob),
                                off.greenF() + (on.greenF() - off.greenF()) * float(m_knob),
                                off.blueF() + (on.blueF() - off.blueF()) * float(m_knob));
    if (!isEnabled()) c.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(track, 14, 14);
    // The knob's left edge runs from 6 (off) to 30 (on); being 24 wide, it keeps a 2 pixel gap at
    // either end of the track.
    const double x = track.left() + 2 + m_knob * (track.width() - 28);
    p.setBrush(isEnabled() ? colors::kText : colors::kCaption);
    p.drawEllipse(QRectF(x, track.top() + 2, 24, 24));
    if (isDown()) {
        p.setBrush(colors::kPressed);
        p.drawRoundedRect(track, 14, 14);
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, track.adjusted(-3, -3, 3, 3), 17);
}

}  // namespace ov::ui
