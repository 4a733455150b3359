/*
 * Translates between query strings and a map from each key to its values. Parsing splits the
 * still-escaped text at "&" and "=" first and decodes each half afterwards, so an escaped
 * separator inside a value stays part of that value. Writing walks the map, encodes keys and
 * values one by one and joins them.
 */
#include "app/links/UrlQuery.h"

#include <QByteArray>
#include <QUrl>

namespace ov {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isQueryChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return QByteArrayView("-._~!$&'()*+,;=:@/?").contains(char(c));
}

}  // namespace

std::optional<QString> decodeUrlFormat(const QString& text) {
    QString spaced = text;
    // Done before the escapes are decoded, so an escaped plus survives: "a+b%2Bc" becomes "a b+c".
    spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QByteArray in = spaced.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Two more bytes must follow the percent sign: in "a%4" i is 1 and the size 3, so 1 + 2 >=
        // 3 refuses it.
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Bytes are gathered first and read as UTF-8 only after the loop, because one character
        // may span several escapes, as in "%C3%A9".
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    QString result = QString::fromUtf8(out);
    // Invalid or cut-off UTF-8 does not survive the way back.
    if (result.toUtf8() != out) return std::nullopt;
    return result;
}

QString encodeUrlFormat(const QString& text) {
    QString spaced = text;
    spaced.replace(QLatin1Char(' '), QLatin1Char('+'));
    const QByteArray in = spaced.toUtf8();
    QString out;
    static const char* kHex = "0123456789ABCDEF";
    for (char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (isQueryChar(c)) {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[c >> 4]));
            out.append(QLatin1Char(kHex[c & 15]));
        }
    }
    return out;
}

QueryComponents queryComponentsFromString(const QString& query) {
    QueryComponents result;
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // "a=" splits into two parts and is kept with an empty value; "a" gives one part and is
        // skipped, as is the single empty piece of an empty query.
        if (parts.size() < 2) continue;
        const auto key = decodeUrlFormat(parts[0]);
        const auto value = decodeUrlFormat(parts[1]);
        if (!key || !value) continue;
        // A new key starts with an empty list and a repeated one extends its list: "a=1&a=2" gives
        // a → [1, 2].
        result[*key].append(*value);
    }
    return result;
}

std::optional<QueryComponents> queryComponents(const QUrl& url) {
    if (!url.hasQuery()) return std::nullopt;
    return queryComponentsFromString(url.query(QUrl::FullyEncoded));
}

std::optional<QString> stringFromQueryComponents(const QueryComponents& components) {
    QString out;
    for (auto it = components.begin(); it != components.end(); ++it) {
        for (const QString& v : it.value()) {
            if (!out.isEmpty()) out.append(QLatin1Char('&'));
            out.append(encodeUrlFormat(it.key()) + QLatin1Char('=') + encodeUrlFormat(v));
        }
    }
    // Also reached when the map has keys but their lists are all empty.
    if (out.isEmpty()) return std::nullopt;
    return out;
}

}  // namespace ov
