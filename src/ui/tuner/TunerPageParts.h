#pragma once

#include "model/ConfigEnums.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace QuilAudio {
struct TunerState;
}

namespace ov {
class OVConfig;
}

namespace ov::ui {

struct NoteReading;
class ViewController;

/// A tuning display the tuner page feeds on every poll step: the target or the tuner bar. The page owns it.
class TunerDisplayFeed {
public:
    virtual ~TunerDisplayFeed() = default;
    virtual QWidget* widget() = 0;
    /// The thresholds of the instrument family and its skill level changed.
    virtual void setupCentThresholds(const OVConfig& config, InstrumentFamily family) = 0;
    /// The display settings changed.
    virtual void updateOptions(const OVConfig& config) = 0;
    /// One poll step, after the page has stored the reading. With a steady note the display shows the note,
    /// its consistency, the onset and the offset (`reading.cents`); with an unsteady or no note it shows no
    /// offset (0) at the level `magnitude`, and the timbre of `state`.
    virtual void show(const NoteReading& reading, const QuilAudio::TunerState& state, float magnitude) = 0;
    virtual void setIdle(bool idle) = 0;
};

/// What other parts of the program put into the tuner page: the displays, the panels' contents and the option
/// screens. Whatever is left empty, the page leaves out or shows as unavailable.
struct TunerPageParts {
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> targetDisplay;
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> tunerBar;
    /// The pitch statistics bar under the note read-out.
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> statisticsBar;
    /// The twelve-note wheel around the target (under it, in the same square).
    std::function<QWidget*(QWidget* parent)> toneWheel;
    std::function<QWidget*(QWidget* parent)> metronomePanel;
    std::function<QWidget*(QWidget* parent)> basicMetronomePanel;
    std::function<QWidget*(QWidget* parent)> mixerPanel;
    std::function<QWidget*(QWidget* parent)> stringTuner;
    /// The recorder side bar's content; without it the side bar holds only its title and close button.
    std::function<QWidget*(QWidget* parent)> recorderPanel;
    // Option screens, presented by the page in its popovers.
    std::function<ViewController*()> modeSkillChooser;
    std::function<ViewController*()> keyTemperamentChooser;
    std::function<ViewController*()> targetConfig;
    std::function<ViewController*()> transposePicker;
    /// Options of the statistics bar, opened by holding the statistics area.
    std::function<ViewController*()> statisticsBarConfig;
};

}  // namespace ov::ui
