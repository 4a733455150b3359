/*
 * Sits between the sharing logic and a replaceable service. Calls pass straight to the owned
 * service and its results come back unchanged, so no answer is cached here. Reports travel the
 * other way, from the service to this object as its delegate and on to the delegate set here,
 * which must outlive its use or be reset to null first.
 */
#pragma once

#include <memory>

#include "app/sharing/DittoOrvanDelegate.h"
#include "app/sharing/DittoSyncManager.h"

namespace ov {

/// Connects the sharing logic to the service: forwards each operation one to one, and hands every document change
/// the service reports to its own delegate. Owns the service. Main thread.
class DittoManagerBridge final : public DittoOrvanDelegate {
public:
    /// Takes the service to use; none gives this program's empty one.
    explicit DittoManagerBridge(std::unique_ptr<DittoSyncManager> service = nullptr);
    ~DittoManagerBridge() override;
    // The service keeps a raw pointer to this very object, so a copy would share or lose that
    // link. Declaring the copy operations deleted also leaves the class without a move.
    DittoManagerBridge(const DittoManagerBridge&) = delete;
    DittoManagerBridge& operator=(const DittoManagerBridge&) = delete;

    /// The sharing logic that hears of document changes; not owned.
    void setDelegate(DittoOrvanDelegate* delegate) { m_delegate = delegate; }

    // With the default service this is an empty string, so callers must be ready for a user
    // without an id.
    QString getOwnerId() const { return m_dittoSync->getOwnerId(); }
    QString getUserName() const { return m_dittoSync->getUserName(); }
    void setUserName(const QString& name) { m_dittoSync->setUserName(name); }
    void startDitto() { m_dittoSync->startDitto(); }
    void stopDitto() { m_dittoSync->stopDitto(); }
    // The result is the service's own answer; the default service gives false.
    bool subscribeToCollection(const QString& collection) {
        return m_dittoSync->subscribeToCollectionWithCollection(collection);
    }
    bool unsubscribeFromCollection(const QString& collection) {
        return m_dittoSync->unsubscribeFromCollectionWithCollection(collection);
    }
    // Document first, collection second: both are plain strings, so swapped arguments would still
    // compile.
    bool subscribeToDocument(const QString& document, const QString& collection) {
        return m_dittoSync->subscribeToDocumentWithDocumentId(document, collection);
    }
    bool unsubscribeFromDocument(const QString& document, const QString& collection) {
        return m_dittoSync->unsubscribeFromDocumentWithDocumentId(document, collection);
    }
    // An empty optional from the service passes through as it is, and means that nothing was
    // shared.
    std::optional<QString> shareDocument(const QString& json, const QString& collection) {
        return m_dittoSync->shareDocumentWithJsonDoc(json, collection);
    }
    // Differs from shareDocument only in taking the fields as a map instead of JSON text.
    std::optional<QString> shareDocumentDictionary(const QVariantMap& document, const QString& collection) {
        return m_dittoSync->shareDocumentWithDictionary(document, collection);
    }
    bool removeDocument(const QString& document, const QString& collection) {
        return m_dittoSync->removeDocumentWithDocId(document, collection);
    }

    void documentInsertedWithDocJson(const QVariantMap& document, const QString& collection,
                                     const QString& authorId) override;
    void documentUpdatedWithDocJson(const QVariantMap& document, const QString& collection,
                                    const QString& authorId) override;
    void documentDeletedWithDocJson(const QVariantMap& document, const QString& collection,
                                    const QString& authorId) override;

private:
    // Runs once, from the constructor, before any forwarder can be called.
    void initDitto(std::unique_ptr<DittoSyncManager> service);

    std::unique_ptr<DittoSyncManager> m_dittoSync;
    // May be null, in which case the handlers ignore reports.
    DittoOrvanDelegate* m_delegate = nullptr;
};

}  // namespace ov
