/*
 * Edits two stored reset times through one slider, with the preset mode deciding which of them is
 * read, written or restored. The three free functions make that choice, and both the slider's
 * binding and the double click go through them. The slider exists only once build() has run.
 */
#include "ui/tuner/TrackerResetScreen.h"

#include "model/OVConfig.h"
#include "ui/kit/Form.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Slider.h"

#include <QEvent>

namespace ov::ui {

double trackerResetTime(const OVConfig& config) {
    return config.pitch_stats_reset_mode == PitchStatsReset::Fast ? config.pitch_stats_fastreset
                                                                  : config.pitch_stats_slowreset;
}

void setTrackerResetTime(OVConfig& config, double seconds) {
    const float v = static_cast<float>(seconds);
    if (config.pitch_stats_reset_mode == PitchStatsReset::Fast)
        config.pitch_stats_fastreset.set(v);
    else
        config.pitch_stats_slowreset.set(v);
}

double trackerResetDefault(const OVConfig& config) {
    return config.pitch_stats_reset_mode == PitchStatsReset::Fast ? config.pitch_stats_fastreset.defaultValue()
                                                                  : config.pitch_stats_slowreset.defaultValue();
}

TrackerResetScreen::TrackerResetScreen(OVConfig& config, QWidget* parent) : FormScreen(parent), m_config(config) {
    setTitle(tr("Tracker Reset"));
    setContentSizeOnLoad(QSize(380, 320));
}

void TrackerResetScreen::build(Form& form) {
    // The bindings reach the config itself through this reference, so it must outlive the form.
    OVConfig& c = m_config;
    FormSection& s = form.section();
    s.segments(tr("Reset"), {tr("Fast"), tr("Slow")},
               Binding<int>([&c] { return c.pitch_stats_reset_mode == PitchStatsReset::Fast ? 0 : 1; },
                            [&c](int i) {
                                c.pitch_stats_reset_mode.set(i == 0 ? PitchStatsReset::Fast : PitchStatsReset::Slow);
                            }));
    // The mode is looked up at each read and write, so after a switch from Fast to Slow the same
    // slider stands for the slow time.
    s.slider(tr("Time"),
             Binding<double>([&c] { return trackerResetTime(c); }, [&c](double v) { setTrackerResetTime(c, v); }),
             {TrackerResetTimes::kMinimum, TrackerResetTimes::kMaximum, TrackerResetTimes::kStep,
              [](double v) { return tr("%1 sec").arg(numberLocale().toString(v, 'f', 1)); }});
    // Must directly follow the slider() call, because lastRow() is searched for the slider just
    // added.
    m_slider = s.lastRow()->findChild<Slider*>();
    m_slider->installEventFilter(this);
    m_slider->setToolTip(tr("Double-click for the preset's default"));
    s.footer(
        tr("This defines how quickly the pitch and duration tracker will reset when no playing is detected. "
           "You can set the preferred time for both the Fast and Slow presets."));
}

bool TrackerResetScreen::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the event here, so the slider does not handle the double click as well.
    if (watched == m_slider && event->type() == QEvent::MouseButtonDblClick) {
        restoreDefault();
        return true;
    }
    return FormScreen::eventFilter(watched, event);
}

void TrackerResetScreen::restoreDefault() {
    setTrackerResetTime(m_config, trackerResetDefault(m_config));
    // The setting was changed without the slider, so the form has to read it again.
    if (m_form) m_form->refresh();
}

}  // namespace ov::ui
