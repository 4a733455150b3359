#include "midi/NetworkMidiDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <algorithm>
#include <set>

namespace ov {

namespace {
constexpr char kServiceType[] = "_apple-midi._udp";
}

const char* NetworkMidiDiscovery::serviceType() { return kServiceType; }

/// What lives on Avahi's thread. Its callbacks run there with the poll's lock held; the owner's thread takes the
/// lock for every call it makes into Avahi. Results cross back through the owner's mailbox, tagged with the browse
/// they belong to, so that a late answer to an abandoned browse is dropped.
struct NetworkMidiDiscovery::Avahi {
    NetworkMidiDiscovery& owner;
    std::string name;  // the name being announced; Avahi's thread once running
    quint16 port;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    int generation = 0;  // under the poll's lock
    std::set<AvahiServiceResolver*> resolvers;

    Avahi(NetworkMidiDiscovery& o, std::string n, quint16 p) : owner(o), name(std::move(n)), port(p) {}

    ~Avahi() {
        if (!poll) return;
        avahi_threaded_poll_stop(poll);
        // Freeing the client frees its group, browser and resolvers.
        if (client) avahi_client_free(client);
        avahi_threaded_poll_free(poll);
    }

    bool start() {
        poll = avahi_threaded_poll_new();
        if (!poll) return false;
        int error = 0;
        // Created before the poll runs, so no lock is needed yet; a daemon that is not there fails it at once.
        client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), &Avahi::onClient, this, &error);
        if (!client) return false;
        return avahi_threaded_poll_start(poll) == 0;
    }

    void post(std::function<void(NetworkMidiDiscovery&)> work) {
        owner.m_mailbox.post([o = &owner, work = std::move(work)] { work(*o); });
    }

    void announce() {
        if (!group) group = avahi_entry_group_new(client, &Avahi::onGroup, this);
        if (!group) return;
        if (avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                          name.c_str(), kServiceType, nullptr, nullptr, port,
                                          nullptr) == AVAHI_ERR_COLLISION) {
            rename();
            return;
        }
        avahi_entry_group_commit(group);
    }

    void rename() {
        char* other = avahi_alternative_service_name(name.c_str());
        name = other;
        avahi_free(other);
        if (group) avahi_entry_group_reset(group);
        announce();
    }

    static void onClient(AvahiClient* c, AvahiClientState state, void* data) {
        auto* self = static_cast<Avahi*>(data);
        self->client = c;  // the first call comes from inside avahi_client_new
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                self->announce();
                self->post([](NetworkMidiDiscovery& o) { o.daemonState(true); });
                break;
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                if (self->group) avahi_entry_group_reset(self->group);
                break;
            case AVAHI_CLIENT_FAILURE:
                self->post([](NetworkMidiDiscovery& o) { o.daemonState(false); });
                break;
            case AVAHI_CLIENT_CONNECTING:
                break;
        }
    }

    static void onGroup(AvahiEntryGroup* g, AvahiEntryGroupState state, void* data) {
        auto* self = static_cast<Avahi*>(data);
        self->group = g;
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            self->rename();
        } else if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            self->post([n = QString::fromStdString(self->name)](NetworkMidiDiscovery& o) { o.announced(n); });
        }
    }

    /// Owner's thread: a new browse, which drops whatever the last one found.
    void browse() {
        avahi_threaded_poll_lock(poll);
        stopLocked();
        ++generation;
        browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                            AvahiLookupFlags(0), &Avahi::onBrowse, this);
        avahi_threaded_poll_unlock(poll);
    }

    void stop() {
        avahi_threaded_poll_lock(poll);
        stopLocked();
        avahi_threaded_poll_unlock(poll);
    }

    void stopLocked() {
        if (browser) avahi_service_browser_free(browser);
        browser = nullptr;
        for (auto* r : resolvers)
            avahi_service_resolver_free(r);
        resolvers.clear();
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                         const char* serviceName, const char* type, const char* domain, AvahiLookupResultFlags,
                         void* data) {
        auto* self = static_cast<Avahi*>(data);
        const int generation = self->generation;
        switch (event) {
            case AVAHI_BROWSER_NEW:
                // IPv4 addresses: the session listens on every address of both families, and peers expect one.
                if (auto* r =
                        avahi_service_resolver_new(self->client, interface, protocol, serviceName, type, domain,
                                                   AVAHI_PROTO_INET, AvahiLookupFlags(0), &Avahi::onResolve, self))
                    self->resolvers.insert(r);
                break;
            case AVAHI_BROWSER_REMOVE:
                self->post([n = QString::fromUtf8(serviceName), generation](NetworkMidiDiscovery& o) {
                    if (generation == o.m_avahiGeneration) o.serviceRemoved(n);
                });
                break;
            case AVAHI_BROWSER_FAILURE:
                self->post([generation](NetworkMidiDiscovery& o) {
                    if (generation == o.m_avahiGeneration) o.browseEnded();
                });
                break;
            case AVAHI_BROWSER_ALL_FOR_NOW:
            case AVAHI_BROWSER_CACHE_EXHAUSTED:
                break;
        }
    }

    static void onResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char* serviceName, const char*, const char*, const char* hostName,
                          const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags flags,
                          void* data) {
        auto* self = static_cast<Avahi*>(data);
        const int generation = self->generation;
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            // This session itself, announced from this computer, is not listed; other programs' sessions on it are.
            const bool own = (flags & AVAHI_LOOKUP_RESULT_OUR_OWN) && self->name == serviceName && port == self->port;
            if (!own) {
                Service s{QString::fromUtf8(serviceName), QString::fromUtf8(hostName), QHostAddress(QString(text)),
                          port};
                self->post([s, generation](NetworkMidiDiscovery& o) {
                    if (generation == o.m_avahiGeneration) o.serviceFound(s);
                });
            }
        }
        self->resolvers.erase(r);
        avahi_service_resolver_free(r);
    }
};

