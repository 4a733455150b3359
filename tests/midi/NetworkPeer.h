#pragma once

#include <sys/types.h>

#include <string>

namespace ov::test {

/// Another computer for the network session's tests: this test program again, started in a network namespace of
/// its own and joined to the test's by a pair of linked interfaces, so that what it sends comes from an address
/// that is not the test's. It takes one command a line and answers one line:
///   open NAME            opens a session of that name on any address; "port N"
///   close                ends it (goodbyes included)
///   invite ADDRESS PORT  joins the session there
///   peers                "peers N" and each peer's name
///   play NOTE            sends a note-on to the session's peers
///   heard                "heard" and the notes that came in since the last time
///   raw ADDRESS PORT HEX sends the bytes from a fresh port; "reply HEX" for each answer within 0.3 s
///   flood N ADDRESS PORT NAME [DATA]
///                        asks N times to join, each under a new SSRC, from one port pair (DATA: the data port's
///                        invitation follows); "answers OK NO"
class NetworkPeer {
public:
    /// Starts the peer, links it at 10.202.0.1 (here) and 10.202.0.2 (there). Empty skip reason and error on
    /// success; a skip reason where namespaces or links can't be made here.
    NetworkPeer();
    ~NetworkPeer();
    NetworkPeer(const NetworkPeer&) = delete;
    NetworkPeer& operator=(const NetworkPeer&) = delete;

    const std::string& skipReason() const { return m_skip; }
    const std::string& error() const { return m_error; }
    /// Sends a command and returns its answer line (empty after 15 s without one).
    std::string ask(const std::string& command);

    static constexpr const char* kHere = "10.202.0.1";
    static constexpr const char* kThere = "10.202.0.2";

private:
    pid_t m_pid = -1;
    int m_to = -1, m_from = -1;
    std::string m_buffer, m_skip, m_error;
    bool m_linked = false;
};

/// The peer's side: runs when this program is started as a peer (the environment says so); returns its exit code.
int runNetworkPeer(int argc, char** argv);
/// Whether this process was started as the peer.
bool isNetworkPeer();

}  // namespace ov::test
