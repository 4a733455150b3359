#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkInterface>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "base/Clock.h"
#include "base/Scheduler.h"
#include "midi/MidiEndpoints.h"
#include "midi/MidiEngineBridge.h"
#include "midi/NetworkMidiDiscovery.h"
#include "midi/NetworkMidiService.h"
#include "midi/NetworkMidiSession.h"
#include "midi/OSCManager.h"
#include "midi/RtpMidi.h"
#include "platform/MidiPorts.h"
#include "platform/QtScheduler.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

using rtpmidi::TimedCommand;

TEST(RtpMidi, CommandListsSurviveTheirPayloadWithRunningStatusAndDeltas) {
    // A note on, its note off by running status 5 ticks later, a controller and a clock tick, as RFC 6295 lays
    // them out: an RTP header, a one-byte list length, no delta before the first command.
    const std::vector<std::uint8_t> wire = {0x80, 0x61, 0x00, 0x07, 0x00, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78,
                                            0x0A, 0x90, 0x3C, 0x64, 0x05, 0x3C, 0x00, 0x00, 0xB1, 0x07, 0x50};
    const auto packet = rtpmidi::decodeMidi(wire);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->sequence, 7);
    EXPECT_EQ(packet->timestamp, 256u);
    EXPECT_EQ(packet->ssrc, 0x12345678u);
    ASSERT_EQ(packet->commands.size(), 3u);
    EXPECT_EQ(packet->commands[0].bytes, (std::vector<std::uint8_t>{0x90, 0x3C, 0x64}));
    EXPECT_EQ(packet->commands[1].delta, 5u);
    EXPECT_EQ(packet->commands[1].bytes, (std::vector<std::uint8_t>{0x90, 0x3C, 0x00}));
    EXPECT_EQ(packet->commands[2].bytes, (std::vector<std::uint8_t>{0xB1, 0x07, 0x50}));

    // What we send reads back; a long list takes the two-byte length, and a long delta several bytes.
    std::vector<TimedCommand> many;
    for (int i = 0; i < 8; ++i)
        many.push_back({std::uint32_t(i * 300), {0x80, std::uint8_t(60 + i), 0x40}});
    many.push_back({0, {0xF0, 0x7E, 0x01, 0xF7}});
    many.push_back({0, {0xF8}});
    const auto sent = rtpmidi::encodeMidi(9, 1234, 42, many);
    EXPECT_EQ(sent[12] & 0x80, 0x80);
    const auto back = rtpmidi::decodeMidi(sent);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->commands.size(), many.size());
    for (std::size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(back->commands[i].bytes, many[i].bytes) << i;
        if (i > 0) {
            EXPECT_EQ(back->commands[i].delta, many[i].delta) << i;
        }
    }

    // Cut short, or data without any status before it: refused, not guessed.
    for (const std::vector<std::uint8_t>& bad : {
             std::vector<std::uint8_t>(wire.begin(), wire.end() - 1),
             std::vector<std::uint8_t>{0x80, 0x61, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x3C, 0x64},
             std::vector<std::uint8_t>{0xFF, 0xFF, 'I', 'N'},
         })
        EXPECT_FALSE(rtpmidi::decodeMidi(bad));
}

TEST(RtpMidi, SessionPacketsHaveTheCommonLayout) {
    const auto invitation =
        rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Invitation, 0xA1B2C3D4, 0x01020304, "Studio"});
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 'I', 'N', 0,   0,   0,   2,   0xA1, 0xB2, 0xC3, 0xD4,
                                                1,    2,    3,   4,   'S', 't', 'u', 'd', 'i',  'o',  0};
    EXPECT_EQ(invitation, expected);
    const auto e = rtpmidi::decodeExchange(invitation);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Studio");
    EXPECT_EQ(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Bye, 0, 5, "ignored"}).size(), 16u);

    rtpmidi::Sync s;
    s.ssrc = 7;
    s.count = 1;
    s.timestamps[0] = 0x0102030405060708ull;
    s.timestamps[1] = 99;
    const auto wire = rtpmidi::encode(s);
    ASSERT_EQ(wire.size(), 36u);
    EXPECT_EQ(wire[8], 1);
    const auto back = rtpmidi::decodeSync(wire);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timestamps[0], s.timestamps[0]);
    EXPECT_EQ(back->timestamps[1], 99u);
    EXPECT_FALSE(rtpmidi::decodeSync(std::vector<std::uint8_t>(wire.begin(), wire.begin() + 20)));
}

