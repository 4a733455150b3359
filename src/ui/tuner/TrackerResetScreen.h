#pragma once

#include "model/ConfigEnums.h"
#include "ui/kit/FormScreen.h"

namespace ov {
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Form;
class Slider;

/// The gap without pitch after which the pitch and duration tracker closes its group, for each preset.
struct TrackerResetTimes {
    static constexpr double kMinimum = 0.1;
    static constexpr double kMaximum = 5.0;
    static constexpr double kStep = 0.1;
};

/// The time of the preset in force, and setting it.
double trackerResetTime(const OVConfig& config);
void setTrackerResetTime(OVConfig& config, double seconds);
/// The declared default of the time of the preset in force.
double trackerResetDefault(const OVConfig& config);

/// How quickly the pitch tracker resets: Fast or Slow, and the time of the preset shown. A double click on the
/// slider restores the preset's default. Changes reach the detector at once.
class TrackerResetScreen : public FormScreen {
    Q_OBJECT
public:
    explicit TrackerResetScreen(OVConfig& config, QWidget* parent = nullptr);
    Slider* slider() const { return m_slider; }
    /// The slider's double click: the current preset's default.
    void restoreDefault();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Form& form) override;
    OVConfig& m_config;
    Slider* m_slider = nullptr;
};

}  // namespace ov::ui
