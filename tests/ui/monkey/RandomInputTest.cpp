// Seeded random input over the whole window of a real application on the simulated device: clicks, right and
// double clicks, Shift-clicks, drags, long presses, touches, wheels with and without Ctrl, keys, resizes and tab
// changes on every page and on the screens they open (the set-list and preset editors, the drone-sequence editor,
// the exercise groups, the exercise assistant, the score screen and its options), on the sheet-music overlay and on
// the external page of a second screen that comes and goes; and from outside, hostile files (lying or cut sound
// files, archives whose entries climb out, FIFOs, folders and links to /dev/zero under file names, in the
// recordings too; set lists, exercise groups, exercises, MusicXML-like scores and PDFs that are damaged, cut short,
// of huge counts, wrong types, deep nesting, odd encodings, numbers that mean nothing and names with path
// separators), links and actions handed over as a later launch would, and hostile commands and bytes on the
// companion's socket; and screens closed under the sheets, menus and editors they opened. Nothing may crash or
// hang, nothing outside the program's folders may change, what the settings hold must load again, nothing that a
// closed screen opened may still show, and once every input is let go and the pages are left, no note may still
// sound. OV_MONKEY_SEED and OV_MONKEY_EVENTS choose a longer run by hand (OV_MONKEY_DOCUMENTS, how many hostile
// documents of each kind are made).

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/MidiParts.h"
#include "app/RemoteCommands.h"
#include "app/TunerAppDelegate.h"
#include "app/links/LinkParts.h"
#include "app/transport/PlaybackTransport.h"
#include "base/FileIO.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "model/OVConfig.h"
#include "support/HostileDocuments.h"
#include "support/app/AppHarness.h"
#include "ui/analysis/ExternalDisplayPage.h"
#include "ui/common/Screens.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/FakeScreenList.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/settings/midi/MidiSettingsScreen.h"
#include "ui/settings/midi/RemoteControlScreens.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/ExternalDisplay.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/OverlayHost.h"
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

