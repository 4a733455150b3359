/*
 * Binds the sliders and the switch of a form to the automatic vibrato's settings in the
 * configuration. Edits in the form reach the owner through formChanged(), while resetToDefault()
 * writes the settings itself and so has to notify the owner and refresh the form.
 */
#include "ui/sounds/VibratoOptions.h"

#include <cmath>

#include "model/OVConfig.h"
#include "ui/kit/Form.h"

namespace ov::ui {

namespace {
constexpr QSize kPreferredSize{340, 360};
}  // namespace

VibratoOptions::VibratoOptions(OVConfig& config, std::function<void()> changed, QWidget* parent)
    : FormScreen(parent), m_config(config), m_changed(std::move(changed)) {
    setTitle(tr("Vibrato Options"));
    setPreferredContentSize(kPreferredSize);
}

void VibratoOptions::build(Form& form) {
    // The bindings keep this reference after build() returns, so the configuration must outlive
    // the form. Depth is stored as a fraction: 0.25 shows as 25, and a slider value of 25.3 is
    // rounded to 25 and stored as 0.25.
    OVConfig& c = m_config;
    form.section(tr("Auto Vibrato"))
        .slider(tr("Onset Delay"), c.autovib_onset_delay,
                {0.0, kMaxOnsetSeconds, 0.1, [](double v) { return tr("%1 s").arg(v, 0, 'f', 1); }})
        // The depth in whole percent, the rate in whole steps.
        .slider(
            tr("Depth"),
            Binding<double>([&c] { return double(c.autovib_depth) * 100.0; },
                            [&c](double v) { c.autovib_depth.set(float(std::lround(v)) * 0.01f); }),
            {0.0, double(kMaxDepthPercent), 1.0, [](double v) { return QStringLiteral("%1%").arg(std::lround(v)); }})
        .slider(tr("Rate"),
                Binding<double>([&c] { return double(c.autovib_rate); },
                                [&c](double v) { c.autovib_rate.set(float(std::lround(v))); }),
                {0.0, double(kMaxRate), 1.0, [](double v) { return QString::number(std::lround(v)); }})
        .toggle(tr("Automatic Rate"), c.autovib_rate_auto)
        .button(tr("Reset to Default"), [this] { resetToDefault(); });
}

void VibratoOptions::formChanged() {
    if (m_changed) m_changed();
}

void VibratoOptions::resetToDefault() {
    OVConfig& c = m_config;
    c.autovib_onset_delay.set(c.autovib_default_onset_delay);
    c.autovib_depth.set(c.autovib_default_depth);
    c.autovib_rate.set(c.autovib_default_rate);
    // Told once, after all three values are in place.
    if (m_changed) m_changed();
    // Without this the sliders would go on showing the old values.
    if (m_form) m_form->refresh();
}

}  // namespace ov::ui
