/*
 * Loads scales from the application's and the user's folders, keeps them in memory and writes the
 * user's changes back to disk. `load()` has `readFolder()` append to `m_scales` and `m_sources`,
 * two lists in which the same index means the same scale, then builds the category index over them
 * and reads the favourites. Saving or removing a user scale edits copies of both lists, writes the
 * file through `writeSource()`, and swaps the copies in only when that succeeded. Favourites go
 * the other way round: the set changes first, then its whole file is written.
 */
#include "quilaudio/theory/ScaleManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/FileIO.h"
#include "base/XmlDocument.h"

namespace QuilAudio {

namespace {

// Scale files and the favourites file share this root name; only the child elements tell them
// apart.
constexpr std::string_view kScalesRoot = "Scales";
constexpr std::string_view kScaleElement = "Scale";
constexpr std::string_view kFavoriteElement = "Favorite";
// Beyond this many degrees a file is no scale anyone plays.
constexpr long kMaxScaleNotes = 1000;

// Lets a failing path be a single return statement; callers that pass no string just get the
// false.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Blank text becomes an empty view. The result still points into the caller's text, so it must not
// outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The cast matters: `std::tolower` is undefined for negative values, which a plain `char` may hold
// for UTF-8 bytes.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// A file name for a user scale that no name can turn into a path: letters, digits, spaces, a few signs and
/// UTF-8 stay, every other byte becomes %XX (so two names never share a file).
std::string fileNameFor(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // '%' is not in the list, so it is escaped too: "A/B" gives "A%2FB" while a scale really
        // named "A%2FB" gives "A%252FB". A leading dot becomes %2E, which rules out hidden files
        // and "..".
        const bool keep = std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '(' || c == ')' || c >= 0x80 ||
                          (c == '.' && i > 0);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + ".sxml";
}

/// One pitch line of a Scala file, in cents.
std::optional<double> scalaPitch(std::string_view line) {
    line = trim(line);
    // The value ends at the first blank; the rest of the line is a comment.
    const size_t end = line.find_first_of(" \t");
    std::string_view v = line.substr(0, end);
    if (v.empty()) return std::nullopt;
    const char* b = v.data();
    const char* e = v.data() + v.size();
    // The dot alone decides the unit: "701.955" is cents, while "3/2" and "2" are ratios (about
    // 701.955 and exactly 1200 cents). A whole number is never read as cents.
    if (v.find('.') != std::string_view::npos) {
        double cents = 0;
        const auto r = std::from_chars(b, e, cents);
        // The value must use up the whole token, so "100.0x" is refused. Negative cents pass here
        // and are left to `setAscending()` to refuse.
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(cents)) return std::nullopt;
        return cents;
    }
    long long num = 0, den = 1;
    auto r = std::from_chars(b, e, num);
    if (r.ec != std::errc()) return std::nullopt;
    if (r.ptr != e) {
        if (*r.ptr != '/') return std::nullopt;
        const auto r2 = std::from_chars(r.ptr + 1, e, den);
        if (r2.ec != std::errc() || r2.ptr != e) return std::nullopt;
    }
    // The logarithm needs a ratio above 0, and this also keeps a zero denominator out of the
    // division.
    if (num <= 0 || den <= 0) return std::nullopt;
    return 1200.0 * std::log2(static_cast<double>(num) / static_cast<double>(den));
}

}  // namespace

// Appends to `out` and `problems` without clearing them. A bad scale costs only itself; false is
// kept for text that does not parse or has another root.
bool ScaleManager::parseScales(std::string_view xml, std::vector<ScaleInfo>& out, std::vector<std::string>& problems,
                               std::string* error) {
    ov::XmlDocument doc;
    if (!doc.parseMemory(xml)) return fail(error, doc.error());
    const ov::XmlNode* root = doc.rootNamed(kScalesRoot);
    if (!root) return fail(error, "not a scales document");
    for (const ov::XmlNode* node : root->findChildren(kScaleElement)) {
        ScaleInfo s;
        std::string why;
        if (readScaleAttributes(*node, s, &why)) {
            out.push_back(std::move(s));
        } else {
            problems.push_back(why);
        }
    }
    return true;
}

