#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppGlobals.h"
#include "app/AudioSessionPolicy.h"
#include "app/Launcher.h"
#include "app/TerminationSignals.h"
#include "app/TunerAppDelegate.h"
#include "base/Clock.h"
#include "base/FileIO.h"
#include "platform/AudioSession.h"
#include "platform/CubebAudioDevice.h"
#include "platform/Folders.h"
#include "platform/JackProgramEnd.h"
#include "platform/MidiPorts.h"
#include "platform/PedalButtons.h"
#include "platform/QtScheduler.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "platform/V4l2Cameras.h"
#include "ui/kit/Theme.h"
#include "ui/settings/Languages.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/FirstFrameReport.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"
#include "ui/shell/WindowPresenter.h"

namespace {

ov::LaunchOptions launchOptions(const ov::LaunchRequest& request) {
    ov::LaunchOptions options;
    for (const QString& file : request.files)
        options.openTargets.push_back(ov::LaunchRequest::localPath(file));
    for (const QString& link : request.links)
        options.openTargets.push_back(link.toStdString());
    for (const QString& action : request.actions)
        options.actions.push_back(action.toStdString());
    return options;
}

/// The machine behind its interfaces, made once for the running program. The order of the members is the order in
/// which they are made (and the reverse of the one in which they go).
struct Machine {
    explicit Machine(QApplication& app) : midiPorts(scheduler, midiOptions()), pedals(scheduler), session(scheduler) {
        // The language chosen in the settings takes effect from the launch after the choice.
        ov::ui::installTranslation(
            app, userDefaults.languages(),
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvalta/translations"));
    }

    static ov::MidiPorts::Options midiOptions() {
        ov::MidiPorts::Options options;
        // Without the sequencer device the ALSA side would only complain at every poll.
        std::error_code noSequencer;
        options.useAlsa = std::filesystem::exists("/dev/snd/seq", noSequencer);
        return options;
    }

    /// What the application reaches of the machine and where its files live.
    ov::AppEnvironment environment(const ov::Folders& folders) {
        ov::AppEnvironment e;
        e.audioDevice = &audioDevice;
        e.cameras = &cameras;
        e.scheduler = &scheduler;
        e.clock = &ov::SystemClock::instance();
        e.presenter = &presenter;
        e.midiPorts = &midiPorts;
        e.pedals = &pedals;
        e.userDefaults = &userDefaults;
        e.network = &network;
        e.systemVolume = &session;
        e.appVersion = "0.1.0";
        e.documents = folders.documents();
        e.library = folders.library();
        e.caches = folders.caches();
        e.runtime = folders.runtime();
        e.resources =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "orvalta";
        return e;
    }

    ov::CubebAudioDevice audioDevice;
    ov::V4l2Cameras cameras;
    ov::QtScheduler scheduler;
    ov::ui::WindowPresenter presenter;
    ov::MidiPorts midiPorts;
    ov::PedalButtons pedals;
    ov::UserDefaults userDefaults;
    QNetworkAccessManager network;
    // The server's answers arrive through the event loop, so nothing of them is missed before the connections
    // below are made.
    ov::AudioSession session;
};

/// One running application: a later launch hands its files, links and actions to the first and ends. The exit
/// code when this launch ends here; nothing when it is the first.
std::optional<int> claimInstance(ov::SingleInstance& instance, const ov::LaunchRequest& request) {
    for (const QString& ignored : request.ignored)
        std::fprintf(stderr, "Ignored: %s\n", qPrintable(ignored));
    switch (instance.claim(request)) {
        case ov::SingleInstance::Role::First:
            return std::nullopt;
        case ov::SingleInstance::Role::HandedOver:
            return 0;
        case ov::SingleInstance::Role::Unreachable:
            std::fprintf(stderr, "%s\n", qPrintable(instance.problem()));
            QMessageBox::warning(nullptr, QObject::tr("Orvalta Is Already Running"), instance.problem());
            return 1;
    }
    return 1;
}

/// The application follows the program's life: a lost sound device is told, a signal to end quits cleanly, and
/// the window's activity is the application's foreground and background.
void followLifecycle(QApplication& app, ov::TunerAppDelegate& delegate, ov::TerminationSignals& termination,
                     ov::ui::WindowPresenter& presenter) {
    const ov::AppAlert noDevice{QObject::tr("No Sound Device"),
                                QObject::tr("Orvalta can't reach a sound device, so for now nothing plays and the "
                                            "tuner hears nothing. Everything else works, and the sound starts by "
                                            "itself as soon as a device or the sound server is back."),
                                {QObject::tr("OK")}};
    QObject::connect(&delegate.launcher(), &ov::Launcher::audioStartFailed,
                     [&presenter, noDevice](const QString& reason) {
                         std::fprintf(stderr, "Sound could not start: %s\n", qPrintable(reason));
                         presenter.showAlert(noDevice);
                     });
    // Once the sound has started after all, the alert that says it could not is out of date: it goes.
    QObject::connect(&delegate.audioPolicy(), &ov::AudioSessionPolicy::engineRestarted, &presenter,
                     [&presenter, noDevice](bool running) {
                         if (running) presenter.withdrawAlert(noDevice);
                     });
    QObject::connect(&termination, &ov::TerminationSignals::received, &app, [](int) { QCoreApplication::quit(); });
    // What the program has open on JACK is left for the server to drop as the process goes (see JackProgramEnd.h).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { ov::leaveJackClientsOpen(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            delegate.becomeActive();
        else
            delegate.resignActive();
    });
}

