#pragma once

#include "base/Scheduler.h"
#include "ui/kit/FormScreen.h"

namespace QuilAudio {
class AudioTuner;
}

namespace ov {
class OVConfig;
class TuningController;
}  // namespace ov

namespace ov::ui {

class Button;
class FitLabel;
class Form;
class NumberField;

/// Corrects the device's sample clock: the user plays a tone of known frequency into the microphone and types that
/// frequency; the screen measures it with the main detector for 5 s after the first steady reading and stores the
/// ratio of the known to the measured frequency, by which every later reading is scaled. The ratio can also be
/// typed, or reset to 1. While measuring the detector runs at the device's own rate; cancelling or leaving puts
/// the stored ratio back. The settings page opens it. Main thread only.
class CalibrationViewController : public FormScreen {
    Q_OBJECT
public:
    static constexpr double kTickSeconds = 0.1;
    static constexpr double kSettleSeconds = 5.0;

    CalibrationViewController(OVConfig& config, TuningController& tuning, const QuilAudio::AudioTuner& mainTuner,
                              QWidget* parent = nullptr);
    ~CalibrationViewController() override;

    /// Starts measuring for the reference typed; a missing, zero or negative reference is refused with an alert.
    void startCalibration();
    void stopCalibration();
    void calibratePressed();
    void resetPressed();
    /// The typed values; zero, negative or unreadable numbers leave the stored value as it is.
    void setReferenceFrequency(double hz);
    void setRatio(double ratio);

    bool calibrating() const { return m_calibrating; }
    bool waitingForTone() const { return m_waitingForFreq; }
    double referenceFrequency() const { return m_reference; }
    QString ratioText() const;
    QString measuredText() const;
    Button* calibrateButton() const { return m_calibrateButton; }

protected:
    void viewWillDisappear() override;

private:
    void build(Form& form) override;
    void timerCallback();
    void calibrationCompleted();
    /// Gives the detectors the stored ratio again.
    double measuredFrequency(bool fast) const;
    void updateStatus();

    OVConfig& m_config;
    TuningController& m_tuning;
    const QuilAudio::AudioTuner& m_mainTuner;
    Button* m_calibrateButton = nullptr;
    QWidget* m_statusView = nullptr;
    QWidget* m_activity = nullptr;
    FitLabel* m_calRefLabel = nullptr;
    FitLabel* m_calFreqLabel = nullptr;
    double m_reference = 0;
    bool m_calibrating = false, m_waitingForFreq = false;
    TimerHandle m_screenUpdateTimer, m_calCompletedTimer;
};

}  // namespace ov::ui
