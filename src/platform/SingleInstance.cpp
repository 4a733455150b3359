#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace ov {

namespace {

/// The first copy's answers: it took the request (sent at once), and it has dealt with it.
constexpr char kTaken = 't';
constexpr char kAcknowledge = 'k';
/// How long an answered connection may take to send its last byte when the event loop no longer runs.
constexpr int kLastByteMs = 1000;
constexpr int kLengthBytes = 4;
/// A connection that says nothing for this long is dropped.
constexpr int kIdleConnectionMs = 5000;
/// Between two tries to reach a first copy that is still starting or has just ended.
constexpr int kRetryMs = 100;

/// A name of the socket for one data folder, so that instances of different data folders never meet.
std::string socketNameFor(const std::filesystem::path& dataFolder) {
    std::error_code ignored;
    const std::string key = std::filesystem::weakly_canonical(dataFolder, ignored).string();
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : key)
        hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "instance-%016llx.sock", static_cast<unsigned long long>(hash));
    return name;
}
const QLatin1String kActionOption("--action");
const QLatin1String kFileScheme("file:");

/// The text of `bytes` when they are UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

/// An entry of LaunchRequest::files for an absolute path given as bytes.
QString fileEntry(const QByteArray& path) {
    if (const std::optional<QString> text = utf8Text(path)) return QDir::cleanPath(*text);
    return kFileScheme + QStringLiteral("//") + QString::fromLatin1(path.toPercentEncoding("/"));
}

/// The path's bytes of a local `file:` URL, or nothing when it names no local file.
std::optional<QByteArray> fileUrlPath(const QString& argument) {
    const QUrl url(argument, QUrl::StrictMode);
    const bool thisMachine = url.host().isEmpty() || url.host() == QLatin1String("localhost");
    if (!url.isValid() || !url.isLocalFile() || !thisMachine) return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/')) return std::nullopt;
    return path;
}

int milliseconds(double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); }

QByteArray encode(const LaunchRequest& request) {
    QJsonObject object;
    object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(request.toArguments()));
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray message(kLengthBytes, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

/// The request in a complete message, or nothing when it is malformed.
std::optional<LaunchRequest> decode(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue arguments = document.object().value(QStringLiteral("arguments"));
    if (!arguments.isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue& value : arguments.toArray()) {
        if (!value.isString()) return std::nullopt;
        list.append(value.toString());
    }
    // The sender made its file names absolute; a relative one is not guessed at.
    LaunchRequest request = LaunchRequest::parse(list, QString());
    return request;
}

}  // namespace

struct HandOverReply::Connection {
    QPointer<QLocalSocket> socket;
    bool answered = false;

    ~Connection() { answer(); }
    void answer() {
        if (std::exchange(answered, true) || !socket) return;
        socket->write(&kAcknowledge, 1);
        socket->flush();
        // At the program's end the event loop no longer writes what is left.
        if (socket->bytesToWrite() > 0) socket->waitForBytesWritten(kLastByteMs);
        socket->disconnectFromServer();
    }
};

void HandOverReply::answer() const {
    if (m_connection) m_connection->answer();
}

LaunchRequest LaunchRequest::parse(const QStringList& arguments, const QString& workingFolder) {
    LaunchRequest request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == kActionOption) {
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-'))) {
                request.actions.append(arguments[++i]);
            } else {
                request.ignored.append(argument);
            }
        } else if (argument.startsWith(kActionOption + QLatin1Char('='))) {
            const QString name = argument.mid(kActionOption.size() + 1);
            (name.isEmpty() ? request.ignored : request.actions).append(name.isEmpty() ? argument : name);
        } else if (argument.startsWith(QLatin1String(kLinkScheme), Qt::CaseInsensitive)) {
            request.links.append(argument);
        } else if (argument.startsWith(QLatin1Char('-')) || argument.isEmpty()) {
            request.ignored.append(argument);
        } else if (argument.startsWith(kFileScheme, Qt::CaseInsensitive)) {
            const std::optional<QByteArray> path = fileUrlPath(argument);
            (path ? request.files : request.ignored).append(path ? fileEntry(*path) : argument);
        } else if (QDir::isAbsolutePath(argument)) {
            request.files.append(QDir::cleanPath(argument));
        } else if (!workingFolder.isEmpty()) {
            request.files.append(QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument)));
        } else {
            request.ignored.append(argument);
        }
    }
    return request;
}

QStringList LaunchRequest::commandLine(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (const std::optional<QString> text = utf8Text(argument)) {
            arguments.append(*text);
            continue;
        }
        QByteArray path = argument;
        if (!path.startsWith('/')) {
            char folder[4096];
            if (::getcwd(folder, sizeof folder) == nullptr) continue;
            path = QByteArray(folder) + '/' + path;
        }
        arguments.append(fileEntry(path));
    }
    return arguments;
}