// An empty list still gives a valid document, a root without children. Whether a scale is the
// user's is not stored; `readFolder()` decides that from the folder.
std::string ScaleManager::scalesDocument(const std::vector<ScaleInfo>& scales) {
    ov::XmlDocument doc;
    ov::XmlNode& root = doc.setRoot(std::string(kScalesRoot));
    for (const ScaleInfo& s : scales) {
        writeScaleAttributes(s, root.appendChild(std::string(kScaleElement)));
    }
    return doc.toString();
}

bool ScaleManager::parseScala(std::string_view text, std::string name, ScaleInfo& out, std::string* error) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    // `<=` lets the text after the last line break count as a line too, even when it is empty. The
    // loop still ends, because `i` becomes size + 1 after that line.
    while (i <= text.size()) {
        const size_t j = std::min(text.find('\n', i), text.size());
        std::string_view line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() != '!') lines.push_back(line);
        i = j + 1;
    }
    if (lines.size() < 2) return fail(error, "no description and note count");
    const std::string_view countText = trim(lines[1]);
    long count = 0;
    const auto r = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    // Text after the digits is ignored, so "12 notes" counts as 12. A number too large for `long`
    // fails through `r.ec`.
    if (r.ec != std::errc() || count < 1 || count > kMaxScaleNotes) return fail(error, "bad note count");
    // The file leaves the root out, so it is put in first: a count of 12 gives 13 entries.
    std::vector<float> cents{0.0f};
    size_t line = 2;
    for (long k = 0; k < count; ++k) {
        // Blank lines between pitches are skipped and do not count; lines after the last counted
        // pitch are never looked at.
        while (line < lines.size() && trim(lines[line]).empty())
            ++line;
        if (line >= lines.size()) return fail(error, "fewer pitches than the count says");
        const auto p = scalaPitch(lines[line++]);
        if (!p) return fail(error, "a pitch is neither cents nor a ratio");
        cents.push_back(static_cast<float>(*p));
    }
    ScaleInfo s;
    s.m_name = std::move(name);
    s.m_description = std::string(trim(lines[0]));
    // Order is checked here for the whole list: pitches of 200, 200 and 1200 cents are refused
    // because they do not rise strictly. `out` is assigned only after this, so a failure leaves it
    // untouched.
    if (!s.setAscending(std::move(cents))) return fail(error, "the pitches do not rise above the root");
    out = std::move(s);
    return true;
}

void ScaleManager::readFolder(const std::filesystem::path& folder, bool user) {
    std::error_code ec;
    // A folder that is unset or absent is no problem worth a line; it simply adds no scales.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = lower(entry.path().extension().string());
        if (entry.is_regular_file(ec) && (ext == ".sxml" || ext == ".scl")) files.push_back(entry.path());
    }
    // Directory iteration has no defined order. Sorting makes scale indexes repeatable, and with
    // them the choice between scales of the same name.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // The favourites file may lie among the user's scales and has the same extension and root,
        // but it holds no scales to read.
        if (user && file.filename() == kFavoritesFileName) continue;
        std::string text, error;
        if (!ov::readFile(file, text, &error)) {
            m_problems.push_back(file.filename().string() + ": " + error);
            continue;
        }
        std::vector<ScaleInfo> read;
        std::vector<std::string> problems;
        if (lower(file.extension().string()) == ".scl") {
            ScaleInfo s;
            // The scale gets its name from the file name without the extension, since the
            // description line goes into `m_description`.
            if (parseScala(text, file.stem().string(), s, &error)) {
                read.push_back(std::move(s));
            } else {
                problems.push_back(error);
            }
        } else if (!parseScales(text, read, problems, &error)) {
            problems.push_back(error);
        }
        for (const auto& p : problems)
            m_problems.push_back(file.filename().string() + ": " + p);
        // Both lists grow together here, which keeps their indexes in step. Application scales get
        // an empty source, so `writeSource()` never gathers them into a user file.
        for (auto& s : read) {
            s.m_isUser = user;
            if (user && s.m_category.empty()) s.m_category = kUserCategory;
            m_scales.push_back(std::move(s));
            m_sources.push_back(user ? file : std::filesystem::path());
        }
    }
}

