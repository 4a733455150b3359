/*
 * Builds the option forms for audio, analysis, the external display and the pedals. Rows bind
 * straight to settings of the shared OVConfig, or through a getter and setter where the control
 * shows another unit or index than the one stored. What depends on the machine comes in through
 * optional callbacks, checked before they are called. Several of these are read once per build and
 * kept by the rows, so the audio, video and pedal screens are rebuilt when they appear. The pedal
 * form stores nothing and only reports.
 */
#include "ui/settings/OptionScreens.h"

#include "model/OVConfig.h"
#include "platform/PedalButtons.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

// The floor stands for no noise at all: silenceDecibels and silenceLevel both tie it to a level of
// 0, which a logarithm can't reach.
constexpr double kSilenceFloorDb = -90.0, kSilenceTopDb = -20.0;
constexpr double kVolumeFloorDb = -60.0, kVolumeTopDb = 12.0;
constexpr double kLogFactorMin = 10.0, kLogFactorMax = 200.0;

QString decibels(double db) { return QObject::tr("%1 dB").arg(std::lround(db)); }
QString percent(double fraction) { return QStringLiteral("%1%").arg(int(fraction * 100.0)); }
QString roundedPercent(double fraction) { return QStringLiteral("%1 %").arg(std::lround(fraction * 100.0)); }

}  // namespace

// ---- Audio

AudioOptionsScreen::AudioOptionsScreen(OVConfig& config, Parts parts, QWidget* parent)
    : FormScreen(parent), m_config(config), m_parts(std::move(parts)) {
    setTitle(tr("Audio Options"));
    // The inputs come and go with the sound server.
    setRebuildOnAppear(true);
}

// Amplitude to decibels: a level of 0.01 gives 20 * -2 = -40. Zero and below never reach the
// logarithm, and levels under about 0.00003 are held at the floor.
double AudioOptionsScreen::silenceDecibels(float level) {
    return level <= 0.0f ? kSilenceFloorDb : std::max(kSilenceFloorDb, 20.0 * std::log10(double(level)));
}

// The inverse of silenceDecibels: 0.05 is 1/20, so -40 dB gives 10 to the power -2, or 0.01. The
// floor stores exactly 0 and not the tiny level it would compute to, so the slider's lowest
// position really means none.
float AudioOptionsScreen::silenceLevel(double db) {
    return db <= kSilenceFloorDb ? 0.0f : float(std::pow(10.0, db * 0.05));
}

