/*
 * A play surface made of one ToneWheel child, which fills it at every size and to which cancelled
 * touches and redraws are passed on.
 */
#include "ui/sounds/WheelSurface.h"

#include "ui/common/NoteInput.h"
#include "ui/common/ToneWheel.h"

namespace ov::ui {

WheelSurface::WheelSurface(NoteInput& input, QWidget* parent)
    : PlaySurface(parent), m_wheel(new ToneWheel(input, ToneWheelOptions::instrument(), this)) {}

void WheelSurface::cancelTouches() { m_wheel->releaseTouches(); }

void WheelSurface::showSounding() { m_wheel->refresh(); }

void WheelSurface::resizeEvent(QResizeEvent*) { m_wheel->setGeometry(rect()); }

}  // namespace ov::ui
