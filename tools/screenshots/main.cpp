// `screenshots FOLDER [--scale F] [--hz HZ] [--size WxH] [--only NAME,…]`: runs the real application on a simulated
// sound device with a tone (or, at 0 Hz, silence) coming into the microphone, opens every main page and every screen
// that one click on a page's buttons opens, at each of the four window sizes we design for, and saves a PNG of each
// into FOLDER (or only the pictures named, without ".png"). The program's files live in a temporary folder, so
// nothing of the user's is read or changed.

#include "app/AppEnvironment.h"
#include "app/AppGlobals.h"
#include "app/DroneController.h"
#include "app/ExerciseAssistant.h"
#include "app/MetronomeGroupDocument.h"
#include "app/MidiParts.h"
#include "app/RemoteCommands.h"
#include "app/TunerAppDelegate.h"
#include "app/media/OverlayDocument.h"
#include "app/media/PlotFeed.h"
#include "app/media/TakeNames.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "base/Clock.h"
#include "base/FakeAudioDevice.h"
#include "midi/HidKeys.h"
#include "midi/MidiEndpoints.h"
#include "midi/NetworkMidiService.h"
#include "midi/OSCManager.h"
#include "midi/RemoteControl.h"
#include "model/DroneNoteEntry.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "platform/MidiPorts.h"
#include "platform/QtScheduler.h"
#include "platform/UserDefaults.h"
#include "platform/V4l2Cameras.h"
#include "stats/StatsManager.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/ExternalDisplayPage.h"
#include "ui/analysis/plots/PlotSurface.h"
#include "ui/analysis/plots/SpectrumPlot.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/common/SidePanels.h"
#include "ui/common/plot/LiveWaveView.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/common/recorder/RecordSidebar.h"
#include "ui/exercises/DroneSequenceEditor.h"
#include "ui/exercises/ExerciseGroupScreen.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/media/MediaFilesScreen.h"
#include "ui/media/RecordingsBrowser.h"
#include "ui/media/TakeEditor.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/TempoMapView.h"
#include "ui/overlay/DocumentOverlay.h"
#include "ui/score/MusicScoreScreen.h"
#include "ui/score/ScoreOptionsScreens.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/midi/MidiSettingsScreen.h"
#include "ui/settings/midi/RemoteControlScreens.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/OverlayHost.h"
#include "ui/shell/PageContainer.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/sounds/StringTuner.h"
#include "ui/stats/CalendarView.h"
#include "ui/stats/StatsCalendarScreen.h"
#include "ui/stats/StatsDetailScreen.h"
#include "ui/tuner/TunerViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFeedIntervalMs = 10;
constexpr double kSettleSeconds = 1.2;  // a page: long enough for the detector and the animations to settle
constexpr double kScreenSeconds = 0.6;  // a screen: its opening animation
constexpr float kToneAmplitude = 0.3f;

struct WindowSize {
    int width;
    int height;
};
constexpr WindowSize kSizes[] = {{1024, 768}, {768, 1024}, {390, 844}, {844, 390}};

struct PageStop {
    ov::ui::MainTabBarController::Tab tab;
    ov::MainPage page;
    const char* name;
};
constexpr PageStop kPages[] = {
    {ov::ui::MainTabBarController::TunerTab, ov::MainPage::Tuner, "tuner"},
    {ov::ui::MainTabBarController::SoundsTab, ov::MainPage::Sounds, "sounds"},
    {ov::ui::MainTabBarController::AnalysisTab, ov::MainPage::Analysis, "analysis"},
    {ov::ui::MainTabBarController::MetronomeTab, ov::MainPage::Metronome, "metronome"},
};

/// Feeds the simulated microphone a steady sine in real time, so the detectors hear a tone as in the real program.
class ToneFeed {
public:
    ToneFeed(ov::FakeAudioDevice& device, double hz, bool saw) : m_device(device), m_hz(hz), m_saw(saw) {
        m_elapsed.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { feed(); });
        m_timer.start(kFeedIntervalMs);
    }
    /// A sung-like vibrato: `cents` either way, `rate` times a second (0 cents: a steady tone).
    void setVibrato(double cents, double rate) { m_vibratoCents = cents, m_vibratoRate = rate; }

private:
    void feed() {
        const auto due = static_cast<std::uint64_t>(m_elapsed.nsecsElapsed() * 1e-9 * kRate);
        const int channels = m_device.info().inputChannels;
        while (m_device.running() && m_device.framePosition() + kBlock <= due) {
            const std::uint64_t start = m_device.framePosition();
            m_block.assign(static_cast<std::size_t>(kBlock * channels), 0.0f);
            for (int i = 0; i < kBlock; ++i) {
                const double t = static_cast<double>(start + static_cast<std::uint64_t>(i)) / kRate;
                const double bend = m_vibratoCents / 1200.0 * std::sin(2.0 * std::numbers::pi * m_vibratoRate * t);
                m_phase += 2.0 * std::numbers::pi * m_hz * std::exp2(bend) / kRate;
                // A sawtooth has every harmonic, at 1/k of the fundamental's amplitude.
                const double cycle = m_phase / (2.0 * std::numbers::pi);
                const auto v = static_cast<float>(
                    kToneAmplitude * (m_saw ? 2.0 * (cycle - std::floor(cycle)) - 1.0 : std::sin(m_phase)));
                for (int c = 0; c < channels; ++c)
                    m_block[static_cast<std::size_t>(i * channels + c)] = v;
            }
            m_device.step(kBlock, channels > 0 ? std::span<const float>(m_block) : std::span<const float>());
        }
    }

    static constexpr int kBlock = 256;
    ov::FakeAudioDevice& m_device;
    double m_hz;
    bool m_saw;
    double m_vibratoCents = 0.0, m_vibratoRate = 0.0;
    double m_phase = 0.0;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    std::vector<float> m_block;
};

void wait(double seconds) {
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside an event loop deleteLater() would wait for ever; the running program frees closed screens, and
        // what points at them lets go.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString fileSafe(QString text) {
    text = text.toLower();
    text.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return text.left(40).remove(QRegularExpression(QStringLiteral("^-+|-+$")));
}

/// The pictures asked for by name; empty for all of them.
QStringList chosen;

/// Whether any picture asked for, other than `besides`, begins with `prefix` and ends with `suffix`: the walk
/// skips what nobody wants.
bool wanted(const QString& prefix, const QString& suffix, const QString& besides = {}) {
    return chosen.isEmpty() || std::any_of(chosen.begin(), chosen.end(), [&](const QString& name) {
               return name != besides && name.startsWith(prefix) && name.endsWith(suffix);
           });
}

