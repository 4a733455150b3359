/*
 * Checks on a real file system which folders the program makes for itself and how its settings are
 * kept. The folder tests build a Folders from three roots inside a temporary folder, ask it for
 * paths, which creates them, and look at the result with stat and lstat. The environment test
 * works the roots out from variables it sets for the whole process. The settings test writes
 * through one UserDefaults, then reads the same file as raw bytes and through a second one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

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
    // The mask 077 keeps the permission bits of the group and of others: mode 0700 leaves 0, while
    // 0750 would leave 050 and fail.
    ASSERT_EQ(stat(folders.runtime().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the runtime folder is the owner's only";
}

// Without a runtime folder of the session's the sockets go under the shared temporary folder, where anyone may
// have made the usual name first: it is used only when it is a real folder of the user's own that nobody else can
// write to, and otherwise a private folder is made instead.
TEST(Folders, ASharedRuntimeFolderIsUsedOnlyWhenItIsPrivate) {
    test::TempDir dir;
    const auto wanted = dir / "orvalta-runtime-1000";
    // Clears what the previous case left at the wanted name, lets `prepare` put something there,
    // and asks a new Folders, so no answer carries over from an earlier object. For a link,
    // remove_all takes away the link and not the folder it points to.
    const auto runtimeFor = [&](const std::function<void()>& prepare) {
        std::filesystem::remove_all(wanted);
        prepare();
        return Folders({dir / "data", dir / "cache", wanted}).runtime();
    };
    EXPECT_EQ(runtimeFor([] {}), wanted / "orvalta");
    // Others may read a folder of mode 0755 but not write to it, which is enough for it to be
    // used.
    EXPECT_EQ(runtimeFor([&] { ::mkdir(wanted.c_str(), 0755); }), wanted / "orvalta");

    // Each makes the hostile folder and says whether it could (only root can give a folder to another user).
    const std::vector<std::pair<const char*, std::function<bool()>>> hostile = {
        {"open to all", [&] { return ::mkdir(wanted.c_str(), 0700) == 0 && ::chmod(wanted.c_str(), 0777) == 0; }},
        {"another user's",
         [&] { return ::mkdir(wanted.c_str(), 0700) == 0 && ::chown(wanted.c_str(), 4321, 4321) == 0; }},
        {"a link",
         [&] {
             // The link leads to a real folder, so a check that follows links would take it for
             // one.
             std::filesystem::create_directories(dir / "elsewhere");
             std::filesystem::create_directory_symlink(dir / "elsewhere", wanted);
             return true;
         }},
        {"a file", [&] { return static_cast<bool>(std::ofstream(wanted) << "x"); }},
    };
    // A private folder of a random name that an earlier start made beside a squatted name, with nothing running in
    // it: it goes.
    const auto leftover = dir / "orvalta-runtime-1000-Ab12Cd";
    ::mkdir(leftover.c_str(), 0700);
    std::filesystem::create_directories(leftover / "orvalta");
    for (const auto& [what, prepare] : hostile) {
        bool made = false;
        // `made` brings out the maker's result, since runtimeFor takes a function that returns
        // nothing. Where chown is refused, an ordinary private folder is left at the name, so the
        // case is passed over.
        const auto runtime = runtimeFor([&] { made = prepare(); });
        if (!made) continue;
        ASSERT_FALSE(runtime.empty()) << what;
        // The same numbered name each time, so that a later start finds the running program's socket there.
        EXPECT_EQ(runtime.parent_path(), dir / "orvalta-runtime-1000-1") << what;
        // The unusable entry still stands at the wanted name and the numbered folder exists by
        // now: a second Folders has to take that one up again rather than go on to another name.
        EXPECT_EQ(Folders({dir / "data", dir / "cache", wanted}).runtime(), runtime) << what;
        struct stat info {};
        ASSERT_EQ(::lstat(runtime.parent_path().c_str(), &info), 0) << what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << what;
        EXPECT_EQ(info.st_mode & 077, 0u) << what;
        EXPECT_EQ(info.st_uid, ::geteuid()) << what;
    }
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST(Folders, TheEnvironmentGivesTheRootsAndRelativeValuesAreIgnored) {
    test::TempDir dir;
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    const Folders::Roots roots = Folders::rootsFromEnvironment();
    EXPECT_EQ(roots.data, dir / "share");
    // The relative XDG_CACHE_HOME counts as unset, so the cache falls back to .cache in HOME.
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
    // German writes a decimal comma, so a number formatted by the default locale would not match
    // the text searched for below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.remoteControlBindingData().isEmpty());
        EXPECT_FALSE(defaults.newsEtag());
        EXPECT_FALSE(defaults.firstRunTime(QStringLiteral("2.4")));
        // The length 10 (2 + 7 + 1 bytes) is given because the zero first byte would end a C
        // string. The literal is split after \x01, as the b of "binding" would otherwise be read
        // as another hex digit.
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
    // Equality can be exact: .125 is an eighth, which a double holds here without rounding.
    EXPECT_EQ(reopened.firstRunTime(QStringLiteral("2.4")), 789012345.125);
    EXPECT_EQ(reopened.firstRunTime(QStringLiteral("2.5/beta")), 1.5);
    // A version with a slash must not turn up under the part before the slash.
    EXPECT_FALSE(reopened.firstRunTime(QStringLiteral("2.5")));
    EXPECT_EQ(reopened.languages(), QStringList{QStringLiteral("de")});

    reopened.setNewsEtag(std::nullopt);
    reopened.setLanguages({});
    EXPECT_FALSE(reopened.newsEtag());
    EXPECT_TRUE(reopened.languages().isEmpty());
}

}  // namespace
}  // namespace ov
