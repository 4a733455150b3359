/*
 * Runs a second copy of the test program in its own network namespace and talks to it over two
 * pipes, one line each way. The constructor forks, waits for the child's new namespace, links the
 * two with a veth pair and has the child bring up its end; ask() then sends commands and the
 * destructor undoes it all. In the child, Peer reads the commands from standard input on the Qt
 * event loop and answers on standard output. Nothing else may be printed there, as ask() would
 * take it for an answer.
 */
#include "midi/NetworkPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "midi/MidiEndpoints.h"
#include "midi/NetworkMidiService.h"
#include "midi/RtpMidi.h"
#include "support/ServerProcess.h"

namespace ov::test {

namespace {

constexpr const char* kPeerVariable = "ORVALTA_TEST_NETWORK_PEER";
constexpr const char* kLinkHere = "ovpeer0";
constexpr const char* kLinkThere = "ovpeer1";

// Replaces the bare program name by its full path, so argv must not be empty. True only if the
// program started and exited with 0.
bool run(std::vector<std::string> argv) {
    argv[0] = findProgram(argv[0]).string();
    ChildProcess p;
    return p.start(argv, {}, "/dev/null") && p.wait() == 0;
}

// The link's text names the namespace, in the form "net:[number]", so two processes share one
// exactly when the texts match. Empty when the process is gone or can't be read.
std::string netNamespace(const std::string& pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", ec).string();
}

QByteArray fromHex(const std::string& hex) { return QByteArray::fromHex(QByteArray::fromStdString(hex)); }

}  // namespace

// Only the variable's presence counts, not its value.
bool isNetworkPeer() { return std::getenv(kPeerVariable) != nullptr; }

NetworkPeer::NetworkPeer() {
    // Any interface besides loopback suggests a real network, to which no link must be added.
    // Returning this early leaves m_pid and the pipe ends at -1, which the destructor and ask()
    // check for.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (!(i.flags() & QNetworkInterface::IsLoopBack)) {
            m_skip = "the network namespace has interfaces besides loopback (run it inside isolated-net.sh)";
            return;
        }
    if (findProgram("ip").empty()) {
        m_skip = "ip is not installed";
        return;
    }
    int to[2], from[2];
    // Close-on-exec keeps the original ends out of the new program; the copies that dup2 makes on
    // 0 and 1 survive. The peer thus never holds the writing end of its own input, and closing
    // m_to reaches it as end of file.
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) {
        m_error = "no pipes";
        return;
    }
    char self[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the byte held back provide it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        m_error = "the test program can't be found";
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only calls that are safe between fork and exec.
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(3);
        ::dup2(to[0], 0);
        ::dup2(from[1], 1);
        ::setenv(kPeerVariable, "1", 1);
        // No arguments are passed on: the environment variable alone tells the new process what it
        // is.
        char* argv[] = {self, nullptr};
        ::execv(self, argv);
        ::_exit(4);
    }
    ::close(to[0]);
    ::close(from[1]);
    m_to = to[1];
    m_from = from[0];
    const std::string pid = std::to_string(m_pid), here = netNamespace("self");
    // The link below must not be made before the child has left this namespace, or both ends would
    // land here. If unshare failed, the child has exited, its namespace reads as empty and the
    // wait runs out.
    if (!waitUntil(5.0, [&] { return netNamespace(pid) != here && !netNamespace(pid).empty(); })) {
        m_skip = "no network namespace can be made here";
        return;
    }
    if (!run({"ip", "link", "add", kLinkHere, "type", "veth", "peer", "name", kLinkThere, "netns", pid})) {
        m_skip = "no links can be made in this network namespace";
        return;
    }
    // Set before the next steps, so that the destructor removes the link even if one of them
    // fails.
    m_linked = true;
    if (!run({"ip", "addr", "add", std::string(kHere) + "/24", "dev", kLinkHere}) ||
        !run({"ip", "link", "set", kLinkHere, "up"})) {
        m_error = "this side's link did not come up";
        return;
    }
    // The child may still be starting; the command waits in the pipe until it reads.
    const std::string up = ask(std::string("up ") + kLinkThere + " " + kThere + "/24");
    if (up != "ok") m_error = "the peer's link did not come up: " + up;
}

