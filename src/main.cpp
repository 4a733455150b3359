#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QNetworkAccessManager>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/AppGlobals.h"
#include "app/AppPresenter.h"
#include "app/AudioSessionPolicy.h"
#include "app/Launcher.h"
#include "app/TerminationSignals.h"
#include "app/TunerAppDelegate.h"
#include "base/Clock.h"
#include "platform/AudioSession.h"
#include "platform/CubebAudioDevice.h"
#include "platform/Folders.h"
#include "platform/MidiPorts.h"
#include "platform/QtScheduler.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"

namespace {

/// Alerts and tips drawn inside the window by the interface kit; what is asked before the window exists waits
/// for it. Each is also written to stderr, for a user who started the program from a terminal.
class WindowPresenter final : public ov::AppPresenter {
public:
    void setWindow(QWidget* window) {
        m_window = window;
        for (const auto& alert : std::exchange(m_pendingAlerts, {}))
            drawAlert(alert);
        for (const auto& tip : std::exchange(m_pendingTips, {}))
            ov::ui::Presentation::tip(tip, m_window);
    }
    void showAlert(const ov::AppAlert& alert) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(alert.title), qPrintable(alert.message));
        if (m_window)
            drawAlert(alert);
        else
            m_pendingAlerts.push_back(alert);
    }
    void showTip(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        if (m_window)
            ov::ui::Presentation::tip(text, m_window);
        else
            m_pendingTips.push_back(text);
    }

private:
    void drawAlert(const ov::AppAlert& alert) {
        auto* box = new ov::ui::Alert(alert.title, alert.message);
        if (alert.buttons.isEmpty()) box->addAction(QObject::tr("OK"), {}, ov::ui::ActionStyle::Cancel);
        for (const QString& button : alert.buttons)
            box->addAction(button, {});
        box->show(m_window);
    }

    QWidget* m_window = nullptr;
    std::vector<ov::AppAlert> m_pendingAlerts;
    std::vector<QString> m_pendingTips;
};

/// Seconds since the kernel started this process, to clock-tick precision; negative when it cannot be read.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after its closing parenthesis are plain numbers.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    // Fields 3 to 21 come first; the start time is field 22.
    std::string field;
    for (int i = 3; i < 22; ++i)
        fields >> field;
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(startTicks) / double(sysconf(_SC_CLK_TCK));
}

/// With ORVALTA_REPORT_FIRST_FRAME set, prints to stderr how long after the process started the main window's
/// first frame was painted and handed to the window system, then stays out of the way.
class FirstFrameReport final : public QObject {
public:
    explicit FirstFrameReport(QWidget& window) : m_window(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Paint) {
            m_window.removeEventFilter(this);
            // Queued behind the paint, so it runs once the whole frame has been flushed.
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "First frame: %.3f s after process start\n", secondsSinceProcessStart());
            });
        }
        return false;
    }

private:
    QWidget& m_window;
};

ov::LaunchOptions launchOptions(const ov::LaunchRequest& request) {
    ov::LaunchOptions options;
    for (const QString& file : request.files)
        options.openTargets.push_back(file.toStdString());
    for (const QString& link : request.links)
        options.openTargets.push_back(link.toStdString());
    for (const QString& action : request.actions)
        options.actions.push_back(action.toStdString());
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvalta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvalta"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("action"), QStringLiteral("Quick action to run."), QStringLiteral("NAME")});
    parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("File or link to open."));
    parser.process(app);

    const ov::Folders folders;
    // One running application: a later launch hands its files, links and actions to it and ends.
    const ov::LaunchRequest request = ov::LaunchRequest::parse(app.arguments().mid(1), QDir::currentPath());
    for (const QString& ignored : request.ignored)
        std::fprintf(stderr, "Ignored: %s\n", qPrintable(ignored));
    ov::SingleInstance instance(folders.runtime());
    if (instance.claim(request) == ov::SingleInstance::Role::HandedOver) return 0;

    ov::ui::Theme::install(app);
    ov::CubebAudioDevice audioDevice;
    ov::QtScheduler scheduler;
    WindowPresenter presenter;
    ov::MidiPorts::Options midiOptions;
    // Without the sequencer device the ALSA side would only complain at every poll.
    std::error_code noSequencer;
    midiOptions.useAlsa = std::filesystem::exists("/dev/snd/seq", noSequencer);
    ov::MidiPorts midiPorts(scheduler, midiOptions);
    ov::UserDefaults userDefaults;
    QNetworkAccessManager network;
    // The server's answers arrive through the event loop, so nothing of them is missed before the connections
    // below are made.
    ov::AudioSession session(scheduler);

    ov::AppEnvironment environment;
    environment.audioDevice = &audioDevice;
    environment.scheduler = &scheduler;
    environment.clock = &ov::SystemClock::instance();
    environment.presenter = &presenter;
    environment.midiPorts = &midiPorts;
    environment.userDefaults = &userDefaults;
    environment.network = &network;
    environment.systemVolume = &session;
    environment.appVersion = "0.1.0";
    environment.documents = folders.documents();
    environment.library = folders.library();
    environment.caches = folders.caches();
    environment.runtime = folders.runtime();
    environment.resources =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "orvalta";

    ov::TunerAppDelegate delegate(ov::getAppGlobals(), environment);
    QObject::connect(&delegate.launcher(), &ov::Launcher::audioStartFailed, [&presenter](const QString& reason) {
        std::fprintf(stderr, "Sound could not start: %s\n", qPrintable(reason));
        presenter.showAlert({QObject::tr("No Sound Device"),
                             QObject::tr("Orvalta can't reach a sound device, so for now nothing plays and the tuner "
                                         "hears nothing. Everything else works, and the sound starts by itself as "
                                         "soon as a device or the sound server is back."),
                             {}});
    });

    ov::TerminationSignals termination;
    QObject::connect(&termination, &ov::TerminationSignals::received, &app, [](int) { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            delegate.becomeActive();
        else
            delegate.resignActive();
    });

    delegate.launch();

    ov::ui::AppShellHost host(delegate);
    ov::ui::MainWindow window(host);
    presenter.setWindow(&window);
    ov::ui::installPages(*window.tabs(), delegate);
    host.follow(*window.tabs());
    QObject::connect(&instance, &ov::SingleInstance::requestReceived, &delegate,
                     [&delegate, &window](const ov::LaunchRequest& later) {
                         // The window comes back first, so that what the launch asks for finds the sound running.
                         if (window.isMinimized()) window.showNormal();
                         delegate.handleLaunchRequest(launchOptions(later));
                         window.raise();
                         window.activateWindow();
                     });
    // What this launch asked for, once the window is there to show it.
    delegate.handleLaunchRequest(launchOptions(request));

    QObject::connect(&session, &ov::AudioSession::routeChanged, &delegate, [&](ov::AudioRouteChange) {
        delegate.audioPolicy().routeChanged(session.currentRoute(), session.sampleRate());
    });
    QObject::connect(&delegate.audioPolicy(), &ov::AudioSessionPolicy::inputRouteAnnounced, &delegate,
                     [&presenter](const QString& text) { presenter.showTip(text); });

    std::unique_ptr<FirstFrameReport> firstFrame;
    if (qEnvironmentVariableIsSet("ORVALTA_REPORT_FIRST_FRAME"))
        firstFrame = std::make_unique<FirstFrameReport>(window);
    window.show();
    return QApplication::exec();
}
