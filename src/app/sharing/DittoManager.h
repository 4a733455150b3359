#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/sharing/DittoManagerBridge.h"
#include "app/sharing/DittoOrvanDelegate.h"

namespace ov {

class OVConfig;

/// Shares set lists through a peer-to-peer document service: collections, each with one configuration document
/// ("_id" "_config": its name, owner, permitted writers and the bcrypt hash of its recovery password) and one
/// document per shared set list, which becomes a preset group of the configuration. Nothing in the program makes
/// one yet, and the service behind it gives empty results (see DittoSyncManager). Main thread.
///
/// Who may change a collection is checked on what arrives too: a configuration is taken only from the collection's
/// owner or a listed writer (the first one only from the owner it names), and a set list only from the owner or a
/// writer of a collection whose configuration is known.
class DittoManager final : public DittoOrvanDelegate {
public:
    /// `config` holds the preset groups that shared set lists update; `groupsChanged(rebuild)` tells the program
    /// that they changed, and with `rebuild` that what plays must be rebuilt too. `service` stands in for the
    /// program's empty one.
    DittoManager(OVConfig& config, std::function<void(bool rebuild)> groupsChanged,
                 std::unique_ptr<DittoSyncManager> service = nullptr);
    ~DittoManager() override;
    DittoManager(const DittoManager&) = delete;
    DittoManager& operator=(const DittoManager&) = delete;

    QString getOwnerId() const { return m_dittoBridge.getOwnerId(); }
    QString getUserName() const { return m_dittoBridge.getUserName(); }
    void setUserName(const QString& name) { m_dittoBridge.setUserName(name); }
    void startDitto() { m_dittoBridge.startDitto(); }
    void stopDitto() { m_dittoBridge.stopDitto(); }
    bool subscribeToCollection(const QString& collection) { return m_dittoBridge.subscribeToCollection(collection); }
    bool unsubscribeFromCollection(const QString& collection) {
        return m_dittoBridge.unsubscribeFromCollection(collection);
    }
    bool subscribeToDocument(const QString& document, const QString& collection) {
        return m_dittoBridge.subscribeToDocument(document, collection);
    }
    bool unsubscribeFromDocument(const QString& document, const QString& collection) {
        return m_dittoBridge.unsubscribeFromDocument(document, collection);
    }

    /// The user is the collection's owner or one of its writers, by its known configuration.
    bool allowedToWriteToCollection(const QString& collection) const;
    /// Shares a JSON document into a collection the user may write; its id, or none.
    std::optional<QString> shareDocument(const QString& json, const QString& collection);
    bool removeDocument(const QString& document, const QString& collection);

    /// Makes the user's own collection "Private" (the user's id as its id) when it has none, with a random recovery
    /// password that only the return value carries: the caller shows it to the owner once. None when the
    /// collection exists or could not be made.
    std::optional<QString> registerDefaultCollection();
    /// Subscribes to the collection of every preset group that came from one, in order.
    void registerMetronomeGroups();

    /// A new collection with an id of 8 random characters; its id, or none. Throws std::runtime_error when the
    /// password can't be hashed (see hashRecoveryPassword).
    std::optional<QString> createCollection(const QString& name, const QString& password);
    std::optional<QString> createCollection(const QString& name, const QString& collection, const QString& password);
    /// Takes over a collection whose recovery password the user knows: its configuration, with name, writers and
    /// hash kept, names the user as owner (and writer). True once the service took it.
    bool recoverCollection(const QString& collection, const QString& password);

    std::optional<QString> getOwnerOfCollection(const QString& collection) const;
    std::optional<QString> getNameOfCollection(const QString& collection) const;
    std::optional<QVariantMap> getAuthorizedWritersForCollection(const QString& collection) const;
    bool isAuthorizedWriter(const QString& writer, const QString& collection) const;
    /// Writers are not changed from here: both give false.
    bool addAuthorizedWriter(const QString&, const QString&, const QString&) { return false; }
    bool removeAuthorizedWriter(const QString&, const QString&) { return false; }

    void documentInsertedWithDocJson(const QVariantMap& document, const QString& collection,
                                     const QString& authorId) override;
    void documentUpdatedWithDocJson(const QVariantMap& document, const QString& collection,
                                    const QString& authorId) override;
    void documentDeletedWithDocJson(const QVariantMap& document, const QString& collection,
                                    const QString& authorId) override;

    /// A set-list document read into the group of the collection that carries its id (true), or appended as a
    /// new group (false).
    bool checkAndUpdateMetronomeGroup(const QVariantMap& document, const QString& collection);
    /// The groups that carried the document become local set lists again; true when there was one.
    bool checkAndDeleteMetronomeGroup(const QVariantMap& document, const QString& collection);

    const std::map<QString, QVariantMap>& collectionConfigs() const { return m_collectionConfigs; }

private:
    void documentArrived(const QVariantMap& document, const QString& collection, const QString& authorId);
    /// The user is the owner of the known configuration or one of its writers.
    bool mayChange(const QString& collection, const QString& userId) const;
    const QVariantMap* configuration(const QString& collection) const;

    OVConfig& m_config;
    std::function<void(bool)> m_groupsChanged;
    DittoManagerBridge m_dittoBridge;
    std::map<QString, QVariantMap> m_collectionConfigs;
};

}  // namespace ov