NetworkPeer::~NetworkPeer() {
    if (m_to >= 0) ::close(m_to);
    if (m_from >= 0) ::close(m_from);
    if (m_pid > 0) {
        // Its input closed, the peer ends; it is ended by its pid otherwise.
        if (!waitUntil(3.0, [&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; })) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Deleting one end of a veth pair removes the other too.
    if (m_linked) run({"ip", "link", "del", kLinkHere});
}

std::string NetworkPeer::ask(const std::string& command) {
    const std::string line = command + "\n";
    if (m_to < 0 || ::write(m_to, line.data(), line.size()) != ssize_t(line.size())) return {};
    std::string answer;
    waitUntil(15.0, [&] {
        // What follows the newline stays in m_buffer for the next call, and a line that comes in
        // pieces is joined there.
        if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
            answer = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        pollfd p{m_from, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char chunk[4096];
            const ssize_t got = ::read(m_from, chunk, sizeof chunk);
            // End of file or an error ends the wait at once with an empty answer, instead of after
            // 15 s.
            if (got <= 0) return true;
            m_buffer.append(chunk, std::size_t(got));
        }
        return false;
    });
    return answer;
}

namespace {

/// The peer's state: a session, as the program keeps it, and what it heard.
class Peer {
public:
    // The notifier needs a QCoreApplication, which must exist before a Peer is made.
    Peer() : m_stdin(0, QSocketNotifier::Read) {
        QObject::connect(&m_stdin, &QSocketNotifier::activated, [this] { readCommands(); });
    }

private:
    void readCommands() {
        char chunk[4096];
        const ssize_t got = ::read(0, chunk, sizeof chunk);
        if (got <= 0) {
            // The input and output were opened from the session, so they go first.
            m_input.reset();
            m_output.reset();
            m_session.reset();
            QCoreApplication::quit();
            return;
        }
        m_buffer.append(chunk, std::size_t(got));
        // One read may bring several commands or part of one. Whole lines are answered in order
        // and the rest waits.
        for (auto end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n')) {
            const std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            const std::string answer = handle(line) + "\n";
            (void)!::write(1, answer.data(), answer.size());
        }
    }

    std::string handle(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "up") {
            std::string link, address;
            in >> link >> address;
            if (!waitUntil(
                    5.0, [&] { return QNetworkInterface::interfaceFromName(QString::fromStdString(link)).isValid(); }))
                return "no link";
            // Loopback starts out down in a new namespace. The first step that fails skips the
            // others.
            const bool ok = run({"ip", "link", "set", "lo", "up"}) &&
                            run({"ip", "addr", "add", address, "dev", link}) && run({"ip", "link", "set", link, "up"});
            return ok ? "ok" : "ip failed";
        }
        if (command == "open") {
            std::string name;
            in >> name;
            m_input.reset();
            m_output.reset();
            // No port is fixed here, so the answer reports the one in use. The name is read up to
            // a space and is therefore a single word.
            m_session = std::make_unique<NetworkMidiService>(name, 0, QHostAddress::AnyIPv4, false);
            const MidiEndpoint endpoint{MidiEndpoints::kNetworkEndpointId, MidiEndpoints::kNetworkEndpointName, false,
                                        false};
            m_input = m_session->openInput(endpoint);
            m_output = m_session->openOutput(endpoint);
            return "port " + std::to_string(m_session->controlPort());
        }
        if (command == "close") {
            m_input.reset();
            m_output.reset();
            m_session.reset();
            return "ok";
        }
        // These commands use the session; "raw" and "flood" bring sockets of their own and work
        // without one.
        if (!m_session && (command == "invite" || command == "peers" || command == "play" || command == "heard"))
            return "no session";
        if (command == "invite") {
            std::string address;
            int port = 0;
            in >> address >> port;
            // "ok" means that the invitation was started, not that the peers have joined; "peers"
            // shows that.
            m_session->connectTo(QString::fromStdString(address), quint16(port));
            return "ok";
        }
        if (command == "peers") {
            // Lets the session handle packets that have already arrived before it is counted.
            QCoreApplication::processEvents();
            std::string out = "peers " + std::to_string(m_session->peers().size());
            for (const auto& p : m_session->peers())
                out += " " + p.name;
            return out;
        }
        if (command == "play") {
            int note = 0;
            in >> note;
            // A note-on on the first channel: "play 61" sends 90 3d 64.
            const std::uint8_t bytes[] = {0x90, std::uint8_t(note), 100};
            m_output->send(bytes);
            return "ok";
        }
        if (command == "heard") {
            std::string out = "heard";
            MidiMessage messages[64];
            // Reads batches of up to 64 until one comes back empty, so the next "heard" starts
            // afresh. The second byte is printed whatever the message is; for 90 3d 64 that is 61.
            for (std::size_t n = m_input->read(messages); n; n = m_input->read(messages))
                for (std::size_t i = 0; i < n; ++i)
                    out += " " + std::to_string(int(messages[i].bytes[1]));
            return out;
        }
        if (command == "raw") {
            std::string address, hex;
            int port = 0;
            in >> address >> port >> hex;
            QUdpSocket socket;
            socket.bind(QHostAddress::AnyIPv4, 0);
            socket.writeDatagram(fromHex(hex), QHostAddress(QString::fromStdString(address)), quint16(port));
            std::string out = "replies";
            waitUntil(0.3, [&] {
                while (socket.hasPendingDatagrams()) {
                    QByteArray d(qsizetype(socket.pendingDatagramSize()), Qt::Uninitialized);
                    socket.readDatagram(d.data(), d.size());
                    out += " " + d.toHex().toStdString();
                }
                // Never done early, so several replies can be gathered over the whole 0.3 s.
                return false;
            });
            return out;
        }
        if (command == "flood") {
            int count = 0, port = 0;
            std::uint32_t base = 0;
            std::string address, name, data;
            in >> count >> address >> port >> name >> base >> data;
            // From a hundred port pairs of one computer, as many sessions would come.
            std::vector<std::unique_ptr<QUdpSocket>> sockets;
            // Control sockets take even ports and data sockets the next odd one, so sockets[2k]
            // and sockets[2k + 1] form a pair. If either port is taken, both sockets close and the
            // next pair is tried.
            for (quint16 p = 6000; p < 7000 && sockets.size() < 200; p += 2) {
                auto control = std::make_unique<QUdpSocket>(), dataSocket = std::make_unique<QUdpSocket>();
                if (!control->bind(QHostAddress::AnyIPv4, p) ||
                    !dataSocket->bind(QHostAddress::AnyIPv4, quint16(p + 1)))
                    continue;
                sockets.push_back(std::move(control));
                sockets.push_back(std::move(dataSocket));
            }
            if (sockets.size() < 200) return "no ports";
            const QHostAddress to(QString::fromStdString(address));
            int ok = 0, no = 0;
            // Counts answers rather than joins: data sockets are read too, so a join accepted on
            // both ports adds two. Other packets are dropped.
            const auto countAnswers = [&] {
                for (auto& s : sockets)
                    while (s->hasPendingDatagrams()) {
                        QByteArray d(qsizetype(s->pendingDatagramSize()), Qt::Uninitialized);
                        s->readDatagram(d.data(), d.size());
                        const auto e = rtpmidi::decodeExchange(
                            {reinterpret_cast<const std::uint8_t*>(d.constData()), std::size_t(d.size())});
                        if (e && e->command == rtpmidi::Command::Accept) ++ok;
                        if (e && e->command == rtpmidi::Command::Reject) ++no;
                    }
            };
            const auto send = [&](QUdpSocket& s, quint16 p, std::uint32_t ssrc) {
                const auto bytes = rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Invitation, ssrc, ssrc, name});
                s.writeDatagram(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()), to, p);
            };
            for (int i = 0; i < count; ++i) {
                // Goes round the 100 pairs: join 0 uses socket 0, join 1 socket 2, join 99 socket
                // 198 and join 100 socket 0 again. The SSRC keeps rising, so no two joins of a
                // flood share one.
                const std::size_t pair = 2 * (std::size_t(i) % (sockets.size() / 2));
                send(*sockets[pair], quint16(port), base + std::uint32_t(i));
                if (data == "data") send(*sockets[pair + 1], quint16(port + 1), base + std::uint32_t(i));
                // After joins 49, 99 and so on, a 5 ms pause spaces out the burst, and reading
                // keeps answers from piling up in the sockets.
                if (i % 50 == 49) {
                    waitUntil(0.005, [] { return false; });
                    countAnswers();
                }
            }
            waitUntil(1.0, [&] {
                countAnswers();
                return false;
            });
            return "answers " + std::to_string(ok) + " " + std::to_string(no);
        }
        // Even an unknown command gets its line, so ask() does not wait in vain.
        return "unknown " + command;
    }

    QSocketNotifier m_stdin;
    std::string m_buffer;
    // Declared before the input and output, so it is destroyed after them.
    std::unique_ptr<NetworkMidiService> m_session;
    std::unique_ptr<MidiInput> m_input;
    std::unique_ptr<MidiOutput> m_output;
};

}  // namespace

// Returns once the peer's input closes and readCommands() quits the loop.
int runNetworkPeer(int, char**) {
    Peer peer;
    return QCoreApplication::exec();
}

}  // namespace ov::test
