#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ov {

/// Builds one OSC 1.0 message (big-endian) in a fixed 256-byte buffer. Refused calls return false and leave the
/// message as it was; nothing is ever written past the buffer. One thread at a time.
class OscMessage {
public:
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::size_t kTagArea = 32;
    static constexpr int kMaxArguments = 31;

    /// Starts a message; false for an address that does not begin with '/' or leaves no room for the tags.
    bool begin(std::string_view address);
    bool addInt(std::int32_t value);
    bool addFloat(float value);
    bool addString(std::string_view value);
    /// Closes the type tags and packs the arguments behind them; returns the finished message, or an empty span
    /// when no message is being built or the packed message would not fit the buffer.
    std::span<const std::uint8_t> finish();

private:
    bool canAdd(std::size_t bytes) const;
    void putTag(char tag);

    std::array<std::uint8_t, kCapacity> m_buffer{};
    std::array<std::uint8_t, kCapacity> m_packed{};
    std::size_t m_tagStart = 0;  // where "," is
    std::size_t m_dataStart = 0;
    std::size_t m_dataPos = 0;
    int m_arguments = 0;
    bool m_building = false;
};

/// Network MIDI (three-byte datagrams to port 9000 of the broadcast address, sent from port 9002) and OSC over
/// UDP (to a port, 7000 by default, of the broadcast address or a set host). The broadcast address is that of
/// the first interface that can broadcast, read at creation and again when the OSC host is cleared. It only
/// sends: its one socket is made at the first send and reads nothing, and no port is taken for receiving. A port
/// that cannot be bound does not stop sending. Failures are silent. Sending: one thread (the MIDI sender thread).
class UdpMidiOscSender {
public:
    static constexpr std::uint16_t kMidiOutPort = 9000;
    static constexpr std::uint16_t kMidiFromPort = 9002;
    static constexpr int kDefaultOscPort = 7000;

    UdpMidiOscSender();
    ~UdpMidiOscSender();
    UdpMidiOscSender(const UdpMidiOscSender&) = delete;
    UdpMidiOscSender& operator=(const UdpMidiOscSender&) = delete;

    /// Any thread; applied at the next send.
    void setOscDestPort(int port);
    int oscDestPort() const { return m_oscPort.load(std::memory_order_relaxed); }
    /// Empty: OSC goes to the broadcast address again (read afresh). Otherwise a dotted IPv4 address; anything
    /// else leaves everything unchanged and returns false. Sender thread, or before it starts.
    bool setOscDestHost(std::string_view host);
    const std::string& oscDestHost() const { return m_oscHost; }
    /// Reads the broadcast address again; without an interface that can broadcast, the limited broadcast address.
    void readBroadcastAddress();
    std::uint32_t broadcastAddress() const { return m_broadcast; }  ///< host byte order

    /// One datagram of three bytes: status | channel, data 1, data 2.
    void writeMidiMessage(std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2);

    /// The batch: up to 100 messages sent as one datagram.
    void startBatch() { m_batchLength = 0; }
    bool pushBatch(std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2);
    void sendBatch();

    /// Sends an OSC message given as address and float arguments; false when it could not be built.
    bool sendOsc(std::string_view address, std::span<const float> arguments);
    OscMessage& message() { return m_message; }
    /// Sends the message being built.
    bool sendMessage();

private:
    void sendTo(std::span<const std::uint8_t> bytes, std::uint32_t address, int port);

    int m_socket = -1;
    bool m_socketTried = false;
    std::uint32_t m_broadcast = 0xFFFFFFFFu;
    std::uint32_t m_oscAddress = 0xFFFFFFFFu;
    std::atomic<int> m_oscPort{kDefaultOscPort};
    std::string m_oscHost;
    std::array<std::uint8_t, 300> m_batch{};
    std::size_t m_batchLength = 0;
    OscMessage m_message;
};

}  // namespace ov
