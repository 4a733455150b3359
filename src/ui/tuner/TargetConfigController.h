#pragma once

#include "base/Scheduler.h"
#include "ui/kit/FormScreen.h"
#include "ui/tuner/ToneCalibration.h"

#include <functional>

namespace QuilAudio {
class AudioTuner;
}

namespace ov {
class OVConfig;
template <class T>
class Setting;
}  // namespace ov

namespace ov::ui {

class Button;
class FitLabel;
class Form;
class Slider;

/// Which page's tuning display the options edit; the faces, the last interval and the tone sensitivity are shared.
enum class TunerDisplayOwner { TunerPage = 0, AnalysisPage = 1 };

/// The display options of the tuner or analysis page: none, target or bar; volume and tone meters; the tone
/// meter's sensitivity, which it can calibrate from the player's loudest low note; note-start tuning, the last
/// interval and the faces. Every change is written to the configuration at once. A running calibration ends with the
/// screen. Main thread only.
class TargetConfigController : public FormScreen {
    Q_OBJECT
public:
    TargetConfigController(OVConfig& config, const QuilAudio::AudioTuner& mainTuner, TunerDisplayOwner owner,
                           QWidget* parent = nullptr);
    ~TargetConfigController() override;

    /// 0 none, 1 target, 2 bar, as the owner's settings say.
    int displayChoice() const;
    void setDisplayChoice(int choice);
    void setTimbreLimit(double limit);
    /// Resets the sensitivity to its middle value (a double tap on the slider).
    void resetTimbreLimit();
    void toggleCalibration();
    bool calibrating() const { return m_calibration.running(); }

    Slider* sensitivitySlider() const { return m_slider; }
    QString sensitivityText() const;
    QString sensitivityLabel() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Form& form) override;
    void tick();
    void stopCalibration();
    void showSensitivity(const QString& valueText);
    Setting<bool>& ownerFlag(Setting<bool>& tunerPage, Setting<bool>& analysisPage) const;

    OVConfig& m_config;
    const QuilAudio::AudioTuner& m_tuner;
    TunerDisplayOwner m_owner;
    QWidget* m_sensitivityRow = nullptr;
    FitLabel* m_sensitivityLabel = nullptr;
    FitLabel* m_sensitivityValue = nullptr;
    Slider* m_slider = nullptr;
    Button* m_calibrateButton = nullptr;
    ToneCalibration m_calibration;
    TimerHandle m_timer;
};

/// The tuner displays of the sounds page's keyboard: the horizontal tuner, the cents, the note-start tuning and
/// the keyboard's own tuner. Main thread only.
class KeyboardConfigController : public FormScreen {
    Q_OBJECT
public:
    KeyboardConfigController(OVConfig& config, std::function<void()> changed, QWidget* parent = nullptr);

private:
    void build(Form& form) override;
    void formChanged() override;
    OVConfig& m_config;
    std::function<void()> m_changed;
};

}  // namespace ov::ui
