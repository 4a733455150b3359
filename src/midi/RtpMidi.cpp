/*
 * Turns session packets and RTP MIDI payloads into bytes and back, keeping no state between calls.
 * Numbers wider than a byte go through the put and get helpers, highest byte first. commandOf
 * recognises a session packet by its signature, and both session decoders start from it.
 * encodeMidi and decodeMidi handle the RTP packets; the decoder also takes forms the encoder
 * doesn't write, such as running status. Refused input gives an empty optional.
 */
#include "midi/RtpMidi.h"

#include <algorithm>

namespace ov::rtpmidi {

namespace {

constexpr std::uint8_t kRtpVersion = 0x80;       // version 2, no padding, extension or contributors
constexpr std::uint8_t kMidiPayloadType = 0x61;  // the dynamic type that network MIDI peers use
constexpr std::size_t kRtpHeader = 12;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, std::uint16_t(v >> 16));
    put16(out, std::uint16_t(v));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put32(out, std::uint32_t(v >> 32));
    put32(out, std::uint32_t(v));
}
// The get helpers don't check bounds: the caller must have made sure that the packet holds 2, 4 or
// 8 bytes from `at`.
std::uint16_t get16(std::span<const std::uint8_t> p, std::size_t at) { return std::uint16_t(p[at] << 8 | p[at + 1]); }
std::uint32_t get32(std::span<const std::uint8_t> p, std::size_t at) {
    return std::uint32_t(get16(p, at)) << 16 | get16(p, at + 2);
}
std::uint64_t get64(std::span<const std::uint8_t> p, std::size_t at) {
    return std::uint64_t(get32(p, at)) << 32 | get32(p, at + 4);
}

