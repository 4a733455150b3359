/*
 * Builds take names from a date and label or from typed text, finds a free form of a name, and
 * moves a take to it. Names from both sources pass through safeFileName. Looking for a free name
 * doesn't reserve it, so renameTake claims it with a hard link and asks again when another file
 * got there first.
 */
#include "app/media/TakeNames.h"

#include "base/FileNames.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace ov {
namespace fs = std::filesystem;

namespace {
constexpr FreeNameStyle kTakeNameStyle{" ", 2, true};
constexpr int kRenameAttempts = 8;
}  // namespace

QString takeDateText(const QDateTime& when, const QLocale& locale) {
    // A pattern of "HH:mm:ss t" becomes "HH:mm:ss", which gives "Mon 28 Dec 2026 20.30.15" once
    // the colons of the finished text are dots.
    QString time = locale.timeFormat(QLocale::LongFormat);
    // No time zone in a file name.
    time.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
    QString text = locale.toString(when, QStringLiteral("ddd d MMM yyyy ") + time.trimmed());
    text.replace(QLatin1Char(':'), QLatin1Char('.'));
    return text.trimmed();
}

std::string takeFileName(const QDateTime& when, const QString& label, const QString& extension, const QLocale& locale) {
    const QString name = QStringLiteral("%1 %2.%3").arg(takeDateText(when, locale), label, extension);
    return safeFileName(name.toStdString(), {.fallback = "Take." + extension.toStdString()});
}

std::optional<std::string> typedTakeName(const QString& text, const QString& extension) {
    std::string name = safeFileName(text.toStdString());
    if (name.empty()) return std::nullopt;
    const std::string suffix = "." + extension.toLower().toStdString();
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "Solo.WAV" stays as typed and "Solo.mp3" becomes "Solo.mp3.wav". A bare ".wav" is no longer
    // than the suffix, so it doesn't count as ending in it.
    if (lower.size() <= suffix.size() || lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0)
        name = safeFileName(name + suffix);
    if (name.size() <= suffix.size()) return std::nullopt;
    return name;
}

fs::path freeTakePath(const fs::path& folder, const std::string& name) {
    return freePathIn(folder, name, kTakeNameStyle);
}

std::optional<fs::path> renameTake(const fs::path& take, const std::string& name, std::string* error) {
    const fs::path folder = take.parent_path();
    // Without this the take's own file would occupy the name and push it to a numbered one.
    if (take.filename() == name) return take;
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        const fs::path target = freeTakePath(folder, name);
        if (target.empty()) break;
        // A hard link fails when the name was taken meanwhile; the old name goes only once the new one stands.
        if (::link(take.c_str(), target.c_str()) == 0) {
            std::error_code ec;
            fs::remove(take, ec);
            return target;
        }
        // Only a name taken meanwhile is worth another try; other errors would come back under a
        // new name too.
        if (errno != EEXIST) {
            if (error) *error = std::strerror(errno);
            return std::nullopt;
        }
    }
    if (error) *error = "no free name";
    return std::nullopt;
}

}  // namespace ov
