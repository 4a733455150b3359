#include "app/links/SetlistLinks.h"

#include "app/links/UrlQuery.h"

namespace ov {

namespace {
const QString kScheme = QStringLiteral("ovtmet");
const QString kHost = QStringLiteral("setlists");

/// The first value of a key, decoded as a web form writes it ("+" a space); empty when the key is missing.
QString firstValue(const QueryComponents& query, const QString& key) {
    const QStringList values = query.value(key);
    return values.isEmpty() ? QString() : values.first();
}
}  // namespace

QUrl setlistLinkUrl(const SetlistLink& link) {
    // Encode everything that is not unreserved, so '&', '=', '#', '+' and '%' in an id stay part of it.
    QString text = QStringLiteral("ovtmet://setlists/%1?c=%2")
                       .arg(link.subscribe ? QStringLiteral("subscribe") : QStringLiteral("unsubscribe"),
                            QString::fromLatin1(QUrl::toPercentEncoding(link.collection)));
    if (!link.document.isEmpty())
        text += QStringLiteral("&d=") + QString::fromLatin1(QUrl::toPercentEncoding(link.document));
    return QUrl(text, QUrl::StrictMode);
}

std::optional<SetlistLink> parseSetlistLink(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(kScheme, Qt::CaseInsensitive) != 0 ||
        url.host().compare(kHost, Qt::CaseInsensitive) != 0 || !url.hasQuery())
        return std::nullopt;
    SetlistLink link;
    const QString path = url.path();
    if (path == QLatin1String("/subscribe"))
        link.subscribe = true;
    else if (path == QLatin1String("/unsubscribe"))
        link.subscribe = false;
    else
        return std::nullopt;
    const QueryComponents query = queryComponents(url).value_or(QueryComponents{});
    link.collection = firstValue(query, QStringLiteral("c"));
    link.document = firstValue(query, QStringLiteral("d"));
    if (link.collection.isEmpty()) return std::nullopt;
    return link;
}

bool SetlistLinkHandler::handle(const QUrl& url) {
    const auto link = parseSetlistLink(url);
    if (!link) {
        emit alertRequested(tr("Link Not Opened"),
                            tr("%1 is not a link Orvalta can open: it must be ovtmet://setlists/subscribe or "
                               "/unsubscribe with the collection after ?c=.")
                                .arg(url.toDisplayString().left(200)),
                            tr("Done"));
        return false;
    }
    emit metronomeGroupsChanged();
    if (link->subscribe) {
        // Subscriptions are kept by the sharing layer, which does no work here: nothing is stored, and saying
        // "Subscribed" would promise updates that never come.
        emit alertRequested(tr("Not Subscribed"),
                            link->document.isEmpty()
                                ? tr("This link subscribes to a shared metronome collection, but sharing set lists "
                                     "is not available in this version of Orvalta. Nothing was subscribed or "
                                     "changed.")
                                : tr("This link subscribes to a shared metronome preset group, but sharing set "
                                     "lists is not available in this version of Orvalta. Nothing was subscribed or "
                                     "changed."),
                            tr("Done"));
    }
    return true;
}

}  // namespace ov
