#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace ov::test {

/// A child process that the test started: it is stopped by its pid when the object goes (SIGTERM, then SIGKILL
/// when it does not end within two seconds). Nothing else is ever signalled.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts `argv` with the current environment plus `env`; stdout and stderr go to `logFile`.
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& logFile);
    /// Ends the process, politely first.
    void stop();
    /// The same, with `graceSeconds` for it to end before SIGKILL.
    void stop(double graceSeconds);
    /// Ends the process at once, as a crash would.
    void kill();
    bool running();
    /// Sends `signal` to the process while it runs; nothing once it has ended (an ended child's id is −1, and a
    /// signal to −1 would reach every process the tests may signal).
    void signal(int signal);
    /// Waits for the process to end by itself (or takes what running() saw); returns its exit status, 128 plus the
    /// signal's number when a signal ended it (as a shell tells it), or -1 when it never started.
    int wait();
    pid_t pid() const { return m_pid; }

private:
    void reap(int signal, double graceSeconds);
    pid_t m_pid = -1;
    int m_exitStatus = -1;
};

/// What the shell command `command` prints on its standard output (add "2>&1" to it for its errors too); empty
/// when it can't be run.
std::string commandOutput(const std::string& command);

/// The full path of `name` on PATH, or empty.
std::filesystem::path findProgram(const std::string& name);

/// Repeats `probe` every few milliseconds until it answers true or `timeoutSeconds` pass. For waiting on an
/// outside process only; never for time in the code under test.
bool waitUntil(double timeoutSeconds, const std::function<bool()>& probe);

/// A private sound server with one null sink whose monitor is the default source, in a runtime folder of its
/// own. While it lives, PULSE_SERVER points this process's clients at it.
class PulseServer {
public:
    explicit PulseServer(int sampleRate = 48000);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /// The program is not installed: the test is skipped.
    bool missing() const { return m_missing; }
    /// Empty when the server answers; otherwise what went wrong.
    const std::string& problem() const { return m_problem; }
    bool ok() const { return m_problem.empty(); }
    const std::string& serverAddress() const { return m_address; }
    static constexpr const char* kSinkName = "ovnull";

    /// Kills the server at once, as a crash would.
    void kill() { m_process.kill(); }
    /// Kills the server and starts a new one at the same address with one null sink, at `sampleRate` (0: the rate
    /// it had), as a user restarting the sound server would; false (and problem() says why) when it does not answer.
    bool restart(int sampleRate = 0);
    /// Runs `pactl` with the given arguments against this server; returns its exit status.
    int pactl(const std::vector<std::string>& args, std::string* output = nullptr) const;
    /// The server's log so far, for failure messages.
    std::string log() const;
    /// How often so far a playback stream had nothing to play when the server came to it. Whatever the stream
    /// plays after such a gap reaches the sink that much later.
    int underruns() const;

private:
    bool launch();
    TempDir m_dir;
    ChildProcess m_process;
    int m_sampleRate;
    int m_launches = 0;
    std::vector<std::filesystem::path> m_logs;  ///< one a server started, oldest first
    std::string m_address;
    std::string m_problem;
    bool m_missing = false;
    std::string m_oldPulseServer;
    bool m_hadPulseServer = false;
    bool m_pointedAt = false;  ///< PULSE_SERVER names this server
};

/// A private JACK server on the dummy driver, under a name no other live test uses, without real-time scheduling.
/// While it lives, JACK_DEFAULT_SERVER points this process's JACK clients at it.
class JackServer {
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool missing() const { return m_missing; }
    const std::string& problem() const { return m_problem; }
    bool ok() const { return m_problem.empty(); }
    const std::string& name() const { return m_name; }
    std::string log() const;

private:
    bool claimName();
    TempDir m_dir;
    ChildProcess m_process;
    std::string m_name;
    int m_nameLock = -1;  ///< held while this test owns m_name
    std::string m_problem;
    bool m_missing = false;
    std::string m_oldDefaultServer;
    bool m_hadDefaultServer = false;
};

}  // namespace ov::test

/// Skips the test when the server's program is not installed, and fails it when the server does not answer.
#define OV_REQUIRE_SERVER(server)                                   \
    do {                                                            \
        if ((server).missing()) GTEST_SKIP() << (server).problem(); \
        ASSERT_TRUE((server).ok()) << (server).problem();           \
    } while (false)