bool save(QWidget& window, const QDir& folder, const QString& name) {
    if (!chosen.isEmpty() && !chosen.contains(name)) return true;
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void dismissAll(QWidget& window) {
    while (auto* top = ov::ui::Presentation::top(&window)) {
        top->dismiss(false);
        QApplication::processEvents();
        if (ov::ui::Presentation::top(&window) == top) top->deleteLater();
        QApplication::processEvents();
    }
}

/// The one of its kind on screen (a dismissed one may linger until the event loop deletes it).
template <typename T>
T* shownChild(QWidget& window) {
    for (T* w : window.findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

/// Closes what is presented over `keep`, leaving `keep` open.
void dismissAbove(QWidget& window, ov::ui::Presentation* keep) {
    while (auto* top = ov::ui::Presentation::top(&window)) {
        if (top == keep) break;
        top->dismiss(false);
        QApplication::processEvents();
        if (ov::ui::Presentation::top(&window) == top) top->deleteLater();
        QApplication::processEvents();
    }
}

/// Until the browser's listing is back.
void waitForListing(ov::ui::RecordingsBrowser& browser) {
    QElapsedTimer t;
    t.start();
    while (browser.isListing() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

/// The page's recorder side bar, opened with a take loaded ("NAME-recorder"), while it records a take
/// ("NAME-recorder-recording", into a folder of its own outside the recordings, the loaded take loaded again
/// after), its speed and pitch chooser ("NAME-recorder-tempo") and, on the sounds page, the record and play panel of
/// its record button.
int shootRecorder(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, ov::ui::SidePanels* panels,
                  const char* page, const QDir& folder, const QString& suffix) {
    const QString name = QLatin1String(page) + QStringLiteral("-recorder");
    if (!panels || !wanted(name, QLatin1Char('-') + suffix, name + QLatin1Char('-') + suffix)) return 0;
    int failures = 0;
    panels->openSidebar();
    wait(kSettleSeconds);
    failures += save(window, folder, QStringLiteral("%1-%2").arg(name, suffix)) ? 0 : 1;
    auto* bar = panels->sidebarContainer() ? panels->sidebarContainer()->findChild<ov::ui::RecordSidebar*>() : nullptr;
    if (bar && wanted(name + QStringLiteral("-recording"), suffix)) {
        ov::Recorder& recorder = delegate.recorder();
        const std::filesystem::path stored = recorder.sessionFolder();
        const auto loaded = delegate.transport().currentLoadedFilename();
        const std::filesystem::path scratch =
            std::filesystem::path(QDir::tempPath().toStdString()) /
            ("screenshots-takes-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(scratch);
        recorder.setSessionFolder(scratch);
        bar->recordButton()->click();
        wait(2.4);
        failures += save(window, folder, QStringLiteral("%1-recording-%2").arg(name, suffix)) ? 0 : 1;
        bar->recordButton()->click();
        wait(1.0);
        recorder.setSessionFolder(stored);
        if (loaded) delegate.transport().setupPlayingFile(*loaded);
        wait(kScreenSeconds);
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    if (bar && bar->tempoButton()->isVisible()) {
        bar->tempoButton()->click();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("%1-tempo-%2").arg(name, suffix)) ? 0 : 1;
        dismissAll(window);
    }
    panels->closeSidebar();
    wait(kScreenSeconds);
    return failures;
}

/// Clicks each enabled, visible button of the page in turn; whatever it presents is saved, then closed. A click
/// that leaves the page brings the page back before the next.
int shootScreens(ov::ui::MainWindow& window, const PageStop& stop, const QDir& folder, const QString& suffix) {
    int failures = 0;
    const QString page = QLatin1String(stop.name) + QLatin1Char('-');
    if (!wanted(page, QLatin1Char('-') + suffix, page + suffix)) return failures;
    auto* container = window.tabs()->container(stop.tab);
    QList<QPointer<QAbstractButton>> buttons;
    for (auto* b : container->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&window) && b->isEnabled()) buttons.append(b);
    QStringList seen;
    for (const auto& button : buttons) {
        if (!button || !button->isVisibleTo(&window) || !button->isEnabled()) continue;
        QString label = button->accessibleName();
        if (label.isEmpty()) label = button->toolTip();
        if (label.isEmpty()) label = button->text();
        const QString name = fileSafe(label);
        // A take would leave the recorder open over every later picture.
        if (name.isEmpty() || seen.contains(name) || name.contains(QLatin1String("record"))) continue;
        seen.append(name);
        QList<QAbstractButton*> shownBefore;
        for (auto* b : container->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&window)) shownBefore.append(b);
        button->click();
        wait(kScreenSeconds);
        if (ov::ui::Presentation::top(&window)) {
            failures +=
                save(window, folder, QStringLiteral("%1-%2-%3").arg(QLatin1String(stop.name), name, suffix)) ? 0 : 1;
            dismissAll(window);
        } else if (button && button->isVisibleTo(&window) && button->isEnabled()) {
            // A switch or a panel handle: a second click puts things back for the pictures that follow.
            button->click();
            wait(kScreenSeconds);
            dismissAll(window);
        } else if (button) {
            // A switch to another face of the page hides itself: the face's own buttons are clicked in turn (what
            // they present is saved) until one of them, the way back, brings the switch back.
            QList<QPointer<QAbstractButton>> face;
            for (auto* b : container->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(&window) && b->isEnabled() && !shownBefore.contains(b)) face.append(b);
            for (const auto& b : face) {
                if (!b || !b->isVisibleTo(&window)) continue;
                const QString faceName = fileSafe(b->accessibleName().isEmpty() ? b->toolTip() : b->accessibleName());
                b->click();
                wait(kScreenSeconds);
                if (ov::ui::Presentation::top(&window) && !faceName.isEmpty() && !seen.contains(faceName)) {
                    seen.append(faceName);
                    failures +=
                        save(window, folder, QStringLiteral("%1-%2-%3").arg(QLatin1String(stop.name), faceName, suffix))
                            ? 0
                            : 1;
                }
                dismissAll(window);
                if (button && button->isVisibleTo(&window)) break;
            }
        }
        if (window.tabs()->currentIndex() != stop.tab) {
            window.tabs()->showPage(stop.page);
            wait(kScreenSeconds);
        }
    }
    return failures;
}

/// A page of sheet music as a scan would show it: systems of five lines with note heads, stems and bar lines.
void writeSheetMusic(const QString& file, int pages) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    QRandomGenerator random(5);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        p.setPen(QPen(Qt::black, 0.8));
        p.setFont(QFont(QStringLiteral("Open Sans"), 18));
        if (page == 0) p.drawText(QRectF(0, 20, 595, 30), Qt::AlignCenter, QStringLiteral("Etude in E minor"));
        for (int system = 0; system < 9; ++system) {
            const double top = 80 + system * 80;
            for (int line = 0; line < 5; ++line)
                p.drawLine(QPointF(40, top + line * 7), QPointF(555, top + line * 7));
            for (int bar = 0; bar <= 4; ++bar)
                p.drawLine(QPointF(40 + bar * 128.75, top), QPointF(40 + bar * 128.75, top + 28));
            p.setBrush(Qt::black);
            for (int note = 0; note < 20; ++note) {
                const double x = 60 + note * 25, y = top - 7 + random.bounded(12) * 3.5;
                p.drawEllipse(QPointF(x, y), 4.2, 3.1);
                p.drawLine(QPointF(x + 4, y), QPointF(x + 4, y - 24));
            }
        }
        p.setFont(QFont(QStringLiteral("Open Sans"), 10));
        p.drawText(QRectF(0, 800, 595, 20), Qt::AlignCenter, QString::number(page + 1));
    }
}

/// The sheet-music overlay over each main page, and its options.
int shootOverlay(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, const std::filesystem::path& root,
                 const QDir& folder, const QString& suffix) {
    if (!wanted(QStringLiteral("overlay-"), QLatin1Char('-') + suffix)) return 0;
    ov::OVConfig& config = delegate.globals().config;
    if (delegate.overlayDocument().storedFile().empty()) {
        const QString pdf = QString::fromStdString((root / "Etude in E minor.pdf").string());
        writeSheetMusic(pdf, 4);
        if (!delegate.overlayDocument().store(pdf.toStdString())) return 1;
    }
    config.doc_overlay_button_shown.set(true);
    config.doc_overlay_enabled.set(true);
    int failures = 0;
    for (const PageStop& stop : kPages) {
        window.tabs()->showPage(stop.page);
        wait(kSettleSeconds);
        dismissAll(window);
        failures += save(window, folder, QStringLiteral("overlay-%1-%2").arg(QLatin1String(stop.name), suffix)) ? 0 : 1;
    }
    if (auto* host = window.tabs()->findChild<ov::ui::OverlayHost*>(); host && host->overlay()) {
        host->overlay()->button(QStringLiteral("Overlay options"))->click();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("overlay-options-%1").arg(suffix)) ? 0 : 1;
        dismissAll(window);
        // Dimmed, after the strip was left alone.
        wait(ov::ui::DocumentOverlay::kDimAfterSeconds + 1.5);
        failures += save(window, folder, QStringLiteral("overlay-dimmed-%1").arg(suffix)) ? 0 : 1;
    }
    config.doc_overlay_enabled.set(false);
    config.doc_overlay_button_shown.set(false);
    wait(kScreenSeconds);
    return failures;
}

/// A few takes of different lengths and a folder, so the recordings browser has something to show, and two
/// hundred takes of earlier days named as the recorder names them (a browser a new user meets after a fortnight).
void writeSampleTakes(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Lessons");
    std::filesystem::create_directories(folder / "Concert in the old church, spring");
    std::vector<std::pair<std::string, int>> takes = {
        {"Tue 29 Dec 2026 09.12.40 Microphone.wav", 754},
        {"Scales in B flat, slow.wav", 95},
        {"Mon 28 Dec 2026 20.30.15 Microphone.wav", 12},
        {"Etude 3 with the metronome at 72 beats a minute, second try.wav", 3723},
    };
    // Each an hour older than the one before, as the loop below dates them.
    const QDateTime now = QDateTime::currentDateTime();
    for (int k = 0; k < 200; ++k) {
        const int hoursOld = static_cast<int>(takes.size());
        takes.emplace_back(ov::takeFileName(now.addSecs(-3600 * hoursOld), QStringLiteral("Microphone"),
                                            QStringLiteral("wav"), QLocale::c()),
                           5 + k % 40);
    }
    int age = 0;
    for (const auto& [name, seconds] : takes) {
        // A header that states the length is all the browser reads of a take.
        const std::uint32_t bytes = static_cast<std::uint32_t>(seconds) * 8000u;
        std::string header = "RIFF";
        auto put = [&header](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                header += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put(36 + bytes, 4);
        header += "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(8000, 4), put(1, 2), put(8, 2);
        header += "data";
        put(bytes, 4);
        const std::filesystem::path path = folder / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) continue;
        std::fwrite(header.data(), 1, header.size(), f);
        std::fclose(f);
        std::filesystem::resize_file(path, header.size() + bytes);
        std::filesystem::last_write_time(path,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(age++));
    }
    // And one with sound for the editor's waveform: a tone that swells and fades in four breaths.
    {
        constexpr int kRate = 22050, kSeconds = 24;
        std::string wav = "RIFF";
        auto put = [&wav](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                wav += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        const std::uint32_t bytes = kRate * kSeconds * 2u;
        put(36 + bytes, 4);
        wav += "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
        wav += "data";
        put(bytes, 4);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double swell = std::pow(std::sin(3.14159265358979 * std::fmod(t, 6.0) / 6.0), 1.5);
            const double v = 0.8 * swell * std::sin(2.0 * 3.14159265358979 * 442.0 * t);
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0)), 2);
        }
        if (std::FILE* f = std::fopen((folder / "Long tone on A.wav").c_str(), "wb")) {
            std::fwrite(wav.data(), 1, wav.size(), f);
            std::fclose(f);
        }
    }
}