/// Two sessions of this program on the loopback address, as two computers would meet.
TEST(NetworkMidiSession, TwoSessionsJoinKeepTheirClocksAndExchangeNotes) {
    QtScheduler scheduler;
    const Clock& clock = SystemClock::instance();
    NetworkMidiSession a("Practice Room", clock, scheduler), b("Stage", clock, scheduler);
    ASSERT_TRUE(a.open(0, QHostAddress::LocalHost));
    ASSERT_TRUE(b.open(0, QHostAddress::LocalHost));
    ASSERT_NE(a.controlPort(), b.controlPort());
    QList<QByteArray> atA, atB;
    QObject::connect(&a, &NetworkMidiSession::midiReceived, [&](const QByteArray& m) { atA << m; });
    QObject::connect(&b, &NetworkMidiSession::midiReceived, [&](const QByteArray& m) { atB << m; });

    a.invite(QHostAddress::LocalHost, b.controlPort());
    auto pump = [](const std::function<bool()>& done, double seconds = 5.0) {
        return test::waitUntil(seconds, [&] {
            QCoreApplication::processEvents();
            return done();
        });
    };
    ASSERT_TRUE(pump(
        [&] { return a.peers().size() == 1 && a.peers()[0].synced && b.peers().size() == 1 && b.peers()[0].synced; }));
    EXPECT_EQ(a.peers()[0].name, "Stage");
    EXPECT_EQ(b.peers()[0].name, "Practice Room");
    EXPECT_NEAR(a.peers()[0].offsetSeconds, 0.0, 0.01) << "one clock on both sides";

    const std::uint8_t noteOn[] = {0x90, 60, 100}, noteOff[] = {0x80, 60, 0}, reply[] = {0x91, 67, 90};
    a.send(noteOn);
    a.send(noteOff);
    b.send(reply);
    ASSERT_TRUE(pump([&] { return atB.size() == 2 && atA.size() == 1; }));
    EXPECT_EQ(atB[0], QByteArray("\x90\x3c\x64", 3));
    EXPECT_EQ(atB[1], QByteArray("\x80\x3c\x00", 3));
    EXPECT_EQ(atA[0], QByteArray("\x91\x43\x5a", 3));

    // Leaving says goodbye: the other side drops the peer and hears nothing more from it.
    b.leave(QHostAddress::LocalHost, a.controlPort());
    ASSERT_TRUE(pump([&] { return a.peers().empty(); }));
    a.send(noteOn);
    pump([] { return false; }, 0.3);
    EXPECT_EQ(atB.size(), 2);
}

TEST(NetworkMidiSession, AnInvitationThatIsNeverAnsweredIsSaidOnceItsTriesAreOver) {
    ManualScheduler scheduler;
    NetworkMidiSession a("Practice Room", SystemClock::instance(), scheduler);
    ASSERT_TRUE(a.open(0, QHostAddress::LocalHost));
    // A port that nobody listens on: one bound and closed again.
    quint16 nobody = 0;
    {
        NetworkMidiSession gone("Gone", SystemClock::instance(), scheduler);
        ASSERT_TRUE(gone.open(0, QHostAddress::LocalHost));
        nobody = gone.controlPort();
    }
    int failures = 0;
    QObject::connect(&a, &NetworkMidiSession::inviteFailed,
                     [&](const QHostAddress& address, quint16 port, bool refused) {
                         ++failures;
                         EXPECT_TRUE(address.isEqual(QHostAddress::LocalHost));
                         EXPECT_EQ(port, nobody);
                         EXPECT_FALSE(refused);
                     });
    a.invite(QHostAddress::LocalHost, nobody);
    for (int i = 0; i < NetworkMidiSession::kInviteTries - 1; ++i)
        scheduler.advance(NetworkMidiSession::kInviteRetrySeconds);
    EXPECT_EQ(failures, 0) << "still trying";
    scheduler.advance(NetworkMidiSession::kInviteRetrySeconds);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(a.peers().empty());
    scheduler.advance(10 * NetworkMidiSession::kInviteRetrySeconds);
    EXPECT_EQ(failures, 1);
}

