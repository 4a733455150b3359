/*
 * Finds the translations in a folder, titles them for a chooser and installs one at start. The
 * file name carries the language code: shippedLanguages cuts the code out of it, and
 * installTranslation builds the name again from the same prefix.
 */
#include "ui/settings/Languages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace ov::ui {

namespace {
const QString kPrefix = QStringLiteral("orvalta_");
const QString kEnglish = QStringLiteral("en");
}  // namespace

QStringList shippedLanguages(const QString& folder) {
    QStringList codes{kEnglish};
    if (folder.isEmpty()) return codes;
    const QStringList files = QDir(folder).entryList({kPrefix + QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // The 3 is the length of ".qm": "orvalta_pt_BR.qm" has 16 characters, so 16 - 8 - 3 = 5
        // characters from index 8 give "pt_BR".
        const QString code = file.mid(kPrefix.size(), file.size() - kPrefix.size() - 3);
        if (!code.isEmpty() && !codes.contains(code)) codes << code;
    }
    return codes;
}

QString languageTitle(const QString& code) {
    const QLocale locale(code);
    // The language the program is written in needs no territory ("American English").
    QString own = code == kEnglish ? QStringLiteral("English") : locale.nativeLanguageName();
    if (own.isEmpty()) own = code;
    const QString here = QLocale().languageToString(locale.language());
    if (here.isEmpty() || own.compare(here, Qt::CaseInsensitive) == 0) return own;
    return QStringLiteral("%1 - %2").arg(own, here);
}

QString installTranslation(QCoreApplication& app, const QStringList& preferred, const QString& folder) {
    const QStringList wanted = preferred.isEmpty() ? QStringList{QLocale().name()} : preferred;
    const QStringList shipped = shippedLanguages(folder);
    for (const QString& language : wanted) {
        // "de_AT" takes "de" when only that ships.
        for (const QString& code : {language, language.section(QLatin1Char('_'), 0, 0)}) {
            // English ends the search even when other languages follow in the list: "en_GB"
            // without a file of its own is cut to "en" and returns here.
            if (code == kEnglish) return {};
            if (!shipped.contains(code)) continue;
            auto* translator = new QTranslator(&app);
            if (translator->load(kPrefix + code, folder)) {
                QCoreApplication::installTranslator(translator);
                return code;
            }
            // A file that does not load is passed over, and the search goes on with the next code.
            delete translator;
        }
    }
    return {};
}

}  // namespace ov::ui
