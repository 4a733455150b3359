/*
 * Runs private PulseAudio and JACK servers, and other programs, as child processes of a test. Each
 * server object forks its program with output sent to a log file, polls until the server accepts a
 * connection, and then points client libraries at it through an environment variable. On failure
 * the problem text is kept and the variable is left alone. Destructors end the child before
 * putting the old value back. The environment belongs to the whole process, so servers of one kind
 * that overlap in time must end in reverse order of creation, or a stale value comes back.
 */
#include "support/ServerProcess.h"

#include <cstdio>

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ov::test {

namespace {
/// As a shell tells it: the exit status, or 128 plus the number of the signal that ended the process.
int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Seconds. Also bounds the wait for a free JACK name and the repeated starts of jackd.
constexpr double kServerStartTimeout = 10.0;
constexpr double kStopGrace = 2.0;
/// A JACK server given SIGTERM takes its clients down first; under load that can take longer than a plain child.
constexpr double kJackStopGrace = 10.0;
/// The JACK library keeps at most eight servers of one user in its registry, and a server that never ended
/// cleanly keeps its entry until a server of the same name starts. The test servers therefore share eight names,
/// each held by one test at a time, so that whatever a killed server left is taken back by the next one.
constexpr int kJackNames = 8;

// A file that can't be opened gives an empty string, not an error.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Sets an environment variable for this process, remembering what it was.
void overrideEnv(const char* name, const std::string& value, std::string& old, bool& had) {
    // When the variable is unset, old and had are left as they are, so had must start out false.
    if (const char* current = std::getenv(name)) {
        old = current;
        had = true;
    }
    setenv(name, value.c_str(), 1);
}

// Unset and set to an empty string are different states to a client library, hence the separate
// flag.
void restoreEnv(const char* name, const std::string& old, bool had) {
    if (had) {
        setenv(name, old.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

bool unixSocketAnswers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the field, so the zeroed struct keeps its terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// The process id keeps parallel test processes apart and the counter keeps calls within one apart:
// process 4711 gets "4711-0", then "4711-1".
std::string uniqueSuffix() {
    static std::atomic<int> counter{0};
    return std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

// True means only that the fork worked: a program that can't be executed shows up later as exit
// status 127. argv[0] must be a path, since execve doesn't search PATH. An earlier child must have
// ended first, because its process id is overwritten. The calling thread must outlive the child's
// use: Linux sends the death signal when the thread that forked ends.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::filesystem::path& logFile) {
    m_exitStatus = -1;
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Applied after the inherited entries, so a value given by the caller replaces the inherited
    // one.
    for (const auto& [name, value] : env)
        merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged)
        envText.push_back(name + "=" + value);
    // These pointers reach into envText, which must be complete by now: growing it could move the
    // strings. Everything the child needs is built before the fork, because allocating afterwards
    // could deadlock on a lock another thread held.
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    // Forked by hand rather than spawned, so that the child ends with the test even when the test crashes or
    // is killed: a server must never outlive the test that started it.
    const pid_t parent = getpid();
    const std::string log = logFile.string();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl; its death signal would then never come,
        // but the child already has a different parent.
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    m_pid = pid;
    return true;
}

// Also collects a child that has ended. Its process id may then be reused by the system, so m_pid
// is cleared and no later signal can hit a stranger.
bool ChildProcess::running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        m_exitStatus = exitStatus(status);
        return false;
    }
    return true;
}

int ChildProcess::wait() {
    // Already collected, by running() or an earlier wait(): the stored status is given again, or
    // -1 when there is none.
    if (m_pid <= 0) return m_exitStatus;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_exitStatus = exitStatus(status);
    return m_exitStatus;
}

// Sends the signal, polls every 5 ms for the grace period, then uses SIGKILL and blocks until the
// child is collected. The exit status isn't recorded on this path, so wait() afterwards gives -1.
void ChildProcess::reap(int signal, double graceSeconds) {
    if (m_pid <= 0) return;
    ::kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

void ChildProcess::signal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

void ChildProcess::stop() { reap(SIGTERM, kStopGrace); }

void ChildProcess::stop(double graceSeconds) { reap(SIGTERM, graceSeconds); }

void ChildProcess::kill() { reap(SIGKILL, kStopGrace); }

std::filesystem::path findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // An empty path means not found; callers test for it.
    return {};
}

// The probe runs at least once, even with a timeout of 0. The deadline is checked only between
// probes, so a slow probe can overrun it.
bool waitUntil(double timeoutSeconds, const std::function<bool()>& probe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (probe()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PulseServer::PulseServer(int sampleRate) : m_sampleRate(sampleRate) {
    if (findProgram("pulseaudio").empty()) {
        // Kept apart from a failed start, so that a server that isn't installed can be told from
        // one that is broken.
        m_missing = true;
        m_problem = "pulseaudio is not installed";
        return;
    }
    m_address = "unix:" + (m_dir / "native").string();
    if (!launch()) return;
    // Done only once the server has answered. A restart needs no second call, since the socket
    // path stays the same.
    overrideEnv("PULSE_SERVER", m_address, m_oldPulseServer, m_hadPulseServer);
    m_pointedAt = true;
}

bool PulseServer::launch() {
    const auto socketPath = (m_dir / "native").string();
    // Home, configuration and state all point into the temporary folder, so the user's own
    // PulseAudio settings neither affect the test nor get changed by it.
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", m_dir.path().string()},
                                                    {"HOME", m_dir.path().string()},
                                                    {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                                    {"PULSE_STATE_PATH", (m_dir / "state").string()},
                                                    {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    const std::vector<std::string> argv = {
        findProgram("pulseaudio").string(),
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--log-target=stderr",
        "--log-level=debug",  // it tells underruns only then
        "--no-cpu-limit",
        "--disable-shm=yes",
        "--realtime=no",
        "--high-priority=no",
        "-L",
        "module-native-protocol-unix socket=" + socketPath + " auth-anonymous=1",
        "-L",
        std::string("module-null-sink norewinds=1 sink_name=") + kSinkName + " rate=" + std::to_string(m_sampleRate)};
    // A server started again logs after the one before it.
    const std::string logName = m_launches++ == 0 ? "server.log" : "server-" + std::to_string(m_launches) + ".log";
    // The first launch writes server.log; the second finds the counter already raised to 2 and
    // writes server-2.log. Separate names keep the old log, since start() truncates the file it is
    // given.
    m_logs.push_back(m_dir / logName);
    if (!m_process.start(argv, env, m_dir / logName)) {
        m_problem = "pulseaudio could not be started";
        return false;
    }
    // The wait also ends when the server dies, which saves the full timeout; the second running()
    // check tells that case from an answer.
    if (!waitUntil(kServerStartTimeout, [&] { return !m_process.running() || unixSocketAnswers(socketPath); }) ||
        !m_process.running()) {
        m_problem = "pulseaudio did not answer:\n" + log();
        m_process.stop();
        return false;
    }
    m_problem.clear();
    return true;
}

bool PulseServer::restart(int sampleRate) {
    if (m_missing) return false;
    // Zero or less keeps the current rate.
    if (sampleRate > 0) m_sampleRate = sampleRate;
    m_process.kill();
    // A killed server can't remove its own socket file, and the new one has to bind to the same
    // path.
    std::filesystem::remove(m_dir / "native");
    return launch();
}

PulseServer::~PulseServer() {
    m_process.stop();
    if (m_pointedAt) restoreEnv("PULSE_SERVER", m_oldPulseServer, m_hadPulseServer);
}

// Gives -1 when pactl is missing or can't be forked, otherwise its exit status. The output holds
// both stdout and stderr, because the child writes both to one file.
int PulseServer::pactl(const std::vector<std::string>& args, std::string* output) const {
    const auto program = findProgram("pactl");
    if (program.empty()) return -1;
    std::vector<std::string> argv = {program.string(), "--server=" + m_address};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess tool;
    const auto logFile = m_dir / ("pactl-" + uniqueSuffix() + ".out");
    if (!tool.start(argv, {}, logFile)) return -1;
    const int status = tool.wait();
    if (output) *output = readWhole(logFile);
    return status;
}

// Joined in launch order, so underruns() counts over restarts too.
std::string PulseServer::log() const {
    std::string all;
    for (const auto& file : m_logs)
        all += readWhole(file);
    return all;
}

int PulseServer::underruns() const {
    // One line each time a playback stream runs dry: "Implicit underrun of 'name'" (older servers: "Underrun on
    // 'name'").
    std::istringstream lines(log());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("underrun of '") != std::string::npos || line.find("Underrun on '") != std::string::npos) ++count;
    return count;
}

// Takes the first free slot, so slot 3 gives the name "ovtest-3", and retries until the timeout.
// The lock lasts as long as the descriptor stays open, so the kernel releases it even when the
// test crashes. O_CLOEXEC matters: a descriptor inherited by jackd would hold the lock for as long
// as that server ran. The user id in the path keeps users from meeting each other's 0600 files.
bool JackServer::claimName() {
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("ovtest-jack-" + std::to_string(getuid()))).string();
    return waitUntil(kServerStartTimeout, [&] {
        for (int slot = 0; slot < kJackNames; ++slot) {
            const int fd =
                ::open((stem + "-" + std::to_string(slot) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_nameLock = fd;
                m_name = "ovtest-" + std::to_string(slot);
                return true;
            }
            ::close(fd);
        }
        return false;
    });
}

JackServer::JackServer() {
    const auto program = findProgram("jackd");
    if (program.empty()) {
        m_missing = true;
        m_problem = "jackd is not installed";
        return;
    }
    if (!claimName()) {
        m_problem = "every JACK server name of the tests stayed in use";
        return;
    }
    // The JACK library prints each failed attempt; the log tells what matters.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    const std::vector<std::string> argv = {program.string(), "-n", m_name,  "-r", "-d",
                                           "dummy",          "-r", "48000", "-p", "1024"};
    // Opening a client is the real test of readiness. JackNoStartServer keeps the library from
    // launching a server of its own, and JackServerName makes it read the name passed last.
    const auto answers = [&] {
        if (!m_process.running()) return false;
        jack_status_t status{};
        jack_client_t* client = jack_client_open(
            "ovtest-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, m_name.c_str());
        if (!client) return false;
        jack_client_close(client);
        return true;
    };
    // A server of this name that a crashed test left may still be ending (it follows its test a moment later):
    // the new one then refuses to start, and is started again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kServerStartTimeout);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // Each attempt truncates the same log, so a failure message shows only the last one.
        if (!m_process.start(argv, {{"JACK_NO_AUDIO_RESERVATION", "1"}}, m_dir / "server.log")) {
            m_problem = "jackd could not be started";
            return;
        }
        // The wait ends on an answer or on the server's death, so answers() is asked once more to
        // tell them apart.
        answered = waitUntil(kServerStartTimeout, [&] { return answers() || !m_process.running(); }) && answers();
        if (!answered) {
            m_process.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (!answered) {
        m_problem = "jackd did not answer:\n" + log();
        return;
    }
    overrideEnv("JACK_DEFAULT_SERVER", m_name, m_oldDefaultServer, m_hadDefaultServer);
}

JackServer::~JackServer() {
    m_process.stop(kJackStopGrace);
    if (ok()) restoreEnv("JACK_DEFAULT_SERVER", m_oldDefaultServer, m_hadDefaultServer);
    // Released last: once the lock is free another test may start a server of this name, so the
    // old one must be gone.
    if (m_nameLock >= 0) ::close(m_nameLock);
}

std::string JackServer::log() const { return readWhole(m_dir / "server.log"); }

// The command goes through the shell. Its exit status is dropped, and an empty string can mean no
// output or that the pipe couldn't be opened.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // Lines longer than 511 characters arrive in pieces, which appending joins again.
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

}  // namespace ov::test
