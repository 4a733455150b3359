/*
 * Keeps one picked document as a copy in the caches folder and records its name and page in the
 * configuration. Storing writes the bytes under a temporary name first and touches the
 * configuration only after the rename, so a failed store leaves the recorded name alone. A single
 * name check decides both which recorded names are accepted and which files a reset may delete,
 * leftover temporaries included.
 */
#include "app/media/OverlayDocument.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "model/OVConfig.h"

namespace ov {

namespace fs = std::filesystem;

namespace {

/// The picked file's extension as the stored copy keeps it: letters and digits only, case kept ("PDF" stays).
std::string safeExtension(const fs::path& picked) {
    std::string ext = picked.filename().extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // isalnum is undefined for negative values, so each byte is taken as unsigned char.
    ext.erase(std::remove_if(ext.begin(), ext.end(), [](unsigned char c) { return !std::isalnum(c); }), ext.end());
    if (ext.size() > 16) ext.resize(16);
    return ext;
}

bool isOwnName(const std::string& name) {
    const std::string stem = OverlayDocument::kStem;
    // The "." and "-" after the stem matter: "OverlayDocument.pdf" and ".OverlayDocument-123.tmp"
    // match, "OverlayDocument2.pdf" does not.
    return name == stem || name.rfind(stem + ".", 0) == 0 || name.rfind("." + stem + "-", 0) == 0;
}

}  // namespace

OverlayDocument::OverlayDocument(OVConfig& config, fs::path caches, QObject* parent)
    : QObject(parent), m_config(config), m_caches(std::move(caches)) {}

std::optional<fs::path> OverlayDocument::store(const fs::path& picked, std::string* error) {
    auto fail = [error](const std::error_code& ec) -> std::optional<fs::path> {
        if (error) *error = ec.message();
        return std::nullopt;
    };
    std::error_code ec;
    // A folder leaves ec clear, so invalid_argument stands in to give the caller a message.
    if (!fs::is_regular_file(picked, ec)) return fail(ec ? ec : std::make_error_code(std::errc::invalid_argument));
    fs::create_directories(m_caches, ec);
    if (ec) return fail(ec);
    const std::string ext = safeExtension(picked);
    const std::string name = ext.empty() ? std::string(kStem) : std::string(kStem) + "." + ext;
    const fs::path target = m_caches / name;
    // The temporary lies in the target's own folder, so the rename stays within one file system.
    const fs::path temporary =
        m_caches / ("." + std::string(kStem) + "-" + std::to_string(QRandomGenerator::global()->generate()) + ".tmp");
    fs::copy_file(picked, temporary, fs::copy_options::overwrite_existing, ec);
    // The copy would take the original's mode: it is the user's alone, as the program's other files are.
    if (!ec) fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, ec);
    // This replaces only the same name: storing a PNG after a PDF leaves OverlayDocument.pdf there
    // until reset().
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(ec);
    }
    m_config.doc_overlay_page.set(0);
    m_config.doc_overlay_fname.set(name);
    return target;
}

// isOwnName also accepts the hidden temporaries, so names with a leading dot are refused
// separately.
fs::path OverlayDocument::storedFile() const {
    const std::string& name = m_config.doc_overlay_fname.get();
    // The name comes from a file the user could edit: only a plain name of this class's own is used.
    if (name.empty() || fs::path(name).filename().string() != name || !isOwnName(name) || name[0] == '.') return {};
    return m_caches / name;
}

void OverlayDocument::reset() {
    std::error_code ec;
    // A missing folder sets ec and skips the loop; documentReset is still emitted.
    for (fs::directory_iterator it(m_caches, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (isOwnName(it->path().filename().string()) && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
    emit documentReset();
}

void OverlayDocument::clearAtLaunch() { m_config.doc_overlay_enabled.set(false); }

bool OverlayDocument::isPdf(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pdf";
}

}  // namespace ov