bool ScaleManager::load() {
    m_scales.clear();
    m_sources.clear();
    m_problems.clear();
    m_favorites.clear();
    // The application's folder has to come first: its first scale then has index 0, the fallback
    // of `indexForName()` and `scaleAt()`, and its scales win when a user scale has the same name.
    readFolder(m_folders.factory, false);
    readFolder(m_folders.user, true);
    rebuildIndex();
    // A favourites file that does not exist yet is normal and is not reported.
    if (!m_folders.favorites.empty() && std::filesystem::exists(m_folders.favorites)) {
        ov::XmlDocument doc;
        const ov::XmlNode* root = doc.loadFile(m_folders.favorites) ? doc.rootNamed(kScalesRoot) : nullptr;
        if (!root) {
            // An empty parser error here means that the file was read but has a different root.
            m_problems.push_back(m_folders.favorites.filename().string() + ": " +
                                 (doc.error().empty() ? std::string("not a scales document") : doc.error()));
        } else {
            for (const ov::XmlNode* f : root->findChildren(kFavoriteElement)) {
                const std::string name = f->getString("name");
                // Names are not checked against the library, so a favourite stays in the set even
                // while no loaded scale bears its name.
                if (!name.empty()) m_favorites.insert(name);
            }
        }
    }
    return !m_scales.empty();
}

// The index stores positions in `m_scales`, so it has to be rebuilt after each change to that
// list, since removing one scale shifts all those behind it.
void ScaleManager::rebuildIndex() {
    m_categories.clear();
    for (int i = 0; i < size(); ++i)
        m_categories[m_scales[size_t(i)].m_category].push_back(i);
}

int ScaleManager::indexForName(std::string_view name) const {
    for (int i = 0; i < size(); ++i) {
        if (m_scales[size_t(i)].m_name == name) return i;
    }
    // 0 is also the index of the first scale, so a caller that must know whether the name exists
    // has to compare the name of the scale it gets.
    return 0;
}

// The reference points into `m_scales` unless the library is empty; `load()`, `saveUserScale()`
// and `removeUserScale()` replace that list and end its life.
const ScaleInfo& ScaleManager::scaleAt(int index) const {
    if (m_scales.empty()) return ScaleInfo::defaultScale();
    if (index < 0 || index >= size()) return m_scales.front();
    return m_scales[size_t(index)];
}

ScaleInfo ScaleManager::scaleForName(std::string_view name) const { return scaleAt(indexForName(name)); }

bool ScaleManager::writeSource(const std::vector<ScaleInfo>& scales, const std::vector<std::filesystem::path>& sources,
                               const std::filesystem::path& file, std::string* error) {
    std::vector<ScaleInfo> inFile;
    for (size_t i = 0; i < scales.size(); ++i) {
        if (sources[i] == file) inFile.push_back(scales[i]);
    }
    // The last scale of this file is gone, so the file goes too. `std::filesystem::remove` sets no
    // error for a file that is already missing, which therefore counts as success.
    if (inFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (ec) return fail(error, file.filename().string() + ": " + ec.message());
        return true;
    }
    // A Scala file holds one scale and can't hold the fields of ours; it is only ever removed, never rewritten.
    if (lower(file.extension().string()) != ".sxml") return fail(error, "not a scales file");
    return ov::writeFileAtomically(file, scalesDocument(inFile), error);
}

