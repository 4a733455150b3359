#include "ui/sounds/VibratoOptions.h"

#include <cmath>

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "ui/kit/Form.h"

namespace ov::ui {

namespace {
constexpr QSize kPreferredSize{340, 360};
}  // namespace

VibratoOptions::VibratoOptions(TunerAppDelegate& app, QWidget* parent) : FormScreen(parent), m_app(app) {
    setTitle(tr("Vibrato Options"));
    setPreferredContentSize(kPreferredSize);
}

void VibratoOptions::build(Form& form) {
    QuilAudio::SimpleSampleRenderer& r = m_app.renderer();
    OVConfig& c = m_app.globals().config;
    form.section(tr("Auto Vibrato"))
        .slider(tr("Onset Delay"),
                Binding<double>([&r] { return double(r.autoVibratoOnsetDelay()); },
                                [&r, &c](double v) {
                                    r.setAutoVibratoOnsetDelay(float(v));
                                    c.autovib_onset_delay.set(float(v));
                                }),
                {0.0, kMaxOnsetSeconds, 0.1, [](double v) { return tr("%1 s").arg(v, 0, 'f', 1); }})
        .slider(
            tr("Depth"),
            Binding<double>([&r] { return double(r.autoVibratoDepth()) * 100.0; },
                            [&r, &c](double v) {
                                r.setAutoVibratoDepth(float(std::lround(v)) * 0.01f);
                                c.autovib_depth.set(r.autoVibratoDepth());
                            }),
            {0.0, double(kMaxDepthPercent), 1.0, [](double v) { return QStringLiteral("%1%").arg(std::lround(v)); }})
        .slider(tr("Rate"),
                Binding<double>([&r] { return double(r.autoVibratoRate()); },
                                [&r, &c](double v) {
                                    r.setAutoVibratoRate(float(std::lround(v)));
                                    c.autovib_rate.set(r.autoVibratoRate());
                                }),
                {0.0, double(kMaxRate), 1.0, [](double v) { return QString::number(std::lround(v)); }})
        .toggle(tr("Automatic Rate"), Binding<bool>([&r] { return r.autoVibratoRateAuto.load(); },
                                                    [&r, &c](bool on) {
                                                        r.autoVibratoRateAuto = on;
                                                        c.autovib_rate_auto.set(on);
                                                    }))
        .button(tr("Reset to Default"), [this] { resetToDefault(); });
}

void VibratoOptions::formChanged() { m_app.settingsChanged(); }

void VibratoOptions::resetToDefault() {
    QuilAudio::SimpleSampleRenderer& r = m_app.renderer();
    OVConfig& c = m_app.globals().config;
    c.autovib_onset_delay.set(c.autovib_default_onset_delay);
    c.autovib_depth.set(c.autovib_default_depth);
    c.autovib_rate.set(c.autovib_default_rate);
    r.setAutoVibratoOnsetDelay(c.autovib_onset_delay);
    r.setAutoVibratoDepth(c.autovib_depth);
    r.setAutoVibratoRate(c.autovib_rate);
    m_app.settingsChanged();
    if (m_form) m_form->refresh();
}

}  // namespace ov::ui