// The device lists, the channel count and the two answers about the sound server are taken once
// here, and the rows keep them until the next build. In each chain enabledWhen and caption follow
// the row they are meant for, so a row put between them would take them over.
void AudioOptionsScreen::build(Form& form) {
    OVConfig& c = m_config;
    form.setMaximumColumnWidth(640);
    // The stored device, or the default (listed first) while none is stored or the stored one is gone.
    const auto devices = [&form](const QString& title, Setting<std::string>& port, std::vector<DeviceChoice> offered,
                                 const QString& none) {
        FormSection& section = form.section(title);
        // The row closures outlive this call, so they hold copies of the device list; the setting
        // is held by reference, since it belongs to the config.
        auto chosen = [&port, offered] {
            for (size_t i = 0; i < offered.size(); ++i)
                if (offered[i].id == port.get()) return int(i);
            // Row 0 is only shown as chosen, nothing is written: the stored id stays, and its
            // device is marked again once it is back in the list.
            return 0;
        };
        // A row's number is its device's index in the list, which the setter uses to find the id
        // to store.
        for (size_t i = 0; i < offered.size(); ++i)
            section.check(offered[i].name,
                          Binding<int>(chosen, [&port, offered](int row) { port.set(offered[size_t(row)].id); }),
                          int(i));
        if (offered.empty()) section.footer(none);
    };
    devices(tr("Input Source"), c.input_port, m_parts.inputs ? m_parts.inputs() : std::vector<DeviceChoice>{},
            tr("The sound server offers no input."));

    // The setting counts channels from 0, with -1 for all of them, while the row shows them from
    // 1: two channels give the range -1 to 1, shown as All, 1 and 2. With no channel seen the
    // range shrinks to -1 alone. A single channel leaves nothing to choose, so the row needs at
    // least two to be enabled.
    const int channels = m_parts.inputChannels ? m_parts.inputChannels() : 0;
    form.section()
        .stepper(
            tr("Input Channel"), c.input_channel,
            {-1, std::max(-1, channels - 1), 1, [](int ch) { return ch < 0 ? tr("All") : QString::number(ch + 1); }})
        .enabledWhen([channels] { return channels > 1; });
    // One answer decides both the row's state and its caption, so the two can't disagree within a
    // build.
    const bool gainSettable = m_parts.inputGainSettable && m_parts.inputGainSettable();
    form.section()
        .slider(tr("Input Gain"), Binding<double>(c.input_gain), {0.0, 1.0, 0.01, roundedPercent})
        .enabledWhen([gainSettable] { return gainSettable; })
        .caption(gainSettable ? QString()
                              : tr("Set in the sound system's own mixer: only the sound server's inputs (PulseAudio, "
                                   "PipeWire) take it from here."));

    devices(tr("Output Device"), c.output_port, m_parts.outputs ? m_parts.outputs() : std::vector<DeviceChoice>{},
            tr("The sound server offers no output."));

    const bool throughServer = m_parts.throughSoundServer && m_parts.throughSoundServer();
    form.section(tr("Output"))
        .slider(tr("Sound Volume"), Binding<double>(c.instrument_volume), {kVolumeFloorDb, kVolumeTopDb, 1.0, decibels})
        .toggle(tr("Mix with Other Programs"), c.allow_mix_with_others)
        .enabledWhen([throughServer] { return throughServer; })
        .caption(throughServer ? tr("Off, other programs' sound is paused or lowered while Orvalta plays.")
                               : tr("Only the sound server (PulseAudio, PipeWire) pauses other programs; here "
                                    "everything mixes."))
        .toggle(tr("Output Only"), c.output_only)
        .caption(tr("No microphone: the tuner hears nothing."))
        .toggle(tr("Play in Background"), c.background_audio)
        .toggle(tr("Drones in Background"), c.allow_background_drone)
        .toggle(tr("Limit Volume"), c.auto_limit_volume)
        .slider(tr("Bluetooth Silence Fill"),
                Binding<double>([&c] { return silenceDecibels(c.bt_silence_mitigation); },
                                [&c](double db) { c.bt_silence_mitigation.set(silenceLevel(db)); }),
                {kSilenceFloorDb, kSilenceTopDb, 1.0, decibels})
        .caption(tr("A faint noise that keeps Bluetooth speakers from dropping the start of a sound."));

    // The reverb record is one handle: each edit writes the whole record, and the sounds applier hears it.
    const auto edited = [this](auto change) {
        // Starting from the current record keeps the fields that are not edited: moving Damping
        // leaves the room size and the switch as they were.
        ReverbParams r = m_config.reverb;
        change(r);
        m_config.reverb.set(r);
    };
    // Makes a slider's binding from a pointer to a member of the record. The getter reads the
    // record afresh on each call, and the setter narrows the slider's double to the record's
    // float. Both closures hold copies of what they need, as they are used after build has
    // returned.
    auto reverb = [this, edited](auto member) {
        return Binding<double>([this, member] { return double(m_config.reverb.get().*member); },
                               [edited, member](double v) { edited([&](ReverbParams& r) { r.*member = float(v); }); });
    };
    form.section(tr("Reverb"))
        .toggle(tr("Reverb"), Binding<bool>([&c] { return c.reverb->active; },
                                            [edited](bool on) { edited([&](ReverbParams& r) { r.active = on; }); }))
        .slider(tr("Room Size"), reverb(&ReverbParams::room_size), {0.0, 1.0, 0.01, percent})
        .slider(tr("Reverb Send"), Binding<double>(c.reverb_send), {0.0, 1.0, 0.01, percent})
        .slider(tr("Damping"), reverb(&ReverbParams::damping), {0.0, 1.0, 0.01, percent})
        .segments(tr("Reverb Type"), {tr("Dense"), tr("Classic")},
                  Binding<int>([&c] { return c.reverb->zitamode ? 0 : 1; },
                               [edited](int i) { edited([&](ReverbParams& r) { r.zitamode = i == 0; }); }))
        .toggle(tr("Record Input Reverb"), c.record_input_reverb);

    // The row is handed a function that makes the screen, not the screen itself. Without
    // vibratoOptions that function gives null, and the row is disabled.
    FormSection& vibrato = form.section();
    vibrato.push(tr("Auto Vibrato"), [this] { return m_parts.vibratoOptions ? m_parts.vibratoOptions() : nullptr; });
    if (!m_parts.vibratoOptions) vibrato.enabledWhen([] { return false; });
}

