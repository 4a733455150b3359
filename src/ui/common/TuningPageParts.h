#pragma once

#include "ui/common/TunerDisplayFeed.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace ov::ui {

class ViewController;

/// What other parts of the program put into a page that shows the note heard on a tuning display (the tuner and
/// the analysis page): the displays, the panels' contents and the option screens. Whatever is left empty, the page
/// leaves out or shows as unavailable.
struct TuningPageParts {
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> targetDisplay;
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> tunerBar;
    /// The pitch statistics bar next to the note read-out.
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> statisticsBar;
    std::function<QWidget*(QWidget* parent)> metronomePanel;
    std::function<QWidget*(QWidget* parent)> basicMetronomePanel;
    std::function<QWidget*(QWidget* parent)> mixerPanel;
    /// The recorder side bar's content; without it the side bar holds only its title and close button.
    std::function<QWidget*(QWidget* parent)> recorderPanel;
    /// The record and play panel, which a swipe to the right on the record button presents over it.
    std::function<ViewController*()> recordPanel;
    // Option screens, presented by the page in its popovers.
    std::function<ViewController*()> modeSkillChooser;
    std::function<ViewController*()> keyTemperamentChooser;
    std::function<ViewController*()> transposePicker;
    std::function<ViewController*()> targetConfig;
    /// Options of the statistics bar, opened by holding the statistics area.
    std::function<ViewController*()> statisticsBarConfig;
};

}  // namespace ov::ui
