#pragma once

#include "ui/common/TuningPageParts.h"

#include <QWidget>

#include <functional>

namespace ov::ui {

/// What other parts of the program put into the tuner page: what every tuning page takes, and the string tuner.
/// Option screens left empty are asked of the shell's Screens.
struct TunerPageParts : TuningPageParts {
    std::function<QWidget*(QWidget* parent)> stringTuner;
};

}  // namespace ov::ui
