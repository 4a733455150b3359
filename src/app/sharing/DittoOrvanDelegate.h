#pragma once

#include <QString>
#include <QVariantMap>

namespace ov {

/// What a set-list sharing service reports of a collection's documents: one inserted, updated or deleted. A
/// document is a dictionary with its id under "_id"; `authorId` is the user id that the service knows wrote the
/// change (empty when it can't tell). Reports come on the main thread.
class DittoOrvanDelegate {
public:
    virtual ~DittoOrvanDelegate() = default;
    virtual void documentInsertedWithDocJson(const QVariantMap& document, const QString& collection,
                                             const QString& authorId) = 0;
    virtual void documentUpdatedWithDocJson(const QVariantMap& document, const QString& collection,
                                            const QString& authorId) = 0;
    virtual void documentDeletedWithDocJson(const QVariantMap& document, const QString& collection,
                                            const QString& authorId) = 0;
};

}  // namespace ov
