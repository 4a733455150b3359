#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cmath>

namespace ov {

namespace {

constexpr char kAcknowledge = 'k';
constexpr int kLengthBytes = 4;
/// A connection that says nothing for this long is dropped.
constexpr int kIdleConnectionMs = 5000;
constexpr int kLockWaitMs = 3000;
const QLatin1String kActionOption("--action");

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

QStringList LaunchRequest::toArguments() const {
    QStringList arguments = files + links;
    for (const QString& action : actions)
        arguments << kActionOption << action;
    return arguments;
}

SingleInstance::SingleInstance(std::filesystem::path folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

QString SingleInstance::socketPath() const { return QString::fromStdString((m_folder / kSocketName).string()); }

SingleInstance::Role SingleInstance::claim(const LaunchRequest& request, double timeoutSeconds) {
    std::error_code ignored;
    std::filesystem::create_directories(m_folder, ignored);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
    // Two launches at the same moment: the lock lets one of them become the first and the other find it.
    QLockFile lock(QString::fromStdString((m_folder / "instance.lock").string()));
    lock.tryLock(kLockWaitMs);
    if (handOver(request, timeoutSeconds)) return Role::HandedOver;
    listen();
    return Role::First;
}

bool SingleInstance::handOver(const LaunchRequest& request, double timeoutSeconds) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(milliseconds(timeoutSeconds))) return false;
    socket.write(encode(request));
    if (!socket.waitForBytesWritten(milliseconds(timeoutSeconds))) return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(milliseconds(timeoutSeconds))) return false;
    }
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == kAcknowledge;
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
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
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
            socket->write(&kAcknowledge, 1);
            socket->flush();
            socket->disconnectFromServer();
            emit requestReceived(*request);
        });
    }
}

}  // namespace ov
