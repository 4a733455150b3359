#pragma once

#include <functional>

#include "ui/kit/FormScreen.h"

namespace ov {
class OVConfig;
}

namespace ov::ui {

class Form;

/// The automatic vibrato's options: how long a note waits before its vibrato starts, how deep and how fast it is,
/// whether the rate is chosen automatically, and a return to the defaults. Each change is stored and sounds at once on
/// the notes playing; `changed` is told of each. Main thread only.
class VibratoOptions : public FormScreen {
    Q_OBJECT
public:
    static constexpr double kMaxOnsetSeconds = 3.0;
    static constexpr int kMaxDepthPercent = 100;
    static constexpr int kMaxRate = 60;

    VibratoOptions(OVConfig& config, std::function<void()> changed, QWidget* parent = nullptr);
    /// The onset delay, depth and rate of the defaults; the automatic-rate switch stays as it is.
    void resetToDefault();

private:
    void build(Form& form) override;
    void formChanged() override;
    OVConfig& m_config;
    std::function<void()> m_changed;
};

}  // namespace ov::ui