/// The titles of the form's rows that open something: those with a chevron at their end, in the order shown.
QStringList openerRows(const ov::ui::Form& form) {
    QStringList titles;
    for (auto* label : form.findChildren<QLabel*>()) {
        QWidget* box = label->parentWidget();
        if (label->pixmap().isNull() || !box || !box->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        QWidget* row = box->parentWidget();
        if (!row || row->accessibleName().isEmpty() || !row->isVisibleTo(&const_cast<ov::ui::Form&>(form))) continue;
        if (!titles.contains(row->accessibleName())) titles.append(row->accessibleName());
    }
    return titles;
}

/// The form of what the navigation shows on top, if it has one.
ov::ui::Form* topForm(ov::ui::NavigationController& nav) {
    ov::ui::ViewController* top = nav.topController();
    if (auto* screen = qobject_cast<ov::ui::FormScreen*>(top)) return screen->form();
    return top ? top->findChild<ov::ui::Form*>() : nullptr;
}

/// Opens each row of `form` that opens something, saves what it shows ("PREFIX-ROW", and "PREFIX-ROW-end" when it
/// scrolls), walks the option screens it pushes `depth` levels further, and comes back to `form`.
int shootOpeners(ov::ui::MainWindow& window, ov::ui::NavigationController& nav, ov::ui::Form& form,
                 const QString& prefix, const QString& suffix, const QDir& folder, int depth) {
    int failures = 0;
    ov::ui::ViewController* here = nav.topController();
    ov::ui::Presentation* under = ov::ui::Presentation::top(&window);
    for (const QString& title : openerRows(form)) {
        QWidget* row = form.rowNamed(title);
        const QString name = prefix + QLatin1Char('-') + fileSafe(title);
        if (!row || !row->isEnabled() || !wanted(name, suffix)) continue;
        form.ensureWidgetVisible(row);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(row, &press);
        wait(kScreenSeconds);
        const bool pushed = nav.topController() != here;
        if (pushed || ov::ui::Presentation::top(&window) != under)
            failures += save(window, folder, QStringLiteral("%1-%2").arg(name, suffix)) ? 0 : 1;
        if (ov::ui::Form* inner = pushed ? topForm(nav) : nullptr) {
            // A long option screen shows its end too.
            QScrollBar* bar = inner->verticalScrollBar();
            if (bar->maximum() > 0) {
                bar->setValue(bar->maximum());
                wait(kScreenSeconds);
                failures += save(window, folder, QStringLiteral("%1-end-%2").arg(name, suffix)) ? 0 : 1;
                bar->setValue(0);
                wait(kScreenSeconds);
            }
            if (depth > 0) failures += shootOpeners(window, nav, *inner, name, suffix, folder, depth - 1);
        }
        // A file dialog that a row opened is cancelled.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window && top->isVisible() && top->isWindow() && top->isModal()) top->close();
        dismissAbove(window, under);
        while (nav.topController() != here && nav.topController())
            nav.pop(false), QApplication::processEvents();
        wait(kScreenSeconds);
    }
    return failures;
}

/// The settings page, top and end, every screen or chooser that one of its rows opens (the row's title names
/// the picture) and the option screens those push in turn, each closed again before the next.
int shootSettings(ov::ui::MainWindow& window, const QDir& folder, const QString& suffix) {
    int failures = 0;
    if (!wanted(QStringLiteral("settings"), suffix)) return failures;
    auto* tabs = window.tabs();
    tabs->tapTab(ov::ui::MainTabBarController::SettingsTab);
    wait(kScreenSeconds);
    auto* nav = tabs->container(ov::ui::MainTabBarController::SettingsTab)->findChild<ov::ui::NavigationController*>();
    auto* page = tabs->container(ov::ui::MainTabBarController::SettingsTab)->findChild<ov::ui::SettingsPage*>();
    if (!nav || !page || !page->form()) return failures;
    ov::ui::Form* form = page->form();
    nav->popToRoot(false);
    form->verticalScrollBar()->setValue(0);
    wait(kScreenSeconds);
    failures += save(window, folder, QStringLiteral("settings-%1").arg(suffix)) ? 0 : 1;
    form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
    wait(kScreenSeconds);
    failures += save(window, folder, QStringLiteral("settings-end-%1").arg(suffix)) ? 0 : 1;
    failures += shootOpeners(window, *nav, *form, QStringLiteral("settings"), suffix, folder, 2);
    // The factory reset asks first.
    if (QWidget* reset = form->rowNamed(QStringLiteral("Reset to Factory Default Options"));
        reset && wanted(QStringLiteral("settings-reset"), suffix)) {
        form->ensureWidgetVisible(reset);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(reset, &press);
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("settings-reset-%1").arg(suffix)) ? 0 : 1;
        dismissAll(window);
    }
    return failures;
}

/// Each plot of the analysis page as the plot chooser shows it, then frozen and expanded over the page (what a
/// double tap and a two-finger tap do), each put back before the next.
int shootAnalysisPlots(ov::ui::MainWindow& window, ov::ui::AnalysisPage& analysis, const QDir& folder,
                       const QString& suffix) {
    int failures = 0;
    const ov::PlotType before = analysis.shownPlotType();
    for (ov::PlotType type : {ov::PlotType::Waveform, ov::PlotType::Spectrum, ov::PlotType::Partials,
                              ov::PlotType::NoteStaff, ov::PlotType::Intervals}) {
        const QString name = QStringLiteral("analysis-") + fileSafe(ov::ui::plotTitle(type));
        if (!wanted(name, suffix)) continue;
        analysis.setActivePlotType(type);
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("%1-%2").arg(name, suffix)) ? 0 : 1;
        QWidget* plot = analysis.plotWidget(type);
        auto* staff = qobject_cast<ov::ui::StaffPitchPlot*>(plot);
        auto* surface = qobject_cast<ov::ui::PlotSurface*>(plot);
        const auto freeze = [&](bool on) {
            if (staff) staff->setFrozen(on);
            if (surface) surface->setFrozen(on);
        };
        const auto expand = [&](bool on) {
            if (staff) staff->setExpanded(on);
            if (surface) surface->setExpanded(on);
        };
        if (!staff && !surface) continue;  // the trainer neither freezes nor expands
        freeze(true);
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("%1-frozen-%2").arg(name, suffix)) ? 0 : 1;
        freeze(false);
        expand(true);
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("%1-expanded-%2").arg(name, suffix)) ? 0 : 1;
        expand(false);
        wait(kScreenSeconds);
    }
    analysis.setActivePlotType(before);
    wait(kScreenSeconds);
    return failures;
}

/// "My Media Files" opened from the tuner's recorder panel with `take` loaded and looped ("recordings"), then what
/// its controls present: the editor's trim choice and its speed and pitch chooser, the sort, new-folder, import
/// and export sheets, a folder walked into, and the selection mode with two takes marked and its delete question;
/// last a video take (`movie`) loaded, its picture in the editor at a second and a half ("recordings-movie").
int shootMediaFiles(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, const std::filesystem::path& take,
                    const std::optional<std::filesystem::path>& movie, const QDir& folder, const QString& suffix) {
    if (!wanted(QStringLiteral("recordings"), QLatin1Char('-') + suffix)) return 0;
    int failures = 0;
    window.tabs()->showPage(ov::MainPage::Tuner);
    wait(kScreenSeconds);
    dismissAll(window);
    auto* tuner =
        window.tabs()->container(ov::ui::MainTabBarController::TunerTab)->findChild<ov::ui::TunerViewController*>();
    ov::ui::SidePanels* panels = tuner ? tuner->panels() : nullptr;
    if (!panels) return 0;
    delegate.transport().setupPlayingFile(take);
    wait(kScreenSeconds);
    const double length = delegate.transport().getFileDuration();
    delegate.transport().setLoopStart(length * 0.25, length * 0.75);
    panels->openSidebar();
    wait(kScreenSeconds);
    auto* bar = panels->sidebarContainer() ? panels->sidebarContainer()->findChild<ov::ui::RecordSidebar*>() : nullptr;
    if (!bar || !bar->fileButton()->isEnabled()) {
        std::fprintf(stderr, "screenshots: the recorder panel offers no recordings\n");
        panels->closeSidebar();
        return 1;
    }
    bar->fileButton()->click();
    wait(kSettleSeconds);
    ov::ui::Presentation* shown = ov::ui::Presentation::top(&window);
    auto* screen = shownChild<ov::ui::MediaFilesScreen>(window);
    if (!shown || !screen) {
        std::fprintf(stderr, "screenshots: the recorder's file button opened no media files\n");
        dismissAll(window);
        panels->closeSidebar();
        return 1;
    }
    ov::ui::RecordingsBrowser& browser = *screen->browser();
    waitForListing(browser);
    failures += save(window, folder, QStringLiteral("recordings-%1").arg(suffix)) ? 0 : 1;
    // Each opens something over the screen, which is closed before the next.
    const std::pair<const char*, std::function<void()>> sheets[] = {
        {"trim", [&] { screen->editor()->askTrim(); }}, {"tempo", [&] { screen->editor()->toggleTempoPitch(); }},
        {"sort", [&] { browser.showSortChooser(); }},   {"new-folder", [&] { browser.askNewFolder(); }},
        {"import", [&] { browser.askImport(); }},       {"export", [&] { browser.exportSelected(); }},
    };
    for (const auto& [name, open] : sheets) {
        const QString picture = QStringLiteral("recordings-%1-%2").arg(QLatin1String(name), suffix);
        if (!chosen.isEmpty() && !chosen.contains(picture)) continue;
        open();
        wait(kScreenSeconds);
        failures += save(window, folder, picture) ? 0 : 1;
        dismissAbove(window, shown);
        if (QLatin1String(name) == QLatin1String("tempo")) screen->editor()->toggleTempoPitch();
        wait(kScreenSeconds);
    }
    if (!browser.listing().folders.empty() && wanted(QStringLiteral("recordings-folder"), suffix)) {
        browser.enterFolder(0);
        waitForListing(browser);
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("recordings-folder-%1").arg(suffix)) ? 0 : 1;
        browser.goToParent();
        waitForListing(browser);
    }
    if (wanted(QStringLiteral("recordings-select"), suffix)) {
        browser.startSelecting();
        wait(kScreenSeconds);
        for (int i = 0; i < 2 && i < static_cast<int>(browser.listing().takes.size()); ++i)
            browser.toggleMark(i);
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("recordings-select-%1").arg(suffix)) ? 0 : 1;
        browser.askDeleteMarked();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("recordings-select-delete-%1").arg(suffix)) ? 0 : 1;
        dismissAbove(window, shown);
        browser.endSelecting();
        wait(kScreenSeconds);
    }
    if (movie && wanted(QStringLiteral("recordings-movie"), suffix)) {
        delegate.transport().setupPlayingFile(*movie);
        wait(kSettleSeconds);
        delegate.transport().locateTransportTo(1.5);
        screen->transportChanged();
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("recordings-movie-%1").arg(suffix)) ? 0 : 1;
        delegate.transport().setupPlayingFile(take);
        wait(kScreenSeconds);
    }
    dismissAll(window);
    panels->closeSidebar();
    wait(kScreenSeconds);
    return failures;
}

