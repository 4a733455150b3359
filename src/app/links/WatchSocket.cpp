/*
 * Exchanges JSON objects, one per line, with companions over a local socket. listen() prepares a
 * private folder and starts the server; each new connection joins m_clients and is announced, and
 * its complete lines are then parsed and emitted as messages. A client leaves the list when its
 * disconnected signal fires, also when send() drops it. Limits on line length and on unread output
 * keep one client from using up memory.
 */
#include "app/links/WatchSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace ov {

WatchSocket::WatchSocket(QObject* parent) : QObject(parent) {}

WatchSocket::~WatchSocket() { close(); }

QString WatchSocket::defaultPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The empty path makes listen() fail with a message instead of choosing another folder.
    if (runtime.isEmpty()) return {};
    return runtime + QStringLiteral("/orvalta/watch.sock");
}

bool WatchSocket::listen(const QString& path, QString* error) {
    // Makes a repeated call possible, but a call that then fails leaves an earlier link closed.
    close();
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (path.isEmpty()) return fail(tr("No folder for the companion link"));
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderBytes = QFile::encodeName(folder);
    if (!QDir().mkpath(folder)) return fail(tr("Can't create %1").arg(folder));
    // The folder must be ours, a real folder and closed to everyone else, so nobody can reach or replace the socket.
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(folderBytes.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return fail(tr("%1 is not a folder of this user").arg(folder));
    // The mask covers the group's and others' bits: 0755 leaves 0055 and leads to the chmod, while
    // 0700 leaves 0 and is kept.
    if ((info.st_mode & 0077) != 0 && ::chmod(folderBytes.constData(), 0700) != 0)
        return fail(tr("Can't close %1 to other users").arg(folder));

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by an earlier run would make listen() fail because the address is
    // in use.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        // Copied before the server that holds the error is deleted.
        const QString why = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return fail(why);
    }
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &WatchSocket::onNewConnection);
    return true;
}

void WatchSocket::close() {
    for (QLocalSocket* client : std::exchange(m_clients, {})) {
        // Comes before abort(), which would otherwise fire the disconnected handler and have it
        // work on the client during this loop.
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_path.clear();
}

bool WatchSocket::listening() const { return m_server && m_server->isListening(); }

void WatchSocket::onNewConnection() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        m_clients.push_back(client);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(client, &QLocalSocket::disconnected, this, [this, client] {
            m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
            client->deleteLater();
        });
        // Emitted last, so a receiver can send at once: the client is already listed and a drop is
        // already handled.
        emit clientConnected(client);
    }
}

void WatchSocket::onReadyRead(QLocalSocket* client) {
    while (client->canReadLine()) {
        // Asking for one byte over the limit tells a line that just fits from one that is too
        // long. The newline counts towards the limit.
        const QByteArray line = client->readLine(kMaxLineBytes + 1);
        if (line.size() > kMaxLineBytes || !line.endsWith('\n')) {
            client->abort();
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) continue;  // not a dictionary: ignored
        emit messageReceived(doc.object().toVariantMap(), client);
        // A receiver may have dropped the client while answering, so its remaining lines are left
        // alone.
        if (client->state() != QLocalSocket::ConnectedState) return;
    }
    // What is left has no newline yet; once it exceeds the limit, it can no longer become an
    // acceptable line.
    if (client->bytesAvailable() > kMaxLineBytes) client->abort();
}

void WatchSocket::send(QLocalSocket* to, const QVariantMap& message) {
    if (!to || to->state() != QLocalSocket::ConnectedState) return;
    QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact);
    line += '\n';
    // A companion that doesn't read what it is sent would have it pile up here without end: it is dropped.
    if (to->bytesToWrite() + line.size() > kMaxPendingBytes) {
        std::fprintf(stderr, "Companion dropped: it left %lld bytes unread\n",
                     static_cast<long long>(to->bytesToWrite()));
        to->abort();
        return;
    }
    to->write(line);
}

void WatchSocket::broadcast(const QVariantMap& message) {
    // A copy: sending may drop a client, which leaves the list.
    const std::vector<QLocalSocket*> clients = m_clients;
    // A client dropped during the loop is released with deleteLater, so its pointer in the copy
    // stays valid here.
    for (QLocalSocket* client : clients)
        send(client, message);
}

}  // namespace ov
