#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace ov {

/// A link of the application's own scheme that subscribes to a shared set-list collection, or ends it.
struct SetlistLink {
    bool subscribe = true;
    QString collection;  ///< never empty in a parsed link
    QString document;    ///< empty for the whole collection
};

/// The link for a subscription: "ovtmet://setlists/subscribe?c=…&d=…" (or "unsubscribe"), the "d" part only for a
/// document. Both identifiers are percent-encoded, so no id can add keys of its own or change the path.
QUrl setlistLinkUrl(const SetlistLink& link);

/// The subscription a link stands for: host "setlists", path "/subscribe" or "/unsubscribe", a non-empty "c"
/// (the first value counts when a key occurs several times). Nothing for any other link.
std::optional<SetlistLink> parseSetlistLink(const QUrl& url);

/// Handles opened set-list links. Subscriptions are kept by the sharing layer, which here does no work; the
/// handler tells the user that nothing was subscribed, and a link it can't read that it was not opened. Main
/// thread only.
class SetlistLinkHandler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// True when the link was one of ours and was handled; a malformed one is told of in an alert.
    bool handle(const QUrl& url);

signals:
    void metronomeGroupsChanged();
    /// Ask the user interface to show a message with one "Done" button.
    void alertRequested(const QString& title, const QString& message, const QString& button);
};

}  // namespace ov