/// The score of a two-octave C major scale up and down, a fifth higher at each pass, as the exercise
/// screens open it: in the window, with its options, and as the exported page. The scale is made here, whatever the
/// stand-alone exercise holds by now, so that the picture shows what its title says.
int shootScore(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, const QDir& folder, const QString& suffix) {
    if (!wanted(QStringLiteral("score"), QLatin1Char('-') + suffix)) return 0;
    auto& config = delegate.globals().config;
    ov::DroneSequencePreset exercise = config.droneSequencePreset;
    exercise.sequence = QuilAudio::DroneSequence{};
    exercise.sequence.pos_mode = 1;
    static constexpr int steps[] = {0, 2, 4, 5, 7, 9, 11};
    double beat = 0;
    for (int i = 0; i < 15; ++i, beat += 0.5)
        exercise.sequence.events.emplace(QuilAudio::DroneNotePos{0, beat},
                                         QuilAudio::DroneNote{float(60 + 12 * (i / 7) + steps[i % 7]), 0.5});
    for (int i = 13; i >= 0; --i, beat += 0.5)
        exercise.sequence.events.emplace(QuilAudio::DroneNotePos{0, beat},
                                         QuilAudio::DroneNote{float(60 + 12 * (i / 7) + steps[i % 7]), i ? 0.5 : 2.0});
    exercise.sequence.auto_trans_mode = 3;
    exercise.sequence.auto_trans_value = 1;
    auto* screen = dynamic_cast<ov::ui::MusicScoreScreen*>(
        window.tabs()->makeExerciseScore(exercise, {QStringLiteral("Scale in C"), 1.0, 3}));
    if (!screen) {
        std::fprintf(stderr, "screenshots: no score screen\n");
        return 1;
    }
    int failures = 0;
    ov::ui::Presentation::fullScreen(new ov::ui::NavigationController(screen), &window, false);
    wait(kScreenSeconds);
    screen->waitForEngraving();
    wait(kScreenSeconds);
    failures += save(window, folder, QStringLiteral("score-%1").arg(suffix)) ? 0 : 1;
    if (wanted(QStringLiteral("score-options"), QLatin1Char('-') + suffix)) {
        ov::ui::Presentation* shown = ov::ui::Presentation::top(&window);
        screen->openOptions();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("score-options-%1").arg(suffix)) ? 0 : 1;
        dismissAbove(window, shown);
    }
    if (wanted(QStringLiteral("score-pdf"), QLatin1Char('-') + suffix)) {
        config.notation_match_screen.set(false);
        screen->refresh();
        screen->waitForEngraving();
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("score-pdf-%1").arg(suffix)) ? 0 : 1;
        config.notation_match_screen.set(true);
    }
    if (wanted(QStringLiteral("score-export"), QLatin1Char('-') + suffix)) {
        // The file chooser that exporting opens, once the page is engraved for it.
        ov::ui::Presentation* shown = ov::ui::Presentation::top(&window);
        screen->exportPdf();
        screen->waitForEngraving();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("score-export-%1").arg(suffix)) ? 0 : 1;
        dismissAbove(window, shown);
    }
    dismissAll(window);
    return failures;
}

/// The drone-sequence editor of a short stand-alone exercise (a scale in two note lengths, a chord, a fermata and a
/// key change), and its transposition, key and repeat options. The exercise is put back afterwards.
int shootExerciseEditor(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, const QDir& folder,
                        const QString& suffix) {
    if (!wanted(QStringLiteral("exercise-"), QLatin1Char('-') + suffix)) return 0;
    ov::OVConfig& config = delegate.globals().config;
    const ov::DroneSequencePreset before = config.droneSequencePreset;
    {
        QuilAudio::DroneSequence& s = config.droneSequencePreset.sequence;
        s = {};
        s.pos_mode = 1;
        const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
        double at = 0;
        for (int i = 0; i < 8; ++i) {
            const double len = i < 4 ? 1.0 : 0.5;
            s.events.emplace(QuilAudio::DroneNotePos{0, at}, QuilAudio::DroneNote{float(scale[i]), len});
            at += len;
        }
        for (int n : {60, 64, 67})
            s.events.emplace(QuilAudio::DroneNotePos{0, at}, QuilAudio::DroneNote{float(n), 2.0});
        QuilAudio::DroneNote hold{60.0f, 2.0};
        hold.fermata = true;
        s.events.emplace(QuilAudio::DroneNotePos{0, at}, hold);
        QuilAudio::DroneKey g;
        g.key = 7;
        s.keys[QuilAudio::DroneNotePos{0, 4.0}] = g;
        delegate.drones().setDroneSequencerFromCurrent(false);
    }
    // Opened as the user opens it: the sounds page's button.
    window.tabs()->showPage(ov::MainPage::Sounds);
    wait(kScreenSeconds);
    dismissAll(window);  // showing the page shown opens its tab's menu
    wait(kScreenSeconds);
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->accessibleName() == QStringLiteral("Drone sequence editor") && b->isVisible()) button = b;
    if (button) button->click();
    wait(kScreenSeconds);
    auto* editor = window.findChild<ov::ui::DroneSequenceEditor*>();
    if (!editor) {
        std::fprintf(stderr, "screenshots: the sounds page opened no drone-sequence editor (button %s)\n",
                     button ? "clicked" : "not shown");
        config.droneSequencePreset = before;
        return 1;
    }
    int failures = 0;
    failures += save(window, folder, QStringLiteral("exercise-editor-%1").arg(suffix)) ? 0 : 1;
    const std::pair<const char*, void (ov::ui::DroneSequenceEditor::*)()> options[] = {
        {"exercise-transpose", &ov::ui::DroneSequenceEditor::showTransposeOptions},
        {"exercise-key", &ov::ui::DroneSequenceEditor::showKeyOptions},
        {"exercise-repeats", &ov::ui::DroneSequenceEditor::showRepeatOptions},
        {"exercise-live", &ov::ui::DroneSequenceEditor::toggleRecording},
        {"exercise-dynamics", &ov::ui::DroneSequenceEditor::showDynamicsOptions},
        {"exercise-groups-editor", &ov::ui::DroneSequenceEditor::showExerciseGroups}};
    for (const auto& [name, open] : options) {
        if (!wanted(QString::fromLatin1(name), QLatin1Char('-') + suffix)) continue;
        ov::ui::Presentation* shown = ov::ui::Presentation::top(&window);
        (editor->*open)();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("%1-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
        dismissAbove(window, shown);
        wait(kScreenSeconds);
    }
    dismissAll(window);
    config.droneSequencePreset = before;
    return failures;
}