// ---- Analysis

AnalysisOptionsScreen::AnalysisOptionsScreen(OVConfig& config, Parts parts, QWidget* parent)
    : FormScreen(parent), m_config(config), m_parts(std::move(parts)) {
    setTitle(tr("Analysis Options"));
}

// Folds two stored switches into one index. Outside the measurement mode the answer is 0 whatever
// the log switch holds, so Log shows only when both are on.
int AnalysisOptionsScreen::waveformSegment(const OVConfig& c) {
    if (!c.measurement_mode) return 0;
    return c.waveform_log_scaled ? 2 : 1;
}

// The inverse of waveformSegment: 0 clears both switches, 1 sets the measurement mode alone, 2
// sets both.
void AnalysisOptionsScreen::setWaveformSegment(OVConfig& c, int segment) {
    // The log scale first, so that the measurement mode's restart finds the peaks as they will be.
    c.waveform_log_scaled.set(segment == 2);
    c.measurement_mode.set(segment >= 1);
}

void AnalysisOptionsScreen::build(Form& form) {
    OVConfig& c = m_config;
    form.setMaximumColumnWidth(640);
    form.section()
        .toggle(tr("Analyze Playback"), c.analyze_playback)
        .caption(tr("While a recording plays, the tuner and the plots follow the recording instead of the "
                    "microphone."))
        .toggle(tr("Filled Spectrum"), c.filled_spectral_plot_new)
        .toggle(tr("Tenth of a Cent"), c.show_tenth_cent);
    // The mode's binding and the condition of Log Factor both go through waveformSegment, so the
    // factor can be moved exactly when the chooser shows Log.
    form.section(tr("Waveform"))
        .segments(tr("Mode"), {tr("Default"), tr("Measure"), tr("Log")},
                  Binding<int>([&c] { return waveformSegment(c); }, [&c](int s) { setWaveformSegment(c, s); }))
        .slider(tr("Log Factor"), Binding<double>(c.waveform_log_factor),
                {kLogFactorMin, kLogFactorMax, 1.0, [](double v) { return QString::number(int(v)); }})
        .enabledWhen([&c] { return waveformSegment(c) == 2; })
        .footer(tr("Measure takes the input as the device delivers it, without the system's processing; Log also "
                   "draws the waveform's peaks in decibels, scaled by the factor."));

    FormSection& actions = form.section(tr("Practice Diary and Caches"));
    // The row is looked up by its title when pressed, to give the export something to anchor to;
    // the two strings must stay equal.
    actions.button(tr("Export Statistics Database"), [this] {
        if (m_parts.exportStatistics) m_parts.exportStatistics(m_form->rowNamed(tr("Export Statistics Database")));
    });
    actions.button(tr("Recalculate Streaks"), [this] {
        if (m_parts.rebuildStreaks) m_parts.rebuildStreaks();
    });
    // Unlike its neighbours this button does not call its callback directly:
    // confirmResetStatistics asks first.
    actions.button(
        tr("Reset Statistics"), [this] { confirmResetStatistics(); }, ActionStyle::Destructive);
    actions.button(tr("Clear Cached Peaks"), [this] {
        if (m_parts.clearCachedPeaks) m_parts.clearCachedPeaks();
    });
}

// Only the Delete action reaches the resetStatistics callback; Cancel carries an empty action.
void AnalysisOptionsScreen::confirmResetStatistics() {
    auto* alert = new Alert(tr("Confirm"), tr("This will delete all your usage history!"));
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->addAction(
        tr("Delete"),
        [this] {
            if (m_parts.resetStatistics) m_parts.resetStatistics();
        },
        ActionStyle::Destructive);
    alert->show(this);
}

