/*
 * Reads the news XML into items and picks out those newer than a given time. Dates stay text in
 * each item and become seconds through parseNewsTime() only when they are compared, so a malformed
 * date costs one item and not the whole document.
 */
#include "app/media/NewsCollection.h"

#include "base/XmlDocument.h"

#include <QDateTime>
#include <QTimeZone>

namespace ov {

namespace {
constexpr const char* kNewsTimeFormat = "yyyy-MM-dd HH:mm";
}

bool NewsItem::readFromElement(const XmlNode& element) {
    if (element.name() != "NewsItem") return false;
    title = element.getString("title");
    body = element.getString("body");
    date = element.getString("date");
    imageurl = element.getString("imageurl");
    return true;
}

bool NewsCollection::load(const std::filesystem::path& path, std::optional<std::string_view> xml) {
    XmlDocument doc;
    const bool loaded = xml ? doc.parseMemory(*xml) : doc.loadFile(path);
    if (!loaded) return false;
    const XmlNode* root = doc.rootNamed("NewsCollection");
    if (!root) return false;
    // A missing or malformed time leaves the earlier updateTime in place.
    if (const std::string* time = root->attribute("update_time"))
        if (const auto seconds = parseNewsTime(*time)) updateTime = *seconds;
    const XmlNode* list = root->findChild("NewsItems");
    if (!list) return false;
    // Cleared only once the list is found, so a failed load keeps the earlier items.
    items.clear();
    for (const XmlNode* element : list->findChildren("NewsItem")) {
        NewsItem item;
        if (item.readFromElement(*element)) items.push_back(std::move(item));
    }
    return true;
}

std::optional<std::int64_t> parseNewsTime(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QDateTime t = QDateTime::fromString(s, QString::fromLatin1(kNewsTimeFormat));
    if (!t.isValid()) return std::nullopt;
    // The text names no zone, so the same date gives different seconds on machines in different
    // zones.
    t.setTimeZone(QTimeZone::systemTimeZone());
    return t.toSecsSinceEpoch();
}

std::vector<NewsItem> newsItemsSince(const NewsCollection& news, std::int64_t since) {
    std::vector<NewsItem> fresh;
    for (const NewsItem& item : news.items) {
        const auto time = parseNewsTime(item.date);
        if (!time) continue;
        // Relies on the newest-first order: with `since` 100 and times 300, 200, 100, 50, the
        // first two are returned and 50 is not looked at.
        if (*time <= since) break;
        fresh.push_back(item);
    }
    return fresh;
}

bool isOpenableNewsUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace ov
