#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class XmlNode;

/// One announcement of the news document.
struct NewsItem {
    std::string title;
    std::string body;
    std::string date;      ///< "yyyy-MM-dd HH:mm", local time
    std::string imageurl;  ///< absolute address of a picture; empty for none

    /// Fills the fields from a "NewsItem" element (missing attributes give empty fields); false, reading
    /// nothing, for an element of another name.
    bool readFromElement(const XmlNode& element);
    friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

/// The news document in memory: its items newest first and its update time. Empty after every launch; filled
/// when a download completes. Main thread only.
class NewsCollection {
public:
    std::vector<NewsItem> items;
    std::int64_t updateTime = 0;  ///< seconds since 1970; 0 when never read

    /// Reads the document from `xml` when given, else from the file. False, with the collection unchanged, for a
    /// missing file, text that is not XML or another root; false too for a document without "NewsItems" (its
    /// update time is taken all the same).
    bool load(const std::filesystem::path& path, std::optional<std::string_view> xml = std::nullopt);
};

/// A news time "yyyy-MM-dd HH:mm" in the local time zone as seconds since 1970; nothing when it doesn't parse.
std::optional<std::int64_t> parseNewsTime(std::string_view text);

/// The items dated strictly after `since`, walking from the newest: an item whose date doesn't parse is skipped,
/// and the first dated item that is not newer ends the walk.
std::vector<NewsItem> newsItemsSince(const NewsCollection& news, std::int64_t since);

/// Only web addresses are opened from the news: http and https with a host. Anything else (file, javascript, a
/// custom scheme, a relative address) is refused.
bool isOpenableNewsUrl(const QUrl& url);

}  // namespace ov