bool ScaleManager::saveUserScale(ScaleInfo scale, std::string* error) {
    if (m_folders.user.empty()) return fail(error, "no folder for user scales");
    if (scale.m_name.empty()) return fail(error, "a scale needs a name");
    // A scratch scale tests the lists with the same rules as reading does. The ascending list must
    // be set first, because the descending one is checked against its length and period.
    ScaleInfo check;
    if (!check.setAscending(scale.m_ascending))
        return fail(error, "the ascending list is not 0 followed by rising cents");
    if (scale.m_ownDescending && !check.setDescending(scale.m_descending)) {
        return fail(error, "the descending list does not fit the ascending one");
    }
    // Derived again even if the caller filled it in, so that it can't disagree with an ascending
    // list edited since.
    if (!scale.m_ownDescending) scale.deriveDescending();
    scale.m_isUser = true;
    if (scale.m_category.empty()) scale.m_category = kUserCategory;
    std::error_code ec;
    std::filesystem::create_directories(m_folders.user, ec);

    // Work on copies, so that a failed write leaves the library as it was.
    std::vector<ScaleInfo> scales = m_scales;
    std::vector<std::filesystem::path> sources = m_sources;
    // Only user scales match. A scale named like one of the application's is added beside it and
    // does not replace it.
    auto it = std::find_if(scales.begin(), scales.end(),
                           [&](const ScaleInfo& s) { return s.m_isUser && s.m_name == scale.m_name; });
    std::filesystem::path oldFile;
    std::filesystem::path target = m_folders.user / fileNameFor(scale.m_name);
    if (it != scales.end()) {
        const size_t i = size_t(it - scales.begin());
        oldFile = sources[i];
        // A scale read from one of our scale files stays in that file (beside the scales it shares it with).
        if (lower(oldFile.extension().string()) == ".sxml") target = oldFile;
        // `scale` is moved from here, so the target path had to be worked out from its name
        // beforehand.
        scales[i] = std::move(scale);
        sources[i] = target;
    } else {
        scales.push_back(std::move(scale));
        sources.push_back(target);
    }
    // The new file is written before the old one goes, so the scale is on disk at every moment.
    // The two differ only for a scale that came from a Scala file; no entry points to that file
    // any more, so `writeSource()` removes it.
    if (!writeSource(scales, sources, target, error)) return false;
    if (!oldFile.empty() && oldFile != target) writeSource(scales, sources, oldFile, nullptr);
    m_scales = std::move(scales);
    m_sources = std::move(sources);
    rebuildIndex();
    return true;
}

bool ScaleManager::removeUserScale(std::string_view name) {
    auto it = std::find_if(m_scales.begin(), m_scales.end(),
                           [&](const ScaleInfo& s) { return s.m_isUser && s.m_name == name; });
    if (it == m_scales.end()) return false;
    std::vector<ScaleInfo> scales = m_scales;
    std::vector<std::filesystem::path> sources = m_sources;
    const size_t i = size_t(it - m_scales.begin());
    // A copy, because the entry it comes from is erased before the path is used.
    const std::filesystem::path file = sources[i];
    scales.erase(scales.begin() + long(i));
    sources.erase(sources.begin() + long(i));
    // The other scales of the same file are written back; the file goes when it held only this one.
    if (!writeSource(scales, sources, file, nullptr)) return false;
    m_scales = std::move(scales);
    m_sources = std::move(sources);
    rebuildIndex();
    return true;
}

// The name need not belong to a loaded scale. The whole file is written on each call, even when
// the set did not change.
bool ScaleManager::setFavorite(std::string_view name, bool favorite, std::string* error) {
    if (favorite) {
        m_favorites.insert(std::string(name));
    } else {
        m_favorites.erase(std::string(name));
    }
    return writeFavorites(error);
}

bool ScaleManager::writeFavorites(std::string* error) const {
    if (m_folders.favorites.empty()) return fail(error, "no favourites file");
    ov::XmlDocument doc;
    ov::XmlNode& root = doc.setRoot(std::string(kScalesRoot));
    // The set is ordered, so the same favourites give the same order of elements whatever order
    // they were added in.
    for (const auto& name : m_favorites)
        root.appendChild(std::string(kFavoriteElement)).setString("name", name);
    if (!doc.saveFile(m_folders.favorites)) return fail(error, doc.error());
    return true;
}

}  // namespace QuilAudio
