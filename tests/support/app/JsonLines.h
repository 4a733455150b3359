#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>
#include <QVariantMap>

namespace ov::test {

/// Waits on the event loop for one JSON line from `client`; empty after five seconds without one.
inline QVariantMap readJsonLine(QLocalSocket& client) {
    if (!client.canReadLine()) {
        QEventLoop loop;
        QObject::connect(&client, &QLocalSocket::readyRead, &loop, [&] {
            if (client.canReadLine()) loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a safety net, not a wait for time
        loop.exec();
    }
    if (!client.canReadLine()) return {};
    return QJsonDocument::fromJson(client.readLine()).object().toVariantMap();
}

}  // namespace ov::test
