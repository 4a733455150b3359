#pragma once

#include "base/Scheduler.h"
#include "model/ConfigEnums.h"
#include "ui/kit/ViewController.h"
#include "ui/metronome/MetronomeContext.h"

#include <QPointer>

namespace ov {
class OVConfig;
struct MetroPreset;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

class QuilButton;
class NumberField;
class FitLabel;
class SegmentedControl;
class TempoWheelView;
class TempoSliderView;

/// The presets whose tempo maps "Make Adjustment Permanent" rewrites: [first, first + count). Nothing
/// (count 0) for a range mode without a range. Pure.
struct PresetSpan {
    int first = 0;
    int count = 0;
};
PresetSpan permanentAdjustmentSpan(const MetronomePresetGroup& group, TempoCommitMode mode, int currentIndex);

/// Multiplies the preset's tempo map by its own adjustment and sets the adjustment back to none.
void makeAdjustmentPermanent(MetroPreset& preset);

/// "Tempo Adjustment": speeds the presets up or slows them down by a percentage without editing their tempo maps.
/// The percentage is typed, stepped with minus and plus (held: by tens, ever faster) or dragged on the tempo wheel
/// or slider a long press shows; it goes to the presets the apply-to choice names. It can be baked into the tempo
/// maps or switched off. Main thread only.
class MasterTempoAdjustController : public ViewController {
    Q_OBJECT
public:
    static constexpr double kMinPercent = -90, kMaxPercent = 400;

    explicit MasterTempoAdjustController(const MetronomeContext& context, QWidget* parent = nullptr);

    /// The adjustment of the playing preset, in percent.
    double currentPercent() const;
    void setAdjustmentTo(double ratio);
    void updateLabels();

    NumberField* percentField() const { return m_field; }
    QuilButton* minusButton() const { return m_minus; }
    QuilButton* plusButton() const { return m_plus; }
    SegmentedControl* applyTo() const { return m_applyTo; }
    QuilButton* permanentButton() const { return m_permanent; }
    QuilButton* turnOffButton() const { return m_turnOff; }
    FitLabel* originalTempoLabel() const { return m_original; }
    FitLabel* adjustedTempoLabel() const { return m_adjusted; }

    /// Runs the permanent change without asking (the confirmation's action).
    void makeChangePermanent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void step(double sign);
    void repeat();
    void pressed(QuilButton* b, QPointF at);
    void released(QuilButton* b);
    void showPopup(QPointF at);
    void hidePopup();
    void confirmPermanent();
    const MetronomePresetGroup& group() const;

    MetronomeContext m_context;
    OVConfig& m_config;
    SegmentedControl* m_applyTo;
    QuilButton *m_permanent, *m_turnOff, *m_minus, *m_plus;
    NumberField* m_field;
    FitLabel *m_original, *m_adjusted;
    TempoWheelView* m_wheel;
    TempoSliderView* m_slider;
    TimerHandle m_firstRepeat, m_fastRepeat;
    double m_step = 0, m_interval = 0.4;
    bool m_cancelled = false, m_longPress = false;
    QPointer<QuilButton> m_held;
    QPointF m_pressAt;
};

}  // namespace ov::ui