/// The exercise assistant as the sounds page's button opens it, in automatic and manual mode, and the exercise
/// groups that its Presets button opens: a group of four exercises, the list of groups behind it, and both in select
/// mode. The groups and the mode are put back afterwards.
int shootExerciseGroups(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, const QDir& folder,
                        const QString& suffix) {
    if (!wanted(QStringLiteral("exercises-"), QLatin1Char('-') + suffix) &&
        !wanted(QStringLiteral("assistant-"), QLatin1Char('-') + suffix))
        return 0;
    ov::OVConfig& config = delegate.globals().config;
    const auto before = config.droneGroups;
    const int beforeCurrent = config.current_seq_group;
    auto exercise = [](const char* name, int root) {
        ov::DroneSequencePreset e;
        e.name = name;
        e.sequence.pos_mode = 1;
        for (int i = 0; i < 8; ++i)
            e.sequence.events.emplace(QuilAudio::DroneNotePos{0, double(i)},
                                      QuilAudio::DroneNote{float(root + (i < 4 ? 2 * i : 14 - 2 * i)), 1.0});
        return e;
    };
    ov::DroneSequencePresetGroup scales;
    scales.name = "Scales";
    for (auto [name, root] :
         {std::pair{"C major, two octaves", 60}, {"G major", 67}, {"F major", 65}, {"Long tones on D", 62}})
        scales.addPreset(exercise(name, root));
    scales.current_index = 1;
    ov::DroneSequencePresetGroup slurs;
    slurs.name = "Lip slurs";
    slurs.addPreset(exercise("Low", 48));
    config.droneGroups.clear();
    config.insertDroneGroup(0) = scales;
    config.insertDroneGroup(1) = slurs;
    config.insertDroneGroup(2).name = "Etudes";
    config.getDroneGroup(2).addPreset(exercise("Etude 1", 64));
    config.setCurrentDroneGroupIndex(0);
    config.droneSequencePreset = scales.getPreset(1);

    window.tabs()->showPage(ov::MainPage::Sounds);
    wait(kScreenSeconds);
    int failures = 0;
    auto visibleButton = [&window](const QString& name) -> QAbstractButton* {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (b->accessibleName() == name && b->isVisible()) button = b;
        return button;
    };
    QAbstractButton* button = visibleButton(QStringLiteral("Exercise Assistant"));
    const bool wasAutomatic = config.auto_tone_mode;
    if (!button) {
        std::fprintf(stderr, "screenshots: no Exercise Assistant button\n");
        failures = 1;
    } else {
        button->click();
        wait(kScreenSeconds);
        delegate.exerciseAssistant().setAutomatic(true);
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("assistant-auto-%1").arg(suffix)) ? 0 : 1;
        // Its note lengths, the metronome's rhythms among them.
        QAbstractButton* lengths = nullptr;
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (b->accessibleName().startsWith(QStringLiteral("Note length")) && b->isVisible()) lengths = b;
        if (lengths) {
            ov::ui::Presentation* shown = ov::ui::Presentation::top(&window);
            lengths->click();
            wait(kScreenSeconds);
            failures += save(window, folder, QStringLiteral("assistant-lengths-%1").arg(suffix)) ? 0 : 1;
            dismissAbove(window, shown);
            wait(kScreenSeconds);
        }
        // Its Options…: the exercise's transposition and drones.
        if (QAbstractButton* options =
                visibleButton(QStringLiteral("Exercise options: transposition, drones and start degree"))) {
            ov::ui::Presentation* shown = ov::ui::Presentation::top(&window);
            options->click();
            wait(kScreenSeconds);
            failures += save(window, folder, QStringLiteral("assistant-options-%1").arg(suffix)) ? 0 : 1;
            dismissAbove(window, shown);
            wait(kScreenSeconds);
        }
        delegate.exerciseAssistant().setAutomatic(false);
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("assistant-manual-%1").arg(suffix)) ? 0 : 1;
        delegate.exerciseAssistant().setAutomatic(wasAutomatic);
        if (QAbstractButton* presets = visibleButton(QStringLiteral("Stored exercises"))) presets->click();
        wait(kScreenSeconds);
        failures += save(window, folder, QStringLiteral("exercises-group-%1").arg(suffix)) ? 0 : 1;
        auto* group = dynamic_cast<ov::ui::ExerciseGroupScreen*>(window.findChild<ov::ui::ExerciseGroupScreen*>());
        if (group) {
            group->setSelecting(true);
            group->exercises()->setSelected({0, 0}, true);
            group->exercises()->setSelected({0, 2}, true);
            wait(kSettleSeconds);
            failures += save(window, folder, QStringLiteral("exercises-group-select-%1").arg(suffix)) ? 0 : 1;
            group->setSelecting(false);
            if (ov::ui::NavigationController* nav = group->navigation()) nav->pop(false);
            wait(kScreenSeconds);
            failures += save(window, folder, QStringLiteral("exercises-groups-%1").arg(suffix)) ? 0 : 1;
        }
    }
    dismissAll(window);
    config.droneGroups = before;
    config.setCurrentDroneGroupIndex(beforeCurrent);
    return failures;
}

/// The time plots alone, at the window's size, fed by the running application: the Waveform/Pitch plot live and
/// frozen, the Note Staff plot and the live waveform view.
int shootPlots(ov::TunerAppDelegate& delegate, const QDir& folder, const QString& suffix, QSize size) {
    if (!wanted(QStringLiteral("plot-"), QLatin1Char('-') + suffix)) return 0;
    int failures = 0;
    ov::ui::TimeAxis axis;
    const auto& config = delegate.globals().config;
    QWidget window;
    window.resize(size);
    ov::ui::StaffPitchPlot plot(delegate.plotFeed(), delegate.plotTransport(), axis, config, delegate.theory(),
                                ov::SystemClock::instance(), &window);
    ov::ui::LiveWaveView live(delegate.plotFeed(), delegate.plotTransport(), config, delegate.theory(), &window);
    live.hide();
    plot.setGeometry(QRect(QPoint(), size));
    live.setGeometry(QRect(QPoint(), size));
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (plot.isVisible()) plot.updateData();
        if (live.isVisible()) live.updateData();
    });
    tick.start(50);
    window.show();
    plot.setPitchMode(ov::ui::StaffPitchPlot::PitchMode::Trace);
    wait(kSettleSeconds);
    failures += save(window, folder, QStringLiteral("plot-pitch-%1").arg(suffix)) ? 0 : 1;
    plot.setFrozen(true);
    wait(kScreenSeconds);
    failures += save(window, folder, QStringLiteral("plot-frozen-%1").arg(suffix)) ? 0 : 1;
    plot.setFrozen(false);
    plot.setPitchMode(ov::ui::StaffPitchPlot::PitchMode::Staff);
    wait(kSettleSeconds);
    failures += save(window, folder, QStringLiteral("plot-staff-%1").arg(suffix)) ? 0 : 1;
    plot.hide();
    live.show();
    wait(kSettleSeconds);
    failures += save(window, folder, QStringLiteral("plot-live-%1").arg(suffix)) ? 0 : 1;
    return failures;
}

/// The external display's page at its three widths, dark and light, with both plots; and the target alone.
int shootExternalDisplay(ov::TunerAppDelegate& delegate, const QDir& folder) {
    if (!wanted(QStringLiteral("external-"), QString())) return 0;
    int failures = 0;
    auto& config = delegate.globals().config;
    const bool wave = config.external_video_waveform_shown, spectrum = config.external_video_spectrum_shown;
    for (const QSize size : {QSize(720, 405), QSize(1024, 576), QSize(1280, 720)})
        for (const bool light : {false, true}) {
            config.external_video_waveform_shown.set(true);
            config.external_video_spectrum_shown.set(true);
            QWidget window;
            window.resize(size);
            auto* page = new ov::ui::ExternalDisplayPage(ov::ui::makeExternalDisplayServices(delegate), &window);
            page->setGeometry(window.rect());
            page->setLightTheme(light);
            window.show();
            wait(kSettleSeconds);
            failures +=
                save(window, folder, QStringLiteral("external-%1-%2").arg(size.width()).arg(light ? "light" : "dark"))
                    ? 0
                    : 1;
            if (size.width() == 1024 && !light) {
                config.external_video_waveform_shown.set(false);
                config.external_video_spectrum_shown.set(false);
                page->updateViews();
                wait(kScreenSeconds);
                failures += save(window, folder, QStringLiteral("external-target-1024")) ? 0 : 1;
            }
        }
    config.external_video_waveform_shown.set(wave);
    config.external_video_spectrum_shown.set(spectrum);
    return failures;
}

/// The metronome playing a set list of five presets in turn: the strip's current cell, its progress and the
/// played range. The list and the flags are put back afterwards.
/// The pictures of a set list playing and of the screens its strip opens.
constexpr const char* kSetListShots[] = {"metronome-setlist",
                                         "metronome-groups",
                                         "metronome-group-edit",
                                         "metronome-group-edit-map",
                                         "metronome-preset-edit",
                                         "metronome-preset-edit-map",
                                         "metronome-preset-edit-drone",
                                         "metronome-preset-edit-key",
                                         "metronome-preset-edit-scale",
                                         "metronome-group-edit-overlay",
                                         "metronome-preset-edit-drone-rows"};

