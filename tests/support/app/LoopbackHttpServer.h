/*
 * Gives an HTTP client prepared answers over real sockets. Bytes are gathered per connection until
 * the headers are complete; then the request is recorded, the oldest queued answer is written and
 * the connection is closed. It works through Qt signals, so its thread's event loop must run, and
 * an answer must be queued before its request is served.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <map>
#include <vector>

namespace ov::test {

/// A one-request-per-connection HTTP server on loopback that answers from a queue and records the requests.
class LoopbackHttpServer : public QObject {
public:
    struct Response {
        QByteArray head;  ///< status line and headers, without the blank line
        QByteArray body;
        bool cutShort = false;  ///< close after half the body
    };

    LoopbackHttpServer() {
        // With no port given, the system picks a free one, which host() reports.
        m_listening = m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listening() const { return m_listening; }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void enqueue(Response r) { m_responses.push_back(std::move(r)); }
    std::vector<QByteArray> requests;

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Headers may arrive in several pieces; wait for the blank line that ends them.
        if (!buffer.contains("\r\n\r\n")) return;
        requests.push_back(buffer);
        // A request beyond the queue still gets an answer, so the client sees an error instead of
        // waiting.
        Response r = m_responses.empty() ? Response{"HTTP/1.1 500 Nothing queued", {}} : m_responses.front();
        if (!m_responses.empty()) m_responses.pop_front();
        QByteArray out =
            r.head + "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
        // The length sent above is that of the full body, so a cut answer ends early: 10 bytes
        // promised, 5 sent.
        out += r.cutShort ? r.body.left(r.body.size() / 2) : r.body;
        socket->write(out);
        // Qt closes the socket only after the pending bytes are written.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    bool m_listening = false;
    std::deque<Response> m_responses;
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace ov::test
