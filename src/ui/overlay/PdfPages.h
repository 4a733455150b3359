#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QPdfDocument;

namespace ov::ui {

/// `page` (a rendered picture that may be transparent) laid on white paper, opaque: drawn as it stands, at any
/// opacity, without a conversion. Works in place on a picture with alpha.
QImage onWhitePaper(QImage page);

/// How a document opened.
enum class DocumentStatus { None, Ready, Missing, Damaged, Empty, NeedsPassword, WrongPassword };

/// The pages of one PDF for a view. The open reads the page count and the first page's size; every other page is
/// taken to be of that size until the renderer, between pictures, has read the real sizes (sizesChanged tells when
/// one differs). Pictures are rendered on a thread of their own (which takes over the document the open loaded) and
/// kept in a cache bounded to `kCacheBytes`, the least recently shown going first. Only what is asked for is rendered,
/// newest request first. Main thread, except the renderer.
class PdfPages : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCacheBytes = 64LL * 1024 * 1024;

    explicit PdfPages(QObject* parent = nullptr);
    ~PdfPages() override;

    /// How `file` would open, without a password; reads it and keeps nothing.
    static DocumentStatus probe(const QString& file);
    /// Opens `file`, with `password` for a protected one; the pictures of the document before are dropped.
    DocumentStatus open(const QString& file, const QString& password = {});
    void close();
    DocumentStatus status() const { return m_status; }
    int count() const { return int(m_sizes.size()); }
    /// The page's size in points (1/72 inch); an empty size outside the document.
    QSizeF pointSize(int page) const;
    /// Whether every page's own size has been read.
    bool sizesKnown() const { return m_sizesKnown >= count(); }

    /// The picture of `page` `pixelWidth` pixels wide from the cache, else a null image. A picture of the page at
    /// another width, when one is cached, comes in `stand-in` meanwhile.
    QImage picture(int page, int pixelWidth, QImage* standIn = nullptr);
    /// The pictures wanted now, most wanted first: those not cached are rendered in this order, earlier requests
    /// that are not named again are dropped. Each picture that arrives is told by pictureReady.
    struct Request {
        int page = 0;
        int pixelWidth = 0;
        bool operator==(const Request&) const = default;
    };
    void want(const QVector<Request>& requests);
    /// Whether a picture of `page`, at any width, is in the cache.
    bool holds(int page) const;
    /// Bytes held by the cache now.
    qint64 cachedBytes() const { return m_bytes; }
    /// Whether the renderer has nothing left to do (for tests and the benchmark).
    bool idle() const;

signals:
    void pictureReady(int page);
    /// Some page's size turned out to differ from the one assumed.
    void sizesChanged();

private:
    struct Entry {
        QImage image;
        std::uint64_t lastUse = 0;
    };
    static std::uint64_t key(int page, int pixelWidth) {
        return (std::uint64_t(page) << 32) | std::uint32_t(pixelWidth);
    }
    void rendered(std::uint64_t generation, Request request, QImage image);
    void sizesRead(std::uint64_t generation, int first, const QVector<QSizeF>& sizes);
    void evict();
    /// The renderer's thread, on the document that the open loaded.
    void renderLoop(std::unique_ptr<QPdfDocument> document);
    void stopRenderer();

    DocumentStatus m_status = DocumentStatus::None;
    QVector<QSizeF> m_sizes;
    int m_sizesKnown = 0;
    QHash<std::uint64_t, Entry> m_cache;
    qint64 m_bytes = 0;
    std::uint64_t m_useCounter = 0;
    QVector<Request> m_wanted;

    // Shared with the renderer, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QVector<Request> m_queue;
    QString m_file, m_password;
    std::uint64_t m_generation = 0;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_renderer;
};

}  // namespace ov::ui
