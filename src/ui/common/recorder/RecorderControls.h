#pragma once

#include "ui/kit/Icons.h"

#include <QString>

class QWidget;

namespace ov::ui {

class Button;
class PinchBar;

/// A button of the recorder's panels: a filled button with its icon and title.
Button* makeRecorderButton(Icon icon, const QString& text, const QString& tooltip, QWidget* parent);

/// The stretch bar of the recorder's panels, from `minimum` to `maximum` percent with `neutral` at its centre:
/// a thin line while collapsed, dragged to the value, back to the neutral value with a double tap.
PinchBar* makeStretchBar(float minimum, float maximum, float neutral, QWidget* parent);

}  // namespace ov::ui