NetworkMidiDiscovery::NetworkMidiDiscovery(const QString& name, quint16 port, QObject* parent)
    : QObject(parent), m_announcedName(name) {
    m_avahi = std::make_unique<Avahi>(*this, name.toStdString(), port);
    // Without a daemon the client fails at once; with one, it is there until it says otherwise.
    if (!m_avahi->start())
        m_avahi.reset();
    else
        m_available = true;
}

NetworkMidiDiscovery::~NetworkMidiDiscovery() { m_avahi.reset(); }

void NetworkMidiDiscovery::startBrowse() {
    m_services.clear();
    m_browsing = m_avahi != nullptr;
    if (m_avahi) {
        m_avahi->browse();
        m_avahiGeneration = m_avahi->generation;  // written under the lock, read here after it: no one else writes
    }
    emit changed();
}

void NetworkMidiDiscovery::stopBrowse() {
    if (m_avahi) m_avahi->stop();
    ++m_avahiGeneration;
    if (!m_browsing) return;
    m_browsing = false;
    emit changed();
}

void NetworkMidiDiscovery::serviceFound(const Service& service) {
    const auto it =
        std::find_if(m_services.begin(), m_services.end(), [&](const Service& s) { return s.name == service.name; });
    if (it != m_services.end()) {
        if (*it == service) return;
        *it = service;
    } else {
        m_services.push_back(service);
    }
    emit changed();
}

void NetworkMidiDiscovery::serviceRemoved(const QString& name) {
    if (std::erase_if(m_services, [&](const Service& s) { return s.name == name; }) > 0) emit changed();
}

void NetworkMidiDiscovery::daemonState(bool available) {
    if (m_available == available) return;
    m_available = available;
    emit changed();
}

void NetworkMidiDiscovery::announced(const QString& name) {
    if (m_announcedName == name) return;
    m_announcedName = name;
    emit changed();
}

void NetworkMidiDiscovery::browseEnded() {
    m_browsing = false;
    emit changed();
}

}  // namespace ov