/// Waits for `done` while the main thread's events run: the sessions report to it.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0) {
    return test::waitUntil(seconds, [&] {
        QCoreApplication::processEvents();
        return done();
    });
}

/// Keeps the notes that reach the listeners of one instance's MIDI bridge.
struct Notes final : QuilAudio::RTeventListener {
    std::mutex mutex;
    std::vector<int> on;
    bool handleEvent(const QuilAudio::RTevent& e, bool) override {
        const std::lock_guard lock(mutex);
        if (e.type == QuilAudio::RTeventType::NoteOn) on.push_back(int(e.data1));
        return true;
    }
    std::vector<int> seen() {
        const std::lock_guard lock(mutex);
        return on;
    }
};

/// What the application builds for MIDI, on no ports of the machine: the manager, its endpoint layer and its
/// bridge, with the network session switched on under `name`.
struct Instance {
    ManualScheduler scheduler;
    std::unique_ptr<MidiPorts> ports;
    std::atomic<double> tempo{120.0};
    QuilAudio::PatchConfig patch;
    QuilAudio::OSCManager manager;
    std::unique_ptr<QuilAudio::MidiEngineBridge> bridge;
    Notes notes;

    Instance(const std::string& name, const QHostAddress& address, bool announce) {
        MidiPorts::Options options;
        options.useAlsa = false;
        options.useJack = false;
        ports = std::make_unique<MidiPorts>(scheduler, options);
        bridge = std::make_unique<QuilAudio::MidiEngineBridge>(
            manager, QuilAudio::MidiBridgeContext{.patch = &patch, .configuredTempo = &tempo});
        manager.setDelegate(bridge.get());
        bridge->addListener(&notes);
        manager.startMidi(ports.get());
        manager.endpoints()->setNetworkOptions({name, 0, address, announce});
        manager.setNetworkSessionEnabled(true);
    }
    ~Instance() {
        bridge->removeListener(&notes);
        manager.stopSenderThread();
    }
    NetworkMidiService& session() { return *manager.endpoints()->networkSession(); }
    void play(int note) {
        QuilAudio::RTevent e;
        e.type = QuilAudio::RTeventType::NoteOn;
        e.data1 = float(note);
        e.data2 = 1.0f;
        manager.queueOutgoingEvent(e);
    }
    bool lists(const std::vector<std::string>& names) const {
        return std::find(names.begin(), names.end(), MidiEndpoints::kNetworkEndpointName) != names.end();
    }
};

/// Plays each instance's note until the other hears it (the first may go out before the peer is in the list).
void exchangeNotes(Instance& a, Instance& b) {
    for (Instance* i : {&a, &b}) {
        ASSERT_TRUE(i->manager.setDestinationAllow(MidiEndpoints::kNetworkEndpointName, true, false));
        ASSERT_TRUE(i->manager.setSourceAllow(MidiEndpoints::kNetworkEndpointName, true, false));
    }
    EXPECT_TRUE(pumpUntil([&] {
        a.play(60);
        b.play(67);
        const auto atA = a.notes.seen(), atB = b.notes.seen();
        return std::count(atB.begin(), atB.end(), 60) > 0 && std::count(atA.begin(), atA.end(), 67) > 0;
    }));
    for (int n : a.notes.seen())
        EXPECT_EQ(n, 67) << "only the peer's notes come back";
}

