/*
 * Builds OSC messages in a fixed buffer and sends them, along with raw MIDI bytes, as UDP
 * datagrams. A message goes through begin, the add calls and finish, which returns a packed copy
 * that sendMessage passes to sendTo. MIDI takes the same sendTo, singly or as a batch. Addresses
 * stay in host byte order until sendTo fills in the destination. Send results are discarded, so a
 * true return means that a message was built, not that it left.
 */
#include "midi/OscSender.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstring>

namespace ov {

namespace {

// Rounds up to a multiple of four with room for at least one NUL: 3 gives 4, but 4 gives 8.
constexpr std::size_t padded(std::size_t length) { return (length + 4) & ~std::size_t{3}; }  // NUL included

void putBigEndian(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

int openUdpSocket(std::uint16_t port) {
    // Non-blocking, so that a full send queue costs a datagram instead of stalling the sending
    // thread.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Only sent from: what arrives is never read, so the system keeps as little of it as it can.
    const int least = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // A port that someone else holds leaves the socket unbound: it still sends, from a port of the system's choice.
    (void)::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    (void)::shutdown(fd, SHUT_RD);
    return fd;
}

}  // namespace

bool OscMessage::begin(std::string_view address) {
    if (address.empty() || address.front() != '/' || address.find('\0') != std::string_view::npos) return false;
    const std::size_t length = padded(address.size());
    // The whole tag area is set aside now because the number of arguments is not known yet. An
    // address of 223 characters pads to 224 and just fits; one of 224 pads to 228 and is refused.
    if (length + kTagArea > kCapacity) return false;
    m_buffer.fill(0);
    std::memcpy(m_buffer.data(), address.data(), address.size());
    m_tagStart = length;
    m_buffer[m_tagStart] = ',';
    m_dataStart = m_tagStart + kTagArea;
    m_dataPos = m_dataStart;
    m_arguments = 0;
    m_building = true;
    return true;
}

bool OscMessage::canAdd(std::size_t bytes) const {
    return m_building && m_arguments < kMaxArguments && m_dataPos + bytes <= kCapacity;
}

void OscMessage::putTag(char tag) {
    m_buffer[m_tagStart + 1 + static_cast<std::size_t>(m_arguments)] = static_cast<std::uint8_t>(tag);
    ++m_arguments;
}

bool OscMessage::addInt(std::int32_t value) {
    if (!canAdd(4)) return false;
    putTag('i');
    putBigEndian(&m_buffer[m_dataPos], static_cast<std::uint32_t>(value));
    m_dataPos += 4;
    return true;
}

bool OscMessage::addFloat(float value) {
    if (!canAdd(4)) return false;
    putTag('f');
    putBigEndian(&m_buffer[m_dataPos], std::bit_cast<std::uint32_t>(value));
    m_dataPos += 4;
    return true;
}

bool OscMessage::addString(std::string_view value) {
    // A NUL inside the text would end it early at the receiver. Both checks come before putTag,
    // since a tag without its data would shift the arguments after it.
    if (value.find('\0') != std::string_view::npos || !canAdd(padded(value.size()))) return false;
    putTag('s');
    std::memcpy(&m_buffer[m_dataPos], value.data(), value.size());
    const std::size_t length = padded(value.size());
    std::memset(&m_buffer[m_dataPos + value.size()], 0, length - value.size());
    m_dataPos += length;
    return true;
}

std::span<const std::uint8_t> OscMessage::finish() {
    if (!m_building) return {};
    // The tag string shrinks to its real padded length and the arguments move up behind it. With
    // the address "/a" and one float, the tags take padded(2) = 4 bytes and the message is 4 + 4 +
    // 4 = 12 bytes, although the float was written at offset 36.
    const std::size_t tags = padded(1 + static_cast<std::size_t>(m_arguments));
    const std::size_t data = m_dataPos - m_dataStart;
    const std::size_t total = m_tagStart + tags + data;
    // With 31 arguments the closing NUL pads the tags to 36 bytes, four more than the tag area, so
    // a message that passed canAdd can still be too long here.
    if (total > kCapacity) return {};
    std::memcpy(m_packed.data(), m_buffer.data(), m_tagStart + tags);
    // Also clears what the copy above took from beyond the tags: at 31 arguments its last four
    // bytes are argument data.
    std::memset(&m_packed[m_tagStart + 1 + static_cast<std::size_t>(m_arguments)], 0,
                tags - 1 - static_cast<std::size_t>(m_arguments));
    std::memcpy(&m_packed[m_tagStart + tags], &m_buffer[m_dataStart], data);
    // The span points into m_packed and holds until the next finish. m_building stays set, so the
    // same message can be sent again.
    return {m_packed.data(), total};
}

UdpMidiOscSender::UdpMidiOscSender() { readBroadcastAddress(); }

UdpMidiOscSender::~UdpMidiOscSender() {
    if (m_socket >= 0) ::close(m_socket);
}

void UdpMidiOscSender::readBroadcastAddress() {
    std::uint32_t found = 0xFFFFFFFFu;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* it = list; it; it = it->ifa_next) {
            if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_BROADCAST) ||
                !(it->ifa_flags & IFF_UP) || !it->ifa_broadaddr)
                continue;
            found = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_broadaddr)->sin_addr.s_addr);
            break;
        }
        ::freeifaddrs(list);
    }
    m_broadcast = found;
    if (m_oscHost.empty()) m_oscAddress = found;
}

