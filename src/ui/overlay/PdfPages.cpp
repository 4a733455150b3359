#include "ui/overlay/PdfPages.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

constexpr int kPagesPerReload = 128;
constexpr int kSizesPerStep = 32;  // a few milliseconds, so that a picture asked for meanwhile waits little

DocumentStatus statusOf(QPdfDocument::Error error) {
    switch (error) {
        case QPdfDocument::Error::None:
            return DocumentStatus::Ready;
        case QPdfDocument::Error::FileNotFound:
            return DocumentStatus::Missing;
        case QPdfDocument::Error::IncorrectPassword:
            return DocumentStatus::NeedsPassword;
        default:
            return DocumentStatus::Damaged;
    }
}

/// Loads `file` into `document` and tells how that went.
DocumentStatus load(QPdfDocument& document, const QString& file, const QString& password) {
    const QFileInfo info(file);
    if (!info.exists()) return DocumentStatus::Missing;
    if (info.size() == 0) return DocumentStatus::Empty;
    if (!password.isEmpty()) document.setPassword(password);
    DocumentStatus status = statusOf(document.load(file));
    if (status == DocumentStatus::NeedsPassword && !password.isEmpty()) status = DocumentStatus::WrongPassword;
    if (status == DocumentStatus::Ready && document.pageCount() <= 0) status = DocumentStatus::Empty;
    return status;
}

/// Each byte of `x` times `a` / 255, rounded, two channels at a time.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

/// Over white: colour × alpha + white × (1 − alpha), i.e. white less (white − colour) × alpha.
inline quint32 straightOnWhite(quint32 c) { return 0xffffffffu - byteMul(~c & 0x00ffffffu, c >> 24); }
/// With the colour already multiplied: colour + white × (1 − alpha).
inline quint32 premultipliedOnWhite(quint32 c) { return (c + (255u - (c >> 24)) * 0x010101u) | 0xff000000u; }

template <quint32 (*over)(quint32)>
void layOnWhite(QImage& page) {
    uchar* bits = page.bits();
    const qsizetype stride = page.bytesPerLine();
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(bits + y * stride);
        int x = 0;
        // Runs of eight, which the compiler turns into vector instructions.
        for (; x + 8 <= width; x += 8)
            for (int k = 0; k < 8; ++k)
                row[x + k] = over(row[x + k]);
        for (; x < width; ++x)
            row[x] = over(row[x]);
    }
}

}  // namespace

QImage onWhitePaper(QImage page) {
    if (page.isNull()) return page;
    // In place: a second picture of a whole page would cost as much again in fresh memory.
    switch (page.format()) {
        case QImage::Format_ARGB32:
            layOnWhite<straightOnWhite>(page);
            break;
        case QImage::Format_ARGB32_Premultiplied:
            layOnWhite<premultipliedOnWhite>(page);
            break;
        default: {
            QImage paper(page.size(), QImage::Format_RGB32);
            paper.fill(Qt::white);
            QPainter(&paper).drawImage(0, 0, page);
            return paper;
        }
    }
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}

PdfPages::PdfPages(QObject* parent) : QObject(parent) {}

PdfPages::~PdfPages() { stopRenderer(); }

DocumentStatus PdfPages::probe(const QString& file) {
    QPdfDocument document;
    return load(document, file, {});
}

DocumentStatus PdfPages::open(const QString& file, const QString& password) {
    close();
    auto document = std::make_unique<QPdfDocument>();
    m_status = load(*document, file, password);
    if (m_status != DocumentStatus::Ready) return m_status;
    // Reading every page's size costs the library a look at every page: the renderer does it between pictures.
    m_sizes = QVector<QSizeF>(document->pageCount(), document->pagePointSize(0));
    m_sizesKnown = 1;
    {
        std::lock_guard lock(m_mutex);
        m_file = file;
        m_password = password;
        ++m_generation;
        m_quit = false;
    }
    // The renderer takes this copy over, so that the first picture need not wait for a second parse of a long
    // document; from here on only the renderer's thread touches it, and no event ever reaches it.
    document->moveToThread(nullptr);
    m_renderer = std::thread([this, doc = document.release()] { renderLoop(std::unique_ptr<QPdfDocument>(doc)); });
    return m_status;
}

void PdfPages::close() {
    stopRenderer();
    m_status = DocumentStatus::None;
    m_sizes.clear();
    m_sizesKnown = 0;
    m_cache.clear();
    m_bytes = 0;
    m_wanted.clear();
}

void PdfPages::stopRenderer() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_queue.clear();
        ++m_generation;
    }
    m_wake.notify_all();
    if (m_renderer.joinable()) m_renderer.join();
}

QSizeF PdfPages::pointSize(int page) const { return page >= 0 && page < count() ? m_sizes[page] : QSizeF(); }

