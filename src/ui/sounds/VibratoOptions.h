#pragma once

#include "ui/kit/FormScreen.h"

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Form;

/// The automatic vibrato's options: how long a note waits before its vibrato starts, how deep and how fast it is,
/// whether the rate is chosen automatically, and a return to the defaults. Each change sounds at once on the notes
/// playing; the rows show the renderer's values. Main thread only.
class VibratoOptions : public FormScreen {
    Q_OBJECT
public:
    static constexpr double kMaxOnsetSeconds = 3.0;
    static constexpr int kMaxDepthPercent = 100;
    static constexpr int kMaxRate = 60;

    explicit VibratoOptions(TunerAppDelegate& app, QWidget* parent = nullptr);
    /// The onset delay, depth and rate of the defaults; the automatic-rate switch stays as it is.
    void resetToDefault();

private:
    void build(Form& form) override;
    void formChanged() override;
    TunerAppDelegate& m_app;
};

}  // namespace ov::ui
