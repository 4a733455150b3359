#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/Clock.h"
#include "midi/NetworkMidiSession.h"
#include "midi/RtpMidi.h"
#include "platform/QtScheduler.h"
#include "support/ServerProcess.h"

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

}  // namespace
}  // namespace ov
