#pragma once

// The real program, started as a user would start it, with its own home, data and runtime folders and drawing
// offscreen, and the companion socket through which a test reads what it shows.

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QVariantMap>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {

inline std::filesystem::path executable() {
    const char* build = std::getenv("OV_BUILD_DIR");
    return std::filesystem::path(build ? build : ".") / "bin" / "orvalta";
}

class App {
public:
    explicit App(const TempDir& home) : m_home(home) {}
    ~App() { m_process.stop(); }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> env = {{"HOME", (m_home / "home").string()},
                                                  {"XDG_DATA_HOME", dataHome().string()},
                                                  {"XDG_CONFIG_HOME", configHome().string()},
                                                  {"XDG_CACHE_HOME", (m_home / "cache").string()},
                                                  {"XDG_RUNTIME_DIR", (m_home / "run").string()},
                                                  {"QT_QPA_PLATFORM", "offscreen"},
                                                  // No session bus: on a display, the toolkit would otherwise fork one
                                                  // up from a thread of its own, whose child can hang at a sanitizer's
                                                  // lock and hold the test's output open.
                                                  {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
        for (const auto& [name, value] : m_extraEnvironment)
            env[name] = value;
        return env;
    }
    /// Added to (or replacing) the program's environment at the next start.
    void setEnvironment(const std::string& name, const std::string& value) { m_extraEnvironment[name] = value; }

    std::filesystem::path dataHome() const { return m_home / "data"; }
    /// Where the program keeps its user defaults (the toolkit's settings file, in a folder of the program's name).
    std::filesystem::path configHome() const { return m_home / "config"; }
    std::filesystem::path documents() const { return dataHome() / "orvalta" / "Documents"; }
    std::filesystem::path socketPath() const {
        return m_socketPath.empty() ? m_home / "run" / "orvalta" / "watch.sock" : m_socketPath;
    }
    /// Where the companion socket is looked for, when the program is given another runtime folder.
    void setSocketPath(const std::filesystem::path& path) { m_socketPath = path; }

    /// Starts the program, with `args`, behind `wrapper` (a program and its arguments that end by running the
    /// rest of the line) when given; true once its companion socket answers.
    bool start(const std::string& log, const std::vector<std::string>& args = {},
               const std::vector<std::string>& wrapper = {}) {
        m_socket.abort();
        std::filesystem::create_directories(m_home / "run");
        std::filesystem::permissions(m_home / "run", std::filesystem::perms::owner_all);
        std::vector<std::string> argv = wrapper;
        argv.push_back(executable().string());
        argv.insert(argv.end(), args.begin(), args.end());
        if (!m_process.start(argv, environment(), m_home / log)) return false;
        return waitUntil(30.0, [this] { return connect(); });
    }
    std::string log(const std::string& name) const {
        std::ifstream in(m_home / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool running() { return m_process.running(); }

    /// A second launch with these arguments; it hands them to the running program and ends.
    int launchAgain(const std::vector<std::string>& args) {
        ChildProcess second;
        std::vector<std::string> argv{executable().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!second.start(argv, environment(), m_home / "second.log")) return -1;
        return second.wait();
    }
    /// SIGTERM, as a session ending would send; the exit status.
    int terminate() {
        m_process.signal(SIGTERM);
        return m_process.wait();
    }
    /// Sends SIGTERM now and SIGKILL `afterSeconds` later unless the program has ended by then.
    void terminateThenKill(double afterSeconds) {
        m_process.signal(SIGTERM);
        waitUntil(afterSeconds, [this] { return !m_process.running(); });
        m_process.kill();
    }
    /// SIGKILL, as a crash or a power cut would end it.
    void kill() { m_process.kill(); }

    /// The answer to `command`: the first message that carries `key` (pushes may come in between).
    std::optional<QVariantMap> ask(const QString& command, const QString& key, QVariantMap more = {}) {
        if (!send(command, std::move(more))) return std::nullopt;
        std::optional<QVariantMap> reply;
        waitUntil(5.0, [&] {
            m_socket.waitForReadyRead(50);
            while (m_socket.canReadLine()) {
                const QVariantMap m = QJsonDocument::fromJson(m_socket.readLine()).object().toVariantMap();
                if (!reply && m.contains(key)) reply = m;
            }
            return reply.has_value();
        });
        return reply;
    }
    std::optional<QVariantMap> ask(const QString& command, QVariantMap more = {}) {
        if (command == QLatin1String("getTuner")) return ask(command, QStringLiteral("raw"), std::move(more));
        return ask(command, QStringLiteral("tempo"), std::move(more));
    }
    void tell(const QString& command, QVariantMap more = {}) { send(command, std::move(more)); }

private:
    std::filesystem::path m_socketPath;
    bool connect() {
        if (m_socket.state() == QLocalSocket::ConnectedState) return true;
        m_socket.abort();
        m_socket.connectToServer(QString::fromStdString(socketPath().string()));
        return m_socket.waitForConnected(200);
    }
    bool send(const QString& command, QVariantMap more) {
        if (!connect()) return false;
        more.insert(QStringLiteral("command"), command);
        m_socket.write(QJsonDocument(QJsonObject::fromVariantMap(more)).toJson(QJsonDocument::Compact) + '\n');
        return m_socket.flush() || m_socket.bytesToWrite() == 0;
    }

    const TempDir& m_home;
    ChildProcess m_process;
    QLocalSocket m_socket;
    std::map<std::string, std::string> m_extraEnvironment;
};

}  // namespace ov::test
