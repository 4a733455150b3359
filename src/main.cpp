#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>

#include "app/AppGlobals.h"
#include "app/AppPresenter.h"
#include "app/Launcher.h"
#include "app/TerminationSignals.h"
#include "app/TunerAppDelegate.h"
#include "base/Clock.h"
#include "platform/CubebAudioDevice.h"
#include "platform/Folders.h"
#include "platform/QtScheduler.h"
#include "ui/kit/Theme.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"

namespace {

/// Alerts as message boxes over the window; tips in the status line until the pages bring their own.
class WindowPresenter final : public ov::AppPresenter {
public:
    void setWindow(QWidget* window) { m_window = window; }
    void showAlert(const ov::AppAlert& alert) override {
        QMessageBox box(QMessageBox::Warning, alert.title, alert.message, QMessageBox::NoButton, m_window);
        for (const QString& button : alert.buttons)
            box.addButton(button, QMessageBox::AcceptRole);
        box.exec();
    }
    void showTip(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }

private:
    QWidget* m_window = nullptr;
};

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

    ov::ui::Theme::install(app);

    const ov::Folders folders;
    ov::CubebAudioDevice audioDevice;
    ov::QtScheduler scheduler;
    WindowPresenter presenter;

    ov::AppEnvironment environment;
    environment.audioDevice = &audioDevice;
    environment.scheduler = &scheduler;
    environment.clock = &ov::SystemClock::instance();
    environment.presenter = &presenter;
    environment.documents = folders.documents();
    environment.library = folders.library();
    environment.caches = folders.caches();
    environment.runtime = folders.runtime();
    environment.resources =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "orvalta";

    ov::TunerAppDelegate delegate(ov::getAppGlobals(), environment);
    QObject::connect(&delegate.launcher(), &ov::Launcher::audioStartFailed, [](const QString& message) {
        std::fprintf(stderr, "Sound could not start: %s\n", qPrintable(message));
    });

    ov::TerminationSignals termination;
    QObject::connect(&termination, &ov::TerminationSignals::received, &app, [](int) { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) delegate.resignActive();
    });

    ov::LaunchOptions options;
    options.action = parser.value(QStringLiteral("action")).toStdString();
    if (!parser.positionalArguments().isEmpty())
        options.openTarget = parser.positionalArguments().first().toStdString();
    delegate.launch(options);

    ov::ui::AppShellHost host(delegate);
    ov::ui::MainWindow window(host);
    presenter.setWindow(&window);
    window.show();
    return QApplication::exec();
}
