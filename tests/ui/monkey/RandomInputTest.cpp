// Seeded random input over the whole window of a real application on the simulated device: clicks, right and
// double clicks, Shift-clicks, drags, long presses, touches, wheels with and without Ctrl, keys, resizes and tab
// changes on every page, and from outside hostile files and links handed over as a later launch would, and
// hostile commands on the companion's socket. Nothing may crash or hang, what the settings hold must load again,
// and once every input is let go and the pages are left, no note may still sound. OV_MONKEY_SEED and
// OV_MONKEY_EVENTS choose a longer run by hand.

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/TunerAppDelegate.h"
#include "app/links/LinkParts.h"
#include "base/FileIO.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>

using namespace ov;
using namespace ov::ui;

namespace {

constexpr int kBlock = 256;
constexpr int kDefaultEvents = 600;
constexpr std::uint32_t kDefaultSeed = 20261228;
constexpr QSize kSizes[] = {{1024, 768}, {768, 1024}, {390, 844}, {844, 390}};
constexpr Qt::Key kKeys[] = {Qt::Key_Space,  Qt::Key_Return, Qt::Key_Escape,    Qt::Key_Tab,    Qt::Key_Backtab,
                             Qt::Key_Left,   Qt::Key_Right,  Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Plus,
                             Qt::Key_Minus,  Qt::Key_0,      Qt::Key_5,         Qt::Key_9,      Qt::Key_A,
                             Qt::Key_Period, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_PageUp, Qt::Key_Home};

std::uint32_t envNumber(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

class RandomInput : public ::testing::Test {
protected:
    RandomInput() : scope(h.scheduler) {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.05f);
        h.addClickSet("Click");
        h.launch();
        host = std::make_unique<AppShellHost>(*h.app);
        window = std::make_unique<MainWindow>(*host);
        installPages(*window->tabs(), *h.app);
        window->resize(kSizes[0]);
        window->show();
        touch = QTest::createTouchDevice();
        makeHostileFiles();
        companion.connectToServer(QString::fromStdString(h.app->links().watchSocketPath().string()));
        companion.waitForConnected(5000);
    }

    /// Files no one should trust: not files at all, damaged, random, or holding numbers that mean nothing.
    void makeHostileFiles() {
        const auto dir = h.dir / "hostile";
        std::filesystem::create_directories(dir / "folder.ovtmetgroup");
        ::mkfifo((dir / "fifo.ovtex").c_str(), 0600);
        ::mkfifo((dir / "fifo.wav").c_str(), 0600);
        std::filesystem::create_symlink("/dev/zero", dir / "zero.ovtexgroup");
        std::filesystem::create_symlink("/dev/urandom", dir / "urandom.mp3");
        std::string noise(8192, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng());
        for (const char* name : {"noise.zip", "noise.wav", "noise.ovtemp", "noise.ovtmetgroup", "noise.txt"})
            writeFileAtomically(dir / name, noise);
        writeFileAtomically(dir / "empty.mp3", "");
        writeFileAtomically(dir / "cut.ovtmetgroup", "<?xml version=\"1.0\"?><MetroPresetGroup name=\"x\"><MetroPr");
        writeFileAtomically(dir / "tiny.ovtmetgroup",
                            "<?xml version=\"1.0\"?><MetroPresetGroup name=\"Tiny\"><MetroPreset "
                            "tempo_adjust_ratio=\"1e-320\" usetempo=\"1\"><TempoMap><MetroTempoMapInfo "
                            "tempo=\"1e-320\" starting_tempo=\"-1e308\"/></TempoMap><MeterMap><MetroMeterMapInfo "
                            "meter=\"999999\" topcount=\"2147483647\" bardur=\"4.9e-324\"/></MeterMap>"
                            "</MetroPreset></MetroPresetGroup>");
        writeFileAtomically(dir / "eleven.ovtemp",
                            R"({"temperaments": [{"name": "X", "intervals": [0,0,0,0,0,0,0,0,0,0,0]}]})");
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            hostileFiles.push_back(entry.path().string());
        hostileFiles.push_back((dir / "missing.ovtex").string());
    }

    /// A value of any kind, mostly outside what a setting holds.
    QJsonValue hostileValue() {
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0:
                return 1e308;
            case 1:
                return -1e308;
            case 2:
                return 4.9e-324;
            case 3:
                return std::uniform_int_distribution<int>(-2, 1000001)(rng);
            case 4:
                return QStringLiteral("120");
            case 5:
                return QJsonArray{1, 2};
            case 6:
                return QJsonObject{{QStringLiteral("x"), 1}};
            case 7:
                return true;
            case 8:
                return std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
            default:
                return QJsonValue();
        }
    }

