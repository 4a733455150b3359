#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace ov {

/// The few values kept outside the configuration files, in one settings file of the user's
/// ($XDG_CONFIG_HOME/orvalta/orvalta.conf). Numbers are written in the C locale. Main thread.
class UserDefaults {
public:
    UserDefaults();
    /// A given file, for tests and tools.
    explicit UserDefaults(const QString& fileName);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The remote-control bindings, as their own code encodes them; empty when none were stored.
    QByteArray remoteControlBindingData() const;
    void setRemoteControlBindingData(const QByteArray& data);

    /// The entity tag of the last news document received; absent before the first.
    std::optional<QString> newsEtag() const;
    void setNewsEtag(const std::optional<QString>& etag);

    /// When this version of the application first handled a news document, in seconds since 2001-01-01;
    /// absent until then.
    std::optional<double> firstRunTime(const QString& version) const;
    void setFirstRunTime(const QString& version, double secondsSince2001);

    /// The language chosen for the interface, best first; empty: the system's.
    QStringList languages() const;
    void setLanguages(const QStringList& languages);

    /// Writes everything out now; false when the file could not be written.
    bool sync();

    static constexpr const char* kRemoteControlBindingData = "RemoteControlBindingData";
    static constexpr const char* kNewsEtag = "news-etag";
    static constexpr const char* kFirstRunGroup = "first-run";
    static constexpr const char* kLanguages = "languages";

private:
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace ov