// ---- External display

VideoOptionsScreen::VideoOptionsScreen(OVConfig& config, Display display, QWidget* parent)
    : FormScreen(parent), m_config(config), m_display(std::move(display)) {
    setTitle(tr("Video Options"));
    setRebuildOnAppear(true);
}

void VideoOptionsScreen::build(Form& form) {
    OVConfig& c = m_config;
    form.setMaximumColumnWidth(640);
    form.section()
        .toggle(tr("External Display Output"), c.external_video_enabled)
        .footer(tr("Provides dedicated external video output when enabled.  For screen mirroring, disable video "
                   "output above."));
    // Sampled once per build for the footer's wording; the chooser's own test below asks the
    // display again each time it is called.
    const bool hd = m_display.hasHD && m_display.hasHD();
    const bool wide = m_display.hasWideHD && m_display.hasWideHD();
    // The segment's index is cast to ExternalVideoResolution and back, so the titles must stand in
    // the order of that enum's values. The footer names the first limit that applies: nothing with
    // wide HD, the missing wide mode with HD alone, and otherwise the standard resolution.
    form.section()
        .segments(tr("Resolution"), {tr("Standard"), tr("HD"), tr("Wide HD")},
                  Binding<int>([&c] { return int(c.external_video_res.get()); },
                               [&c](int i) { c.external_video_res.set(ExternalVideoResolution(i)); }),
                  // A resolution the display can't show can't be chosen.
                  [this](int i) {
                      if (i == 1) return m_display.hasHD && m_display.hasHD();
                      if (i == 2) return m_display.hasWideHD && m_display.hasWideHD();
                      return true;
                  })
        .segments(tr("Theme"), {tr("Dark"), tr("Light")},
                  Binding<int>([&c] { return c.external_video_light_theme ? 1 : 0; },
                               [&c](int i) { c.external_video_light_theme.set(i == 1); }))
        .toggle(tr("Show Waveform"), c.external_video_waveform_shown)
        .toggle(tr("Show Spectrum"), c.external_video_spectrum_shown)
        .toggle(tr("Show Metronome"), c.external_video_metro)
        .footer(wide ? QString()
                : hd ? tr("The display offers no wide HD mode.")
                     : tr("The resolution stays standard until a display with HD modes is connected."));
}

// ---- Pedals

PedalsScreen::PedalsScreen(PedalButtons* pedals, QWidget* parent) : FormScreen(parent), m_pedals(pedals) {
    setTitle(tr("Pedals"));
    setRebuildOnAppear(true);
    // The rebuild runs build again, so a pedal plugged in while the screen is open gets its row.
    // With the screen as context the connection ends when the screen is destroyed.
    if (m_pedals) connect(m_pedals, &PedalButtons::devicesChanged, this, [this] { form()->rebuild(); });
}

void PedalsScreen::build(Form& form) {
    form.setMaximumColumnWidth(640);
    FormSection& list = form.section(tr("Connected Pedals"));
    // Without a reader the list is empty too, but the footer then says that pedals are not
    // listened for, rather than that none is connected.
    const QStringList names = m_pedals ? m_pedals->pedalNames() : QStringList();
    for (const QString& name : names)
        list.widget(new QWidget, name);
    if (names.isEmpty()) list.footer(m_pedals ? tr("No pedal is connected.") : tr("Pedals are not listened for."));
    // Added to the explanation only when above 0. As the last argument of tr the count fills in %n
    // and picks the plural form in a translation.
    const int unreadable = m_pedals ? m_pedals->unreadableCount() : 0;
    FormSection& about = form.section();
    about.footer(
        tr("Pedals that type keys work like a keyboard and need nothing here: bind their keys under Remote Control "
           "Commands. Pedals with buttons of their own are read from the system's input devices.") +
        (unreadable > 0 ? QStringLiteral(" ") + tr("%n input device(s) can't be read by you: a pedal among them "
                                                   "needs a rule of the system that gives you access to it.",
                                                   nullptr, unreadable)
                        : QString()));
}

}  // namespace ov::ui
