#pragma once

// The desktop's accessibility services, private to a test: a session bus of its own with the accessibility bus
// on it, and a client that reads a running program's accessible objects and presses its buttons as a screen reader
// does. The program finds the services through DBUS_SESSION_BUS_ADDRESS.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {

class AccessibilityBus {
public:
    /// One accessible object: the bus name of the program that shows it and its path there.
    struct Node {
        QString service;
        QString path;
    };

    AccessibilityBus() {
        const std::filesystem::path daemon = findProgram("dbus-daemon");
        const std::filesystem::path launcher = "/usr/libexec/at-spi-bus-launcher";
        if (daemon.empty() || !std::filesystem::exists(launcher)) {
            m_skip = "no message bus or accessibility services here";
            return;
        }
        std::filesystem::create_directories(m_dir / "run");
        std::filesystem::permissions(m_dir / "run", std::filesystem::perms::owner_all);
        m_sessionAddress = "unix:path=" + (m_dir / "session").string();
        if (!m_session.start({daemon.string(), "--session", "--nofork", "--address=" + m_sessionAddress}, {},
                             m_dir / "session.log") ||
            !waitUntil(10.0, [&] { return std::filesystem::exists(m_dir / "session"); }))
            return;
        if (!m_launcher.start(
                {launcher.string(), "--launch-immediately"},
                {{"DBUS_SESSION_BUS_ADDRESS", m_sessionAddress}, {"XDG_RUNTIME_DIR", (m_dir / "run").string()}},
                m_dir / "launcher.log"))
            return;
        QDBusConnection session =
            QDBusConnection::connectToBus(QString::fromStdString(m_sessionAddress), QStringLiteral("ov-test-session"));
        QString address;
        waitUntil(10.0, [&] {
            const QDBusMessage reply = session.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            if (reply.type() == QDBusMessage::ReplyMessage) address = reply.arguments().value(0).toString();
            return !address.isEmpty();
        });
        QDBusConnection::disconnectFromBus(QStringLiteral("ov-test-session"));
        if (address.isEmpty()) return;
        m_bus = QDBusConnection::connectToBus(address, QStringLiteral("ov-test-a11y"));
    }
    ~AccessibilityBus() {
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("ov-test-a11y"));
        m_launcher.stop();
        m_session.stop();
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    const std::string& skipReason() const { return m_skip; }
    bool connected() const { return m_bus.isConnected(); }
    /// What a program is given to find the services.
    const std::string& sessionAddress() const { return m_sessionAddress; }

    /// The program of that name that showed itself on the bus.
    std::optional<Node> application(const QString& name) {
        for (const Node& app : children({QStringLiteral("org.a11y.atspi.Registry"), kRoot}))
            if (text(app, "Name") == name) return app;
        return std::nullopt;
    }
    /// The first object under `from` (breadth first) with this accessible name; with `onScreen`, the first of
    /// them that covers some of the screen (a hidden panel's namesake is passed over).
    std::optional<Node> find(const Node& from, const QString& name, bool onScreen = false) {
        return findIf(
            from, [&name](const QString& n) { return n == name; }, onScreen);
    }
    /// The same, for the first whose name `matches` says yes to (and, on screen, whose extents `where` takes).
    std::optional<Node> findIf(const Node& from, const std::function<bool(const QString&)>& matches,
                               bool onScreen = false,
                               const std::function<bool(const std::array<int, 4>&)>& where = nullptr) {
        std::deque<Node> queue{from};
        for (int visited = 0; !queue.empty() && visited < 20000; ++visited) {
            const Node node = queue.front();
            queue.pop_front();
            if (matches(text(node, "Name"))) {
                const auto box = onScreen ? extents(node) : std::nullopt;
                if (!onScreen || (box && (*box)[2] > 0 && (*box)[3] > 0 && (!where || where(*box)))) return node;
            }
            for (const Node& child : children(node))
                queue.push_back(child);
        }
        return std::nullopt;
    }
    /// One of the object's texts: "Name" or "Description".
    QString text(const Node& node, const char* property) {
        const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.a11y.atspi.Accessible"), QString::fromLatin1(property)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().front().value<QDBusVariant>().variant().toString();
    }
    /// Its first action (a button's press).
    bool press(const Node& node) {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {QVariant(0)});
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    /// Where it lies on the screen: x, y, width and height; nothing when it doesn't say.
    std::optional<std::array<int, 4>> extents(const Node& node) {
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                        {QVariant::fromValue(uint(0))});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        const QDBusArgument box = reply.arguments().front().value<QDBusArgument>();
        std::array<int, 4> out{};
        box.beginStructure();
        box >> out[0] >> out[1] >> out[2] >> out[3];
        box.endStructure();
        return out;
    }

private:
    static inline const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

    QDBusMessage call(const Node& node, const QString& interface, const QString& method, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(args);
        return m_bus.call(message, QDBus::Block, 5000);
    }
    std::vector<Node> children(const Node& node) {
        std::vector<Node> out;
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
        const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            out.push_back({service, path.path()});
        }
        list.endArray();
        return out;
    }

    TempDir m_dir;
    ChildProcess m_session, m_launcher;
    std::string m_skip, m_sessionAddress;
    QDBusConnection m_bus{QString()};
};

}  // namespace ov::test
