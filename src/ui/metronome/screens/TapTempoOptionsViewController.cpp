/*
 * Fills a settings form with rows bound to live state, so there is no apply step: a row reads
 * through its getter and writes through its setter. The tap tempo rows work on the configuration,
 * the lock goes through the two functions handed to the constructor, and the silencing rows edit
 * the automation preset through the group document.
 */
#include "ui/metronome/screens/TapTempoOptionsViewController.h"

#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "ui/kit/Form.h"

#include <cmath>
#include <type_traits>

namespace ov::ui {

namespace {
constexpr QSize kPreferredSize{340, 420};
constexpr double kMinSilence = 0.05, kMaxSilence = 0.95;
}  // namespace

TapTempoOptionsViewController::TapTempoOptionsViewController(const MetronomeContext& context,
                                                             std::function<bool()> locked,
                                                             std::function<void(bool)> setLocked, QWidget* parent)
    : FormScreen(parent), m_context(context), m_locked(std::move(locked)), m_setLocked(std::move(setLocked)) {
    setTitle(tr("Tap Tempo"));
    setPreferredContentSize(kPreferredSize);
}

void TapTempoOptionsViewController::build(Form& form) {
    OVConfig& config = m_context.config;
    form.section()
        .stepper(tr("Average"), config.tap_tempo_average,
                 {.format = [](int n) { return n < 2 ? tr("%1 beat").arg(n) : tr("%1 beats").arg(n); }})
        .toggle(tr("Update Every Beat"), config.tap_tempo_update_every);
    form.section()
        .toggle(tr("Show Consistency Circle"), config.tap_tempo_show_circle)
        .toggle(tr("Measure Consistency Only"), Binding<bool>(m_locked, m_setLocked))
        .footer(tr("When Measure Consistency Only is enabled the tempo is locked and will not change."));
    // The bindings below keep this reference and read it at each get, so the preset must stay in
    // place while the form is in use. Writes go through editAutomation() and not through the
    // reference.
    const MetroPreset& automate = m_context.groups.automation();
    // Binds a row to one member in that member's own type, which the remove_cvref_t below strips
    // of reference and const. The silence ratio has a binding of its own because the slider works
    // in double and the value is written back as float.
    auto field = [this, &automate](auto MetroPreset::*member) {
        using T = std::remove_cvref_t<decltype(automate.*member)>;
        return Binding<T>(
            [&automate, member] { return automate.*member; },
            [this, member](T v) { m_context.groups.editAutomation([&](MetroPreset& a) { a.*member = v; }); });
    };
    form.section()
        .toggle(tr("Random Beat Silencing"), field(&MetroPreset::random_beat_silence))
        .slider(
            tr("Silence Chance"),
            Binding<double>([&automate] { return double(automate.random_beat_silence_ratio); },
                            [this](double v) {
                                m_context.groups.editAutomation(
                                    [v](MetroPreset& a) { a.random_beat_silence_ratio = float(v); });
                            }),
            {kMinSilence, kMaxSilence, 0.0, [](double v) { return QStringLiteral("%1%").arg(std::lround(v * 100)); }})
        .visibleWhen([&automate] { return automate.random_beat_silence; })
        .toggle(tr("Always Play Downbeats"), field(&MetroPreset::never_silence_downbeat))
        .visibleWhen([&automate] { return automate.random_beat_silence; });
}

}  // namespace ov::ui
