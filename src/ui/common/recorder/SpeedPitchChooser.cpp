/*
 * Shows the transport's stretch and pitch on three sliders and writes each move back to it.
 * `updateState` splits one pitch offset over two sliders, and `pitchChanged` joins them again.
 */
#include "ui/common/recorder/SpeedPitchChooser.h"

#include "app/transport/PlaybackTransport.h"
#include "ui/common/recorder/RecorderState.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Theme.h"

#include <QSignalBlocker>

namespace ov::ui {

namespace {
QuilSlider* makeSlider(const QString& label, const QString& units, float minimum, float maximum, QWidget* parent) {
    auto* s = new QuilSlider(parent);
    s->setLabel(label);
    s->setUnits(units);
    s->setMinimumValue(minimum);
    s->setMaximumValue(maximum);
    // Zero means no change on all three sliders, so it serves as their shared default.
    s->defaultValue = 0;
    s->magneticDefault = true;
    s->doubleTapDefault = true;
    s->sliderColor = QColor(Qt::black);
    return s;
}
}  // namespace

SpeedPitchChooser::SpeedPitchChooser(PlaybackTransport& transport, QWidget* parent)
    : ViewController(parent), m_transport(transport) {
    setTitle(tr("Tempo + Pitch"));
    m_speed = makeSlider(tr("Speed"), QStringLiteral("%"), -75, 100, this);
    m_speed->showSign = true;
    m_halfSteps = makeSlider(tr("Half-Steps"), {}, -12, 12, this);
    m_fine = makeSlider(tr("Fine Tune"), tr("cents"), -50, 50, this);
    for (QuilSlider* s : {m_halfSteps, m_fine}) {
        s->integerSnap = true;
        s->integerDisplay = true;
        s->lineMode = true;
    }
    // The sliders take the transport's values before they are connected, so opening the chooser
    // changes nothing in playback.
    updateState();
    connect(m_speed, &QuilSlider::valueChanged, this,
            [this](float v) { m_transport.changeTimestretchScale(scaleForSpeedChange(v)); });
    connect(m_halfSteps, &QuilSlider::valueChanged, this, [this] { pitchChanged(); });
    connect(m_fine, &QuilSlider::valueChanged, this, [this] { pitchChanged(); });
    // Sets the first preferred size. Called from the constructor, it runs this class's own
    // version, not a subclass's.
    traitsChanged(sizeClass());
}

void SpeedPitchChooser::updateState() {
    // Signals are held while the sliders are set. Otherwise the new half-steps could be joined
    // with the old cents and sent to the transport as a pitch nobody chose.
    const QSignalBlocker a(m_speed), b(m_halfSteps), c(m_fine);
    m_speed->setValue(static_cast<float>(speedChangeForScale(m_transport.settings().stretchRatio)));
    const PitchSliders pitch = splitPitchOffset(m_transport.settings().pitchOffset);
    m_halfSteps->setValue(static_cast<float>(pitch.halfSteps));
    m_fine->setValue(static_cast<float>(pitch.cents));
}

void SpeedPitchChooser::pitchChanged() {
    // Either slider's move sends the sum of both: −3 half-steps and 25 cents make −2.75 semitones.
    m_transport.changePlaybackPitchOffset(joinPitchOffset(m_halfSteps->value(), m_fine->value()));
}

void SpeedPitchChooser::traitsChanged(SizeClass sizeClass) {
    const int side = sizeClass == SizeClass::Compact ? kCompactSide : kRegularSide;
    setPreferredContentSize(QSize(side, side));
}

void SpeedPitchChooser::resizeEvent(QResizeEvent*) {
    const int gap = metrics::kGrid;
    const int h = metrics::kTouch;
    const int w = width() - 2 * gap;
    // Centres the three rows with their two gaps, but starts no higher than one gap from the top.
    int y = std::max(gap, (height() - 3 * h - 2 * gap) / 2);
    for (QuilSlider* s : {m_speed, m_halfSteps, m_fine}) {
        s->setGeometry(gap, y, w, h);
        y += h + gap;
    }
}

}  // namespace ov::ui