/// What a later launch hands over is done here, with the window brought back first.
void followLaterLaunches(ov::SingleInstance& instance, ov::TunerAppDelegate& delegate, ov::ui::MainWindow& window) {
    QObject::connect(&instance, &ov::SingleInstance::requestReceived, &delegate,
                     [&delegate, &window](const ov::LaunchRequest& later, const ov::HandOverReply& reply) {
                         // The window comes back first, so that what the launch asks for finds the sound running.
                         if (window.isMinimized()) window.showNormal();
                         // The launch ends once the files it brought are in and saved, or have failed and been told.
                         delegate.handleLaunchRequest(launchOptions(later), [reply] { reply.answer(); });
                         window.raise();
                         window.activateWindow();
                     });
}

/// The sound server's route changes reach the audio policy, and what it announces of the input is shown.
void followAudioRoutes(Machine& machine, ov::TunerAppDelegate& delegate) {
    ov::AudioSession& session = machine.session;
    QObject::connect(&session, &ov::AudioSession::routeChanged, &delegate, [&session, &delegate](ov::AudioRouteChange) {
        delegate.audioPolicy().routeChanged(session.currentRoute(), session.sampleRate());
    });
    QObject::connect(&delegate.audioPolicy(), &ov::AudioSessionPolicy::inputRouteAnnounced, &delegate,
                     [&presenter = machine.presenter](const QString& text) { presenter.showTip(text); });
}

}  // namespace

// Process-wide registrations that Qt never frees: the gesture recogniser behind touch scrolling and the thread of
// the PDF module's page renderer. Only the leak checker of a sanitizer build reads this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QScroller::grabGesture\n"
           "leak:QPdfPageRenderer::setRenderMode\n"
           "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}

int main(int argc, char** argv) {
    // Before any thread: the program's files are its user's alone; exports keep the user's umask.
    ov::keepOwnFilesPrivate();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvalta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvalta"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("action"), QStringLiteral("Quick action to run."), QStringLiteral("NAME")});
    parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("File or link to open."));
    parser.process(app);

    const ov::Folders folders;
    const ov::LaunchRequest request =
        ov::LaunchRequest::parse(ov::LaunchRequest::commandLine(argc, argv), QDir::currentPath());
    ov::SingleInstance instance(folders.runtime(), folders.documents().parent_path());
    if (const std::optional<int> exitCode = claimInstance(instance, request)) return *exitCode;

    ov::ui::Theme::install(app);
    Machine machine(app);
    ov::TunerAppDelegate delegate(ov::getAppGlobals(), machine.environment(folders));
    ov::TerminationSignals termination;
    followLifecycle(app, delegate, termination, machine.presenter);
    delegate.launch();

    ov::ui::AppShellHost host(delegate);
    ov::ui::MainWindow window(host);
    machine.presenter.setWindow(&window);
    ov::ui::installPages(*window.tabs(), delegate);
    machine.presenter.setScreenOpen([tabs = window.tabs()] { return tabs->screenOverCurrentPage(); });
    host.follow(*window.tabs());
    followLaterLaunches(instance, delegate, window);
    // What this launch asked for, once the window is there to show it.
    delegate.handleLaunchRequest(launchOptions(request));
    followAudioRoutes(machine, delegate);

    std::unique_ptr<ov::ui::FirstFrameReport> firstFrame;
    if (qEnvironmentVariableIsSet("ORVALTA_REPORT_FIRST_FRAME"))
        firstFrame = std::make_unique<ov::ui::FirstFrameReport>(window);
    window.show();
    return QApplication::exec();
}
