/*
 * Keeps a handful of named values in one INI-format QSettings that every getter and setter goes
 * through, with no copy held beside it. A value never stored reads back as nullopt or as an empty
 * result, so the optional setters remove a key instead of storing a blank. Changes reach the disk
 * when QSettings writes them, at the latest through sync() or the destructor.
 */
#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <QSettings>

namespace ov {

namespace {

/// A version string as a settings key: the settings file gives '/' and '\\' meanings of their own.
QString versionKey(const QString& version) {
    // Everything outside this set becomes an underscore: "2.1 beta/3" gives first-run/2.1_beta_3.
    // Versions that differ only in replaced characters therefore share one key.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString key = version;
    key.replace(unsafe, QStringLiteral("_"));
    return QString::fromLatin1(UserDefaults::kFirstRunGroup) + QLatin1Char('/') +
           (key.isEmpty() ? QStringLiteral("_") : key);
}

}  // namespace

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orvalta"),
                                             QStringLiteral("orvalta"))) {}

UserDefaults::UserDefaults(const QString& fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

// The result of this last write is not looked at; a caller that must know calls sync() first.
UserDefaults::~UserDefaults() { m_settings->sync(); }

QByteArray UserDefaults::remoteControlBindingData() const {
    return m_settings->value(QLatin1String(kRemoteControlBindingData)).toByteArray();
}

void UserDefaults::setRemoteControlBindingData(const QByteArray& data) {
    m_settings->setValue(QLatin1String(kRemoteControlBindingData), data);
}

std::optional<QString> UserDefaults::newsEtag() const {
    const QVariant value = m_settings->value(QLatin1String(kNewsEtag));
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void UserDefaults::setNewsEtag(const std::optional<QString>& etag) {
    if (etag) {
        m_settings->setValue(QLatin1String(kNewsEtag), *etag);
    } else {
        // Storing an empty string here would make newsEtag() return a present but empty tag.
        m_settings->remove(QLatin1String(kNewsEtag));
    }
}

std::optional<double> UserDefaults::firstRunTime(const QString& version) const {
    const QVariant value = m_settings->value(versionKey(version));
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const double seconds = value.toString().toDouble(&ok);  // QString::toDouble reads the C locale
    // Text that is not a number counts as no time at all, not as zero.
    if (!ok) return std::nullopt;
    return seconds;
}

void UserDefaults::setFirstRunTime(const QString& version, double secondsSince2001) {
    // Seventeen significant digits bring back exactly the same double.
    m_settings->setValue(versionKey(version), QString::number(secondsSince2001, 'g', 17));
}

QStringList UserDefaults::languages() const { return m_settings->value(QLatin1String(kLanguages)).toStringList(); }

void UserDefaults::setLanguages(const QStringList& languages) {
    if (languages.isEmpty()) {
        m_settings->remove(QLatin1String(kLanguages));
    } else {
        m_settings->setValue(QLatin1String(kLanguages), languages);
    }
}

bool UserDefaults::sync() {
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

}  // namespace ov
