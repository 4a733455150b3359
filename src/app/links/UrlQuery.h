#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QUrl;

namespace ov {

/// Form encoding of query strings: key=value pairs joined by "&", a space as "+", other bytes percent-escaped.
/// Each key maps to its values in order of appearance. Pure functions; any thread.
using QueryComponents = QMap<QString, QStringList>;

/// "+" becomes a space, then escapes are decoded as UTF-8; nullopt for a malformed escape or invalid UTF-8.
std::optional<QString> decodeUrlFormat(const QString& text);
/// A space becomes "+", then everything outside RFC 3986's query characters is escaped (upper-case hex).
QString encodeUrlFormat(const QString& text);
/// Pieces without "=" and pairs that do not decode are skipped; "a=b=c" gives a → b.
QueryComponents queryComponentsFromString(const QString& query);
/// nullopt when the URL has no query.
std::optional<QueryComponents> queryComponents(const QUrl& url);
/// nullopt for no pairs; keys in the map's order.
std::optional<QString> stringFromQueryComponents(const QueryComponents& components);

}  // namespace ov