#include <zip.h>
#include <fstream>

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
constexpr int kDefaultDocuments = 3;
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
        screens.add("main", QRect(QPoint(0, 0), kSizes[0]));
        external = std::make_unique<ExternalDisplay>(
            screens, h.app->globals().config, window.get(),
            [this](QWidget* parent) { return new ExternalDisplayPage(makeExternalDisplayServices(*h.app), parent); });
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
        writeFileAtomically(dir / "hex.ovtmetgroup",
                            "<?xml version=\"1.0\"?><MetroPresetGroup name=\"Hex\"><MetroPreset usetempo=\"0x10\">"
                            "<TempoMap><MetroTempoMapInfo tempo=\"0x10\" starting_tempo=\"0x10\"/></TempoMap>"
                            "</MetroPreset></MetroPresetGroup>");
        writeFileAtomically(dir / "eleven.ovtemp",
                            R"({"temperaments": [{"name": "X", "intervals": [0,0,0,0,0,0,0,0,0,0,0]}]})");
        makeHostileAudio(dir);
        makeHostileArchives(dir);
        makeHostileDocuments(dir);
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            hostileFiles.push_back(entry.path().string());
        hostileFiles.push_back((dir / "missing.ovtex").string());
        hostileFiles.push_back((dir / "missing.wav").string());
        makeHostileTakes();
    }

    /// Documents of every kind the program reads, made from the seed: set lists, exercise groups, exercises and
    /// MusicXML-like scores to be handed over, PDFs for the overlay too.
    void makeHostileDocuments(const std::filesystem::path& dir) {
        test::HostileDocuments make(rng());
        const auto documents = envNumber("OV_MONKEY_DOCUMENTS", kDefaultDocuments);
        for (std::uint32_t i = 0; i < documents; ++i) {
            const std::string n = std::to_string(i);
            writeFileAtomically(dir / ("set-" + n + ".ovtmetgroup"), make.setList());
            writeFileAtomically(dir / ("group-" + n + ".ovtexgroup"), make.exerciseGroup());
            writeFileAtomically(dir / ("exercise-" + n + ".ovtex"), make.exercise());
            writeFileAtomically(dir / ("score-" + n + (i % 2 ? ".xml" : ".musicxml")), make.musicXml());
            const auto pdf = dir / ("sheet-" + n + (i % 2 ? ".PDF" : ".pdf"));
            writeFileAtomically(pdf, make.pdf());
            hostilePdfs.push_back(pdf.string());
            DroneSequencePreset exercise;
            if (exercise.loadFromText(make.exercise())) hostileExercises.push_back(exercise);
        }
        hostilePdfs.push_back((dir / "noise.txt").string());
        hostilePdfs.push_back((dir / "fifo.ovtex").string());
        hostilePdfs.push_back((dir / "zero.wav").string());
        hostilePdfs.push_back((dir / "missing.pdf").string());
    }

    /// A WAV header: `dataBytes` is what it claims, whatever follows it.
    static std::string wavHeader(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                 std::uint32_t dataBytes, std::uint32_t fmtBytes = 16) {
        std::string h = "RIFF";
        const auto put = [&h](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                h += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put(36 + dataBytes, 4);
        h += "WAVEfmt ";
        put(fmtBytes, 4), put(1, 2), put(channels, 2), put(rate, 4);
        put(rate * channels * (bits / 8u), 4), put(static_cast<std::uint32_t>(channels * (bits / 8u)), 2), put(bits, 2);
        h += "data";
        put(dataBytes, 4);
        return h;
    }

    /// Sound files that lie or are no sound at all: headers that claim what isn't there (more data than the file,
    /// no rate, 65,535 channels, a format chunk of 4 GB), a header cut short, a good take followed by a megabyte of
    /// noise, noise under every sound extension (behind a FLAC or Ogg signature too), a folder, a FIFO and a link to
    /// /dev/zero under sound names.
    void makeHostileAudio(const std::filesystem::path& dir) {
        std::string second(44100 * 2, '\0');
        for (std::size_t i = 0; i < second.size(); i += 2)
            second[i + 1] = static_cast<char>(std::sin(static_cast<double>(i) * 0.03) * 100.0);
        std::string noise(1 << 20, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng());
        const std::pair<const char*, std::string> files[] = {
            {"claims-more.wav", wavHeader(44100, 1, 16, 0x7FFFFFF0u) + second.substr(0, 1000)},
            {"no-rate.wav", wavHeader(0, 0, 0, 4000) + std::string(4000, '\x40')},
            {"many-channels.wav", wavHeader(44100, 65535, 16, 65535 * 4) + std::string(65535 * 4, '\x01')},
            {"huge-format.wav", wavHeader(44100, 1, 16, 1000, 0xFFFFFFF0u) + std::string(1000, '\0')},
            {"cut.wav", wavHeader(44100, 1, 16, 44100).substr(0, 30)},
            {"trailing.wav", wavHeader(44100, 1, 16, static_cast<std::uint32_t>(second.size())) + second + noise},
            {"noise.aif", noise.substr(0, 8192)},
            {"noise.m4a", noise.substr(8192, 8192)},
            {"noise.caf", noise.substr(16384, 8192)},
            {"riff-noise.wav", "RIFF" + noise.substr(0, 4) + "WAVE" + noise.substr(24576, 4096)},
            {"flac-noise.flac", "fLaC" + noise.substr(32768, 8192)},
            {"ogg-noise.ogg", "OggS" + noise.substr(40960, 8192)},
            {"noise.opus", noise.substr(49152, 8192)},
        };
        for (const auto& [name, bytes] : files)
            writeFileAtomically(dir / name, bytes);
        // Names the recordings must make their own (hidden, not UTF-8, at the file system's limit), and a take of
        // the program's own layout cut off before its header said what it holds.
        const std::string good = wavHeader(44100, 1, 16, static_cast<std::uint32_t>(second.size())) + second;
        for (const std::string& name :
             {std::string(".hidden.wav"), std::string("bad \xff\xfe name.wav"), std::string(251, 'n') + ".wav"})
            std::ofstream(dir / name, std::ios::binary) << good;
        std::string cutTake = "RIFF";
        for (const char c :
             std::string("\x24\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x20\0data"
                         "\0\0\0\0",
                         40))
            cutTake.push_back(c);
        cutTake += std::string(4 * 13230, '\0');
        std::ofstream(dir / "cut-take.wav", std::ios::binary) << cutTake;
        std::filesystem::create_directories(dir / "folder.wav");
        ::mkfifo((dir / "fifo.m4a").c_str(), 0600);
        std::filesystem::create_symlink("/dev/zero", dir / "zero.wav");
    }

    /// Archives whose entries climb out or lie: "../" and absolute names, a lying take, an archive inside the
    /// archive, and 32 MB of zeros that pack into a few kilobytes.
    void makeHostileArchives(const std::filesystem::path& dir) {
        const auto zip = [](const std::filesystem::path& path,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
            zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
            ASSERT_NE(z, nullptr);
            for (const auto& [name, bytes] : entries) {
                zip_fileinfo info{};
                ASSERT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                                Z_DEFAULT_COMPRESSION, 1),
                          ZIP_OK);
                ASSERT_EQ(zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
                ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
            }
            ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
        };
        const std::string lying = wavHeader(44100, 2, 16, 0x7FFFFFF0u) + std::string(64, '\x10');
        zip(dir / "climb.zip", {{"../../escape.wav", lying},
                                {"/tmp/absolute.ovtex", "x"},
                                {"sets/../../x.ovtmetgroup", "<x/>"},
                                {"ok/lying.wav", lying},
                                {"ok/cut.ovtmetgroup", "<?xml version=\"1.0\"?><MetroPresetGroup name=\"x\"><Me"}});
        zip(dir / "zeros.zip", {{"zeros.wav", wavHeader(44100, 1, 16, 32u << 20) + std::string(32u << 20, '\0')}});
        std::string inner;
        {
            zip(dir / "inner.zip", {{"inner/lying.wav", lying}});
            readFile(dir / "inner.zip", inner);
            std::filesystem::remove(dir / "inner.zip");
        }
        zip(dir / "nested.zip", {{"nested.zip", inner}, {"again/nested.zip", inner}});
        // Hundreds of broken entries: the alert counts them rather than list them all.
        std::vector<std::pair<std::string, std::string>> broken;
        for (int i = 0; i < 500; ++i)
            broken.emplace_back("broken/" + std::to_string(i) + ".ovtmetgroup", "<MetroPresetGroup");
        zip(dir / "broken.zip", broken);
    }

    /// The recordings store holds a lying take of every kind, a FIFO, a folder and a link to /dev/zero under take
    /// names, and links that lead out of it to a folder and a take that nothing may touch.
    void makeHostileTakes() {
        const auto store = h.documents() / "Recordings";
        std::filesystem::create_directories(store / "Lessons");
        std::filesystem::create_directories(outside);
        writeFileAtomically(outside / "keep.wav", wavHeader(8000, 1, 8, 8000) + std::string(8000, '\x80'));
        for (const char* name : {"claims-more.wav", "no-rate.wav", "many-channels.wav", "huge-format.wav", "cut.wav",
                                 "trailing.wav", "noise.m4a", "riff-noise.wav", "noise.wav"})
            std::filesystem::copy_file(h.dir / "hostile" / name, store / name);
        std::filesystem::copy_file(h.dir / "hostile" / "cut.wav", store / "Lessons" / "cut.wav");
        std::filesystem::create_directories(store / "folder.wav");
        ::mkfifo((store / "fifo.wav").c_str(), 0600);
        std::filesystem::create_symlink("/dev/zero", store / "zero.wav");
        std::filesystem::create_symlink(outside, store / "Elsewhere");
        std::filesystem::create_symlink(outside / "keep.wav", store / "keep.wav");
        writeFileAtomically(store / ".hidden.wav", "RIFF");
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
        // What the companion was answered so far; a connection the program dropped is made again.
        refusals += companion.readAll().count("\"error\"");
        if (companion.state() != QLocalSocket::ConnectedState) {
            companion.abort();
            companion.connectToServer(QString::fromStdString(h.app->links().watchSocketPath().string()));
            companion.waitForConnected(1000);
        }
        const int which = std::uniform_int_distribution<int>(0, 6)(rng);
        if (which == 3) {
            // A take of the store, or a file from anywhere, loaded as the browser would.
            h.app->transport().setupPlayingFile(
                hostileFiles[std::uniform_int_distribution<std::size_t>(0, hostileFiles.size() - 1)(rng)]);
            return;
        }
        if (which == 4) {
            // A second launch's action, known or not.
            static const char* actions[] = {
                "startRecording", "stopRecording", "startPlayback", "stopPlayback", "showAnalysis", "startMet", "x", "",
                "../showTuner",   "STARTMET"};
            h.app->links().performAction(QString::fromLatin1(
                actions[std::uniform_int_distribution<std::size_t>(0, std::size(actions) - 1)(rng)]));
            return;
        }
        if (which == 5) {
            companionLine();
            return;
        }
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
                "setTempo",      "setMetVol",      "setMetAcc",      "setMeter",        "setSubdiv",
                "setMetroGroup", "setPresetIndex", "startSoundNote", "stopSoundNote",   "metroOn",
                "metroOff",      "activate",       "getMetro",       "autoAdvSingle",   "x",
                "deactivate",    "getTuner",       "getMetroGroups", "getCurrentGroup", "showingMetroPreset",
                "showingSound",  "autoAdvOn",      "autoAdvOff"};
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
    }
    /// Whatever a companion may send that is no command: a line longer than any command, bytes that are no
    /// text, JSON that is no dictionary or nests deeply, a command without a name.
    void companionLine() {
        QByteArray line;
        switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
            case 0:
                line = QByteArray(std::uniform_int_distribution<int>(1 << 10, 1 << 21)(rng), 'x') + '\n';
                break;
            case 1:
                for (int i = 0; i < 512; ++i)
                    line += static_cast<char>(rng());
                line += '\n';
                break;
            case 2:
                line = QByteArray(2000, '[') + QByteArray(2000, ']') + '\n';
                break;
            case 3:
                line = "[1, 2, {\"command\": \"metroOn\"}]\n\"metroOn\"\nnull\n";
                break;
            default:
                line = "{\"command\": null, \"value\": 1}\n{\"command\": [\"setTempo\"], \"value\": 90}\n";
                break;
        }
        companion.write(line);
    }

    /// Presents a screen over the window in a stack of its own, unless it comes in one.
    void present(ViewController* screen) {
        if (!screen) return;
        Presentation::fullScreen(
            qobject_cast<NavigationController*>(screen) ? screen : new NavigationController(screen), window.get());
    }
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }
    /// A set list that exists (the basic page's group among them) and a preset of it, or -1 when it has none.
    std::pair<int, int> somePreset() {
        MetronomeGroupDocument& groups = h.app->groups();
        const int group = pick(MetronomeGroupDocument::kBasicGroup, groups.groupCount() - 1);
        const int presets = groups.group(group).count();
        return {group, presets > 0 ? pick(0, presets - 1) : -1};
    }
    /// The stand-alone exercise, or a set-list preset's.
    ExerciseTarget someExercise() {
        const auto [group, preset] = somePreset();
        return pick(0, 1) == 0 || group < 0 || preset < 0 ? ExerciseTarget{} : ExerciseTarget{group, preset};
    }

    /// The editors: a set list, a preset, an exercise's sequence or start key, the exercise groups, the assistant,
    /// or a score of the working exercise or of a hostile one that loaded, as the exercise screens ask for it.
    void openEditor() {
        MainTabBarController& tabs = *window->tabs();
        switch (pick(0, 7)) {
            case 0:
                present(tabs.makeSetListEditor(somePreset().first));
                break;
            case 1:
                if (const auto [group, preset] = somePreset(); preset >= 0)
                    present(tabs.makePresetEditor(group, preset));
                break;
            case 2:
                present(tabs.makeDroneSequenceEditor(someExercise()));
                break;
            case 3:
                present(tabs.makeExerciseStartKeyOptions(someExercise()));
                break;
            case 4: {
                const int groups = h.app->globals().config.droneGroupCount();
                present(groups > 0 && pick(0, 1) ? tabs.makeExerciseGroup(pick(0, groups - 1), someExercise())
                                                 : tabs.makeExerciseGroups(someExercise()));
                break;
            }
            case 5:
                present(tabs.makeExerciseAssistant());
                break;
            default: {
                const DroneSequencePreset& exercise =
                    hostileExercises.empty() || pick(0, 1) == 0
                        ? h.app->globals().config.droneSequencePreset
                        : hostileExercises[std::size_t(pick(0, int(hostileExercises.size()) - 1))];
                ExerciseScoreRequest request;
                request.title = QString::fromStdString(exercise.name);
                request.durationScale = exerciseDurationScale(exercise);
                request.repeats = exercise.sequence.repeatCycle();
                present(tabs.makeExerciseScore(exercise, request));
                break;
            }
        }
    }

    /// The overlay shows a hostile document, or is switched on or off; the second screen comes, goes or changes
    /// its size, and its page is switched on or off, given another resolution or shown something else.
    void overlayOrExternal() {
        OVConfig& c = h.app->globals().config;
        switch (pick(0, 6)) {
            case 0:
            case 1:
                if (auto* overlay = window->tabs()->findChild<OverlayHost*>())
                    overlay->openPicked(
                        QString::fromStdString(hostilePdfs[std::size_t(pick(0, int(hostilePdfs.size()) - 1))]));
                break;
            case 2:
                c.doc_overlay_enabled.set(!c.doc_overlay_enabled);
                break;
            case 3:
                if (screens.screens().size() > 1)
                    screens.remove("tv");
                else
                    screens.add("tv", QRect(1024, 0, pick(0, 1) ? 1280 : 640, pick(0, 1) ? 720 : 480));
                break;
            case 4:
                c.external_video_enabled.set(!c.external_video_enabled);
                break;
            case 5:
                c.external_video_res.set(static_cast<ExternalVideoResolution>(pick(0, 2)));
                c.external_video_waveform_shown.set(pick(0, 1) == 1);
                c.external_video_spectrum_shown.set(pick(0, 1) == 1);
                break;
            default:
                // A click or a key on the external page, which has no pointer of its own but may get one.
                if (QWidget* tv = external->window()) {
                    const QPoint at(pick(0, std::max(0, tv->width() - 1)), pick(0, std::max(0, tv->height() - 1)));
                    QWidget* w = tv->childAt(at) ? tv->childAt(at) : tv;
                    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(tv, at));
                    QTest::keyClick(tv, kKeys[std::size_t(pick(0, int(std::size(kKeys)) - 1))]);
                }
                break;
        }
    }

    /// Something to look at that the tabs don't show: the recordings, the practice diary's screens, the streak
    /// greeting, the MIDI settings, the remote-control bindings or one of the tuner's option screens, opened over
    /// whatever is shown.
    void openScreen() {
        MainTabBarController& tabs = *window->tabs();
        switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
            case 0:
                if (ViewController* browser = tabs.makeRecordingsBrowser())
                    Presentation::fullScreen(new NavigationController(browser), window.get());
                break;
            case 1:
                tabs.showActivityStats(nullptr, Screens::kNoEvent);
                break;
            case 2:
                // A timed event that may or may not exist.
                tabs.showActivityStats(nullptr, std::uniform_int_distribution<int>(-1, 3)(rng));
                break;
            case 3:
                tabs.showStreakGreeting(std::uniform_int_distribution<int>(0, 1)(rng) == 0);
                break;
            case 4:
                Presentation::fullScreen(
                    new NavigationController(new MidiSettingsScreen(h.app->midi().manager(), h.app->globals().config)),
                    window.get());
                break;
            case 5:
            case 6:
                if (ViewController* screen = tabs.makeTunerOptionScreen(static_cast<TunerOptionScreen>(
                        std::uniform_int_distribution<int>(0, int(TunerOptionScreen::KeyboardDisplay))(rng))))
                    Presentation::fullScreen(new NavigationController(screen), window.get());
                break;
            default:
                Presentation::fullScreen(
                    new NavigationController(new RemoteControlBindingsScreen(h.app->remoteCommands().manager())),
                    window.get());
                break;
        }
    }

    /// While something shows over a screen, the screen goes under it: the screen on top of a stack below the
    /// topmost presentation is popped by its back button (as a shortcut or a screen reader may press it while a
    /// sheet shows), or a stack alone in its presentation closes. What the screens opened must go with them.
    void closeUnderSheet() {
        const QList<Presentation*> shown = Presentation::stackOf(window.get());
        if (shown.isEmpty()) return;
        std::vector<NavigationController*> under;
        for (NavigationController* nav : window->findChildren<NavigationController*>())
            if (!shown.last()->isAncestorOf(nav) && nav->isVisible()) under.push_back(nav);
        if (under.empty()) return;
        NavigationController* nav = under[std::uniform_int_distribution<std::size_t>(0, under.size() - 1)(rng)];
        if (nav->depth() > 1) {
            if (ViewController* leaving = nav->topController()) watchClosing(leaving);
            nav->bar()->backButton()->click();
        } else if (nav->presentation()) {
            watchClosing(nav);
            nav->dismiss(false);
        }
    }

    /// Remembers what a closing screen opened, to see that it all goes with it.
    void watchClosing(ViewController* screen) {
        for (Presentation* p : Presentation::stackOf(window.get()))
            if (p->openedFrom() && (p->openedFrom() == screen || screen->isAncestorOf(p->openedFrom())))
                closing.emplace_back(screen, p);
    }

    /// Nothing that a closed screen opened still shows once the screen is gone (it may slide out first).
    void expectNoOrphans() {
        for (const auto& [screen, p] : closing)
            EXPECT_TRUE(screen || !p || p->isDismissing()) << "a presentation outlived the screen that opened it";
        std::erase_if(closing, [](const auto& watched) { return !watched.first || !watched.second; });
    }

    ~RandomInput() override {
        external.reset();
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
        } else if (kind < 82) {
            const Qt::Key key = kKeys[std::uniform_int_distribution<std::size_t>(0, std::size(kKeys) - 1)(rng)];
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            QTest::keyClick(focus, key);
        } else if (kind < 85) {
            window->resize(kSizes[std::uniform_int_distribution<std::size_t>(0, std::size(kSizes) - 1)(rng)]);
        } else if (kind < 91) {
            fromOutside();
        } else if (kind < 93) {
            openScreen();
        } else if (kind < 95) {
            openEditor();
        } else if (kind < 97) {
            overlayOrExternal();
        } else if (kind < 99) {
            closeUnderSheet();
        } else {
            window->tabs()->tapTab(std::uniform_int_distribution<int>(0, 4)(rng));
        }
        advance(std::uniform_real_distribution<double>(0.0, 0.25)(rng), kind % 3 == 0);
        expectNoOrphans();
    }

    test::AppHarness h;
    ScopedUiScheduler scope;
    std::unique_ptr<AppShellHost> host;
    std::unique_ptr<MainWindow> window;
    QPointingDevice* touch = nullptr;
    std::mt19937 rng{envNumber("OV_MONKEY_SEED", kDefaultSeed)};
    std::vector<std::string> hostileFiles;
    std::vector<std::string> hostilePdfs;               ///< for the overlay, with a few that are no PDF
    std::vector<DroneSequencePreset> hostileExercises;  ///< hostile exercises that the reader took
    FakeScreenList screens;
    std::unique_ptr<ExternalDisplay> external;
    const std::filesystem::path outside = h.dir / "outside";  ///< what links in the store lead to
    QLocalSocket companion;
    int commandsSent = 0;
    qsizetype refusals = 0;   ///< error replies the companion got
    float loudestOut = 0.0f;  ///< the loudest output sample since it was last reset
    /// Screens closed under what they opened, and what they opened.
    std::vector<std::pair<QPointer<ViewController>, QPointer<Presentation>>> closing;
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
    h.app->globals().config.doc_overlay_enabled.set(false);
    h.app->transport().stopPlaying();  // a take or file loaded and played on purpose plays on across the pages
    advance(5.0, false);

    // The companion's hostile commands were answered with refusals, the last one for certain (whether any of the
    // random ones was refused depends on the run: a cut line or a dropped connection is not answered).
    refusals += companion.readAll().count("\"error\"");
    EXPECT_GT(commandsSent, 0);
    if (companion.state() != QLocalSocket::ConnectedState) {
        companion.abort();
        companion.connectToServer(QString::fromStdString(h.app->links().watchSocketPath().string()));
        companion.waitForConnected(1000);
    }
    companion.write(R"({"command": "setTempo", "tempo": "fast"})"
                    "\n");
    for (int i = 0; i < 20 && companion.state() == QLocalSocket::ConnectedState; ++i) {
        advance(0.05, false);
        companion.waitForReadyRead(50);
        refusals += companion.readAll().count("\"error\"");
    }
    EXPECT_GT(refusals, 0);
    // Whatever came in, what the settings hold is what they load.
    OVConfig reread;
    ASSERT_TRUE(reread.loadConfigText(h.app->globals().config.configText()));
    EXPECT_EQ(reread.configText(), h.app->globals().config.configText());
    // And so do the set lists and exercises, whatever was imported and edited.
    ASSERT_TRUE(reread.loadMetPresetsText(h.app->globals().config.metPresetsText()));
    EXPECT_EQ(reread.metPresetsText(), h.app->globals().config.metPresetsText());
    ASSERT_TRUE(reread.loadDronePresetsText(h.app->globals().config.dronePresetsText()));
    EXPECT_EQ(reread.dronePresetsText(), h.app->globals().config.dronePresetsText());
    EXPECT_GE(h.app->globals().config.tempo->bpm(), 1.0);
    EXPECT_LE(h.app->globals().config.tempo->bpm(), 1000.0);

    // Whatever was deleted, moved or renamed in the recordings, what their links lead to is as it was.
    EXPECT_EQ(std::filesystem::file_size(outside / "keep.wav"), 8044u);
    std::vector<std::string> outsideNow;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
        outsideNow.push_back(entry.path().lexically_relative(outside).string());
    EXPECT_EQ(outsideNow, std::vector<std::string>{"keep.wav"});
    // No archive's entry climbed out of where imports go.
    EXPECT_FALSE(std::filesystem::exists(h.dir / "escape.wav"));
    EXPECT_FALSE(std::filesystem::exists(h.dir / "x.ovtmetgroup"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.ovtex"));

    loudestOut = 0.0f;
    advance(0.5, false);
    // The faint noise that keeps wireless headphones awake stays (about -76 dB); a note would be far above -54 dB.
    EXPECT_LT(loudestOut, 2e-3f) << "a note still sounds after every input was let go";
}

}  // namespace