QImage PdfPages::picture(int page, int pixelWidth, QImage* standIn) {
    auto it = m_cache.find(key(page, pixelWidth));
    if (it != m_cache.end()) {
        it->lastUse = ++m_useCounter;
        return it->image;
    }
    if (standIn) {
        *standIn = {};
        for (auto e = m_cache.cbegin(); e != m_cache.cend(); ++e)
            if (int(e.key() >> 32) == page) {
                *standIn = e->image;
                break;
            }
    }
    return {};
}

void PdfPages::want(const QVector<Request>& requests) {
    m_wanted = requests;
    QVector<Request> queue;
    for (const Request& r : requests)
        if (r.page >= 0 && r.page < count() && r.pixelWidth > 0 && !m_cache.contains(key(r.page, r.pixelWidth)))
            queue.push_back(r);
    {
        std::lock_guard lock(m_mutex);
        m_queue = std::move(queue);
    }
    m_wake.notify_all();
}

bool PdfPages::holds(int page) const {
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        if (int(it.key() >> 32) == page) return true;
    return false;
}

bool PdfPages::idle() const {
    std::lock_guard lock(m_mutex);
    return m_queue.isEmpty() && !m_busy;
}

void PdfPages::rendered(std::uint64_t generation, Request request, QImage image) {
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation) return;  // a picture of the document before
    }
    if (image.isNull()) return;
    // The other widths of the page go: a view shows each page at one width.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (int(it.key() >> 32) == request.page) {
            m_bytes -= it->image.sizeInBytes();
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
    m_bytes += image.sizeInBytes();
    m_cache.insert(key(request.page, request.pixelWidth), Entry{std::move(image), ++m_useCounter});
    evict();
    emit pictureReady(request.page);
}

void PdfPages::sizesRead(std::uint64_t generation, int first, const QVector<QSizeF>& sizes) {
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation) return;
    }
    bool changed = false;
    for (int i = 0; i < sizes.size() && first + i < count(); ++i) {
        changed = changed || (!sizes[i].isEmpty() && sizes[i] != m_sizes[first + i]);
        if (!sizes[i].isEmpty()) m_sizes[first + i] = sizes[i];
    }
    m_sizesKnown = std::max(m_sizesKnown, first + int(sizes.size()));
    if (changed) emit sizesChanged();
}

void PdfPages::evict() {
    while (m_bytes > kCacheBytes && m_cache.size() > 1) {
        // The least recently used picture that is not wanted now, else the least recently used of all.
        auto victim = m_cache.end();
        bool victimWanted = true;
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            const Request r{int(it.key() >> 32), int(it.key() & 0xffffffffu)};
            const bool wanted = m_wanted.contains(r);
            if (victim == m_cache.end() || (victimWanted && !wanted) ||
                (wanted == victimWanted && it->lastUse < victim->lastUse)) {
                victim = it;
                victimWanted = wanted;
            }
        }
        m_bytes -= victim->image.sizeInBytes();
        m_cache.erase(victim);
    }
}

void PdfPages::renderLoop(std::unique_ptr<QPdfDocument> owned) {
    QString file, password;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        file = m_file;
        password = m_password;
        generation = m_generation;
    }
    QPdfDocument& document = *owned;
    auto load = [&] {
        if (!password.isEmpty()) document.setPassword(password);
        return document.load(file) == QPdfDocument::Error::None;
    };
    bool loaded = document.status() == QPdfDocument::Status::Ready;
    int drawn = 0;
    int nextSize = 1;
    const int pages = loaded ? document.pageCount() : 0;
    for (;;) {
        Request request;
        bool readSizes = false;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            // The sizes wait for the first picture, which is what the user waits for.
            m_wake.wait(lock, [&] { return m_quit || !m_queue.isEmpty() || (drawn > 0 && nextSize < pages); });
            if (m_quit) return;
            readSizes = m_queue.isEmpty();
            if (!readSizes) request = m_queue.takeFirst();
            m_busy = true;
            generation = m_generation;
        }
        if (readSizes) {
            QVector<QSizeF> sizes;
            const int first = nextSize;
            for (; nextSize < std::min(pages, first + kSizesPerStep); ++nextSize)
                sizes.push_back(document.pagePointSize(nextSize));
            QMetaObject::invokeMethod(
                this, [this, generation, first, sizes] { sizesRead(generation, first, sizes); }, Qt::QueuedConnection);
            continue;
        }
        QImage image;
        if (loaded) {
            const QSizeF points = document.pagePointSize(request.page);
            const int height =
                points.width() > 0
                    ? std::max(1, int(std::lround(request.pixelWidth * points.height() / points.width())))
                    : request.pixelWidth;
            image = onWhitePaper(document.render(request.page, QSize(request.pixelWidth, height)));
            // The library keeps what it parsed of every page it drew: a fresh copy now and then lets it go.
            if (++drawn % kPagesPerReload == 0) {
                document.close();
                loaded = load();
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, request, image = std::move(image)]() mutable {
                rendered(generation, request, std::move(image));
            },
            Qt::QueuedConnection);
    }
}

}  // namespace ov::ui
