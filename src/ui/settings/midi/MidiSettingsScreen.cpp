/*
 * Builds the form for MIDI channels, port permissions, virtual ports and the network session, and
 * rebuilds it whenever the lists behind it change. Values are read from and written to the manager
 * and the configuration through bindings; the screen itself keeps only the typed host, its error
 * and what it last showed of the session. Appearing starts the search for sessions and a delayed
 * port rescan, and disappearing stops the search. The session is fetched through session(), which
 * also moves the change signal to the current object, so it has to run before the functions that
 * read m_watched. A change signal rebuilds the form only if the text from networkShown() differs
 * from the one recorded at the last build.
 */
#include "ui/settings/midi/MidiSettingsScreen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "midi/MidiEndpoints.h"
#include "midi/NetworkMidiDiscovery.h"
#include "midi/NetworkMidiService.h"
#include "midi/OSCManager.h"
#include "model/OVConfig.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {

namespace {

// Channels are shown as 1 to 16 but stored as 0 to 15, so the bindings below add or subtract one.
constexpr int kChannels = 16;
// Used both for the label's least scale and for the width at which a row breaks in two. The two
// uses have to agree, or a name would be cut off before the buttons move down.
constexpr double kPortNameMinimumScale = 0.75;
// These properties mark the buttons with the port or host they act on; connectionButton() and
// hostButton() find them again by these marks after a rebuild has replaced the widgets.
constexpr char kSourceProperty[] = "ovMidiSource";
constexpr char kNameProperty[] = "ovMidiPort";
constexpr char kClockProperty[] = "ovMidiClock";
constexpr char kHostProperty[] = "ovMidiHost";

/// A port's row: its name with its two buttons beside it, or the buttons under it where the name would not fit
/// beside them at the least size it may take. The row places its children itself and tells the form the height a
/// width needs, so a narrowed window gives it the second line before the buttons move there.
class ConnectionRow final : public QWidget {
public:
    explicit ConnectionRow(const QString& name) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag in the size policy a layout would not ask for heightForWidth(), and
        // the second line would get no room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Port names are long and unbroken ("client-03:port"): the name gives way, the buttons never do.
        m_title = new FitLabel(name, this);
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_title->setFont(Theme::font(FontRole::Body, 16));
        m_title->setMinimumScale(kPortNameMinimumScale);
        m_title->setToolTip(name);
        // This minimum is also the floor of lineHeight(), so a row without buttons, or with low
        // ones, still has the full touch height.
        m_title->setMinimumHeight(metrics::kTouch);
    }
    // The button goes into the list first, because the size hints that updateGeometry() makes the
    // layout ask for again are summed from that list.
    void addButton(Button* button) {
        m_buttons.push_back(button);
        updateGeometry();
        place();
    }

    QSize sizeHint() const override { return {besideWidth(), lineHeight()}; }
    // Only the buttons count towards the least width. A minimum that included the name would keep
    // the row from ever becoming narrow enough to stack.
    QSize minimumSizeHint() const override { return {buttonsWidth(), lineHeight()}; }
    bool hasHeightForWidth() const override { return true; }
    // Takes its decision from stackedAt(), as place() does, so the height reserved and the
    // arrangement drawn match at any width.
    int heightForWidth(int width) const override { return stackedAt(width) ? 2 * lineHeight() : lineHeight(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        place();
    }

private:
    int lineHeight() const {
        int height = m_title->minimumHeight();
        for (const Button* b : m_buttons)
            height = std::max(height, b->sizeHint().height());
        return height;
    }
    // One gap is counted for each button, including the one between the name and the first button;
    // place() steps by the same amounts.
    int buttonsWidth() const {
        int width = 0;
        for (const Button* b : m_buttons)
            width += b->sizeHint().width() + metrics::kGrid;
        return width;
    }
    int besideWidth() const {
        // The name counts at its smallest allowed size: one that is 200 pixels wide at full size
        // needs 150 here, plus the buttons. The row therefore stays on one line while shrinking
        // the name is enough.
        return int(QFontMetrics(m_title->font()).horizontalAdvance(m_title->text()) * kPortNameMinimumScale) +
               buttonsWidth();
    }
    bool stackedAt(int width) const { return width < besideWidth(); }
    void place() {
        // The buttons keep their own size at the right edge: on the name's line, or on a line of their own under it.
        const bool stacked = stackedAt(width());
        const int line = lineHeight();
        const int top = stacked ? line : 0;
        int x = width();
        // Runs from the last button to the first, since x moves leftwards from the right edge; on
        // screen they stand in the order they were added. With a width of 400, two buttons of 100
        // and a gap of 8, they land at 300 and 192, and the name gets 184.
        for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
            const QSize size = (*it)->sizeHint();
            x -= size.width();
            (*it)->setGeometry(x, top + (line - size.height()) / 2, size.width(), size.height());
            x -= metrics::kGrid;
        }
        // Stacked, the name has the whole first line to itself. Otherwise it ends where the loop
        // left x, which is the width less buttonsWidth().
        m_title->setGeometry(0, 0, stacked ? width() : std::max(0, x), line);
    }

