#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/Clock.h"
#include "base/Scheduler.h"
#include "midi/MidiEndpoints.h"
#include "midi/MidiEngineBridge.h"
#include "midi/NetworkMidiDiscovery.h"
#include "midi/NetworkMidiService.h"
#include "midi/NetworkMidiSession.h"
#include "midi/NetworkPeer.h"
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
    b.leave(b.peers()[0].ssrc);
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

/// A session's packets as another program would send them, from a socket of the test's.
QByteArray packet(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}
QByteArray invitation(std::uint32_t ssrc, const std::string& name) {
    return packet(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Invitation, ssrc, ssrc, name}));
}

TEST(NetworkMidiSession, HalfOpenJoinsAndPeersThatMissTheirClockSynchronisationsExpire) {
    ManualScheduler scheduler;
    NetworkMidiSession a("Practice Room", SystemClock::instance(), scheduler);
    ASSERT_TRUE(a.open(0, QHostAddress::LocalHost));
    QUdpSocket control, data;
    ASSERT_TRUE(control.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(data.bind(QHostAddress::LocalHost, 0));
    const auto pump = [](const std::function<bool()>& done) {
        return test::waitUntil(5.0, [&] {
            QCoreApplication::processEvents();
            return done();
        });
    };
    // Time passes a second at a time, as the session's own timers would see it, while the test's peer answers
    // the clock synchronisations it is sent when `answer` says so.
    const auto pass = [&](double seconds, bool answer) {
        for (double t = 0; t < seconds; t += 1.0) {
            scheduler.advance(1.0);
            test::waitUntil(0.02, [] {
                QCoreApplication::processEvents();
                return false;
            });
            while (data.hasPendingDatagrams()) {
                QByteArray d(qsizetype(data.pendingDatagramSize()), Qt::Uninitialized);
                data.readDatagram(d.data(), d.size());
                auto s =
                    rtpmidi::decodeSync({reinterpret_cast<const std::uint8_t*>(d.constData()), std::size_t(d.size())});
                if (!answer || !s || s->count != 0) continue;
                s->ssrc = 78;
                s->count = 1;
                s->timestamps[1] = s->timestamps[0];
                data.writeDatagram(packet(rtpmidi::encode(*s)), QHostAddress::LocalHost, quint16(a.controlPort() + 1));
            }
        }
    };

    // A join whose data port never follows goes.
    control.writeDatagram(invitation(77, "Ghost"), QHostAddress::LocalHost, a.controlPort());
    ASSERT_TRUE(pump([&] { return a.peers().size() == 1; }));
    EXPECT_FALSE(a.peers()[0].connected);
    pass(NetworkMidiSession::kHalfOpenSeconds + 1, false);
    EXPECT_TRUE(a.peers().empty());

    // A peer that answers its synchronisations stays; once it stops, it goes after the synchronisations it missed.
    control.writeDatagram(invitation(78, "Stage"), QHostAddress::LocalHost, a.controlPort());
    ASSERT_TRUE(pump([&] { return a.peers().size() == 1; }));
    data.writeDatagram(invitation(78, "Stage"), QHostAddress::LocalHost, quint16(a.controlPort() + 1));
    ASSERT_TRUE(pump([&] { return a.peers().size() == 1 && a.peers()[0].connected; }));
    pass(6 * NetworkMidiSession::kSyncIntervalSeconds, true);
    ASSERT_EQ(a.peers().size(), 1u) << "it answered every synchronisation";
    pass((NetworkMidiSession::kMissedSyncs - 1) * NetworkMidiSession::kSyncIntervalSeconds, false);
    EXPECT_EQ(a.peers().size(), 1u) << "not yet";
    pass(2 * NetworkMidiSession::kSyncIntervalSeconds, false);
    EXPECT_TRUE(a.peers().empty());
}

/// Resident memory of this process, in MB.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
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

std::string hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

/// The program's session here, and another computer's (the test program again, in a network namespace of its own
/// joined to this one by a pair of linked interfaces) there.
TEST(NetworkMidiEndpoints, AnotherComputersSessionJoinsOnlyOnceAllowedAndCanNeitherEndNorFloodTheSession) {
    test::NetworkPeer there;
    if (!there.skipReason().empty()) GTEST_SKIP() << there.skipReason();
    ASSERT_TRUE(there.error().empty()) << there.error();
    Instance a("Practice Room", QHostAddress::AnyIPv4, false);
    const std::string port = std::to_string(a.session().controlPort());
    const std::string here = test::NetworkPeer::kHere;
    const auto still = [](double seconds) { pumpUntil([] { return false; }, seconds); };

    // Asked from another computer, the session waits for the user, and tells who asks from where.
    ASSERT_EQ(there.ask("open Stage").rfind("port ", 0), 0u);
    EXPECT_EQ(there.ask("invite " + here + " " + port), "ok");
    ASSERT_TRUE(pumpUntil([&] { return a.session().requests().size() == 1; }));
    const NetworkMidiService::Request request = a.session().requests()[0];
    EXPECT_EQ(request.name, "Stage");
    EXPECT_EQ(request.address.toString().toStdString(), test::NetworkPeer::kThere);
    still(2.0);
    EXPECT_TRUE(a.session().peers().empty()) << "not in before it is allowed";
    EXPECT_EQ(there.ask("peers"), "peers 0");
    EXPECT_EQ(a.session().requests().size(), 1u) << "its retries are one request";

    // Allowed, it joins, is remembered by its name, and plays into the program once its notes are let in.
    a.session().answerRequest(request, true);
    ASSERT_TRUE(
        pumpUntil([&] { return a.session().peerNamed("Stage") && there.ask("peers") == "peers 1 Practice Room"; }));
    EXPECT_EQ(a.manager.endpoints()->trustedHosts(), std::vector<std::string>{"Stage"});
    EXPECT_TRUE(a.session().requests().empty());
    ASSERT_TRUE(a.manager.setSourceAllow(MidiEndpoints::kNetworkEndpointName, true, false));
    EXPECT_TRUE(pumpUntil([&] {
        there.ask("play 61");
        const auto heard = a.notes.seen();
        return std::count(heard.begin(), heard.end(), 61) > 0;
    }));

    // A goodbye under the peer's SSRC from another port of its computer is not the peer's.
    const std::uint32_t first = a.session().peerNamed("Stage")->ssrc;
    const auto bye = packet(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Bye, 0, first, {}}));
    there.ask("raw " + here + " " + port + " " + hex(bye));
    still(0.5);
    ASSERT_NE(a.session().peerNamed("Stage"), nullptr);

    // Started again (a new SSRC), the remembered session joins without asking; the row's button ends the session
    // it shows.
    EXPECT_EQ(there.ask("close"), "ok");
    ASSERT_TRUE(pumpUntil([&] { return a.session().peers().empty(); }));
    ASSERT_EQ(there.ask("open Stage").rfind("port ", 0), 0u);
    there.ask("invite " + here + " " + port);
    ASSERT_TRUE(pumpUntil([&] { return a.session().peerNamed("Stage") != nullptr; }));
    EXPECT_NE(a.session().peerNamed("Stage")->ssrc, first);
    EXPECT_TRUE(a.session().requests().empty());
    a.session().disconnectFrom(a.session().peerNamed("Stage")->ssrc);
    EXPECT_TRUE(pumpUntil([&] { return a.session().peers().empty() && there.ask("peers") == "peers 0"; }));

    // No SSRC, or no name: refused at once.
    for (const auto& [ssrc, name] : std::vector<std::pair<std::uint32_t, std::string>>{{0, "Stage"}, {5, ""}}) {
        const std::string replies = there.ask("raw " + here + " " + port + " " + hex(invitation(ssrc, name)));
        EXPECT_NE(replies.find(" ffff4e4f"), std::string::npos) << ssrc << " '" << name << "': " << replies;
    }
    EXPECT_TRUE(a.session().requests().empty());

    // 3,000 joins from one computer, each under a new SSRC: under the remembered name, at most the bound of peers
    // gets in; under another, at most the bound of requests waits, and the rest are refused.
    const double before = residentMegabytes();
    const std::string trusted = there.ask("flood 3000 " + here + " " + port + " Stage 65536 data");
    still(1.0);
    EXPECT_LE(a.session().peers().size(), NetworkMidiSession::kMaxPeers) << trusted;
    EXPECT_GE(a.session().peers().size(), NetworkMidiSession::kMaxPeers - 1) << trusted;
    const std::string strangers = there.ask("flood 3000 " + here + " " + port + " Mallory 131072");
    still(1.0);
    EXPECT_EQ(a.session().requests().size(), NetworkMidiSession::kMaxRequests) << strangers;
    std::istringstream answers(strangers);
    std::string word;
    int ok = 0, no = 0;
    answers >> word >> ok >> no;
    EXPECT_EQ(ok, 0) << strangers;
    EXPECT_GE(no, 2900) << strangers;
    EXPECT_LE(a.session().peers().size(), NetworkMidiSession::kMaxPeers);
    std::fprintf(stderr, "6,000 joins: %s / %s; resident memory %.1f -> %.1f MB\n", trusted.c_str(), strangers.c_str(),
                 before, residentMegabytes());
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
