/*
 * Creates the recorder panels' buttons and stretch bar with one shared set of settings, leaving
 * geometry, values and press handlers to the caller.
 */
#include "ui/common/recorder/RecorderControls.h"

#include "ui/controls/PinchBar.h"
#include "ui/kit/Button.h"

#include <QCoreApplication>

namespace ov::ui {

namespace {
constexpr float kStretchSpan = 0.05f;
}

Button* makeRecorderButton(Icon icon, const QString& text, const QString& tooltip, QWidget* parent) {
    auto* b = new Button(icon, tooltip, parent);
    b->setText(text);
    b->setKind(Button::Kind::Filled);
    b->setToolTipAndName(tooltip);
    return b;
}

PinchBar* makeStretchBar(float minimum, float maximum, float neutral, QWidget* parent) {
    auto* bar = new PinchBar(parent);
    bar->lineMode = true;
    bar->pinchEnabled = false;
    bar->alwaysShrink = true;
    bar->doubleTapDefault = true;
    bar->magneticDefault = true;
    bar->accelerateMode = true;
    bar->setLabel(QCoreApplication::translate("ov::ui::RecordSidebar", "Stretch Tempo"));
    bar->setUnits(QStringLiteral("%"));
    bar->setSpan(kStretchSpan);
    bar->setMinimumValue(minimum);
    bar->setMaximumValue(maximum);
    bar->setDefaultValue(neutral);
    // Set apart from the limits because the neutral value needn't be their midpoint: from -75 to
    // 100 that would be 12.5, not 0.
    bar->setCenterValue(neutral);
    bar->setIntegerSnap(false);
    // Dragged open, it stands over its neighbours.
    QObject::connect(bar, &PinchBar::expandedChanged, bar, [bar](bool expanded) {
        if (expanded) bar->raise();
    });
    return bar;
}

}  // namespace ov::ui
