#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>

#include <cstring>
#include <optional>

#include "support/TempDir.h"

namespace ov {
namespace {

constexpr int kWaitMs = 10000;

QString path(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

/// Starts a second launch of the application with `arguments` in `workingFolder`, runs this instance's event
/// loop until it has ended (after being busy, without handling any event, for `busySeconds`), and gives its exit
/// status.
int secondLaunch(const test::TempDir& dir, const QStringList& arguments, const QString& workingFolder,
                 unsigned busySeconds = 0) {
    QProcess child;
    child.setWorkingDirectory(workingFolder);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--second-launch"), path(dir.path())} + arguments);
    if (busySeconds > 0 && child.waitForStarted(kWaitMs)) ::sleep(busySeconds);
    QElapsedTimer timer;
    timer.start();
    while (child.state() != QProcess::NotRunning && timer.elapsed() < kWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(5);
    }
    // Deliver what the hand-over left queued.
    QCoreApplication::processEvents();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirstAndEnds) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "work");
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Role::First);

    struct stat info {};
    ASSERT_EQ(stat(first.socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is open to its owner only";
    ASSERT_EQ(stat(dir.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);

    std::vector<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived,
                     [&](const LaunchRequest& request) { received.push_back(request); });

    const QStringList arguments = {QStringLiteral("songs/etude.xml"), QStringLiteral("ovtmet://share?set=7"),
                                   QStringLiteral("--action"), QStringLiteral("startMet")};
    EXPECT_EQ(secondLaunch(dir, arguments, path(dir / "work")), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].files, QStringList{path(dir / "work" / "songs" / "etude.xml")});
    EXPECT_EQ(received[0].links, QStringList{QStringLiteral("ovtmet://share?set=7")});
    EXPECT_EQ(received[0].actions, QStringList{QStringLiteral("startMet")});

    // Garbage on the socket is refused, and the next launch is still heard.
    {
        QLocalSocket intruder;
        intruder.connectToServer(first.socketPath());
        ASSERT_TRUE(intruder.waitForConnected(kWaitMs));
        intruder.write(QByteArray("\x7f\xff\xff\xffnot a request", 17));
        intruder.waitForBytesWritten(kWaitMs);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(secondLaunch(dir, {QStringLiteral("--action"), QStringLiteral("showtuner")}, path(dir.path())), 0);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].actions, QStringList{QStringLiteral("showtuner")});
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotStopTheNextOne) {
    test::TempDir dir;
    // What a killed instance leaves: a socket file that no one listens on.
    SingleInstance next(dir.path());
    const std::string socketFile = next.socketPath().toStdString();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(socketFile));

    EXPECT_EQ(next.claim({}, 0.5), SingleInstance::Role::First);
    std::optional<LaunchRequest> received;
    QObject::connect(&next, &SingleInstance::requestReceived, [&](const LaunchRequest& r) { received = r; });
    EXPECT_EQ(secondLaunch(dir, {QStringLiteral("/tmp/take.wav")}, path(dir.path())), 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->files, QStringList{QStringLiteral("/tmp/take.wav")});
}

// One data folder has one instance, whatever the first is doing: a later launch never becomes a second instance
// on it (nor replaces its socket) while the first holds it, says why when it can't reach it, and takes over once
// the first is gone, even killed. Another data folder has an instance of its own beside it.
TEST(SingleInstance, ADataFolderHasOneInstanceForTheLifeOfItsProcess) {
    test::TempDir dir;
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-data-folder"), path(dir.path())});
    ASSERT_TRUE(holder.waitForReadyRead(kWaitMs));
    const QString socket = SingleInstance(dir.path()).socketPath();
    struct stat before {};
    ASSERT_EQ(stat(socket.toLocal8Bit().constData(), &before), 0);

    SingleInstance later(dir.path());
    EXPECT_EQ(later.claim({}, 0.5), SingleInstance::Role::Unreachable);
    EXPECT_TRUE(later.problem().contains(path(dir.path()))) << later.problem().toStdString();
    struct stat after {};
    ASSERT_EQ(stat(socket.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the first copy's socket stays";

    SingleInstance elsewhere(dir.path(), dir / "other data");
    EXPECT_EQ(elsewhere.claim({}, 0.5), SingleInstance::Role::First);
    EXPECT_NE(elsewhere.socketPath(), socket);

    holder.kill();
    holder.waitForFinished(kWaitMs);
    SingleInstance next(dir.path());
    EXPECT_EQ(next.claim({}, 0.5), SingleInstance::Role::First) << "the kernel let the lock go with the process";
}

// A first copy that is busy for longer than a launch used to wait (a long import on its main thread) still gets
// the arguments once it is free again: the later launch waits instead of starting a second instance.
TEST(SingleInstance, ALaterLaunchWaitsForABusyFirstCopy) {
    test::TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Role::First);
    std::optional<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest& r) { received = r; });

    // Busy for longer than a launch used to wait: no event is handled here meanwhile.
    EXPECT_EQ(secondLaunch(dir, {QStringLiteral("/tmp/set.ovtmetgroup")}, path(dir.path()), 4), 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->files, QStringList{QStringLiteral("/tmp/set.ovtmetgroup")});
}