TEST(NetworkMidiEndpoints, TwoInstancesJoinByAddressExchangeNotesAndPartWhenOneIsSwitchedOff) {
    // Not announced, as without a daemon: the session still opens and takes hosts by address.
    Instance a("Practice Room", QHostAddress::LocalHost, false), b("Stage", QHostAddress::LocalHost, false);
    ASSERT_TRUE(a.session().isOpen());
    ASSERT_TRUE(b.session().isOpen());
    EXPECT_EQ(a.session().discovery(), nullptr);
    EXPECT_TRUE(a.lists(a.manager.sourceNames()));
    EXPECT_TRUE(a.lists(a.manager.destinationNames()));
    bool voice = false, clock = false;
    EXPECT_FALSE(a.manager.getSourceAllow(MidiEndpoints::kNetworkEndpointName, voice, clock)) << "not listened to";
    EXPECT_FALSE(voice) << "a session's notes come in only once the user lets them in";
    EXPECT_FALSE(clock);

    a.session().connectTo(QStringLiteral("127.0.0.1"), b.session().controlPort());
    ASSERT_TRUE(pumpUntil([&] { return a.session().peerNamed("Stage") && b.session().peerNamed("Practice Room"); }));
    exchangeNotes(a, b);

    // A host that is nowhere is said, and the session goes on.
    a.session().connectTo(QStringLiteral("no-such-host.invalid"), 5004);
    EXPECT_TRUE(pumpUntil([&] { return a.session().lastError().contains("no-such-host.invalid"); }));

    // Switched off, a session says goodbye and leaves the lists.
    b.manager.setNetworkSessionEnabled(false);
    EXPECT_FALSE(b.lists(b.manager.sourceNames()));
    EXPECT_FALSE(b.lists(b.manager.destinationNames()));
    EXPECT_TRUE(pumpUntil([&] { return a.session().peers().empty(); }));
}

/// A system bus and an Avahi daemon of the test's own, on a pair of linked interfaces in the network namespace
/// that the test runs in. Only where that namespace has no interface but loopback, so that nothing is added to a
/// real network; the test is skipped otherwise. The bus library reads the bus's address once a process: this must
/// come before anything else in the process asks for the system bus.
class PrivateAvahi {
public:
    PrivateAvahi() {
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
            if (!(i.flags() & QNetworkInterface::IsLoopBack)) {
                m_skip = "the network namespace has interfaces besides loopback (run it inside isolated-net.sh)";
                return;
            }
        for (const char* program : {"ip", "unshare", "dbus-daemon", "avahi-daemon"})
            if (test::findProgram(program).empty()) {
                m_skip = std::string(program) + " is not installed";
                return;
            }
        if (!run({"ip", "link", "add", kLink, "type", "veth", "peer", "name", kPeer})) {
            m_skip = "no links can be made in this network namespace";
            return;
        }
        m_linked = true;
        if (!run({"ip", "addr", "add", "10.201.0.1/24", "dev", kLink}) ||
            !run({"ip", "addr", "add", "10.201.0.2/24", "dev", kPeer}) || !run({"ip", "link", "set", kLink, "up"}) ||
            !run({"ip", "link", "set", kPeer, "up"})) {
            m_error = "the links did not come up";
            return;
        }
        const auto root = m_dir.path();
        write(root / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>system</type><listen>unix:path=" +
                  (root / "bus").string() +
                  "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                  "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/>"
                  "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
                  "</busconfig>\n");
        write(root / "avahi.conf", std::string("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=") + kLink + "," +
                                       kPeer +
                                       "\n[publish]\npublish-hinfo=no\npublish-workstation=no\n"
                                       "[reflector]\n[rlimits]\n");
        // The daemon's runtime folder and its own user belong to this test: bound over the real ones in a mount
        // namespace of its own, where the user that the namespace maps is the daemon's.
        write(root / "passwd", "root:x:0:0::/:/bin/sh\navahi:x:0:0::/run/avahi-daemon:/bin/false\n");
        write(root / "group", "root:x:0:\navahi:x:0:\nnetdev:x:0:\n");
        std::filesystem::create_directories(root / "run");
        m_address = "unix:path=" + (root / "bus").string();
        if (!m_bus.start({test::findProgram("dbus-daemon").string(), "--config-file=" + (root / "bus.conf").string(),
                          "--nofork", "--nopidfile"},
                         {}, root / "bus.log") ||
            !test::waitUntil(10.0, [&] { return std::filesystem::exists(root / "bus"); })) {
            m_error = "the bus did not start: " + read(root / "bus.log");
            return;
        }
        const std::string script = "mount --bind " + (root / "run").string() + " /run && mount --bind " +
                                   (root / "passwd").string() + " /etc/passwd && mount --bind " +
                                   (root / "group").string() +
                                   " /etc/group && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f " +
                                   (root / "avahi.conf").string();
        if (!m_daemon.start({test::findProgram("unshare").string(), "-m", "sh", "-c", script},
                            {{"DBUS_SYSTEM_BUS_ADDRESS", m_address}}, root / "avahi.log") ||
            !test::waitUntil(10.0,
                             [&] { return read(root / "avahi.log").find("startup complete") != std::string::npos; })) {
            m_error = "the daemon did not start: " + read(root / "avahi.log");
            return;
        }
        m_saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(m_address));
        m_running = true;
    }
    ~PrivateAvahi() {
        if (m_running) qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_saved);
        m_daemon.stop();
        m_bus.stop();
        if (m_linked) run({"ip", "link", "del", kLink});
    }
    const std::string& skipReason() const { return m_skip; }
    const std::string& error() const { return m_error; }
    std::string log() const { return read(m_dir / "avahi.log"); }

