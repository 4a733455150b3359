#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>

class QLocalServer;

namespace ov {

/// What a launch asks for: `orvalta [FILE or ovtmet://…] [--action NAME]`.
struct LaunchRequest {
    QStringList files;    ///< absolute paths, in the order given
    QStringList links;    ///< ovtmet:// links
    QStringList actions;  ///< quick-action names (startMet, showtuner, …)
    QStringList ignored;  ///< arguments that mean nothing here, to be reported

    /// Reads the arguments after the program name; relative file names are taken from `workingFolder`.
    static LaunchRequest parse(const QStringList& arguments, const QString& workingFolder);
    /// The same request as arguments again (files absolute), for handing over.
    QStringList toArguments() const;
    bool empty() const { return files.isEmpty() && links.isEmpty() && actions.isEmpty(); }
    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;

    static constexpr const char* kLinkScheme = "ovtmet://";
};

/// One running application per user: a later launch hands its arguments to the first over a local socket in
/// the runtime folder, open to the owner only, and ends. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        First,       ///< this process is the one that runs; later launches arrive as signals
        HandedOver,  ///< the arguments went to the running one: this process should end
    };

    /// `folder` holds the socket and its lock (the runtime folder).
    explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Hands `request` to a running instance, or becomes the running one. A running instance that does not
    /// answer within `timeoutSeconds` is taken to be gone.
    Role claim(const LaunchRequest& request, double timeoutSeconds = 2.0);

    QString socketPath() const;
    static constexpr const char* kSocketName = "instance.sock";
    /// Larger messages are refused: nothing a launch says comes near it.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

signals:
    /// A later launch asked for this (files already absolute).
    void requestReceived(const ov::LaunchRequest& request);

private:
    bool handOver(const LaunchRequest& request, double timeoutSeconds);
    bool listen();
    void acceptConnections();

    std::filesystem::path m_folder;
    QLocalServer* m_server = nullptr;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::LaunchRequest)