// A first copy that keeps the reply while it works (an import) answers when it is done: the later launch waits for
// that, past the time after which a silent connection is dropped, and ends at once when it comes.
TEST(SingleInstance, ALaterLaunchEndsOnlyOnceItsRequestHasBeenDealtWith) {
    test::TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Role::First);
    std::optional<HandOverReply> kept;
    int received = 0;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest&, const HandOverReply& reply) {
        kept = reply;
        ++received;
    });

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--second-launch"), path(dir.path()), QStringLiteral("/tmp/large.ovtmetgroup")});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 6500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(5);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(child.state(), QProcess::Running) << "the later launch ended before its request was dealt with";
    EXPECT_EQ(received, 1) << "the connection was dropped and the request came again";

    kept->answer();
    timer.restart();
    while (child.state() != QProcess::NotRunning && timer.elapsed() < kWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(5);
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the later launch did not take the answer as its request done";
}

TEST(LaunchRequest, ReadsFilesLinksAndActions) {
    struct Case {
        QStringList arguments;
        LaunchRequest expected;
    };
    const QString work = QStringLiteral("/home/player/work");
    const Case cases[] = {
        {{}, {}},
        {{QStringLiteral("a.xml")}, {{QStringLiteral("/home/player/work/a.xml")}, {}, {}, {}}},
        {{QStringLiteral("../b/./c.wav"), QStringLiteral("/x/y.m4a")},
         {{QStringLiteral("/home/player/b/c.wav"), QStringLiteral("/x/y.m4a")}, {}, {}, {}}},
        {{QStringLiteral("OVTMET://import?id=3")}, {{}, {QStringLiteral("OVTMET://import?id=3")}, {}, {}}},
        {{QStringLiteral("--action"), QStringLiteral("showsound"), QStringLiteral("--action=startMet")},
         {{}, {}, {QStringLiteral("showsound"), QStringLiteral("startMet")}, {}}},
        {{QStringLiteral("--action")}, {{}, {}, {}, {QStringLiteral("--action")}}},
        {{QStringLiteral("--action"), QStringLiteral("--verbose")},
         {{}, {}, {}, {QStringLiteral("--action"), QStringLiteral("--verbose")}}},
        {{QStringLiteral("--action=")}, {{}, {}, {}, {QStringLiteral("--action=")}}},
    };
    for (const Case& c : cases) {
        const LaunchRequest got = LaunchRequest::parse(c.arguments, work);
        EXPECT_EQ(got, c.expected) << c.arguments.join(QLatin1Char(' ')).toStdString();
        // Handing over keeps everything that counts.
        LaunchRequest again = LaunchRequest::parse(got.toArguments(), QString());
        again.ignored = got.ignored;
        EXPECT_EQ(again, got);
    }
    // Without a working folder (a request that came over the socket) a relative name is not guessed at.
    EXPECT_EQ(LaunchRequest::parse({QStringLiteral("a.xml")}, QString()).files, QStringList{});
}

// A file reaches the program by its exact bytes, whether it is named on the command line in an encoding other than
// UTF-8 or handed over by a file manager as a URL, and again after a later launch hands it to the first.
TEST(LaunchRequest, NamesAFileByItsBytesFromTheCommandLineAFileUrlAndAHandOver) {
    char folder[4096];
    ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
    const std::string here = folder;
    struct Case {
        std::string argument;
        std::string path;
    };
    const Case cases[] = {
        {"/music/Take \xff\xfe.wav", "/music/Take \xff\xfe.wav"},
        {"caf\xe9.wav", here + "/caf\xe9.wav"},
        {"file:///music/My%20Take.wav", "/music/My Take.wav"},
        {"file:///music/Take%FF.wav", "/music/Take\xff.wav"},
        {"file://localhost/music/%C3%A9tude.wav", "/music/\xc3\xa9tude.wav"},
        {"/music/\xc3\xa9tude.wav", "/music/\xc3\xa9tude.wav"},
    };
    for (const Case& c : cases) {
        const char* argv[] = {"orvalta", c.argument.c_str()};
        const LaunchRequest got =
            LaunchRequest::parse(LaunchRequest::commandLine(2, argv), QString::fromStdString(here));
        ASSERT_EQ(got.files.size(), 1) << c.argument;
        EXPECT_EQ(LaunchRequest::localPath(got.files[0]), c.path) << c.argument;
        const LaunchRequest handedOver = LaunchRequest::parse(got.toArguments(), QString());
        ASSERT_EQ(handedOver.files.size(), 1) << c.argument;
        EXPECT_EQ(LaunchRequest::localPath(handedOver.files[0]), c.path) << c.argument;
    }
    // A URL of another machine's file is no file of ours.
    EXPECT_EQ(LaunchRequest::parse({QStringLiteral("file://server/music/a.wav")}, QString()).files, QStringList{});
}

}  // namespace
}  // namespace ov