void UdpMidiOscSender::setOscDestPort(int port) { m_oscPort.store(port, std::memory_order_relaxed); }

bool UdpMidiOscSender::setOscDestHost(std::string_view host) {
    if (host.empty()) {
        // Cleared first, because readBroadcastAddress updates m_oscAddress only while m_oscHost is
        // empty.
        m_oscHost.clear();
        readBroadcastAddress();
        return true;
    }
    in_addr parsed{};
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    m_oscHost = text;
    m_oscAddress = ntohl(parsed.s_addr);
    return true;
}

void UdpMidiOscSender::sendTo(std::span<const std::uint8_t> bytes, std::uint32_t address, int port) {
    if (port <= 0 || port > 65535) return;
    // The port is taken only once something is sent, that is once network MIDI or OSC output is switched on.
    if (m_socket < 0 && !m_socketTried) {
        // Set before the attempt and never cleared, so a socket that failed to open is not tried
        // again for each datagram.
        m_socketTried = true;
        m_socket = openUdpSocket(kMidiFromPort);
    }
    if (m_socket < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(address);
    (void)::sendto(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
}

void UdpMidiOscSender::writeMidiMessage(std::uint8_t status, std::uint8_t channel, std::uint8_t data1,
                                        std::uint8_t data2) {
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(status | channel), data1, data2};
    sendTo(bytes, m_broadcast, kMidiOutPort);
}

bool UdpMidiOscSender::pushBatch(std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2) {
    // A message goes in whole or not at all: at 297 bytes the hundredth still fits, at 300 the
    // next is refused.
    if (m_batchLength + 3 > m_batch.size()) return false;
    m_batch[m_batchLength++] = static_cast<std::uint8_t>(status | channel);
    m_batch[m_batchLength++] = data1;
    m_batch[m_batchLength++] = data2;
    return true;
}

void UdpMidiOscSender::sendBatch() {
    // The batch is kept after sending; startBatch is what empties it.
    if (m_batchLength > 0) sendTo({m_batch.data(), m_batchLength}, m_broadcast, kMidiOutPort);
}

bool UdpMidiOscSender::sendOsc(std::string_view address, std::span<const float> arguments) {
    if (!m_message.begin(address)) return false;
    for (const float value : arguments)
        if (!m_message.addFloat(value)) return false;
    return sendMessage();
}

bool UdpMidiOscSender::sendMessage() {
    const auto bytes = m_message.finish();
    if (bytes.empty()) return false;
    sendTo(bytes, m_oscAddress, m_oscPort.load(std::memory_order_relaxed));
    return true;
}

}  // namespace ov