    /// What comes from outside the window: a file or a link handed over, or a command on the companion socket.
    void fromOutside() {
        const int which = std::uniform_int_distribution<int>(0, 2)(rng);
        if (which == 0) {
            h.app->links().openTarget(
                hostileFiles[std::uniform_int_distribution<std::size_t>(0, hostileFiles.size() - 1)(rng)]);
        } else if (which == 1) {
            static const char* links[] = {"ovtmet://setlists/subscribe?c=",
                                          "ovtmet://setlists/subscribe?c=%00&d=%ff",
                                          "ovtmet://",
                                          "ovtmet://setlists/unsubscribe?c=a&c=b",
                                          "ovtmet://x/y?z",
                                          "OVTMET://SETLISTS/SUBSCRIBE?C=1",
                                          "ovtmet://setlists/subscribe?c=abc"};
            h.app->links().openTarget(links[std::uniform_int_distribution<std::size_t>(0, std::size(links) - 1)(rng)]);
        } else if (companion.state() == QLocalSocket::ConnectedState) {
            static const char* commands[] = {
                "setTempo",      "setMetVol",      "setMetAcc",      "setMeter",      "setSubdiv",
                "setMetroGroup", "setPresetIndex", "startSoundNote", "stopSoundNote", "metroOn",
                "metroOff",      "activate",       "getMetro",       "autoAdvSingle", "x"};
            QJsonObject message{
                {QStringLiteral("command"),
                 QString::fromLatin1(
                     commands[std::uniform_int_distribution<std::size_t>(0, std::size(commands) - 1)(rng)])}};
            for (const char* key : {"value", "tempo", "meterCode", "subdivCode"})
                message.insert(QLatin1String(key), hostileValue());
            QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) line = line.left(line.size() / 2);  // cut short
            companion.write(line);
            ++commandsSent;
        }
        refusals += companion.readAll().count("\"error\"");
    }
    ~RandomInput() override {
        window.reset();
        host.reset();
    }

    /// Moves time on, the audio device with it, with a tone in the microphone now and then.
    void advance(double seconds, bool tone) {
        const int channels = h.device.info().inputChannels;
        const auto blocks = static_cast<int>(seconds * test::AppHarness::kRate / kBlock);
        std::vector<float> in(static_cast<std::size_t>(kBlock * std::max(channels, 0)));
        for (int b = 0; b < blocks; ++b) {
            const std::uint64_t start = h.device.framePosition();
            for (int i = 0; i < kBlock && channels > 0; ++i) {
                const double t = static_cast<double>(start + static_cast<std::uint64_t>(i)) / test::AppHarness::kRate;
                const auto v = tone ? static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 442.0 * t)) : 0.0f;
                for (int c = 0; c < channels; ++c)
                    in[static_cast<std::size_t>(i * channels + c)] = v;
            }
            const std::vector<float> out =
                h.device.step(kBlock, channels > 0 ? std::span<const float>(in) : std::span<const float>());
            for (float v : out)
                loudestOut = std::max(loudestOut, std::abs(v));
            h.scheduler.advance(static_cast<double>(kBlock) / test::AppHarness::kRate);
            QApplication::processEvents();
            // Outside an event loop deleteLater() would wait for ever; a running program frees closed screens.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QPoint anywhere() {
        return {std::uniform_int_distribution<int>(0, window->width() - 1)(rng),
                std::uniform_int_distribution<int>(0, window->height() - 1)(rng)};
    }
    QWidget* target(QPoint p) {
        QWidget* w = window->childAt(p);
        return w ? w : window.get();
    }

    /// A modal dialog started by an input (a file chooser, say) is closed from inside its own loop.
    void closeModalsSoon() {
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    }

    void oneEvent() {
        closeModalsSoon();
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        const QPoint p = anywhere();
        QWidget* w = target(p);
        const QPoint local = w->mapFrom(window.get(), p);
        if (kind < 28) {
            QTest::mouseClick(w, Qt::LeftButton, {}, local);
        } else if (kind < 31) {
            QTest::mouseClick(w, Qt::RightButton, {}, local);  // what a long press opens
        } else if (kind < 35) {
            QTest::mouseDClick(w, Qt::LeftButton, {}, local);
        } else if (kind < 42) {
            QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, local);
        } else if (kind < 55) {
            // A drag, or now and then a press held still long enough to count as a long press.
            const bool hold = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
            const QPoint to = hold ? p : anywhere();
            // The pressed widget may close on the way (a dismissed screen is freed); the rest of the gesture
            // then goes to the window, as the system would send it.
            const QPointer<QWidget> pressed(w);
            const auto receiver = [&]() -> QWidget* { return pressed ? pressed.data() : window.get(); };
            QTest::mousePress(w, Qt::LeftButton, {}, local);
            if (hold) advance(0.8, false);
            for (int i = 1; i <= 4; ++i) {
                QTest::mouseMove(receiver(), receiver()->mapFrom(window.get(), p + (to - p) * i / 4));
                advance(0.02, false);
            }
            QTest::mouseRelease(receiver(), Qt::LeftButton, {}, receiver()->mapFrom(window.get(), to));
        } else if (kind < 65) {
            // One to three fingers, pressed, moved and lifted (sometimes cancelled by a page change).
            const int fingers = std::uniform_int_distribution<int>(1, 3)(rng);
            std::vector<QPoint> at;
            for (int f = 0; f < fingers; ++f)
                at.push_back(anywhere());
            auto press = QTest::touchEvent(window.get(), touch);
            for (int f = 0; f < fingers; ++f)
                press.press(f, at[static_cast<std::size_t>(f)], window.get());
            press.commit();
            advance(0.05, false);
            auto move = QTest::touchEvent(window.get(), touch);
            for (int f = 0; f < fingers; ++f)
                move.move(f, at[static_cast<std::size_t>(f)] + QPoint(12, -8), window.get());
            move.commit();
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
                window->tabs()->tapTab(std::uniform_int_distribution<int>(0, 4)(rng));
            auto release = QTest::touchEvent(window.get(), touch);
            for (int f = 0; f < fingers; ++f)
                release.release(f, at[static_cast<std::size_t>(f)] + QPoint(12, -8), window.get());
            release.commit();
        } else if (kind < 72) {
            // Ctrl+wheel is the pinch.
            const Qt::KeyboardModifiers modifiers =
                std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? Qt::ControlModifier : Qt::NoModifier;
            QWheelEvent wheel(QPointF(local), QPointF(window->mapToGlobal(p)), {}, QPoint(0, 120 * (kind % 2 ? 1 : -1)),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
        } else if (kind < 88) {
            const Qt::Key key = kKeys[std::uniform_int_distribution<std::size_t>(0, std::size(kKeys) - 1)(rng)];
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            QTest::keyClick(focus, key);
        } else if (kind < 91) {
            window->resize(kSizes[std::uniform_int_distribution<std::size_t>(0, std::size(kSizes) - 1)(rng)]);
        } else if (kind < 96) {
            fromOutside();
        } else {
            window->tabs()->tapTab(std::uniform_int_distribution<int>(0, 4)(rng));
        }
        advance(std::uniform_real_distribution<double>(0.0, 0.25)(rng), kind % 3 == 0);
    }

    test::AppHarness h;
    ScopedUiScheduler scope;
    std::unique_ptr<AppShellHost> host;
    std::unique_ptr<MainWindow> window;
    QPointingDevice* touch = nullptr;
    std::mt19937 rng{envNumber("OV_MONKEY_SEED", kDefaultSeed)};
    std::vector<std::string> hostileFiles;
    QLocalSocket companion;
    int commandsSent = 0;
    qsizetype refusals = 0;   ///< error replies the companion got
    float loudestOut = 0.0f;  ///< the loudest output sample since it was last reset
};

