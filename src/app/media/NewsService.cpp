/*
 * Fetches the news document over HTTP, stores it in the library folder and signals when it holds
 * something new. checkForNews() limits how often that happens, downloadNews() starts the request,
 * onReadyRead() streams the body into a QSaveFile, and onFinished() commits it, reloads m_news and
 * calls newsUpdated(). A non-null m_reply marks a transfer under way and keeps a second one from
 * starting.
 */
#include "app/media/NewsService.h"

#include "model/OVConfig.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <cmath>
#include <system_error>

namespace ov {

namespace {
constexpr int kHttpOk = 200;
constexpr int kHttpNotModified = 304;
}  // namespace

NewsService::NewsService(OVConfig& config, UserDefaults& defaults, QNetworkAccessManager& network, Options options,
                         QObject* parent)
    : QObject(parent), m_config(config), m_defaults(defaults), m_network(network), m_options(std::move(options)) {}

NewsService::~NewsService() {
    if (m_reply) {
        // Disconnected first because abort() emits finished(), which would run onFinished() on an
        // object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QUrl NewsService::newsUrl(const QString& host) {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) return {};
    QUrl url = trimmed.contains(QLatin1String("://")) ? QUrl(trimmed, QUrl::StrictMode)
                                                      : QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!isOpenableNewsUrl(url) || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return {};
    QString path = url.path();
    // A path "/app" becomes "/app/news.xml", and an empty one becomes "/news.xml".
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("news.xml"));
    return url;
}

bool NewsService::checkForNews() {
    if (!m_config.check_for_news || newsUrl(m_options.host).isEmpty()) return false;
    const double seconds = std::floor(now());
    if (!(m_config.last_news_check_time + kCheckIntervalSeconds < seconds)) return false;
    // Noted before the request goes out, so a failed download uses up the interval as well.
    m_config.last_news_check_time.set(seconds);
    return downloadNews();
}

bool NewsService::downloadNews() {
    const QUrl url = newsUrl(m_options.host);
    if (url.isEmpty() || m_reply) return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // With this header an unchanged document is answered by a 304 without a body, and onFinished()
    // then reads the file already stored.
    if (const auto etag = m_defaults.newsEtag(); etag && !etag->isEmpty())
        request.setRawHeader("If-None-Match", etag->toUtf8());
    m_body.reset();
    m_bodyFailed = false;
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &NewsService::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &NewsService::onFinished);
    return true;
}

void NewsService::onReadyRead() {
    if (!m_reply) return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = m_reply->readAll();
    if (status != kHttpOk || m_bodyFailed) return;  // only a whole document replaces the stored one
    if (!m_body) {
        std::error_code ec;
        std::filesystem::create_directories(m_options.libraryFolder, ec);
        // QSaveFile writes to a temporary file and replaces the target on commit(), so the earlier
        // document survives a transfer that breaks off.
        m_body = std::make_unique<QSaveFile>(QString::fromStdString(newsFile().string()));
        if (!m_body->open(QIODevice::WriteOnly)) {
            m_bodyFailed = true;
            m_reply->abort();
            return;
        }
    }
    if (m_body->write(chunk) != chunk.size()) {
        // Set before abort(), which leads to onFinished(), where the flag rejects the body.
        m_bodyFailed = true;
        m_reply->abort();
    }
}

void NewsService::onFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply) return;
    reply->deleteLater();
    onReadyRead();  // nothing is left unread
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool hasEtag = reply->hasRawHeader("ETag");
    const QString etag = QString::fromUtf8(reply->rawHeader("ETag"));
    std::unique_ptr<QSaveFile> body = std::move(m_body);

    bool usable = false;
    if (reply->error() == QNetworkReply::NoError && !m_bodyFailed) {
        if (status == kHttpOk) {
            if (!body) {
                // An empty body: still a whole (if useless) document.
                body = std::make_unique<QSaveFile>(QString::fromStdString(newsFile().string()));
                usable = body->open(QIODevice::WriteOnly) && body->commit();
            } else {
                usable = body->commit();
            }
        } else if (status == kHttpNotModified) {
            usable = true;  // the stored file stands
        }
    }
    if (body && !usable) body->cancelWriting();
    if (!usable) {
        emit transferFinished(false);
        return;
    }

    // Runs after a 304 too, since m_news may still be empty after a launch. A 200 without a tag
    // clears the stored one, which belonged to an earlier document; a 304 without a tag keeps it.
    if (m_news.load(newsFile())) {
        // Only now is the tag known to stand for a document we hold.
        if (hasEtag)
            m_defaults.setNewsEtag(etag);
        else if (status == kHttpOk)
            m_defaults.setNewsEtag(std::nullopt);
        m_defaults.sync();
        newsUpdated();
        emit transferFinished(true);
    } else {
        // Without a tag the next request is unconditional and asks for the whole document; a kept
        // tag could bring another 304 for a file that does not load.
        m_defaults.setNewsEtag(std::nullopt);
        m_defaults.sync();
        emit transferFinished(false);
    }
}

void NewsService::newsUpdated() {
    std::error_code ec;
    if (!std::filesystem::exists(newsFile(), ec)) return;
    const double seconds = now();
    double firstSeen = 0.0;
    if (const auto stored = m_defaults.firstRunTime(m_options.appVersion)) {
        firstSeen = *stored;
    } else {
        firstSeen = seconds - kSeconds1970To2001;
        m_defaults.setFirstRunTime(m_options.appVersion, firstSeen);
        m_defaults.sync();
    }
    const double updateTime = static_cast<double>(m_news.updateTime);
    // The quiet period is reckoned from 2001, the update times from 1970. While it lasts,
    // last_news_update_time is not advanced, so the same news can still be announced after a later
    // download.
    if (m_config.last_news_update_time < updateTime &&
        seconds - kSeconds1970To2001 >= firstSeen + kFirstDayQuietSeconds) {
        // Read before the setting is overwritten: when it goes from 100 to 300, `since` is 100 and
        // an item dated 200 still counts as recent.
        const auto since = static_cast<qint64>(m_config.last_news_update_time);
        m_config.last_news_update_time.set(updateTime);
        if (!newsItemsSince(m_news, since).empty()) emit recentNewsReady(since);
    }
}

}  // namespace ov
