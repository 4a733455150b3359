#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

class QLocalServer;

namespace ov {

/// What a launch asks for: `orvalta [FILE or ovtmet://…] [--action NAME]`.
struct LaunchRequest {
    /// Absolute paths, in the order given. A path whose bytes are not UTF-8 (a name made in another encoding) is
    /// kept as a local `file:` URL holding those bytes; localPath() gives the path either way.
    QStringList files;
    QStringList links;    ///< ovtmet:// links
    QStringList actions;  ///< quick-action names (startMet, showtuner, …)
    QStringList ignored;  ///< arguments that mean nothing here, to be reported

    /// Reads the arguments after the program name; relative file names are taken from `workingFolder`. A local
    /// `file:` URL (what a desktop's file manager hands over) names a file.
    static LaunchRequest parse(const QStringList& arguments, const QString& workingFolder);
    /// The arguments after the program name, as parse() reads them: each as the toolkit decodes it, except one
    /// that is not UTF-8, which can only be a file name and comes as a `file:` URL keeping its bytes (made
    /// absolute from the working folder).
    static QStringList commandLine(int argc, const char* const* argv);
    /// The path that an entry of `files` names, in the file system's own bytes.
    static std::string localPath(const QString& file);
    /// The same request as arguments again (files absolute), for handing over.
    QStringList toArguments() const;
    bool empty() const { return files.isEmpty() && links.isEmpty() && actions.isEmpty(); }
    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;

    static constexpr const char* kLinkScheme = "ovtmet://";
};

/// The answer that a later launch waits for: it goes once the request has been dealt with, when answer() is called
/// or the last copy is let go, whichever comes first. A launch that gets it ends; what it asked for is in. Main
/// thread.
class HandOverReply {
public:
    HandOverReply() = default;
    void answer() const;

private:
    friend class SingleInstance;
    struct Connection;
    std::shared_ptr<Connection> m_connection;
};

/// One running application per data folder: the first launch holds a lock on a file in the data folder for the
/// whole life of its process (the kernel lets it go when the process ends, however it ends) and listens on a local
/// socket in the runtime folder, open to the owner only. A later launch finds the lock taken, hands its arguments
/// to the first over the socket, waiting for a first copy that is busy, and ends once the first has dealt with them
/// (it says at once that it took them, so that a long import is waited for without a limit). Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        First,        ///< this process is the one that runs; later launches arrive as signals
        HandedOver,   ///< the arguments went to the running one: this process should end
        Unreachable,  ///< another process holds the data folder but took nothing within the time: see problem()
    };

    /// `folder` holds the socket (the runtime folder); `dataFolder`, the folder whose files the instance owns, its
    /// lock (empty: `folder` itself).
    explicit SingleInstance(std::filesystem::path folder, std::filesystem::path dataFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Becomes the running instance when no other holds the data folder; otherwise hands `request` to the one
    /// that does, waiting up to `timeoutSeconds` for it to take it.
    Role claim(const LaunchRequest& request, double timeoutSeconds = kHandOverSeconds);
    /// Why the last claim() ended Unreachable, for the user.
    QString problem() const { return m_problem; }

    QString socketPath() const;
    /// Larger messages are refused: nothing a launch says comes near it.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;
    /// How long a later launch waits for a busy first copy.
    static constexpr double kHandOverSeconds = 30.0;
    static constexpr const char* kLockName = ".instance.lock";

signals:
    /// A later launch asked for this (files already absolute). It is answered when the last copy of `reply` goes,
    /// so a receiver that keeps one answers once it is done.
    void requestReceived(const ov::LaunchRequest& request, const ov::HandOverReply& reply);

private:
    bool handOver(const LaunchRequest& request, double timeoutSeconds);
    /// Takes the data folder's lock without waiting; true when this process holds it now.
    bool takeLock();
    bool listen();
    void acceptConnections();

    std::filesystem::path m_folder;
    std::filesystem::path m_dataFolder;
    QLocalServer* m_server = nullptr;
    int m_lock = -1;  ///< the lock file, held open while this process is the running instance
    QString m_problem;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::LaunchRequest)
Q_DECLARE_METATYPE(ov::HandOverReply)