TEST_F(RandomInput, NoCrashHangOrHangingNote) {
    const std::uint32_t events = envNumber("OV_MONKEY_EVENTS", kDefaultEvents);
    for (std::uint32_t i = 0; i < events; ++i)
        oneEvent();

    // Let go of everything: close what is presented, leave the pages, stop what plays on purpose.
    while (Presentation* top = Presentation::top(window.get()))
        top->dismiss(false), QApplication::processEvents();
    window->tabs()->tapTab(MainTabBarController::SettingsTab);
    window->tabs()->tapTab(MainTabBarController::AnalysisTab);
    h.app->metronome().setMetronomeEnabled(false);
    h.app->drones().setDroneSequenceActive(false);
    advance(5.0, false);

    // The companion's hostile commands were answered with refusals.
    EXPECT_GT(commandsSent, 0);
    EXPECT_GT(refusals, 0);
    // Whatever came in, what the settings hold is what they load.
    OVConfig reread;
    ASSERT_TRUE(reread.loadConfigText(h.app->globals().config.configText()));
    EXPECT_EQ(reread.configText(), h.app->globals().config.configText());
    EXPECT_GE(h.app->globals().config.tempo->bpm(), 1.0);
    EXPECT_LE(h.app->globals().config.tempo->bpm(), 1000.0);

    loudestOut = 0.0f;
    advance(0.5, false);
    // The faint noise that keeps wireless headphones awake stays (about -76 dB); a note would be far above -54 dB.
    EXPECT_LT(loudestOut, 2e-3f) << "a note still sounds after every input was let go";
}

}  // namespace
