#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ov::rtpmidi {

// The session protocol that network MIDI peers speak on a pair of UDP ports (control, and data one above it), and
// the RTP payload of MIDI commands (RFC 6295) that the data port carries. Plain functions over bytes; the session
// (NetworkMidiSession) does the sockets.

/// The session commands: two letters after the 0xFFFF signature.
enum class Command : std::uint16_t {
    Invitation = 0x494E,  // "IN"
    Accept = 0x4F4B,      // "OK"
    Reject = 0x4E4F,      // "NO"
    Bye = 0x4259,         // "BY"
    Sync = 0x434B,        // "CK"
};

constexpr std::uint32_t kProtocolVersion = 2;
/// RTP timestamps of the MIDI payload and the clock sync both count in units of 100 µs.
constexpr double kTicksPerSecond = 10000.0;

/// An invitation, its answers and the goodbye: who sends, the initiator's token and, but for a goodbye, a name.
struct Exchange {
    Command command = Command::Invitation;
    std::uint32_t token = 0;
    std::uint32_t ssrc = 0;
    std::string name;
};

/// One step of the three-way clock synchronisation: count 0 carries the initiator's time, 1 adds the responder's,
/// 2 the initiator's again.
struct Sync {
    std::uint32_t ssrc = 0;
    std::uint8_t count = 0;
    std::uint64_t timestamps[3] = {0, 0, 0};
};

std::vector<std::uint8_t> encode(const Exchange& exchange);
std::vector<std::uint8_t> encode(const Sync& sync);
/// A session packet's command, or none for anything else (an RTP packet, a stranger's datagram).
std::optional<Command> commandOf(std::span<const std::uint8_t> packet);
std::optional<Exchange> decodeExchange(std::span<const std::uint8_t> packet);
std::optional<Sync> decodeSync(std::span<const std::uint8_t> packet);

/// One MIDI command of a payload, with its time after the packet's timestamp in ticks.
struct TimedCommand {
    std::uint32_t delta = 0;
    std::vector<std::uint8_t> bytes;  ///< status first, always (running status is undone when decoding)
};

/// An RTP packet carrying `commands` (each a complete message with its status byte), without a recovery journal.
std::vector<std::uint8_t> encodeMidi(std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                                     std::span<const TimedCommand> commands);

/// What an RTP MIDI packet holds.
struct MidiPacket {
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::vector<TimedCommand> commands;
};
/// The commands of an RTP MIDI packet; none when the packet is not one or its command list is cut short. A
/// recovery journal after the commands is skipped.
std::optional<MidiPacket> decodeMidi(std::span<const std::uint8_t> packet);

}  // namespace ov::rtpmidi
