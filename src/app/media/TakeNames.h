#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace ov {

/// The date part of a take's name in the user's conventions: weekday, day, short month, year and the time of day
/// to the second ("Mon 28 Dec 2026 20.30.15"). Time separators become dots so the name is the same on every file
/// system.
QString takeDateText(const QDateTime& when, const QLocale& locale = QLocale());

/// "<date text> <label>.<extension>", e.g. a microphone take "Mon 28 Dec 2026 20.30.15 Microphone.wav".
std::string takeFileName(const QDateTime& when, const QString& label, const QString& extension,
                         const QLocale& locale = QLocale());

/// A name the user typed as one safe file name with the extension added unless it already ends in it (any case).
/// Nothing when no usable name is left (only separators, dots or spaces).
std::optional<std::string> typedTakeName(const QString& text, const QString& extension = QStringLiteral("wav"));

/// A name in `folder` that is free now: `name`, else "Name 2.ext", "Name 3.ext", ... Empty when none is.
std::filesystem::path freeTakePath(const std::filesystem::path& folder, const std::string& name);

/// Renames a take to a free form of `name` in its own folder, never replacing another file. The new path, or
/// nothing with `error` set when the move failed (the take is then where it was).
std::optional<std::filesystem::path> renameTake(const std::filesystem::path& take, const std::string& name,
                                                std::string* error = nullptr);

}  // namespace ov
