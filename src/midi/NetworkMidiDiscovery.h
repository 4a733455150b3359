#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "platform/Mailbox.h"

namespace ov {

/// Announces a network MIDI session on the local network and lists the other sessions found there, through the
/// Avahi daemon. Avahi runs on a thread of its own; what it finds is handed over to the thread that made this
/// object and reported there. Without a daemon nothing is announced or found, and the session still takes hosts
/// typed by hand. All members: the thread that made the object (the main thread).
class NetworkMidiDiscovery final : public QObject {
    Q_OBJECT
public:
    /// A session found on the network, resolved to an address and its control port.
    struct Service {
        QString name;      ///< the session's announced name
        QString hostName;  ///< the computer it runs on, as the network names it ("studio.local")
        QHostAddress address;
        quint16 port = 0;
        friend bool operator==(const Service&, const Service&) = default;
    };

    /// Announces `name` on control port `port` at once, when a daemon answers.
    NetworkMidiDiscovery(const QString& name, quint16 port, QObject* parent = nullptr);
    ~NetworkMidiDiscovery() override;

    /// A daemon answers and the session is announced (or being announced).
    bool available() const { return m_available; }
    /// The name under which the session is announced: the one asked for, or another one when that was taken.
    const QString& announcedName() const { return m_announcedName; }

    /// Forgets what was found and browses again.
    void startBrowse();
    void stopBrowse();
    bool browsing() const { return m_browsing; }
    /// The sessions found, in the order found, each name once; this session itself is not among them.
    const std::vector<Service>& services() const { return m_services; }

    /// The DNS-SD service type that network MIDI sessions announce.
    static const char* serviceType();

signals:
    /// The list, the browse state or the announced name changed.
    void changed();

private:
    struct Avahi;
    friend struct Avahi;
    // Run on this object's thread, posted from Avahi's.
    void serviceFound(const Service& service);
    void serviceRemoved(const QString& name);
    void daemonState(bool available);
    void announced(const QString& name);
    void browseEnded();

    Mailbox m_mailbox;
    std::unique_ptr<Avahi> m_avahi;
    bool m_available = false;
    bool m_browsing = false;
    int m_avahiGeneration = 0;  ///< the browse whose answers count
    QString m_announcedName;
    std::vector<Service> m_services;
};

}  // namespace ov