    FitLabel* m_title;
    std::vector<Button*> m_buttons;
};

}  // namespace

MidiSettingsScreen::MidiSettingsScreen(QuilAudio::OSCManager& manager, OVConfig& config, QWidget* parent)
    : FormScreen(parent), m_manager(manager), m_config(config) {
    setTitle(tr("MIDI"));
    // The ports come and go while the screen is away.
    setRebuildOnAppear(true);
}

// Browsing starts at once, while the port rescan waits for kRescanDelaySeconds, so the form first
// appears with the names the manager already has.
void MidiSettingsScreen::viewWillAppear() {
    FormScreen::viewWillAppear();
    startSessionSearch();
    m_rescan = uiScheduler().callAfter(kRescanDelaySeconds, [this] { rescan(); });
}

void MidiSettingsScreen::viewWillDisappear() {
    FormScreen::viewWillDisappear();
    stopSessionSearch();
}

// The rebuild has to follow the rescan, because build() reads the port names from the manager.
// Before the form exists there is nothing to refresh.
void MidiSettingsScreen::rescan() {
    m_manager.rescanMidiDevices();
    if (m_form) m_form->rebuild();
}

// Runs again on every rebuild and makes all rows anew, so nothing that must survive may live in a
// row's widget. The bindings hold references to the manager and the configuration and read them
// when asked.
void MidiSettingsScreen::build(Form& form) {
    QuilAudio::OSCManager& m = m_manager;
    OVConfig& c = m_config;

    // The input channel's slider starts at 0, which takes every channel: the title says so, and no number shows.
    form.section(tr("Channels"))
        .slider(tr("In Channel"),
                Binding<double>([&m] { return m.options.omni_in_mode ? 0.0 : m.options.midi_in_chan_start + 1.0; },
                                [&m](double v) {
                                    // Rounds to the nearest step: slider value 5 gives 5, is
                                    // stored as channel 4 and is read back as 5. Value 0 switches
                                    // to omni and leaves the stored channel as it was.
                                    const int channel = int(v + 0.5);
                                    if (channel == 0) {
                                        m.options.omni_in_mode = true;
                                    } else {
                                        m.setMidiInChannel(channel - 1);
                                        m.options.omni_in_mode = false;
                                    }
                                    // Comes after both fields are written, so that the channel and
                                    // the omni flag are published together.
                                    m.publishOptions();
                                }),
                {.minimum = 0,
                 .maximum = kChannels,
                 .step = 1,
                 .format = [](double v) { return v < 0.5 ? QString() : QString::number(int(v + 0.5)); }})
        .titleWhen([&m] { return m.options.omni_in_mode ? tr("In Channel - OMNI") : tr("In Channel"); })
        .slider(tr("Out Channel"),
                Binding<double>([&m] { return m.options.midi_out_chan_start + 1.0; },
                                [&m](double v) {
                                    // The slider starts at 1, so the stored channel cannot fall
                                    // below 0: 1 is stored as 0 and 16 as 15. Output has no
                                    // counterpart to omni.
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

    buildNetwork(form);
}

// Returns the manager's current network session, or null without endpoints or a session. Callers
// ask anew each time instead of keeping the pointer, since the session can be replaced or go away
// while the screen lives.
NetworkMidiService* MidiSettingsScreen::session() {
    ov::MidiEndpoints* endpoints = m_manager.endpoints();
    NetworkMidiService* s = endpoints ? endpoints->networkSession() : nullptr;
    if (s != m_watched) {
        // The old connection is dropped before the new one is made, so one session at most can
        // trigger rebuilds.
        QObject::disconnect(m_sessionChanged);
        m_watched = s;
        if (s)
            m_sessionChanged = connect(s, &NetworkMidiService::changed, this, [this] {
                // The signal may come for changes that the form does not show. Comparing first
                // avoids a rebuild that would replace the widgets, and with them the field being
                // typed in, for nothing.
                if (m_form && networkShown() != m_shown) m_form->rebuild();
            });
    }
    return s;
}

// Joins what the network sections depend on into one text that serves only for comparison and is
// never displayed. A value newly shown in those sections has to be added here too, or its changes
// will not cause a rebuild.
QString MidiSettingsScreen::networkShown() const {
    const NetworkMidiService* s = m_watched.data();
    if (!s) return {};
    QStringList parts{s->lastError()};
    // The SSRC is included because the disconnect handlers hold it: a peer that rejoins with the
    // same name, address and port still changes the text, and its row is rebuilt with the new
    // number.
    for (const auto& p : s->peers())
        parts << QString::fromStdString(p.name) + '@' + p.address.toString() + ':' + QString::number(p.port) + '#' +
                     QString::number(p.ssrc);
    if (const ov::MidiEndpoints* e = m_manager.endpoints())
        for (const std::string& name : e->trustedHosts())
            parts << QString::fromStdString(name);
    if (const NetworkMidiDiscovery* d = s->discovery()) {
        parts << QString::number(d->available()) << d->announcedName();
        for (const auto& f : d->services())
            parts << f.name + '@' + f.hostName;
    }
    return parts.join('\n');
}

// The cases go from the most basic obstacle to full operation: no endpoints, switched off, not
// open, open but not announced, announced. Each relies on the earlier ones being ruled out; the
// last two use the session and the discovery without further null checks.
QString MidiSettingsScreen::sessionStatus() const {
    if (!m_manager.endpoints()) return tr("MIDI is not available on this computer, so neither is the network session.");
    const NetworkMidiService* s = m_watched.data();
    if (!m_manager.isNetworkSessionEnabled())
        return tr(
            "Off until you turn it on. While it is on, a session on another computer joins only once you "
            "allow it, or if you allowed it before.");
    // The session's own error text is preferred; the general sentence stands in when there is no
    // session or it reports none.
    if (!s || !s->isOpen())
        return s && !s->lastError().isEmpty() ? s->lastError() : tr("The network session could not be opened.");
    const QString port = QString::number(s->controlPort());
    const NetworkMidiDiscovery* d = s->discovery();
    if (!d || !d->available())
        return tr("\u201C%1\u201D listens on port %2. No Avahi daemon answers, so the session is not announced and "
                  "other sessions are not found: join them by their address under Remote Hosts.")
            .arg(QString::fromStdString(s->name()), port);
    return tr("Announced on the local network as \u201C%1\u201D, port %2.").arg(d->announcedName(), port);
}

void MidiSettingsScreen::buildNetwork(Form& form) {
    QuilAudio::OSCManager& m = m_manager;
    // This call updates m_watched, which networkShown() and sessionStatus() read below. Taken in
    // the other order, they would describe the previous session.
    NetworkMidiService* s = session();
    m_shown = networkShown();
    form.section(tr("Wireless MIDI"))
        .toggle(tr("Network Session"), Binding<bool>([&m] { return m.isNetworkSessionEnabled(); },
                                                     [this, &m](bool on) {
                                                         // The session is switched before the search starts,
                                                         // because startSessionSearch() looks up the current
                                                         // one and does nothing if there is none.
                                                         m.setNetworkSessionEnabled(on);
                                                         if (on) startSessionSearch();
                                                         // The remote hosts come and go with the session.
                                                         if (m_form) m_form->rebuild();
                                                     }))
        .enabledWhen([&m] { return m.endpoints() != nullptr; })
        .caption(sessionStatus())
        .footer(tr("Bluetooth MIDI devices are paired in the system's Bluetooth settings; once paired, they are "
                   "listed under Input Connections and Output Connections."));
    // The remaining sections need an open session, so while it is off or failed both the host list
    // and the allowed computers are left out.
    if (!s || !s->isOpen()) return;

    FormSection& hosts = form.section(tr("Remote Hosts"));
    NetworkMidiDiscovery* discovery = s->discovery();
    // Searching again is offered only while the discovery service answers; without it, hosts are
    // reached through the address field below.
    if (discovery && discovery->available()) hosts.button(tr("Refresh"), [this] { startSessionSearch(); });
    // The sessions found, each with its check mark; then the peers that joined otherwise (by address, or that
    // invited this one), so that every connection can be ended here.
    std::vector<std::string> listed;
    if (discovery) {
        for (const NetworkMidiDiscovery::Service& f : discovery->services()) {
            const NetworkMidiService::Peer* peer = s->peerNamed(f.name);
            // Remembers the names of peers already shown as found sessions, so that the loop over
            // the peers does not list them a second time.
            if (peer) listed.push_back(peer->name);
            // Copies are taken because the click comes later, when the list that f refers to may
            // have changed.
            const QString address = f.address.toString(), name = f.name;
            const quint16 port = f.port;
            hosts.widget(hostRow(f.name, f.hostName.isEmpty() ? address : f.hostName, peer != nullptr,
                                 [this, name, address, port] {
                                     NetworkMidiService* now = session();
                                     if (!now) return;
                                     // Whether to connect or disconnect is decided at the click,
                                     // not when the row was built. If the peer has left in the
                                     // meantime, the same button connects to it again.
                                     if (const NetworkMidiService::Peer* p = now->peerNamed(name))
                                         now->disconnectFrom(p->ssrc);
                                     else
                                         now->connectTo(address, port);
                                 }));
        }
    }
    for (const NetworkMidiService::Peer& p : s->peers()) {
        if (std::find(listed.begin(), listed.end(), p.name) != listed.end()) continue;
        const QString shownAddress =
            (p.address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + p.address.toString() + ']'
                                                                   : p.address.toString()) +
            ':' + QString::number(p.port);
        // The session the row shows, by its SSRC: one started again on the same port is another row.
        hosts.widget(hostRow(QString::fromStdString(p.name), shownAddress, true, [this, ssrc = p.ssrc] {
            if (NetworkMidiService* now = session()) now->disconnectFrom(ssrc);
        }));
    }
    hosts
        .text(tr("Host"),
              Binding<QString>([this] { return m_typedHost; }, [this](const QString& v) { m_typedHost = v; }),
              tr("host:port"))
        .button(tr("Connect"), [this] { connectToTypedHost(); });
    // A mistake in the typed address takes precedence over the session's last error, as it answers
    // what the user just did.
    const QString error = !m_typedHostError.isEmpty() ? m_typedHostError : s->lastError();
    if (!error.isEmpty()) hosts.caption(error);
    hosts.footer(tr("Tap to connect or disconnect the remote host from the network session."));

    ov::MidiEndpoints* endpoints = m_manager.endpoints();
    if (!endpoints || endpoints->trustedHosts().empty()) return;
    FormSection& allowed = form.section(tr("Allowed Computers"));
    for (const std::string& name : endpoints->trustedHosts())
        allowed.button(tr("Forget \u201C%1\u201D").arg(QString::fromStdString(name)), [this, name] {
            if (ov::MidiEndpoints* e = m_manager.endpoints()) e->forgetTrustedHost(name);
            if (m_form) m_form->rebuild();
        });
    allowed.footer(tr("Sessions of these names join from other computers without asking. Any other asks first."));
}

// Used on appearing, on switching the session on and by Refresh. Without a session or a discovery
// it does nothing, so callers need not check.
void MidiSettingsScreen::startSessionSearch() {
    NetworkMidiService* s = session();
    if (s && s->discovery()) s->discovery()->startBrowse();
}

void MidiSettingsScreen::stopSessionSearch() {
    NetworkMidiService* s = session();
    if (s && s->discovery()) s->discovery()->stopBrowse();
}

// Splits the typed text into host and port, connects if both are usable, and rebuilds the form in
// either case so that the error or the new state shows. The typed text itself is kept for
// correction.
void MidiSettingsScreen::connectToTypedHost() {
    // The row keeps what was typed until it loses the focus; the button may be pressed before.
    if (m_form)
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()); edit && m_form->isAncestorOf(edit))
            m_typedHost = edit->text();
    // The error of an earlier attempt has to go first, since an error that is set stops the
    // connection further down.
    m_typedHostError.clear();
    QString host = m_typedHost.trimmed();
    quint16 port = kDefaultSessionPort;
    // "name:port" or "address:port"; an IPv6 address with a port is written in brackets.
    if (host.startsWith('[') && host.contains(']')) {
        // "[fe80::1]:5006" has its closing bracket at index 8, which gives the host "fe80::1" and
        // the rest ":5006", hence port 5006. With nothing after the bracket, the default port
        // stays.
        const qsizetype close = host.indexOf(']');
        const QString rest = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!rest.isEmpty()) {
            bool ok = false;
            // Text after the bracket that does not begin with a colon leaves ok false and is
            // refused as a port.
            const uint p = rest.startsWith(':') ? rest.mid(1).toUInt(&ok) : 0;
            if (!ok || p == 0 || p > 65535) m_typedHostError = tr("\u201C%1\u201D is not a port.").arg(rest.mid(1));
            port = quint16(p);
        }
    } else if (host.count(':') == 1) {
        // Exactly one colon separates a name or IPv4 address from its port: "studio:5008" gives
        // "studio" and 5008. An unbracketed IPv6 address such as "fe80::1" has more colons, so it
        // skips both branches and is taken whole, with the default port.
        const QString portText = host.section(':', 1);
        host = host.section(':', 0, 0);
        bool ok = false;
        const uint p = portText.toUInt(&ok);
        // The range is checked on the wide number, before it is narrowed: 70000 would otherwise
        // turn into port 4464. A colon with nothing after it fails the conversion and is refused
        // as well.
        if (!ok || p == 0 || p > 65535) m_typedHostError = tr("\u201C%1\u201D is not a port.").arg(portText);
        port = quint16(p);
    }
    // Reports a missing host only if the port was accepted, so that the first error found is the
    // one shown.
    if (host.isEmpty() && m_typedHostError.isEmpty()) m_typedHostError = tr("Type the name or address of a host.");
    NetworkMidiService* s = session();
    if (m_typedHostError.isEmpty() && s) s->connectTo(host, port);
    if (m_form) m_form->rebuild();
}

