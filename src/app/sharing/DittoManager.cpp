/*
 * Keeps the user's metronome groups in step with shared collections and decides who may change
 * them. Each collection has one configuration document naming its owner and writers, and the
 * copies in m_collectionConfigs are what every permission check reads. Local changes pass such a
 * check before they go to the bridge, and documents coming back through the delegate calls are
 * checked against their author before they touch a group. A collection whose configuration is not
 * yet known therefore accepts neither.
 */
#include "app/sharing/DittoManager.h"

#include <nlohmann/json.hpp>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/sharing/RecoveryPassword.h"
#include "base/RandomText.h"
#include "model/OVConfig.h"

namespace ov {
namespace {

// Reserved within each collection: a document with this id is stored as the configuration and
// never read as a preset group.
const QString kConfigId = QStringLiteral("_config");
constexpr int kCollectionIdLength = 8;
/// A default collection's recovery password: 16 characters of 59 kinds, about 94 bits.
constexpr int kRecoveryPasswordLength = 16;

// An id of any other type counts as missing, and the caller sees an empty string.
QString documentId(const QVariantMap& document) {
    const QVariant id = document.value(QStringLiteral("_id"));
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}

/// The document as the JSON object that a preset group reads, with the collection's id set; none when it can't be
/// serialised.
std::optional<nlohmann::json> setListJson(const QVariantMap& document, const QString& collection) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(document)).toJson(QJsonDocument::Compact);
    // The last argument turns exceptions off, so malformed text gives a discarded value, which is
    // tested next.
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    // Set after parsing, so the collection the document came through replaces whatever the
    // document itself says.
    parsed["_collid"] = collection.toStdString();
    return parsed;
}

}  // namespace

DittoManager::DittoManager(OVConfig& config, std::function<void(bool)> groupsChanged,
                           std::unique_ptr<DittoSyncManager> service)
    : m_config(config), m_groupsChanged(std::move(groupsChanged)), m_dittoBridge(std::move(service)) {
    m_dittoBridge.setDelegate(this);
}

// The bridge holds a plain pointer to this object, so it is taken back before the members go away.
DittoManager::~DittoManager() { m_dittoBridge.setDelegate(nullptr); }

const QVariantMap* DittoManager::configuration(const QString& collection) const {
    const auto found = m_collectionConfigs.find(collection);
    // The pointer leads into the map itself, so storing a new configuration for the collection
    // changes what it shows. Null means that no configuration is known.
    return found == m_collectionConfigs.end() ? nullptr : &found->second;
}

bool DittoManager::mayChange(const QString& collection, const QString& userId) const {
    const QVariantMap* config = configuration(collection);
    // An empty user id is refused before the comparison below, where it would otherwise equal a
    // missing owner, which also reads as an empty string.
    if (!config || userId.isEmpty()) return false;
    if (config->value(QStringLiteral("ownerid")).toString() == userId) return true;
    const QVariant writers = config->value(QStringLiteral("writers"));
    // Writers are keyed by user id with the name as value. If the field is not a map, nobody but
    // the owner may write.
    return writers.typeId() == QMetaType::QVariantMap && writers.toMap().contains(userId);
}

bool DittoManager::allowedToWriteToCollection(const QString& collection) const {
    return mayChange(collection, getOwnerId());
}

std::optional<QString> DittoManager::shareDocument(const QString& json, const QString& collection) {
    if (!allowedToWriteToCollection(collection)) return std::nullopt;
    return m_dittoBridge.shareDocument(json, collection);
}

bool DittoManager::removeDocument(const QString& document, const QString& collection) {
    return allowedToWriteToCollection(collection) && m_dittoBridge.removeDocument(document, collection);
}

std::optional<QString> DittoManager::registerDefaultCollection() {
    const QString own = getOwnerId();
    // The default collection uses the user's own id as its id, so a known configuration under that
    // id means it already exists and no new password is made.
    if (configuration(own)) return std::nullopt;
    const QString password = QString::fromStdString(randomIdString(kRecoveryPasswordLength));
    if (password.isEmpty()) return std::nullopt;
    if (!createCollection(QStringLiteral("Private"), own, password)) return std::nullopt;
    // Handed out only after the collection was created. The configuration keeps just a hash, so
    // the caller has to show or store this text now; it can't be read back later.
    return password;
}

