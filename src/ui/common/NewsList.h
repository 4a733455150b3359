#pragma once

#include "app/media/NewsCollection.h"
#include "ui/kit/ViewController.h"

#include <QUrl>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QVBoxLayout;

namespace ov::ui {

/// "Latest News": the news items the user has not seen, one card each with its title, its text (remarks in
/// parentheses set apart, web addresses as links) and its picture, in a panel that floats over the window.
/// Main thread only.
class NewsList : public ViewController {
    Q_OBJECT
public:
    /// `network` loads the pictures (null: none shown); `openUrl` takes a link the user follows (only web
    /// addresses are passed on); `updateUrl` is where "UPDATE APP" in a text leads (empty: nowhere).
    NewsList(std::vector<NewsItem> items, QNetworkAccessManager* network, std::function<void(const QUrl&)> openUrl,
             QString updateUrl = {}, QWidget* parent = nullptr);
    /// The panel's size in a window of `window`: 400 wide in the regular size class, 270 in the compact one, as
    /// tall as the items up to the window's height less 100.
    QSize preferredSize(QSize window) const;
    int count() const { return int(m_items.size()); }
    /// The item's text as shown (rich text), read in one pass: web addresses become links, remarks in
    /// parentheses without inner ones are set apart (an address inside one included), the first "UPDATE APP" in
    /// any case leads to `updateUrl` when there is one, and every other character stands as it is.
    static QString bodyHtml(const QString& body, const QString& updateUrl = {});
    /// Follows a link as a click does.
    void follow(const QString& link);

    /// Shows the items of `news` newer than `since` over `window`; nothing (and null) when there are none.
    static NewsList* showRecent(const NewsCollection& news, std::int64_t since, QWidget* window,
                                QNetworkAccessManager* network, std::function<void(const QUrl&)> openUrl,
                                QString updateUrl = {});

private:
    std::vector<NewsItem> m_items;
    std::function<void(const QUrl&)> m_openUrl;
    QVBoxLayout* m_column;
};

}  // namespace ov::ui
