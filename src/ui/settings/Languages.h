#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace ov::ui {

/// The interface's languages: English, which the program is written in, then each translation that ships in
/// `folder` as "orvalta_<code>.qm", by code.
QStringList shippedLanguages(const QString& folder);

/// The chooser's title of a language: its own name, then its name in the current locale when the two differ
/// ("Deutsch - German").
QString languageTitle(const QString& code);

/// Installs the translation of the first of `preferred` that ships in `folder` (none, the system's language:
/// the locale's); English needs none. Returns the language installed, empty for English. Call before any
/// widget is made.
QString installTranslation(QCoreApplication& app, const QStringList& preferred, const QString& folder);

}  // namespace ov::ui
