#pragma once

#include "ui/kit/ViewController.h"

namespace ov {
class PlaybackTransport;
}

namespace ov::ui {

class QuilSlider;

/// How the loaded take plays back: its speed in percent (stretched without changing its pitch), its transposition
/// in half-steps and a fine tuning in cents. It keeps nothing itself: it shows the transport's speed and pitch
/// when it opens and hands every move straight to the transport, which keeps them with the take. Main thread only.
class SpeedPitchChooser : public ViewController {
    Q_OBJECT
public:
    static constexpr int kRegularSide = 220;
    /// Compact: just the three rows of sliders with their gaps.
    static constexpr int kCompactSide = 168;

    explicit SpeedPitchChooser(PlaybackTransport& transport, QWidget* parent = nullptr);

    QuilSlider* speedSlider() const { return m_speed; }
    QuilSlider* halfStepSlider() const { return m_halfSteps; }
    QuilSlider* fineSlider() const { return m_fine; }

protected:
    void traitsChanged(SizeClass sizeClass) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateState();
    void pitchChanged();

    PlaybackTransport& m_transport;
    QuilSlider* m_speed = nullptr;
    QuilSlider* m_halfSteps = nullptr;
    QuilSlider* m_fine = nullptr;
};

}  // namespace ov::ui