std::string LaunchRequest::localPath(const QString& file) {
    if (file.startsWith(kFileScheme, Qt::CaseInsensitive)) {
        if (const std::optional<QByteArray> path = fileUrlPath(file)) return path->toStdString();
    }
    return file.toStdString();
}

QStringList LaunchRequest::toArguments() const {
    QStringList arguments = files + links;
    for (const QString& action : actions)
        arguments << kActionOption << action;
    return arguments;
}

SingleInstance::SingleInstance(std::filesystem::path folder, std::filesystem::path dataFolder, QObject* parent)
    : QObject(parent),
      m_folder(std::move(folder)),
      m_dataFolder(dataFolder.empty() ? m_folder : std::move(dataFolder)) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
    if (m_lock >= 0) ::close(m_lock);
}

QString SingleInstance::socketPath() const {
    return QString::fromStdString((m_folder / socketNameFor(m_dataFolder)).string());
}

bool SingleInstance::takeLock() {
    if (m_lock < 0) {
        std::error_code ignored;
        std::filesystem::create_directories(m_dataFolder, ignored);
        m_lock = ::open((m_dataFolder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lock < 0) return false;
    }
    return ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Role SingleInstance::claim(const LaunchRequest& request, double timeoutSeconds) {
    m_problem.clear();
    std::error_code ignored;
    std::filesystem::create_directories(m_folder, ignored);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
    if (takeLock()) {
        listen();
        return Role::First;
    }
    if (m_lock < 0) {
        // A data folder that takes no lock file (read-only, say) still has one instance when the first answers.
        std::fprintf(stderr, "No lock can be taken in %s; a running copy is looked for by its socket only\n",
                     m_dataFolder.c_str());
        if (handOver(request, std::min(timeoutSeconds, 2.0))) return Role::HandedOver;
        listen();
        return Role::First;
    }
    // Another process holds the data folder. It may be busy (a long import) or still starting before it listens:
    // its answer is waited for. Should it end meanwhile, its lock is free and this launch runs instead.
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = milliseconds(timeoutSeconds);
    for (;;) {
        const double left = double(limit - clock.elapsed()) / 1000.0;
        if (handOver(request, std::max(left, 0.001))) return Role::HandedOver;
        if (takeLock()) {
            listen();
            return Role::First;
        }
        if (clock.elapsed() >= limit) break;
        QThread::msleep(kRetryMs);
    }
    ::close(m_lock);
    m_lock = -1;
    m_problem = tr("Orvalta is already running with the files in %1, but it did not answer within %2 seconds, so "
                   "what this launch asked for was not opened. Try again once it responds, or end it first.")
                    .arg(QString::fromStdString(m_dataFolder.string()))
                    .arg(timeoutSeconds, 0, 'f', 0);
    return Role::Unreachable;
}

bool SingleInstance::handOver(const LaunchRequest& request, double timeoutSeconds) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(milliseconds(timeoutSeconds))) return false;
    socket.write(encode(request));
    if (!socket.waitForBytesWritten(milliseconds(timeoutSeconds))) return false;
    // Until the first copy says it took the request, it may be too busy to read it; after that it works on it (a
    // large import may take long) and is waited for as long as it keeps the connection.
    int waitMs = milliseconds(timeoutSeconds);
    for (;;) {
        while (socket.bytesAvailable() < 1) {
            if (!socket.waitForReadyRead(waitMs)) return false;
        }
        char reply = 0;
        if (socket.read(&reply, 1) != 1) return false;
        if (reply == kAcknowledge) return true;
        if (reply != kTaken) return false;
        waitMs = -1;
    }
}

bool SingleInstance::listen() {
    // A socket left by an instance that ended without closing it answers no one: it goes.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return m_server->listen(socketPath());
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The bytes read so far go with the connection that reads them, however the connection ends.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
        idle->start(kIdleConnectionMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, idle] {
            if (!idle->isActive()) return;  // the request is in; nothing more is read
            buffer->append(socket->readAll());
            if (buffer->size() < kLengthBytes) return;
            const qint64 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (buffer->size() < kLengthBytes + length) return;
            const auto request = decode(buffer->mid(kLengthBytes, length));
            if (!request) {
                socket->abort();
                return;
            }
            // The launch waits as long as its request takes now, so the connection stays until it is answered.
            idle->stop();
            buffer->clear();
            socket->write(&kTaken, 1);
            socket->flush();
            HandOverReply reply;
            reply.m_connection = std::make_shared<HandOverReply::Connection>();
            reply.m_connection->socket = socket;
            emit requestReceived(*request, reply);
        });
    }
}

}  // namespace ov