void DittoManager::registerMetronomeGroups() {
    // A group without a collection id is purely local and needs no subscription.
    for (const MetronomePresetGroup& group : m_config.metroGroups)
        if (!group._collid.empty()) subscribeToCollection(QString::fromStdString(group._collid));
}

std::optional<QString> DittoManager::createCollection(const QString& name, const QString& password) {
    const QString collection = QString::fromStdString(randomIdString(kCollectionIdLength));
    // An empty id means that no random text could be made, and creation stops before anything is
    // sent.
    if (collection.isEmpty()) return std::nullopt;
    return createCollection(name, collection, password);
}

std::optional<QString> DittoManager::createCollection(const QString& name, const QString& collection,
                                                      const QString& password) {
    const QString own = getOwnerId(), ownName = getUserName();
    const std::string hash = hashRecoveryPassword(password.toStdString());
    // The owner is entered among the writers as well, so isAuthorizedWriter, which looks at that
    // list alone, also accepts the owner.
    QVariantMap config{{QStringLiteral("_id"), kConfigId},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("ownerid"), own},
                       {QStringLiteral("ownername"), ownName},
                       {QStringLiteral("recovery_password"), QString::fromStdString(hash)},
                       {QStringLiteral("writers"), QVariantMap{{own, ownName}}}};
    // The local copy is stored only when the bridge has taken the document, so a failed call
    // leaves no collection that exists here alone.
    if (!m_dittoBridge.shareDocumentDictionary(config, collection)) return std::nullopt;
    m_collectionConfigs[collection] = std::move(config);
    return collection;
}

bool DittoManager::recoverCollection(const QString& collection, const QString& password) {
    const QVariantMap* stored = configuration(collection);
    // Without a known configuration that carries a hash there is nothing to check the password
    // against, so recovery fails.
    if (!stored || !stored->contains(QStringLiteral("recovery_password"))) return false;
    const std::string hash = stored->value(QStringLiteral("recovery_password")).toString().toStdString();
    if (!checkRecoveryPassword(password.toStdString(), hash)) return false;
    // The password proves the user's claim here, where its hash is known; the configuration the service sends
    // back then comes from the owner it names.
    const QString own = getOwnerId(), ownName = getUserName();
    // Works on a copy: if sharing fails below, the stored configuration still names the former
    // owner.
    QVariantMap config = *stored;
    config[QStringLiteral("ownerid")] = own;
    config[QStringLiteral("ownername")] = ownName;
    // The user is added to the writers already listed, and none of them is removed. A missing list
    // reads as an empty map.
    QVariantMap writers = config.value(QStringLiteral("writers")).toMap();
    writers[own] = ownName;
    config[QStringLiteral("writers")] = writers;
    if (!m_dittoBridge.shareDocumentDictionary(config, collection)) return false;
    m_collectionConfigs[collection] = std::move(config);
    return true;
}

std::optional<QString> DittoManager::getOwnerOfCollection(const QString& collection) const {
    const QVariantMap* config = configuration(collection);
    // Testing for the key separates a configuration without an owner, which gives no value, from
    // one whose owner is an empty string.
    if (!config || !config->contains(QStringLiteral("ownerid"))) return std::nullopt;
    return config->value(QStringLiteral("ownerid")).toString();
}

std::optional<QString> DittoManager::getNameOfCollection(const QString& collection) const {
    const QVariantMap* config = configuration(collection);
    if (!config || !config->contains(QStringLiteral("name"))) return std::nullopt;
    return config->value(QStringLiteral("name")).toString();
}

