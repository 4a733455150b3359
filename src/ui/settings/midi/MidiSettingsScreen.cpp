#include "ui/settings/midi/MidiSettingsScreen.h"

#include <QHBoxLayout>

#include "midi/OSCManager.h"
#include "model/OVConfig.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {

namespace {

constexpr int kChannels = 16;
constexpr double kPortNameMinimumScale = 0.75;
constexpr char kSourceProperty[] = "ovMidiSource";
constexpr char kNameProperty[] = "ovMidiPort";
constexpr char kClockProperty[] = "ovMidiClock";

}  // namespace

MidiSettingsScreen::MidiSettingsScreen(QuilAudio::OSCManager& manager, OVConfig& config, QWidget* parent)
    : FormScreen(parent), m_manager(manager), m_config(config) {
    setTitle(tr("MIDI"));
    // The ports come and go while the screen is away.
    setRebuildOnAppear(true);
}

void MidiSettingsScreen::viewWillAppear() {
    FormScreen::viewWillAppear();
    m_rescan = uiScheduler().callAfter(kRescanDelaySeconds, [this] { rescan(); });
}

void MidiSettingsScreen::rescan() {
    m_manager.rescanMidiDevices();
    if (m_form) m_form->rebuild();
}

void MidiSettingsScreen::build(Form& form) {
    QuilAudio::OSCManager& m = m_manager;
    OVConfig& c = m_config;

    // The input channel's slider starts at 0, which takes every channel.
    form.section(tr("Channels"))
        .slider(tr("In Channel"),
                Binding<double>([&m] { return m.options.omni_in_mode ? 0.0 : m.options.midi_in_chan_start + 1.0; },
                                [&m](double v) {
                                    const int channel = int(v + 0.5);
                                    if (channel == 0) {
                                        m.options.omni_in_mode = true;
                                    } else {
                                        m.setMidiInChannel(channel - 1);
                                        m.options.omni_in_mode = false;
                                    }
                                    m.publishOptions();
                                }),
                {.minimum = 0,
                 .maximum = kChannels,
                 .step = 1,
                 .format = [](double v) { return v < 0.5 ? tr("OMNI") : QString::number(int(v + 0.5)); }})
        .slider(tr("Out Channel"),
                Binding<double>([&m] { return m.options.midi_out_chan_start + 1.0; },
                                [&m](double v) {
                                    m.setMidiOutChannel(int(v + 0.5) - 1);
                                    m.publishOptions();
                                }),
                {.minimum = 1, .maximum = kChannels, .step = 1, .format = [](double v) {
                     return QString::number(int(v + 0.5));
                 }});

    form.section(tr("Options"))
        .toggle(tr("Use App Transpose"), c.transpose_midi_input)
        .caption(tr("Incoming notes are played with the transposition of the program's own keyboards."))
        .segments(tr("Sustain"), {tr("Pedal"), tr("Toggle"), tr("Ignore")},
                  Binding<int>([&c] { return int(c.midi_sustain_mode.get()); },
                               [&c](int i) { c.midi_sustain_mode.set(MidiSustainMode(i)); }))
        .toggle(tr("Send Clock Even When Stopped"), c.send_clock_when_stopped);

    FormSection& inputs = form.section(tr("Input Connections"));
    for (const std::string& name : m.sourceNames())
        inputs.widget(connectionRow(true, name));
    if (m.sourceNames().empty()) inputs.footer(tr("No MIDI sources are connected."));

    FormSection& outputs = form.section(tr("Output Connections"));
    for (const std::string& name : m.destinationNames())
        outputs.widget(connectionRow(false, name));
    if (m.destinationNames().empty()) outputs.footer(tr("No MIDI destinations are connected."));

    form.section(tr("Virtual MIDI"))
        .toggle(tr("Send MIDI Clock"),
                Binding<bool>([&m] { return m.sendVirtualClock(); }, [&m](bool on) { m.setSendVirtualClock(on); }))
        .toggle(tr("Allow Connections"),
                Binding<bool>([&m] { return m.useVirtualPorts(); }, [&m](bool on) { m.setUseVirtualPorts(on); }))
        .footer(tr("Enable to allow other apps to connect to us."));

    form.section(tr("Wireless MIDI"))
        .toggle(tr("Network Session"), Binding<bool>([] { return false; }, [](bool) {}))
        .enabledWhen([] { return false; })
        .caption(tr("Network MIDI sessions with other computers are not offered yet."))
        .footer(tr("Bluetooth MIDI devices are paired in the system's Bluetooth settings; once paired, they are "
                   "listed under Input Connections and Output Connections."));
}

QWidget* MidiSettingsScreen::connectionRow(bool source, const std::string& name) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(metrics::kGrid);
    // Port names are long and unbroken ("client-03:port"): the name gives way, the buttons never do.
    auto* title = new FitLabel(QString::fromStdString(name), row);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setFont(Theme::font(FontRole::Body, 16));
    title->setMinimumScale(kPortNameMinimumScale);
    title->setToolTip(QString::fromStdString(name));
    layout->addWidget(title, 1);
    bool voice = false, clock = false;
    const bool known =
        source ? m_manager.getSourceAllow(name, voice, clock) : m_manager.getDestinationAllow(name, voice, clock);
    for (const bool isClock : {false, true}) {
        const QString text = source ? (isClock ? tr("CLOCK INPUT") : tr("NOTE INPUT"))
                                    : (isClock ? tr("CLOCK OUTPUT") : tr("NOTE OUTPUT"));
        auto* button = new Button(text, row);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setCheckable(true);
        button->setChecked(known && (isClock ? clock : voice));
        button->setProperty(kSourceProperty, source);
        button->setProperty(kNameProperty, QString::fromStdString(name));
        button->setProperty(kClockProperty, isClock);
        // The port is named, not counted: a list that changed since the row was built never turns another one.
        button->onClick([this, button, source, name, isClock] {
            const bool on = button->isChecked();
            if (source)
                m_manager.setSourceAllow(name, on, isClock);
            else
                m_manager.setDestinationAllow(name, on, isClock);
        });
        layout->addWidget(button);
    }
    return row;
}

Button* MidiSettingsScreen::connectionButton(bool source, const std::string& name, bool clock) const {
    if (!m_form) return nullptr;
    for (Button* b : m_form->findChildren<Button*>())
        if (b->property(kNameProperty).isValid() && b->property(kSourceProperty).toBool() == source &&
            b->property(kNameProperty).toString().toStdString() == name &&
            b->property(kClockProperty).toBool() == clock)
            return b;
    return nullptr;
}

}  // namespace ov::ui
