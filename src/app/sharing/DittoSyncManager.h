#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace ov {

class DittoOrvanDelegate;

/// The boundary of the peer-to-peer service through which set lists are shared. This program has no such service:
/// every operation gives the empty result and nothing is ever reported. A real service would take its place by
/// overriding the operations and reporting document changes to its delegate. Main thread.
class DittoSyncManager {
public:
    virtual ~DittoSyncManager() = default;

    /// The delegate that hears of document changes; not owned.
    void setDelegate(DittoOrvanDelegate* delegate) { m_delegate = delegate; }
    DittoOrvanDelegate* delegate() const { return m_delegate; }

    virtual QString getOwnerId() const { return {}; }
    virtual QString getUserName() const { return {}; }
    virtual void setUserName(const QString&) {}
    virtual void startDitto() {}
    virtual void stopDitto() {}
    virtual bool subscribeToCollectionWithCollection(const QString&) { return false; }
    virtual bool unsubscribeFromCollectionWithCollection(const QString&) { return false; }
    virtual bool subscribeToDocumentWithDocumentId(const QString&, const QString&) { return false; }
    virtual bool unsubscribeFromDocumentWithDocumentId(const QString&, const QString&) { return false; }
    /// Shares a document given as JSON text; the new document's id, or none.
    virtual std::optional<QString> shareDocumentWithJsonDoc(const QString&, const QString&) { return std::nullopt; }
    virtual std::optional<QString> shareDocumentWithDictionary(const QVariantMap&, const QString&) {
        return std::nullopt;
    }
    virtual bool removeDocumentWithDocId(const QString&, const QString&) { return false; }

private:
    DittoOrvanDelegate* m_delegate = nullptr;
};

}  // namespace ov
