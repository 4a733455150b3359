#pragma once

#include "app/media/NewsCollection.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace ov {

class OVConfig;
class UserDefaults;

/// Fetches the maker's news document at most once an hour, keeps it as "news.xml" in the library folder, reads it
/// and says when there are items the user has not seen. Nothing is requested while the news host is empty.
///
/// The document's entity tag is sent with the request so that an unchanged document is not sent again; the tag
/// of a response is stored only once the document it stands for has been read, so a failed or broken transfer
/// never pins old news. A body replaces the stored file only when it arrived whole.
///
/// Main thread only; the transfer runs on the main event loop.
class NewsService : public QObject {
    Q_OBJECT
public:
    static constexpr double kCheckIntervalSeconds = 3600.0;
    /// News is not shown during the first day after this version of the application first handled some.
    static constexpr double kFirstDayQuietSeconds = 86400.0;
    static constexpr int kTransferTimeoutMs = 60'000;
    /// Seconds from 1970-01-01 to 2001-01-01, the epoch of the first-seen times.
    static constexpr double kSeconds1970To2001 = 978307200.0;

    struct Options {
        /// The news host setting: a host name (fetched over https) or an address with its scheme; empty: off.
        QString host;
        std::filesystem::path libraryFolder;
        /// The application's version, under which the first-seen time is kept.
        QString appVersion;
        /// Wall-clock seconds since 1970.
        std::function<double()> now;
    };

    NewsService(OVConfig& config, UserDefaults& defaults, QNetworkAccessManager& network, Options options,
                QObject* parent = nullptr);
    ~NewsService() override;

    /// The document's address for a host setting; invalid for an empty or unusable one.
    static QUrl newsUrl(const QString& host);

    void setHost(const QString& host) { m_options.host = host; }
    /// Starts a download when news may be fetched and the last check lies more than an hour back; true when it
    /// started. The check time advances at every attempt.
    bool checkForNews();
    /// Starts the download now; false when the host is empty or a download is running.
    bool downloadNews();
    bool busy() const { return m_reply != nullptr; }

    const NewsCollection& news() const { return m_news; }
    std::filesystem::path newsFile() const { return m_options.libraryFolder / "news.xml"; }

signals:
    /// The collection holds items newer than `since` (seconds since 1970) that are to be shown now; pick them
    /// with newsItemsSince().
    void recentNewsReady(qint64 since);
    /// A transfer ended; `read` tells whether a news document was read from it.
    void transferFinished(bool read);

private:
    void onReadyRead();
    void onFinished();
    void newsUpdated();
    double now() const { return m_options.now ? m_options.now() : 0.0; }

    OVConfig& m_config;
    UserDefaults& m_defaults;
    QNetworkAccessManager& m_network;
    Options m_options;
    NewsCollection m_news;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_body;
    bool m_bodyFailed = false;
};

}  // namespace ov