std::optional<QVariantMap> DittoManager::getAuthorizedWritersForCollection(const QString& collection) const {
    const QVariantMap* config = configuration(collection);
    if (!config || config->value(QStringLiteral("writers")).typeId() != QMetaType::QVariantMap) return std::nullopt;
    return config->value(QStringLiteral("writers")).toMap();
}

bool DittoManager::isAuthorizedWriter(const QString& writer, const QString& collection) const {
    const auto writers = getAuthorizedWritersForCollection(collection);
    // Unlike mayChange, this doesn't consider the owner field; an owner who is not among the
    // writers gets false.
    return writers && writers->contains(writer);
}

// Inserts and updates share this path, because what matters is whether the group is already held
// here and not which event reported it.
void DittoManager::documentArrived(const QVariantMap& document, const QString& collection, const QString& authorId) {
    const QString id = documentId(document);
    if (id.isEmpty()) return;
    if (id == kConfigId) {
        // The first configuration of a collection is taken from the owner it names; a later one only from the
        // owner or a writer of the one known.
        const bool first = !configuration(collection);
        const bool byItsOwner = !authorId.isEmpty() && document.value(QStringLiteral("ownerid")).toString() == authorId;
        // An author missing from a known configuration can't replace it, even with a document that
        // names that author as owner; that claim counts only while the collection is still
        // unknown.
        if (first ? byItsOwner : mayChange(collection, authorId)) m_collectionConfigs[collection] = document;
        return;
    }
    if (mayChange(collection, authorId)) checkAndUpdateMetronomeGroup(document, collection);
}

void DittoManager::documentInsertedWithDocJson(const QVariantMap& document, const QString& collection,
                                               const QString& authorId) {
    documentArrived(document, collection, authorId);
}

void DittoManager::documentUpdatedWithDocJson(const QVariantMap& document, const QString& collection,
                                              const QString& authorId) {
    documentArrived(document, collection, authorId);
}

void DittoManager::documentDeletedWithDocJson(const QVariantMap& document, const QString& collection,
                                              const QString& authorId) {
    // Only groups are affected: the collection's stored configuration stays, so later documents
    // are still checked against it.
    if (mayChange(collection, authorId)) checkAndDeleteMetronomeGroup(document, collection);
}

// Returns true when a group already held matched the document, and false when the document was
// added as a new group or could not be converted.
bool DittoManager::checkAndUpdateMetronomeGroup(const QVariantMap& document, const QString& collection) {
    const std::string id = documentId(document).toStdString(), coll = collection.toStdString();
    for (MetronomePresetGroup& group : m_config.metroGroups) {
        // Both ids have to match, since the same document id in another collection stands for a
        // different group.
        if (group._collid != coll || group._id != id) continue;
        if (const auto json = setListJson(document, collection)) MetronomePresetGroup::readJson(*json, group);
        if (m_groupsChanged) m_groupsChanged(true);
        return true;
    }
    // Converted before the insertion, so a document that can't be serialised leaves no empty group
    // at the end of the list.
    if (const auto json = setListJson(document, collection)) {
        MetronomePresetGroup& added = m_config.insertMetroGroup(m_config.metroGroupCount());
        MetronomePresetGroup::readJson(*json, added);
    }
    return false;
}

// A deletion cuts the group's tie to its collection but keeps the group and its presets as a local
// one. With the ids cleared, registerMetronomeGroups passes over it and later documents no longer
// match it.
bool DittoManager::checkAndDeleteMetronomeGroup(const QVariantMap& document, const QString& collection) {
    const std::string id = documentId(document).toStdString(), coll = collection.toStdString();
    bool changed = false;
    for (MetronomePresetGroup& group : m_config.metroGroups) {
        if (group._collid != coll || group._id != id) continue;
        group._collid.clear();
        group._id.clear();
        group._ownerid.clear();
        // The list itself is not altered, only its elements, so the loop can go on and detach
        // every match.
        group.modified = true;
        changed = true;
    }
    // Told once after the loop, however many groups were detached; the argument is false here and
    // true after an update.
    if (changed && m_groupsChanged) m_groupsChanged(false);
    return changed;
}

}  // namespace ov