QWidget* MidiSettingsScreen::connectionRow(bool source, const std::string& name) {
    auto* row = new ConnectionRow(QString::fromStdString(name));
    bool voice = false, clock = false;
    // The manager fills in voice and clock and tells whether it knows the port. For an unknown
    // port both buttons start unchecked, whatever the two flags hold.
    const bool known =
        source ? m_manager.getSourceAllow(name, voice, clock) : m_manager.getDestinationAllow(name, voice, clock);
    // The note button is added first and the clock button second, which is also their order from
    // left to right.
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
            // The button is checkable, so its state at the click is the permission wanted. Notes
            // and clock are set separately, and isClock says which of the two is meant.
            const bool on = button->isChecked();
            if (source)
                m_manager.setSourceAllow(name, on, isClock);
            else
                m_manager.setDestinationAllow(name, on, isClock);
        });
        row->addButton(button);
    }
    return row;
}

QWidget* MidiSettingsScreen::hostRow(const QString& name, const QString& detail, bool connected,
                                     std::function<void()> toggle) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(metrics::kGrid);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    auto* title = new FitLabel(name, row);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setFont(Theme::font(FontRole::Body, 16));
    title->setMinimumScale(kPortNameMinimumScale);
    title->setToolTip(name);
    labels->addWidget(title);
    auto* where = new QLabel(detail, row);
    where->setFont(Theme::font(FontRole::Caption, metrics::kCaptionSize));
    Theme::setTextColor(where, colors::kCaption);
    labels->addWidget(where);
    // The stretch gives the labels all the width the fixed-size button leaves, so a long name
    // shrinks and the button keeps its size.
    layout->addLayout(labels, 1);
    auto* button = new Button(connected ? tr("CONNECTED") : tr("CONNECT"), row);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setCheckable(true);
    button->setChecked(connected);
    button->setToolTipAndName(connected ? tr("Disconnect %1").arg(name) : tr("Connect to %1").arg(name));
    button->setProperty(kHostProperty, name);
    // Named, not counted: the host may have gone from the list since the row was built.
    button->onClick([toggle = std::move(toggle)] { toggle(); });
    layout->addWidget(button);
    return row;
}

// Searches the form's present buttons, so the result is good only until the next rebuild. It is
// null before the form exists or when no row bears the name.
Button* MidiSettingsScreen::hostButton(const QString& name) const {
    if (!m_form) return nullptr;
    for (Button* b : m_form->findChildren<Button*>())
        if (b->property(kHostProperty).toString() == name) return b;
    return nullptr;
}

Button* MidiSettingsScreen::connectionButton(bool source, const std::string& name, bool clock) const {
    if (!m_form) return nullptr;
    // The validity test skips buttons that carry no port mark, such as Refresh. Their missing
    // properties would otherwise read as false and as empty text, like those of an output port
    // without a name.
    for (Button* b : m_form->findChildren<Button*>())
        if (b->property(kNameProperty).isValid() && b->property(kSourceProperty).toBool() == source &&
            b->property(kNameProperty).toString().toStdString() == name &&
            b->property(kClockProperty).toBool() == clock)
            return b;
    return nullptr;
}

}  // namespace ov::ui