private:
    static constexpr char kLink[] = "ovmidi0";
    static constexpr char kPeer[] = "ovmidi1";
    static bool run(std::vector<std::string> argv) {
        argv[0] = test::findProgram(argv[0]).string();
        test::ChildProcess p;
        return p.start(argv, {}, "/dev/null") && p.wait() == 0;
    }
    static void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    test::TempDir m_dir;
    test::ChildProcess m_bus, m_daemon;
    std::string m_skip, m_error, m_address;
    QByteArray m_saved;
    bool m_linked = false, m_running = false;
};

TEST(NetworkMidiEndpoints, SessionsAnnouncedThroughAvahiFindEachOtherButNotThemselvesAndExchangeNotes) {
    PrivateAvahi avahi;
    if (!avahi.skipReason().empty()) GTEST_SKIP() << avahi.skipReason();
    ASSERT_TRUE(avahi.error().empty()) << avahi.error();
    Instance a("Practice Room", QHostAddress::Any, true), b("Stage", QHostAddress::Any, true);
    NetworkMidiDiscovery* found = a.session().discovery();
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->available());
    found->startBrowse();
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& s : found->services())
            if (s.name == QStringLiteral("Stage")) return true;
        return false;
    })) << avahi.log();
    pumpUntil([] { return false; }, 0.5);
    const auto services = found->services();
    ASSERT_EQ(services.size(), 1u) << "the session does not list itself";
    EXPECT_EQ(services[0].port, b.session().controlPort());
    EXPECT_EQ(found->announcedName(), QStringLiteral("Practice Room"));

    a.session().connectTo(services[0].address.toString(), services[0].port);
    ASSERT_TRUE(pumpUntil([&] { return a.session().peerNamed("Stage") != nullptr; }));
    exchangeNotes(a, b);

    // A session that goes is taken off the list.
    b.manager.setNetworkSessionEnabled(false);
    EXPECT_TRUE(pumpUntil([&] { return found->services().empty(); })) << avahi.log();
}

}  // namespace
}  // namespace ov
