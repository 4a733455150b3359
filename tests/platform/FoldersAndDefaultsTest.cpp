#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLocale>

#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

namespace ov {
namespace {

TEST(Folders, EachFolderIsMadeWhenAskedForUnderTheApplicationsOwnRoots) {
    test::TempDir dir;
    Folders folders({dir / "data", dir / "cache", dir / "run"});
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing is made before it is needed";

    EXPECT_EQ(folders.documents(), dir / "data" / "orvalta" / "Documents");
    EXPECT_EQ(folders.library(), dir / "data" / "orvalta" / "Library");
    EXPECT_EQ(folders.caches(), dir / "cache" / "orvalta");
    EXPECT_EQ(folders.runtime(), dir / "run" / "orvalta");
    for (const auto& made : {folders.documents(), folders.library(), folders.caches(), folders.runtime()}) {
        EXPECT_TRUE(std::filesystem::is_directory(made)) << made;
    }
    struct stat info {};
    ASSERT_EQ(stat(folders.runtime().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the runtime folder is the owner's only";
}

TEST(Folders, TheEnvironmentGivesTheRootsAndRelativeValuesAreIgnored) {
    test::TempDir dir;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    const Folders::Roots roots = Folders::rootsFromEnvironment();
    EXPECT_EQ(roots.data, dir / "share");
    EXPECT_EQ(roots.cache, dir / ".cache");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Folders::rootsFromEnvironment().data, dir / ".local" / "share");
    EXPECT_NE(Folders(Folders::rootsFromEnvironment()).documents(), dir / "Documents");
    unsetenv("XDG_CACHE_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(UserDefaults, ValuesSurviveAReopenAndNumbersIgnoreTheLocale) {
    test::TempDir dir;
    const QString file = QString::fromStdString((dir / "orvalta.conf").string());
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.remoteControlBindingData().isEmpty());
        EXPECT_FALSE(defaults.newsEtag());
        EXPECT_FALSE(defaults.firstRunTime(QStringLiteral("2.4")));
        defaults.setRemoteControlBindingData(
            QByteArray("\x00\x01"
                       "binding"
                       "\xff",
                       10));
        defaults.setNewsEtag(QStringLiteral("\"5f3a-1b\""));
        defaults.setFirstRunTime(QStringLiteral("2.4"), 789012345.125);
        defaults.setFirstRunTime(QStringLiteral("2.5/beta"), 1.5);
        defaults.setLanguages({QStringLiteral("de")});
        EXPECT_TRUE(defaults.sync());
    }
    QLocale::setDefault(previous);
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("789012345.125"));

    UserDefaults reopened(file);
    EXPECT_EQ(reopened.remoteControlBindingData(), QByteArray("\x00\x01"
                                                              "binding"
                                                              "\xff",
                                                              10));
    EXPECT_EQ(reopened.newsEtag(), QStringLiteral("\"5f3a-1b\""));
    EXPECT_EQ(reopened.firstRunTime(QStringLiteral("2.4")), 789012345.125);
    EXPECT_EQ(reopened.firstRunTime(QStringLiteral("2.5/beta")), 1.5);
    EXPECT_FALSE(reopened.firstRunTime(QStringLiteral("2.5")));
    EXPECT_EQ(reopened.languages(), QStringList{QStringLiteral("de")});

    reopened.setNewsEtag(std::nullopt);
    reopened.setLanguages({});
    EXPECT_FALSE(reopened.newsEtag());
    EXPECT_TRUE(reopened.languages().isEmpty());
}

}  // namespace
}  // namespace ov
