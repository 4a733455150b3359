#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov {

class TunerAppDelegate;
class ActionRouter;
class DocumentImporter;
class ImportQueue;
class NewsService;
class SetlistLinkHandler;
class TuningCapture;
class WatchLink;
class WatchSocket;
struct ImportResult;

/// Everything that reaches the application from outside the window: files and links handed over at launch or
/// by a later launch, the everyday actions, the companion's socket, the tuning capture for the screen reader,
/// and the news. It carries their requests to the application's collaborators. Main thread only.
class LinkParts final : public QObject {
    Q_OBJECT
public:
    explicit LinkParts(TunerAppDelegate& app);
    ~LinkParts() override;

    /// Once the engine runs: the companion socket listens. False, with the reason on stderr, when it can't.
    bool startWatchLink();
    /// A link of the application's own scheme (handled at once: true when something came of it) or a file: true
    /// when it is of a kind that is imported. The import runs after those before it, mostly off the main thread,
    /// and its alert says how it went.
    bool openTarget(const std::string& target);
    /// Files the user picked to import into `folder` of the recordings: sound and video files are copied there,
    /// the rest imported as opened files are; nothing is loaded. Each failure's alert is shown; `done` runs once
    /// they are all in or have failed.
    void importFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                     std::function<void()> done);
    /// Runs `then` once every file given to openTarget() so far is in and saved, or has failed and been told.
    void afterImports(std::function<void()> then);
    /// For the program's end: imports every file still waiting before it returns.
    void finishImports();
    /// Runs an action by its name; false for a name that means nothing.
    bool performAction(const QString& name);
    /// The hourly news check, when a news host is set.
    void checkForNews();

    DocumentImporter& importer() const { return *m_importer; }
    ActionRouter& actions() const { return *m_actions; }
    SetlistLinkHandler& setlistLinks() const { return *m_setlists; }
    WatchLink& watchLink() const { return *m_watch; }
    WatchSocket& watchSocket() const { return *m_socket; }
    TuningCapture& tuningCapture() const { return *m_capture; }
    /// Null while the machine offers no network or no user defaults.
    NewsService* news() const { return m_news.get(); }

    std::filesystem::path watchSocketPath() const;

signals:
    /// Show tab `page` (0 tuner … 3 metronome); `last_used_page` is already stored.
    void pageRequested(int page);
    void tonePlayTypeRequested(int type);
    void stringTunerRequested();
    void recordingFilesRequested(int page);
    void metronomeGroupsChanged();

private:
    /// A file of a kind that is not taken in: said on screen, in its own name.
    void refuseKind(const std::filesystem::path& file);
    class Targets;
    void showImportResult(const ImportResult& result);

    TunerAppDelegate& m_app;
    std::unique_ptr<Targets> m_targets;
    std::unique_ptr<WatchSocket> m_socket;
    std::unique_ptr<WatchLink> m_watch;
    std::unique_ptr<ActionRouter> m_actions;
    std::unique_ptr<SetlistLinkHandler> m_setlists;
    std::unique_ptr<DocumentImporter> m_importer;
    std::unique_ptr<ImportQueue> m_imports;
    std::unique_ptr<TuningCapture> m_capture;
    std::unique_ptr<NewsService> m_news;
};

}  // namespace ov
