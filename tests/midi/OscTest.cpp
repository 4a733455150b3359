/*
 * Checks OSC output from the bytes of a single message up to what a separate program prints after
 * receiving it. The message tests work on OscMessage alone: begin, add arguments, then finish,
 * which returns the bytes or an empty span. The sender tests use real UDP sockets on loopback and
 * look at which local ports get taken and when. The last test queues events on an OSCManager and
 * reads the log of an oscdump process.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "MidiTestSupport.h"
#include "base/Clock.h"
#include "midi/OSCManager.h"
#include "midi/OscSender.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

// Copies by range, so zero bytes inside the message are kept and the comparison covers the
// padding.
std::string bytesOf(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(OscMessage, ANoteMessageIsAddressTagsAndThreeBigEndianFloats) {
    OscMessage m;
    ASSERT_TRUE(m.begin("/qk/1/note"));
    ASSERT_TRUE(m.addFloat(60.0f));
    ASSERT_TRUE(m.addFloat(0.5f));
    ASSERT_TRUE(m.addFloat(1.0f));
    const auto bytes = m.finish();
    // The lengths are explicit because a literal alone would end at its first zero byte. The
    // address has 10 characters padded to 12, the tags 4 padded to 8, and three floats take 12, so
    // 32 bytes in all.
    const std::string expected = std::string("/qk/1/note\0\0", 12) + std::string(",fff\0\0\0\0", 8) +
                                 std::string("\x42\x70\0\0\x3f\0\0\0\x3f\x80\0\0", 12);
    EXPECT_EQ(bytesOf(bytes), expected);
}

TEST(OscMessage, NothingIsEverWrittenPastTheBuffer) {
    OscMessage m;
    EXPECT_FALSE(m.begin("qk/1/note")) << "an address begins with a slash";
    // OSC strings end in at least one zero and are padded to a multiple of four. A slash and 222
    // letters make 223 characters, 224 with the zero; one letter more makes 225, padded to 228.
    EXPECT_TRUE(m.begin("/" + std::string(222, 'a'))) << "224 bytes padded";
    EXPECT_FALSE(m.begin("/" + std::string(223, 'a'))) << "228 bytes padded";

    ASSERT_TRUE(m.begin("/a"));
    for (int i = 0; i < OscMessage::kMaxArguments; ++i)
        ASSERT_TRUE(m.addInt(i));
    EXPECT_FALSE(m.addInt(99)) << "a thirty-second argument";
    // The address takes 4 bytes. A comma, 31 tags and the closing zero make 33, padded to 36, and
    // the integers take 124, so 164 in all.
    EXPECT_EQ(m.finish().size(), 4u + 36u + 31u * 4u);

    // Thirty-one tags need 36 bytes once closed, four more than their area: a message whose arguments fill the
    // buffer then no longer fits and is refused rather than written past the end.
    ASSERT_TRUE(m.begin("/a"));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(m.addInt(i));
    // With its zero the string takes 98 bytes, padded to 100, beside 120 bytes of integers.
    // Address, a 32-byte tag area and arguments make 256, but the closed tags raise that to 260.
    // Adding still succeeds; the refusal shows only in the empty result of finish.
    ASSERT_TRUE(m.addString(std::string(97, 's')));
    EXPECT_TRUE(m.finish().empty());

    EXPECT_FALSE(OscMessage().addFloat(1.0f)) << "no message begun";
}

TEST(UdpMidiOscSender, TheBatchHoldsAtMostAHundredMessages) {
    UdpMidiOscSender sender;
    sender.startBatch();
    int taken = 0;
    while (sender.pushBatch(0x90, 0, 60, 100))
        ++taken;
    EXPECT_EQ(taken, 100);
}

/// A UDP socket on loopback that takes datagrams.
class Receiver {
public:
    Receiver() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one, which
        // getsockname then reports.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // A datagram that never comes ends the wait after five seconds instead of hanging the
        // test.
        timeval tv{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Receiver() { ::close(m_fd); }
    int port() const { return m_port; }
    // Takes one datagram per call. A timeout or an error gives an empty string.
    std::string receive() {
        char buffer[512];
        const auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(UdpMidiOscSender, AnOscHostThatIsNotAnAddressChangesNothingAndClearingItBroadcastsAgain) {
    UdpMidiOscSender sender;
    // A host name is refused rather than looked up, and the destination stays empty as before.
    EXPECT_FALSE(sender.setOscDestHost("studio.local"));
    EXPECT_TRUE(sender.oscDestHost().empty());
    Receiver receiver;
    ASSERT_TRUE(sender.setOscDestHost("127.0.0.1"));
    sender.setOscDestPort(receiver.port());
    const float args[] = {1.0f};
    ASSERT_TRUE(sender.sendOsc("/qk/1/bend", args));
    // The address is padded to 12 bytes, the tags ",f" to 4, and the float takes 4.
    EXPECT_EQ(receiver.receive().size(), 20u);
    EXPECT_TRUE(sender.setOscDestHost(""));
    EXPECT_TRUE(sender.oscDestHost().empty());
}

/// Whether another program could bind this UDP port on any address now.
bool portIsFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to any address also collides with a socket that holds the port on one address only.
    // The result is taken before the close, which frees the port again for the code under test.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return bound;
}

TEST(UdpMidiOscSender, TakesNoPortUntilItSendsAndNeverOneToReceive) {
    // Ports belong to the whole machine, so the checks below mean something only if both are free
    // at the start.
    if (!portIsFree(UdpMidiOscSender::kMidiFromPort) || !portIsFree(9001)) GTEST_SKIP() << "another program has them";
    UdpMidiOscSender sender;
    EXPECT_TRUE(portIsFree(UdpMidiOscSender::kMidiFromPort)) << "nothing sent yet";
    EXPECT_TRUE(portIsFree(9001));
    sender.writeMidiMessage(0x90, 0, 60, 100);
    EXPECT_FALSE(portIsFree(UdpMidiOscSender::kMidiFromPort)) << "network MIDI goes out from its port";
    EXPECT_TRUE(portIsFree(9001)) << "nothing is read: no port listens";
}

TEST(UdpMidiOscSender, APortThatCannotBeBoundDoesNotStopSending) {
    UdpMidiOscSender first;
    // This first send takes the fixed port, and the sender keeps it while the second one works.
    first.writeMidiMessage(0x90, 0, 60, 100);
    UdpMidiOscSender second;  // port 9002 is taken by the first, or by nobody: either way it sends
    Receiver receiver;
    ASSERT_TRUE(second.setOscDestHost("127.0.0.1"));
    second.setOscDestPort(receiver.port());
    const float args[] = {0.25f};
    ASSERT_TRUE(second.sendOsc("/qk/1/vol", args));
    EXPECT_FALSE(receiver.receive().empty());
}

TEST(UdpMidiOscSender, TheOscAnotherProgramReadsIsWhatWeSent) {
    const auto oscdump = test::findProgram("oscdump");
    if (oscdump.empty()) GTEST_SKIP() << "oscdump is not installed";
    test::TempDir dir;
    const auto log = dir.path() / "oscdump.log";
    Receiver probe;  // a free port, given up before the dump takes it
    const int port = probe.port() + 1;
    test::ChildProcess dump;
    // With -L oscdump writes its output line by line; otherwise lines could sit in its buffer and
    // not reach the log in time.
    ASSERT_TRUE(dump.start({oscdump.string(), "-L", std::to_string(port)}, {}, log));

    // The whole path: events queued on the manager, sent by its thread. OSC goes to the broadcast address;
    // with loopback only, the test names the host.
    QuilAudio::OSCManager manager;
    manager.options.send_osc = true;
    manager.options.send_core_midi = false;
    manager.startMidi(nullptr);
    // Host and port are set before anything is queued, so that the first event already goes to the
    // dump.
    ASSERT_TRUE(manager.udpSender()->setOscDestHost("127.0.0.1"));
    manager.udpSender()->setOscDestPort(port);
    const auto queue = [&](QuilAudio::RTeventType type, float data1, float data2) {
        QuilAudio::RTevent e;
        e.type = type;
        e.data1 = data1;
        e.data2 = data2;
        manager.queueOutgoingEvent(e);
    };
    const auto readLog = [&] {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // UDP drops what arrives before the dump listens, so the note is queued again on each try
    // until one shows up in the log.
    ASSERT_TRUE(test::waitUntil(5.0, [&] {
        queue(QuilAudio::RTeventType::NoteOn, 60.0f, 0.5f);
        return readLog().find("/qk/1/note") != std::string::npos;
    })) << readLog();
    queue(QuilAudio::RTeventType::ControlChange, 74.0f, 100.0f);
    queue(QuilAudio::RTeventType::AllNotesOff, 0.0f, 0.0f);
    // The all-notes-off was queued after the controller, so once it is logged the controller
    // message should be there as well.
    ASSERT_TRUE(test::waitUntil(5.0, [&] { return readLog().find("/qk/1/alloff") != std::string::npos; }));
    const std::string text = readLog();
    EXPECT_NE(text.find("/qk/1/note fff 60.000000 0.500000 1.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("/qk/1/cc ff 74.000000 100.000000"), std::string::npos) << text;
}

}  // namespace
}  // namespace ov
