/*
 * Routes calls between the sharing logic and the service: operations go down through inline
 * forwarders, while document reports come back up through the three handlers here. The constructor
 * registers the bridge as the service's delegate and the destructor withdraws it, so the service
 * can reach the bridge only in between.
 */
#include "app/sharing/DittoManagerBridge.h"

namespace ov {

DittoManagerBridge::DittoManagerBridge(std::unique_ptr<DittoSyncManager> service) { initDitto(std::move(service)); }

// Members are destroyed after this body, so a service that reports while it shuts down finds no
// delegate instead of a bridge already being torn down.
DittoManagerBridge::~DittoManagerBridge() { m_dittoSync->setDelegate(nullptr); }

void DittoManagerBridge::initDitto(std::unique_ptr<DittoSyncManager> service) {
    // Leaves the pointer non-null whatever was passed, which the forwarders rely on as they
    // dereference it unchecked.
    m_dittoSync = service ? std::move(service) : std::make_unique<DittoSyncManager>();
    m_dittoSync->setDelegate(this);
}

void DittoManagerBridge::documentInsertedWithDocJson(const QVariantMap& document, const QString& collection,
                                                     const QString& authorId) {
    // A report that comes before a delegate is set is dropped, not kept for later.
    if (m_delegate) m_delegate->documentInsertedWithDocJson(document, collection, authorId);
}

void DittoManagerBridge::documentUpdatedWithDocJson(const QVariantMap& document, const QString& collection,
                                                    const QString& authorId) {
    if (m_delegate) m_delegate->documentUpdatedWithDocJson(document, collection, authorId);
}

void DittoManagerBridge::documentDeletedWithDocJson(const QVariantMap& document, const QString& collection,
                                                    const QString& authorId) {
    if (m_delegate) m_delegate->documentDeletedWithDocJson(document, collection, authorId);
}

}  // namespace ov