/// Data bytes after a status byte; -1: a system exclusive message, up to its end byte.
int dataBytes(std::uint8_t status) {
    // The high nibble settles the channel messages; 0xF0 to 0xFF leave this switch, since there
    // the low nibble decides.
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 1;
        case 0xF0:
            break;
        default:
            return 2;
    }
    switch (status) {
        case 0xF0:
            return -1;
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

std::vector<std::uint8_t> encode(const Exchange& e) {
    std::vector<std::uint8_t> out;
    put16(out, 0xFFFF);
    put16(out, std::uint16_t(e.command));
    put32(out, kProtocolVersion);
    put32(out, e.token);
    put32(out, e.ssrc);
    // A goodbye ends after the 16 fixed bytes; the other exchanges add the name and its closing
    // zero.
    if (e.command != Command::Bye) {
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> encode(const Sync& s) {
    std::vector<std::uint8_t> out;
    put16(out, 0xFFFF);
    put16(out, std::uint16_t(Command::Sync));
    put32(out, s.ssrc);
    out.push_back(s.count);
    // Pads the count at offset 8 so that the timestamps start at 12, where decodeSync reads them;
    // the whole packet is 36 bytes.
    out.insert(out.end(), 3, 0);
    for (std::uint64_t t : s.timestamps)
        put64(out, t);
    return out;
}

std::optional<Command> commandOf(std::span<const std::uint8_t> p) {
    // 0xFFFF can't open a packet that decodeMidi accepts: its top two bits are 11, where RTP
    // version 2 has 10.
    if (p.size() < 4 || get16(p, 0) != 0xFFFF) return std::nullopt;
    switch (Command c = Command(get16(p, 2))) {
        case Command::Invitation:
        case Command::Accept:
        case Command::Reject:
        case Command::Bye:
        case Command::Sync:
            return c;
    }
    return std::nullopt;
}

std::optional<Exchange> decodeExchange(std::span<const std::uint8_t> p) {
    const auto command = commandOf(p);
    if (!command || *command == Command::Sync || p.size() < 16) return std::nullopt;
    Exchange e;
    e.command = *command;
    e.token = get32(p, 8);
    e.ssrc = get32(p, 12);
    // A name without its closing zero ends with the packet; a packet of exactly 16 bytes gives an
    // empty name.
    for (std::size_t i = 16; i < p.size() && p[i] != 0; ++i)
        e.name.push_back(char(p[i]));
    return e;
}

std::optional<Sync> decodeSync(std::span<const std::uint8_t> p) {
    // An empty optional compares unequal to Command::Sync, so this also refuses what is no session
    // packet.
    if (commandOf(p) != Command::Sync || p.size() < 36) return std::nullopt;
    Sync s;
    s.ssrc = get32(p, 4);
    s.count = p[8];
    if (s.count > 2) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        s.timestamps[i] = get64(p, 12 + 8 * std::size_t(i));
    return s;
}

std::vector<std::uint8_t> encodeMidi(std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                                     std::span<const TimedCommand> commands) {
    std::vector<std::uint8_t> list;
    bool first = true;
    for (const TimedCommand& c : commands) {
        // The first command goes without a delta time (Z clear); the others carry theirs in 1 to 4 bytes.
        if (!first) {
            std::uint8_t groups[4];
            int n = 0;
            // Four groups of 7 bits hold 28 bits, so a larger delta is capped. Groups are gathered
            // lowest first and written highest first, with the top bit set on all but the last:
            // 200 gives 0x48 and 0x01, written as 0x81 0x48.
            std::uint32_t d = std::min<std::uint32_t>(c.delta, 0x0FFFFFFF);
            do {
                groups[n++] = std::uint8_t(d & 0x7F);
                d >>= 7;
            } while (d && n < 4);
            for (int i = n - 1; i >= 0; --i)
                list.push_back(std::uint8_t(groups[i] | (i > 0 ? 0x80 : 0)));
        }
        list.insert(list.end(), c.bytes.begin(), c.bytes.end());
        first = false;
    }
    std::vector<std::uint8_t> out;
    out.push_back(kRtpVersion);
    out.push_back(kMidiPayloadType);
    put16(out, sequence);
    put32(out, timestamp);
    put32(out, ssrc);
    // Up to 15 bytes the length fits the low nibble of a single byte. Above that, the 0x80 flag
    // announces a 12-bit length over two bytes: 300 is 0x12C and gives 0x81 0x2C.
    if (list.size() <= 0x0F) {
        out.push_back(std::uint8_t(list.size()));
    } else {
        const std::size_t length = std::min<std::size_t>(list.size(), 0x0FFF);
        out.push_back(std::uint8_t(0x80 | (length >> 8)));
        out.push_back(std::uint8_t(length));
        list.resize(length);
    }
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

std::optional<MidiPacket> decodeMidi(std::span<const std::uint8_t> p) {
    // The least size is the RTP header and the first length byte. The top bit of the second byte
    // is RTP's marker, not part of the payload type, so it is masked off.
    if (p.size() < kRtpHeader + 1 || (p[0] & 0xC0) != 0x80 || (p[1] & 0x7F) != kMidiPayloadType) return std::nullopt;
    MidiPacket packet;
    packet.sequence = get16(p, 2);
    packet.timestamp = get32(p, 4);
    packet.ssrc = get32(p, 8);
    std::size_t at = kRtpHeader;
    const std::uint8_t flags = p[at++];
    std::size_t length = flags & 0x0F;
    if (flags & 0x80) {
        if (at >= p.size()) return std::nullopt;
        length = length << 8 | p[at++];
    }
    const bool firstHasDelta = flags & 0x20;
    if (at + length > p.size()) return std::nullopt;
    const std::span<const std::uint8_t> list = p.subspan(at, length);
    std::size_t i = 0;
    std::uint8_t running = 0;
    bool first = true;
    while (i < list.size()) {
        TimedCommand c;
        if (!first || firstHasDelta) {
            // Undoes the grouping of encodeMidi: 0x81 0x48 gives 1 << 7 | 0x48 = 200. A fourth
            // byte is the last, whatever its top bit says.
            for (int n = 0; n < 4; ++n) {
                if (i >= list.size()) return std::nullopt;
                const std::uint8_t b = list[i++];
                c.delta = c.delta << 7 | (b & 0x7F);
                if (!(b & 0x80)) break;
            }
        }
        first = false;
        if (i >= list.size()) return std::nullopt;
        std::uint8_t status = list[i];
        // A status byte is consumed here; a data byte stays in place and the last channel status
        // is used again. So 90 3C 40 00 3E 40 gives 90 3C 40 and, after a delta of 0, 90 3E 40.
        // Real-time bytes from 0xF8 leave `running` alone.
        if (status & 0x80) {
            ++i;
            if (status < 0xF0)
                running = status;
            else if (status < 0xF8)
                running = 0;  // system common messages cancel running status
        } else if (running) {
            status = running;
        } else {
            return std::nullopt;
        }
        c.bytes.push_back(status);
        const int n = dataBytes(status);
        if (n < 0) {
            // The length isn't known beforehand, so bytes are copied through the first end marker,
            // which stays in the command.
            while (i < list.size()) {
                const std::uint8_t b = list[i++];
                c.bytes.push_back(b);
                if (b == 0xF7 || b == 0xF0 || b == 0xF4) break;
            }
        } else {
            // One command cut short refuses the whole packet, including the commands already
            // decoded.
            if (i + std::size_t(n) > list.size()) return std::nullopt;
            c.bytes.insert(c.bytes.end(), list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i + n));
            i += std::size_t(n);
        }
        packet.commands.push_back(std::move(c));
    }
    return packet;
}

}  // namespace ov::rtpmidi
