#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

class QLocalServer;
class QLocalSocket;

namespace ov {

/// The companion link's transport: a local socket that only the user can reach, carrying one JSON dictionary a
/// line each way. A line that is not a JSON dictionary is ignored; a client that sends an overlong line, or leaves
/// more than kMaxPendingBytes of what it is sent unread, is dropped. Main thread only.
class WatchSocket : public QObject {
    Q_OBJECT
public:
    /// The longest line a client may send.
    static constexpr qsizetype kMaxLineBytes = 1 << 20;
    /// What may wait unread for one client; a client that leaves more is dropped.
    static constexpr qint64 kMaxPendingBytes = 1 << 20;

    explicit WatchSocket(QObject* parent = nullptr);
    ~WatchSocket() override;

    /// `$XDG_RUNTIME_DIR/orvalta/watch.sock`; empty when the runtime folder is unknown.
    static QString defaultPath();

    /// Listens at `path`, making its folder owner-only. A stale socket left by an earlier run is replaced.
    /// False, with `error` telling why, when it can't listen.
    bool listen(const QString& path, QString* error = nullptr);
    void close();
    bool listening() const;
    QString path() const { return m_path; }

    /// True while at least one companion is connected.
    bool reachable() const { return !m_clients.empty(); }
    /// Sends to every connected companion.
    void broadcast(const QVariantMap& message);

signals:
    /// A dictionary arrived; `reply` sends an answer to the companion that asked (any number of times, also later,
    /// and harmless once it is gone).
    void messageReceived(const QVariantMap& message, QLocalSocket* from);
    void clientConnected(QLocalSocket* client);

public:
    /// Sends one dictionary to one companion.
    static void send(QLocalSocket* to, const QVariantMap& message);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* client);

    QLocalServer* m_server = nullptr;
    QString m_path;
    std::vector<QLocalSocket*> m_clients;
};

}  // namespace ov