int shootSetList(QWidget& window, ov::TunerAppDelegate& delegate, const QDir& folder, const QString& suffix) {
    ov::MetronomeGroupDocument& groups = delegate.groups();
    ov::OVConfig& config = delegate.globals().config;
    const int before = groups.currentGroupIndex();
    const bool overlayButton = config.doc_overlay_button_shown;
    config.doc_overlay_button_shown.set(true);
    ov::MetronomePresetGroup list;
    list.name = "Recital";
    const char* names[] = {"Warm-up", "Scales", "", "Etude 3", "Minuet"};
    const double tempos[] = {80, 96, 112, 72, 132};
    for (int i = 0; i < 5; ++i) {
        ov::MetroPreset p(203, 104);
        if (i == 4) p.meterMap.front().meter = ov::Meter(202);
        p.name = names[i];
        p.usetempo = true;
        p.tempoMap.front().tempo = tempos[i];
        if (i == 1) {
            // A ramp over the first bar, then a step up in the third.
            ov::MetroTempoMapInfo& first = p.tempoMap.front();
            first.transition = ov::TempoTransition::Beats;
            first.starting_tempo = 80;
            first.transition_end_beat = 3;
            ov::MetroTempoMapInfo later;
            later.tempo = 104;
            later.transition_end_beat = 10;
            p.tempoMap.push_back(later);
        }
        p.meterMap.front().barcount = i == 1 || i == 2 ? 4 : 2;
        p.recalculate();
        list.addPreset(p);
    }
    const int at = groups.insertGroup(groups.groupCount(), list);
    delegate.setCurrentMetronomeGroup(at);
    groups.setRange(at, 1, 3, 1);
    delegate.setMetronomeSequenceActive(true);
    delegate.setMetronomeSequenceIndex(1);
    delegate.updateMetronomeViews();
    delegate.setMetronomeEnabled(true);
    wait(2.0);
    int failures = save(window, folder, QStringLiteral("metronome-setlist-%1").arg(suffix)) ? 0 : 1;
    // The strip's menu: the list of all set lists, the current one's editor, and a preset's with its tempo map.
    ov::ui::PresetStrip* strip = nullptr;
    for (auto* s : window.findChildren<ov::ui::PresetStrip*>())
        if (s->isVisible()) strip = s;
    if (strip) {
        // The preset opened has a drone of three notes.
        groups.editPreset(at, 1, [](ov::MetroPreset& p) {
            p.usedrone = true;
            for (int note : {62, 65, 69})
                ov::pressDroneKey(p, ov::PresetDrone::Main, note, false, note != 62);
            p.drone.sequence.auto_trans_mode = 2;  // through a scale, so that its row shows
        });
        const std::pair<std::function<void()>, const char*> faces[] = {
            {strip->onShowGroups, "metronome-groups"},
            {strip->onEditGroup, "metronome-group-edit"},
            {[strip] { strip->onEditPreset(1); }, "metronome-preset-edit"}};
        for (const auto& [open, name] : faces) {
            if (!open) continue;
            open();
            wait(kScreenSeconds);
            failures += save(window, folder, QStringLiteral("%1-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
            // The document overlay, switched on from the set list's button row.
            if (std::string_view(name) == "metronome-group-edit")
                for (auto* b : window.findChildren<QAbstractButton*>())
                    if (b->accessibleName() == QStringLiteral("Document overlay") && b->isVisible()) {
                        b->click();
                        wait(kScreenSeconds);
                        failures +=
                            save(window, folder, QStringLiteral("%1-overlay-%2").arg(QLatin1String(name), suffix)) ? 0
                                                                                                                   : 1;
                        config.doc_overlay_enabled.set(false);
                        wait(kScreenSeconds);
                        break;
                    }
            // The preset's tempo map, scrolled into view with the beat playing on it.
            for (auto* map : window.findChildren<ov::ui::TempoMapView*>()) {
                if (!map->isVisible()) continue;
                for (QWidget* up = map->parentWidget(); up; up = up->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(up)) {
                        area->ensureWidgetVisible(map, 0, 200);
                        break;
                    }
                map->setSelectedEntry(1);
                wait(kScreenSeconds);
                failures += save(window, folder, QStringLiteral("%1-map-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
                break;
            }
            // The preset's drone notes on their keyboard.
            if (auto* editor = window.findChild<ov::ui::PresetEditor*>();
                editor && editor->isVisible() && editor->form() && std::string_view(name) == "metronome-preset-edit") {
                for (auto* b : editor->findChildren<QAbstractButton*>())
                    if (b->accessibleName() == QStringLiteral("Drone Notes") && b->isVisible()) {
                        b->click();
                        break;
                    }
                wait(kScreenSeconds);
                if (QWidget* keys = editor->droneKeyboard(ov::PresetDrone::Main)) {
                    editor->form()->ensureWidgetVisible(keys);
                    wait(kScreenSeconds);
                    failures +=
                        save(window, folder, QStringLiteral("%1-drone-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
                }
                // The screens of the drone's key and of its transposition scale, pushed from their rows.
                const std::pair<QString, const char*> rows[] = {{QStringLiteral("Key / Temperament"), "key"},
                                                                {QStringLiteral("Scale"), "scale"}};
                for (const auto& [title, shot] : rows) {
                    QWidget* row = editor->form()->rowNamed(title);
                    ov::ui::NavigationController* nav = editor->navigation();
                    if (!row || !row->isEnabled() || !nav) continue;
                    editor->form()->ensureWidgetVisible(row);
                    wait(kScreenSeconds);
                    // The drone's key and transposition rows themselves, the scale row being the last of them.
                    if (std::string_view(shot) == "scale")
                        failures +=
                            save(window, folder, QStringLiteral("%1-drone-rows-%2").arg(QLatin1String(name), suffix))
                                ? 0
                                : 1;
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QApplication::sendEvent(row, &press);
                    wait(kScreenSeconds);
                    if (nav->topController() == editor) continue;
                    failures += save(window, folder,
                                     QStringLiteral("%1-%2-%3").arg(QLatin1String(name), QLatin1String(shot), suffix))
                                    ? 0
                                    : 1;
                    nav->pop(false);
                    wait(kScreenSeconds);
                }
            }
            dismissAll(window);
            wait(kScreenSeconds);
        }
    }
    delegate.setMetronomeEnabled(false);
    delegate.setMetronomeSequenceActive(false);
    delegate.setCurrentMetronomeGroup(before);
    groups.removeGroup(at);
    config.doc_overlay_button_shown.set(overlayButton);
    delegate.updateMetronomeViews();
    wait(kScreenSeconds);
    return failures;
}

/// A month of practice in the diary, written through the store as the program writes it, so that the diary's
/// screens have something to show: a session a day, tuning of a few notes, metronome runs, a tone-generator
/// group now and then, and one timed event. The id of the event.
std::int64_t seedDiary(ov::StatsManager& stats) {
    const double now = QDateTime::currentSecsSinceEpoch();
    for (int back = 30; back >= 1; --back) {
        if (back % 7 == 3) continue;
        // Six in the evening of each day, on whichever side of a clock change it falls.
        const double start = double(QDateTime(QDate::currentDate().addDays(-back), QTime(18, 0)).toSecsSinceEpoch());
        stats.writeSession(ov::SessionStatsInfo{start, 1200.0 + 60 * (back % 5), 900, 120, 60, 120, 0, -1});
        stats.writeMetronomeRun(ov::MetroRunStats{start + 300, 240.0f + back, 96, "4/4", 0, 0, false});
        QuilAudio::TuneGroupStats g;
        g.timestamp = start + 60;
        g.duration = g.activeDuration = 40;
        g.inTuneRatio = 0.6f + 0.01f * float(back % 10), g.outTuneRatio = 0.3f, g.farOutTuneRatio = 0.1f;
        for (int n : {57, 60, 62, 64, 67, 69, 71, 74}) {
            QuilAudio::TuneNoteStats s;
            s.note = n;
            s.duration = 2.0f + float((n + back) % 7);
            s.meanOffset = float((n * 7 + back) % 21) - 10.0f;
            s.inTuneRatio = 0.5f + 0.05f * float(n % 8), s.outTuneRatio = 0.3f, s.farOutTuneRatio = 0.1f;
            s.sharpCount = n % 3, s.flatCount = 1;
            g.notes.push_back(s);
        }
        stats.writeTuneGroup(g);
        if (back % 4 == 0) {
            ov::ToneGenGroupStats t;
            t.timestamp = start + 600;
            t.duration = 180;
            t.notes.push_back({60, 180, start + 600});
            stats.writeToneGenGroup(t);
        }
        if (back % 6 == 0) stats.writeRecording(ov::RecordingStats{start + 900, 95, 0});
    }
    ov::StreakInfo streak;
    stats.rebuildStreaks();
    stats.updateStreaks(streak);
    // Long tones within the timed event, so that its details show their tuning.
    {
        QuilAudio::TuneGroupStats g;
        g.timestamp = now - 1380;
        g.duration = g.activeDuration = 600;
        g.inTuneRatio = 0.7f, g.outTuneRatio = 0.25f, g.farOutTuneRatio = 0.05f;
        for (int n : {58, 62, 65, 70, 74, 77}) {
            QuilAudio::TuneNoteStats s;
            s.note = n;
            s.duration = 40.0f + float(n % 9) * 10.0f;
            s.meanOffset = float(n % 7) - 3.0f;
            s.inTuneRatio = 0.6f + 0.04f * float(n % 6), s.outTuneRatio = 0.3f, s.farOutTuneRatio = 0.05f;
            s.sharpCount = n % 2, s.flatCount = 1;
            g.notes.push_back(s);
        }
        stats.writeTuneGroup(g);
    }
    ov::TimedEventInfo e;
    e.startTime = now - 1500;
    e.endTime = now - 300;
    e.name = "Long tones";
    e.description = "Slow, even breath; watch the upper register.";
    e.eventType = "manual";
    return stats.storeTimedEvent(e);
}

/// The practice diary's screens as the statistics menu opens them.
int shootDiary(ov::ui::MainWindow& window, std::int64_t eventId, const QDir& folder, const QString& suffix) {
    if (!wanted(QStringLiteral("diary-"), QLatin1Char('-') + suffix)) return 0;
    int failures = 0;
    auto* tabs = window.tabs();
    auto shot = [&](const char* name) {
        wait(kSettleSeconds);
        failures += save(window, folder, QStringLiteral("diary-%1-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
    };
    tabs->showActivityStats(nullptr, ov::ui::Screens::kNoEvent);
    shot("calendar");
    if (auto* calendar = shownChild<ov::ui::StatsCalendarScreen>(window)) {
        calendar->calendar()->setScope(ov::ui::CalendarView::Scope::Month);
        // A day of the past with its tuning, in the month.
        calendar->chooseDay(QDateTime::currentSecsSinceEpoch() - 2 * 86400.0);
        shot("month");
        calendar->setCalendarFullscreen(true);
        shot("all-months");
        calendar->setCalendarFullscreen(false);
        // A goal's chooser, from the first cube that shows one.
        for (auto* b : calendar->findChildren<ov::ui::Button*>()) {
            if (!b->isVisible() || !b->accessibleName().startsWith(QStringLiteral("Daily goal"))) continue;
            ov::ui::Presentation* under = ov::ui::Presentation::top(&window);
            b->click();
            shot("goal");
            dismissAbove(window, under);
            break;
        }
        calendar->selectRange();
        shot("range");
        calendar->cancelSelectRange();
        calendar->openCube(1);
        shot("detail");
        if (auto* detail = shownChild<ov::ui::StatsDetailScreen>(window)) {
            detail->setListMode(true);
            shot("notes-list");
        }
        if (auto* nav = calendar->navigation()) {
            nav->popToRoot(false);
            wait(kScreenSeconds);
            calendar->openNotes();
            shot("notes");
        }
    }
    dismissAll(window);
    tabs->showActivityStats(nullptr, 0);
    shot("live");
    dismissAll(window);
    tabs->showActivityStats(nullptr, eventId);
    shot("event");
    dismissAll(window);
    tabs->showStreakGreeting(false);
    shot("greeting");
    // Its share button offers to save the card or copy it.
    ov::ui::Presentation* greeting = ov::ui::Presentation::top(&window);
    for (auto* b : window.findChildren<ov::ui::Button*>()) {
        if (!b->isVisible() || b->iconKind() != ov::ui::Icon::Share) continue;
        b->click();
        if (ov::ui::Presentation::top(&window) != greeting) shot("greeting-share");
        break;
    }
    dismissAll(window);
    return failures;
}

}  // namespace

/// The MIDI settings and the remote-control screens, each in a navigation stack over the whole window, with a
/// command that has a key and a controller bound, and that command waiting to learn another.
int shootMidiScreens(ov::ui::MainWindow& window, ov::TunerAppDelegate& delegate, const QDir& folder,
                     const QString& suffix) {
    int failures = 0;
    ov::RemoteControlManager& rc = delegate.remoteCommands().manager();
    if (rc.getBindingCountForCommand(1) == 0) {
        ov::RemoteControlBinding key, cc;
        key.type = ov::TriggerType::Key;
        key.keycode = ov::hidUsageFromQtKey(Qt::Key_Space);
        cc.type = ov::TriggerType::ControlChange;
        cc.midiCC = 20;
        rc.addBinding(key, 1);
        rc.addBinding(cc, 1);
    }
    // Another program's network session on this computer, joined, so that the remote hosts show one.
    static std::unique_ptr<ov::NetworkMidiService> stage;
    ov::MidiEndpoints* endpoints = delegate.midi().manager().endpoints();
    if (!stage && endpoints && endpoints->networkSession()) {
        stage = std::make_unique<ov::NetworkMidiService>("Stage", 0, QHostAddress::LocalHost, false);
        endpoints->networkSession()->connectTo(QStringLiteral("127.0.0.1"), stage->controlPort());
        wait(kSettleSeconds);
    }
    ov::ui::MidiSettingsScreen* network = nullptr;               // shown scrolled to the network session
    ov::ui::RemoteControlEditBindingScreen* learning = nullptr;  // shown waiting for a key to learn
    const std::pair<const char*, std::function<ov::ui::ViewController*()>> screens[] = {
        {"midi-settings",
         [&] { return new ov::ui::MidiSettingsScreen(delegate.midi().manager(), delegate.globals().config); }},
        {"midi-settings-network",
         [&] {
             network = new ov::ui::MidiSettingsScreen(delegate.midi().manager(), delegate.globals().config);
             return network;
         }},
        {"remote-control", [&] { return new ov::ui::RemoteControlBindingsScreen(rc); }},
        {"remote-control-command", [&] { return new ov::ui::RemoteControlEditBindingScreen(rc, 1); }},
        {"remote-control-learn",
         [&] {
             learning = new ov::ui::RemoteControlEditBindingScreen(rc, 1);
             return learning;
         }},
    };
    for (const auto& [name, make] : screens) {
        if (!wanted(QLatin1String(name) + QLatin1Char('-'), QLatin1Char('-') + suffix)) continue;
        ov::ui::Presentation::fullScreen(new ov::ui::NavigationController(make()), &window, false);
        wait(kScreenSeconds);
        if (auto* screen = std::exchange(learning, nullptr)) {
            screen->toggleLearn();
            wait(kScreenSeconds);
        }
        if (ov::ui::MidiSettingsScreen* shown = std::exchange(network, nullptr)) {
            // The network session and its hosts end the screen.
            wait(kSettleSeconds);
            ov::ui::Form* form = shown->form();
            form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
            wait(kScreenSeconds);
        }
        failures += save(window, folder, QStringLiteral("%1-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
        dismissAll(window);
        wait(kScreenSeconds);
    }
    return failures;
}

int main(int argc, char** argv) {
    // The pictures don't depend on a screen: draw offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--scale") qputenv("QT_SCALE_FACTOR", argv[i + 1]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvalta"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Scale factor of the window."), QStringLiteral("F")});
    parser.addOption({QStringLiteral("hz"), QStringLiteral("Frequency of the tone played in (442; 0 for silence)."),
                      QStringLiteral("HZ"), QStringLiteral("442")});
    parser.addOption({QStringLiteral("saw"), QStringLiteral("Play a sawtooth instead of a sine.")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Only this window size."), QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Only the pictures with these names (comma-separated)."),
                      QStringLiteral("NAMES")});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the PNG files go."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    bool hzOk = false;
    const double hz = parser.value(QStringLiteral("hz")).toDouble(&hzOk);
    if (!hzOk || hz < 0 || !std::isfinite(hz)) {
        std::fprintf(stderr, "screenshots: --hz wants a frequency, or 0 for silence\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("only")))
        chosen = parser.value(QStringLiteral("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QDir folder(parser.positionalArguments().first());
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "screenshots: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }

    ov::ui::Theme::install(app);

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "screenshots: no temporary folder\n");
        return 1;
    }
    const std::filesystem::path root = home.path().toStdString();

    ov::FakeAudioDevice device(&ov::SystemClock::instance());
    device.setInputDevices({{"mic", "Microphone", 1, true}});
    device.setOutputDevices({{"out", "Speakers", 2, true}});
    device.setPreferredSampleRate(kRate);

    ov::QtScheduler scheduler;
    // A synthetic camera, so that the pages' camera picture shows the same on every machine.
    ov::V4l2Cameras cameras("lavfi:testsrc2=size=1280x720:rate=30");
    ov::AppEnvironment environment;
    environment.audioDevice = &device;
    environment.cameras = &cameras;
    environment.scheduler = &scheduler;
    environment.clock = &ov::SystemClock::instance();
    environment.documents = root / "Documents";
    environment.library = root / "Library";
    environment.caches = root / "Caches";
    environment.runtime = root / "run";
    environment.resources =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "orvalta";
    environment.threaded = false;  // the detectors analyse inside the simulated callback, on this thread
    // MIDI on none of the machine's ports: the screens show the network session alone.
    ov::MidiPorts::Options midiOptions;
    midiOptions.useAlsa = false;
    midiOptions.useJack = false;
    ov::MidiPorts midiPorts(scheduler, midiOptions);
    environment.midiPorts = &midiPorts;
    // The language row needs somewhere to keep the choice.
    ov::UserDefaults userDefaults(home.filePath(QStringLiteral("defaults.ini")));
    environment.userDefaults = &userDefaults;

    writeSampleTakes(environment.documents / "Recordings");

    ov::AppGlobals globals;
    ov::TunerAppDelegate delegate(globals, environment);
    delegate.launch();

    ov::ui::AppShellHost host(delegate);
    ov::ui::MainWindow window(host);
    ov::ui::installPages(*window.tabs(), delegate);
    const std::int64_t eventId = seedDiary(delegate.writableStatsManager());
    window.show();
    ToneFeed tone(device, hz, parser.isSet(QStringLiteral("saw")));
    wait(kSettleSeconds);

    // A short take of the tone, loaded, so that the recorder's pictures show their transport.
    delegate.globals().session.avMode.set(ov::RecorderMode::Closed);
    delegate.globals().session.lastAvMode.set(ov::RecorderMode::Microphone);
    std::optional<std::filesystem::path> toneTake;
    if (delegate.recorder().startRecordingMic()) {
        wait(3.0);
        toneTake = delegate.recorder().stopRecording();
        wait(1.0);
    }
    // And one of the synthetic camera with the tone, for the editor's picture of a movie: a take of the camera
    // screen's kind, which is neither counted in the diary nor loaded.
    std::optional<std::filesystem::path> movieTake =
        environment.documents / "Recordings" / "Wed 30 Dec 2026 19.05.12 Video.mov";
    if (delegate.recorder().startCameraTake(*movieTake)) {
        wait(3.0);
        delegate.recorder().stopRecording();
        wait(1.0);
    } else {
        movieTake.reset();
    }

    int failures = 0;
    std::vector<WindowSize> sizes(std::begin(kSizes), std::end(kSizes));
    if (parser.isSet(QStringLiteral("size"))) {
        const QStringList wh = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
        if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0) {
            std::fprintf(stderr, "screenshots: --size wants WIDTHxHEIGHT\n");
            return 2;
        }
        sizes = {{wh[0].toInt(), wh[1].toInt()}};
    }
    for (const WindowSize& size : sizes) {
        window.resize(size.width, size.height);
        const QString suffix = QStringLiteral("%1x%2").arg(size.width).arg(size.height);
        if (!wanted(QString(), QLatin1Char('-') + suffix)) continue;
        for (const PageStop& stop : kPages) {
            if (!window.tabs()->isTabEnabled(stop.tab)) continue;
            if (!wanted(QLatin1String(stop.name) + QLatin1Char('-'), QLatin1Char('-') + suffix)) continue;
            // The analysis page listens to the microphone; the take is back for its own picture and the rest.
            if (stop.page == ov::MainPage::Analysis) delegate.transport().cleanupLoadedFile();
            window.tabs()->showPage(stop.page);
            wait(kSettleSeconds);
            dismissAll(window);  // the tab's own menu, which a first visit may open
            failures += save(window, folder, QStringLiteral("%1-%2").arg(QLatin1String(stop.name), suffix)) ? 0 : 1;
            failures += shootScreens(window, stop, folder, suffix);
            // The page's other faces: the sounds page's other surfaces with their own screens, and its mixer.
            auto* sounds = window.tabs()->container(stop.tab)->findChild<ov::ui::SoundsPage*>();
            if (sounds && wanted(QStringLiteral("sounds-"), suffix)) {
                for (auto [type, name] : {std::pair{ov::TonePlayType::Keyboard, "sounds-keyboard"},
                                          std::pair{ov::TonePlayType::NoteGrid, "sounds-grid"}}) {
                    sounds->setPlayType(type);
                    wait(kSettleSeconds);
                    const PageStop face{stop.tab, stop.page, name};
                    failures += save(window, folder, QStringLiteral("%1-%2").arg(QLatin1String(name), suffix)) ? 0 : 1;
                    failures += shootScreens(window, face, folder, suffix);
                }
                sounds->setPlayType(ov::TonePlayType::ToneWheel);
                sounds->panels()->showMixer(false);
                wait(kSettleSeconds);
                failures += save(window, folder, QStringLiteral("sounds-mixer-%1").arg(suffix)) ? 0 : 1;
                sounds->panels()->hideMixer(false);
                wait(kScreenSeconds);
            }
            // The analysis page's plots, frozen and expanded, and the page with the take loaded.
            auto* analysis = window.tabs()->container(stop.tab)->findChild<ov::ui::AnalysisPage*>();
            if (analysis && wanted(QStringLiteral("analysis-"), suffix))
                failures += shootAnalysisPlots(window, *analysis, folder, suffix);
            // The camera in place of the tuning display, fitted, as the recorder's video mode shows it.
            if (analysis && wanted(QStringLiteral("analysis-camera-"), suffix)) {
                auto& mode = delegate.globals().session.avMode;
                const ov::RecorderMode before = mode.get();
                mode.set(ov::RecorderMode::Video);
                analysis->updateTransportStuff();
                wait(kSettleSeconds);
                failures += save(window, folder, QStringLiteral("analysis-camera-%1").arg(suffix)) ? 0 : 1;
                mode.set(before);
                analysis->updateTransportStuff();
                wait(kScreenSeconds);
            }
            if (analysis && toneTake) {
                delegate.transport().setupPlayingFile(*toneTake);
                wait(kSettleSeconds);
                failures += save(window, folder, QStringLiteral("analysis-take-%1").arg(suffix)) ? 0 : 1;
            }
            auto* metronome = window.tabs()->container(stop.tab)->findChild<ov::ui::MetronomePages*>();
            if (metronome && wanted(QStringLiteral("metronome-mixer-"), suffix)) {
                ov::ui::SidePanels* panels = metronome->current()->sidePanels();
                if (panels && panels->mixerContainer()) {
                    panels->showMixer(false);
                    wait(kSettleSeconds);
                    failures += save(window, folder, QStringLiteral("metronome-mixer-%1").arg(suffix)) ? 0 : 1;
                    panels->hideMixer(false);
                    wait(kScreenSeconds);
                }
            }
            const bool setLists = std::any_of(
                std::begin(kSetListShots), std::end(kSetListShots),
                [&suffix](const char* name) { return wanted(QLatin1String(name) + QLatin1Char('-'), suffix); });
            if (metronome && setLists) failures += shootSetList(window, delegate, folder, suffix);
            if (auto* tuner = window.tabs()->container(stop.tab)->findChild<ov::ui::TunerViewController*>()) {
                failures += shootRecorder(window, delegate, tuner->panels(), stop.name, folder, suffix);
                // The camera behind the target, as the recorder's video mode shows it.
                if (wanted(QStringLiteral("tuner-camera-"), suffix)) {
                    auto& mode = delegate.globals().session.avMode;
                    const ov::RecorderMode before = mode.get();
                    mode.set(ov::RecorderMode::Video);
                    tuner->updateTransportStuff();
                    wait(kSettleSeconds);
                    failures += save(window, folder, QStringLiteral("tuner-camera-%1").arg(suffix)) ? 0 : 1;
                    mode.set(before);
                    tuner->updateTransportStuff();
                    wait(kScreenSeconds);
                }
                if (wanted(QStringLiteral("tuner-record-panel-"), suffix)) {
                    tuner->showRecordPanel();
                    wait(kScreenSeconds);
                    if (ov::ui::Presentation::top(&window))
                        failures += save(window, folder, QStringLiteral("tuner-record-panel-%1").arg(suffix)) ? 0 : 1;
                    dismissAll(window);
                }
            }
            if (analysis && wanted(QStringLiteral("analysis-record-panel-"), suffix)) {
                analysis->showRecordPanel();
                wait(kScreenSeconds);
                if (ov::ui::Presentation::top(&window))
                    failures += save(window, folder, QStringLiteral("analysis-record-panel-%1").arg(suffix)) ? 0 : 1;
                dismissAll(window);
            }
            if (sounds) {
                failures += shootRecorder(window, delegate, sounds->panels(), stop.name, folder, suffix);
                for (auto* b : sounds->findChildren<ov::ui::Button*>()) {
                    if (!wanted(QStringLiteral("sounds-record-panel-"), suffix)) break;
                    if (b->iconKind() != ov::ui::Icon::Record || !b->isVisibleTo(&window) || !b->isEnabled()) continue;
                    b->click();
                    wait(kScreenSeconds);
                    if (ov::ui::Presentation::top(&window))
                        failures += save(window, folder, QStringLiteral("sounds-record-panel-%1").arg(suffix)) ? 0 : 1;
                    dismissAll(window);
                    break;
                }
            }
            if (metronome)
                failures +=
                    shootRecorder(window, delegate, metronome->current()->sidePanels(), stop.name, folder, suffix);
            auto* strings = window.tabs()->container(stop.tab)->findChild<ov::ui::StringTuner*>();
            if (strings && wanted(QStringLiteral("tuner-strings-"), suffix)) {
                delegate.globals().config.tuning_page_type.set(ov::TuningPageType::StringTuner);
                delegate.updateViewStates();
                wait(kSettleSeconds);
                if (strings->isVisible())
                    failures += save(window, folder, QStringLiteral("tuner-strings-%1").arg(suffix)) ? 0 : 1;
                delegate.globals().config.tuning_page_type.set(ov::TuningPageType::Target);
                delegate.updateViewStates();
                wait(kSettleSeconds);
            }
        }
        failures += shootMidiScreens(window, delegate, folder, suffix);
    }
    // "My Media Files", as the recorder's file button opens it, with the take of the tone loaded.
    for (const WindowSize& size : sizes) {
        window.resize(size.width, size.height);
        const std::filesystem::path take =
            toneTake ? *toneTake : environment.documents / "Recordings" / "Long tone on A.wav";
        failures += shootMediaFiles(window, delegate, take, movieTake, folder,
                                    QStringLiteral("%1x%2").arg(size.width).arg(size.height));
    }
    for (const WindowSize& size : sizes) {
        window.resize(size.width, size.height);
        failures += shootSettings(window, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height));
        failures += shootDiary(window, eventId, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height));
        failures += shootScore(window, delegate, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height));
        failures +=
            shootExerciseEditor(window, delegate, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height));
        failures +=
            shootExerciseGroups(window, delegate, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height));
    }
    for (const WindowSize& size : sizes) {
        window.resize(size.width, size.height);
        failures +=
            shootOverlay(window, delegate, root, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height));
    }
    failures += shootExternalDisplay(delegate, folder);
    // The plots hear a sung-like vibrato.
    tone.setVibrato(25.0, 5.5);
    for (const WindowSize& size : sizes)
        failures += shootPlots(delegate, folder, QStringLiteral("%1x%2").arg(size.width).arg(size.height),
                               QSize(size.width, size.height));
    delegate.terminate();
    return failures == 0 ? 0 : 1;
}
