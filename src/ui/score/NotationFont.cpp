/*
 * Finds the Emmentaler font files, turns the needed glyphs of each optical size into paths
 * measured in staff spaces, and serves them by staff height. shared() runs folder() and load()
 * once; after that the paths are only read. The lists of sizes and of paths run in parallel, and
 * sizeIndex() picks the entry for both path() and box().
 */
#include "ui/score/NotationFont.h"

#include <QDir>
#include <QFileInfo>
#include <QRawFont>
#include <QtDebug>

#include <cmath>
#include <mutex>

#ifndef OV_NOTATION_FONT_DIR
#define OV_NOTATION_FONT_DIR ""
#endif

namespace ov::ui {

namespace {
/// The fonts' em is four staff spaces; paths are taken at this many pixels an em.
constexpr double kEmPixels = 1000.0;
}  // namespace

QString NotationFont::folder() {
    const QString built = QStringLiteral(OV_NOTATION_FONT_DIR);
    if (!built.isEmpty() && QFileInfo::exists(built + QStringLiteral("/emmentaler-20.otf"))) return built;
    const QDir lily(QStringLiteral("/usr/share/lilypond"));
    // Names are taken in descending order, and the first folder that holds the 20-point file wins.
    for (const QString& version : lily.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        const QString candidate = lily.filePath(version + QStringLiteral("/fonts/otf"));
        if (QFileInfo::exists(candidate + QStringLiteral("/emmentaler-20.otf"))) return candidate;
    }
    return {};
}

const NotationFont* NotationFont::shared() {
    static NotationFont* font = nullptr;
    static std::once_flag once;
    // A failed load is final too: later calls return null until the program restarts. A loaded
    // font is never deleted, so pointers to it and its paths stay valid.
    std::call_once(once, [] {
        auto* f = new NotationFont;
        if (f->load(folder())) {
            font = f;
        } else {
            qWarning() << "Notation font not found (Emmentaler of lilypond-fonts)";
            delete f;
        }
    });
    return font;
}

bool NotationFont::load(const QString& dir) {
    if (dir.isEmpty()) return false;
    // Ascending order matters, since sizeIndex() relies on it to settle ties. A size whose file is
    // missing is skipped, but a glyph missing from a present file fails the whole load.
    for (int size : {11, 13, 14, 16, 18, 20, 23, 26}) {
        const QString file = QDir(dir).filePath(QStringLiteral("emmentaler-%1.otf").arg(size));
        QRawFont raw(file, kEmPixels);
        if (!raw.isValid()) continue;
        qInfo().noquote() << "Loading" << QFileInfo(file).fileName();
        std::array<QPainterPath, std::size_t(score::Glyph::Count)> paths;
        for (std::size_t g = 0; g < paths.size(); ++g) {
            const char32_t cp = score::kGlyphs[g].codePoint;
            const auto indexes = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
            // Index 0 is the font's placeholder for a character it does not have.
            if (indexes.isEmpty() || indexes.front() == 0) return false;
            QTransform toSpaces;
            // 1000 pixels are four spaces, so a glyph 250 pixels wide becomes 1 space wide.
            toSpaces.scale(4.0 / kEmPixels, 4.0 / kEmPixels);
            paths[g] = toSpaces.map(raw.pathForGlyph(indexes.front()));
        }
        m_sizes.push_back(size);
        m_paths.push_back(std::move(paths));
    }
    return !m_sizes.empty();
}

// On a tie the later, larger size wins: 12 points lie as near to 11 as to 13 and give 13.
std::size_t NotationFont::sizeIndex(double staffPoints) const {
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_sizes.size(); ++i)
        if (std::abs(m_sizes[i] - staffPoints) <= std::abs(m_sizes[best] - staffPoints)) best = i;
    return best;
}

const QPainterPath& NotationFont::path(score::Glyph glyph, double staffPoints) const {
    return m_paths[sizeIndex(staffPoints)][std::size_t(glyph)];
}

QRectF NotationFont::box(score::Glyph glyph, int opticalSize) const {
    const QRectF r = path(glyph, opticalSize).boundingRect();
    // A path from -2 to 1 with y down becomes a box from -1 to 2 with y up.
    return QRectF(r.left(), -r.bottom(), r.width(), r.height());  // y up
}

}  // namespace ov::ui
