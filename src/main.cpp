#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppGlobals.h"
#include "app/AudioSessionPolicy.h"
#include "app/Launcher.h"
#include "app/TerminationSignals.h"
#include "app/TunerAppDelegate.h"
#include "base/Clock.h"
#include "platform/AudioSession.h"
#include "platform/CubebAudioDevice.h"
#include "platform/Folders.h"
#include "platform/MidiPorts.h"
#include "platform/PedalButtons.h"
#include "platform/QtScheduler.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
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
    ov::SingleInstance instance(folders.runtime(), folders.documents().parent_path());
    switch (instance.claim(request)) {
        case ov::SingleInstance::Role::First:
            break;
        case ov::SingleInstance::Role::HandedOver:
            return 0;
        case ov::SingleInstance::Role::Unreachable:
            std::fprintf(stderr, "%s\n", qPrintable(instance.problem()));
            QMessageBox::warning(nullptr, QObject::tr("Orvalta Is Already Running"), instance.problem());
            return 1;
    }

    ov::ui::Theme::install(app);
    ov::CubebAudioDevice audioDevice;
    ov::QtScheduler scheduler;
    ov::ui::WindowPresenter presenter;
    ov::MidiPorts::Options midiOptions;
    // Without the sequencer device the ALSA side would only complain at every poll.
    std::error_code noSequencer;
    midiOptions.useAlsa = std::filesystem::exists("/dev/snd/seq", noSequencer);
    ov::MidiPorts midiPorts(scheduler, midiOptions);
    ov::PedalButtons pedals(scheduler);
    ov::UserDefaults userDefaults;
    // The language chosen in the settings takes effect from the launch after the choice.
    ov::ui::installTranslation(
        app, userDefaults.languages(),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvalta/translations"));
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
    environment.pedals = &pedals;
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
                             {QObject::tr("OK")}});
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
                     [&delegate, &window](const ov::LaunchRequest& later, const ov::HandOverReply& reply) {
                         // The window comes back first, so that what the launch asks for finds the sound running.
                         if (window.isMinimized()) window.showNormal();
                         // The launch ends once the files it brought are in and saved, or have failed and been told.
                         delegate.handleLaunchRequest(launchOptions(later), [reply] { reply.answer(); });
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

    std::unique_ptr<ov::ui::FirstFrameReport> firstFrame;
    if (qEnvironmentVariableIsSet("ORVALTA_REPORT_FIRST_FRAME"))
        firstFrame = std::make_unique<ov::ui::FirstFrameReport>(window);
    window.show();
    return QApplication::exec();
}
