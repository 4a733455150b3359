// What every reader of the model does with a file it can't use, and the safety steps of the two main files.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "model/OVConfig.h"
#include "model/PersistedFile.h"
#include "support/TempDir.h"

namespace ov {
namespace {

OVConfig configWithContent() {
    OVConfig c;
    c.tempo.set(87.5);
    c.patchname.set("Oboe");
    auto& g = c.insertMetroGroup(0);
    g.name = "Set";
    MetroPreset p(301, 110);
    p.name = "Jig";
    p.tempoMap.front().tempo = 96.0;
    p.tempoMap.front().starting_tempo = 90.0;
    g.addPreset(p);
    auto& d = c.insertDroneGroup(0);
    d.name = "Ex";
    DroneSequencePreset e;
    e.name = "Long tones";
    e.default_tempo = 80.0;
    e.sequence.events.emplace(QuilAudio::DroneNotePos{0, 0.0}, QuilAudio::DroneNote{});
    d.addPreset(e);
    c.droneSequencePreset.name = "own";
    c.automatePreset.overallTimeLimit = 300.0;
    return c;
}

// One reader of the model: what it reads, the text of a good file for it, and a snapshot of everything it may
// change, so that a refused file can be shown to leave the object as it was.
struct Reader {
    const char* name;
    std::function<std::string(const OVConfig&)> goodText;
    std::function<bool(OVConfig&, std::string_view)> read;
    std::function<std::string(const OVConfig&)> state;
};

std::vector<Reader> readers() {
    auto allState = [](const OVConfig& c) {
        return c.configText() + c.metPresetsText() + c.dronePresetsText() + c.automatePresetsText();
    };
    return {
        {"config", [](const OVConfig& c) { return c.configText(); },
         [](OVConfig& c, std::string_view t) { return c.loadConfigText(t); }, allState},
        {"met presets", [](const OVConfig& c) { return c.metPresetsText(); },
         [](OVConfig& c, std::string_view t) { return c.loadMetPresetsText(t); }, allState},
        {"drone presets", [](const OVConfig& c) { return c.dronePresetsText(); },
         [](OVConfig& c, std::string_view t) { return c.loadDronePresetsText(t); }, allState},
        {"automation", [](const OVConfig& c) { return c.automatePresetsText(); },
         [](OVConfig& c, std::string_view t) { return c.loadAutomatePresetsText(t); }, allState},
        {"set list", [](const OVConfig& c) { return c.metroGroups.front().toText(); },
         [](OVConfig& c, std::string_view t) { return c.metroGroups.front().loadFromText(t); }, allState},
        {"exercise group", [](const OVConfig& c) { return c.droneGroups.front().toText(); },
         [](OVConfig& c, std::string_view t) { return c.droneGroups.front().loadFromText(t); }, allState},
        {"exercise", [](const OVConfig& c) { return c.droneSequencePreset.toText(); },
         [](OVConfig& c, std::string_view t) { return c.droneSequencePreset.loadFromText(t); }, allState},
    };
}

std::string randomBytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (auto& ch : s)
        ch = static_cast<char>(rng() & 0xff);
    return s;
}

TEST(ModelFiles, UnusableFilesAreRefusedAndChangeNothing) {
    std::mt19937 rng(7);
    for (const auto& reader : readers()) {
        OVConfig c = configWithContent();
        const std::string good = reader.goodText(c);
        const std::string before = reader.state(c);
        const std::vector<std::pair<std::string, std::string>> bad = {
            {"empty", ""},
            {"blank", "  \n\t "},
            {"truncated", good.substr(0, good.size() / 2)},
            {"truncated at the end", good.substr(0, good.size() - 3)},
            {"another root", "<?xml version=\"1.0\"?><Scales><Scale name=\"x\"/></Scales>"},
            {"random bytes", randomBytes(rng, 4096)},
            {"entities", "<!DOCTYPE x [<!ENTITY e \"boom\">]><OVConfig tempo=\"&e;\"/>"},
        };
        for (const auto& [what, text] : bad) {
            EXPECT_FALSE(reader.read(c, text)) << reader.name << ": " << what;
            EXPECT_EQ(reader.state(c), before) << reader.name << ": " << what;
        }
    }
}

TEST(ModelFiles, MissingFilesAreRefused) {
    test::TempDir dir;
    OVConfig c = configWithContent();
    const std::string before = c.configText() + c.metPresetsText();
    EXPECT_FALSE(c.loadConfig(dir / ".config.xml"));
    EXPECT_FALSE(c.loadMetPresets(dir / ".met_presets.xml"));
    EXPECT_FALSE(c.loadDronePresets(dir / ".drone_presets.xml"));
    EXPECT_FALSE(c.loadAutomatePresets(""));
    EXPECT_FALSE(c.metroGroups.front().loadFromFile(dir / "none.ovtmetgroup"));
    EXPECT_EQ(c.configText() + c.metPresetsText(), before);
    EXPECT_FALSE(c.saveConfig(dir / "no such folder" / ".config.xml"));
}

// A seeded mutation loop over good files of every reader, bounded in count and time: no input may crash a reader,
// and what a reader accepts must write out and read back to the same text.
TEST(ModelFiles, MutatedFilesNeverBreakAReader) {
    std::mt19937 rng(20261228);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    const char* fragments[] = {"<",           ">",
                               "/>",          "\"",
                               "=\"-1\"",     "=\"nan\"",
                               "=\"1e999\"",  "&amp;",
                               "&#0;",        "<MetroPreset>",
                               "</MeterMap>", "<Note bar=\"0\" beat=\"0\"/>",
                               "\xff\xfe",    "\xc3"};
    for (const auto& reader : readers()) {
        const OVConfig source = configWithContent();
        const std::string good = reader.goodText(source);
        for (int i = 0; i < 1500 && std::chrono::steady_clock::now() < deadline; ++i) {
            std::string text = good;
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = rng() % text.size();
                switch (rng() % 4) {
                    case 0:
                        text[at] = static_cast<char>(rng() & 0xff);
                        break;
                    case 1:
                        text.erase(at, 1 + rng() % 16);
                        break;
                    case 2:
                        text.insert(at, fragments[rng() % std::size(fragments)]);
                        break;
                    default:
                        text.insert(at, text.substr(rng() % text.size(), rng() % 64));
                        break;
                }
            }
            OVConfig c = configWithContent();
            if (reader.read(c, text)) {
                const std::string once = reader.goodText(c);
                OVConfig again = configWithContent();
                ASSERT_TRUE(reader.read(again, once)) << reader.name;
                EXPECT_EQ(reader.goodText(again), once) << reader.name;
            }
        }
    }
}

// A number that reads but means nothing (a subnormal, a tempo between "unset" and the slowest beat) is refused when
// it is read, like one out of range: every reader, every numeric attribute of its file.
TEST(ModelFiles, NumbersThatMeanNothingAreRefusedWhenRead) {
    const std::regex number("=\"-?[0-9][^\"]*\"");
    const std::regex written("([a-zA-Z_]+)=\"(-?[0-9][^\"]*)\"");
    for (const char* hostile : {"1e-320", "-4.9e-324", "0.000001"}) {
        for (const auto& reader : readers()) {
            OVConfig c = configWithContent();
            std::string text = std::regex_replace(reader.goodText(c), number, std::string("=\"") + hostile + "\"");
            text = std::regex_replace(text, std::regex("<\\?xml version=\"[^\"]*\""), "<?xml version=\"1.0\"");
            ASSERT_TRUE(reader.read(c, text)) << reader.name << " " << hostile;
            const std::string out = reader.goodText(c);
            for (std::sregex_iterator it(out.begin(), out.end(), written), end; it != end; ++it) {
                const std::string name = (*it)[1];
                const double value = std::strtod((*it)[2].str().c_str(), nullptr);
                EXPECT_NE(std::fpclassify(value), FP_SUBNORMAL)
                    << reader.name << " " << hostile << ": " << name << "=" << value;
                if (name == "tempo" || name == "starting_tempo" || name == "default_tempo") {
                    EXPECT_TRUE(value == 0.0 || value >= 1.0) << reader.name << " " << hostile << ": " << name;
                }
            }
        }
    }
}

// A number with something after it ("0x10", "12 bpm") is no number: it reads as a word in its place does, not as
// the 0 or 12 at its start (a set list of such values played at a silent tempo).
TEST(ModelFiles, NumbersWithSomethingAfterThemReadAsNoNumber) {
    const std::regex number(" ([a-zA-Z_]+)=\"-?[0-9][^\"]*\"");
    for (const char* hostile : {"0x10", "12 bpm", "1.5.5"}) {
        for (const auto& reader : readers()) {
            OVConfig c = configWithContent();
            const std::string good = reader.goodText(c);
            // The declaration keeps its version; every number after it is edited.
            const std::size_t body = good.starts_with("<?xml") ? good.find("?>") + 2 : 0;
            const auto edited = [&](const std::string& value) {
                return good.substr(0, body) +
                       std::regex_replace(good.substr(body), number, std::string(" $1=\"") + value + "\"");
            };
            OVConfig withHostile = configWithContent(), withWord = configWithContent();
            const bool read = reader.read(withHostile, edited(hostile));
            ASSERT_EQ(read, reader.read(withWord, edited("x"))) << reader.name << " " << hostile;
            const std::string a = reader.goodText(withHostile), b = reader.goodText(withWord);
            const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
            EXPECT_TRUE(a == b) << reader.name << " " << hostile << ": "
                                << a.substr(std::size_t(std::max<std::ptrdiff_t>(0, at - 60)), 120);
        }
    }
}

// What a file builds stays bounded in memory: a file of more presets or events (exercise notes, map entries) than a
// file may hold is refused before they are made (the limit itself still loads), and so is a document of a million empty
// elements.
TEST(ModelFiles, FilesOfMoreRecordsThanAFileMayHoldAreRefused) {
    const auto setList = [](std::size_t presets) {
        std::string text = "<?xml version=\"1.0\"?><MetroPresetGroup name=\"Big\">";
        for (std::size_t i = 0; i < presets; ++i)
            text += "<MetroPreset/>";
        return text + "</MetroPresetGroup>";
    };
    MetronomePresetGroup group;
    EXPECT_TRUE(group.loadFromText(setList(OVConfig::kMaxPresetsPerFile)));
    EXPECT_EQ(group.count(), static_cast<int>(OVConfig::kMaxPresetsPerFile));
    group = MetronomePresetGroup{};
    EXPECT_FALSE(group.loadFromText(setList(OVConfig::kMaxPresetsPerFile + 1)));
    EXPECT_EQ(group.count(), 0);
    // One preset whose tempo and meter maps together hold one entry more than a file may.
    std::string maps = "<?xml version=\"1.0\"?><MetroPresetGroup name=\"Maps\"><MetroPreset><TempoMap>";
    const std::size_t tempos = OVConfig::kMaxEventsPerFile / 2;
    for (std::size_t i = 0; i < tempos; ++i)
        maps += "<MetroTempoMapInfo/>";
    maps += "</TempoMap><MeterMap>";
    for (std::size_t i = tempos; i <= OVConfig::kMaxEventsPerFile; ++i)
        maps += "<MetroMeterMapInfo/>";
    maps += "</MeterMap></MetroPreset></MetroPresetGroup>";
    EXPECT_FALSE(group.loadFromText(maps));
    EXPECT_EQ(group.count(), 0);

    std::string exercise = "<?xml version=\"1.0\"?><DroneSequencePreset name=\"Long\"><DroneSequence>";
    for (std::size_t i = 0; i <= OVConfig::kMaxEventsPerFile; ++i)
        exercise += "<Note bar=\"" + std::to_string(i) + "\" beat=\"0\"/>";
    exercise += "</DroneSequence></DroneSequencePreset>";
    DroneSequencePreset preset;
    EXPECT_FALSE(preset.loadFromText(exercise));
    EXPECT_TRUE(preset.sequence.events.empty());

    std::string empty = "<?xml version=\"1.0\"?><OVConfig>";
    for (int i = 0; i < 1000001; ++i)
        empty += "<a/>";
    empty += "</OVConfig>";
    OVConfig c;
    EXPECT_FALSE(c.loadConfigText(empty));
}

TEST(PersistedFile, LoadFallsBackToTheLastGoodBackup) {
    test::TempDir dir;
    const auto main = dir / ".config.xml";
    const auto backup = dir / ".config_backup.xml";
    OVConfig good;
    good.tempo.set(66.0);
    ASSERT_TRUE(good.saveConfig(main));

    OVConfig c;
    auto read = [&](const std::filesystem::path& p) { return c.loadConfig(p); };
    ASSERT_TRUE(loadWithBackup(main, backup, read));
    EXPECT_EQ(c.tempo->bpm(), 66.0);
    std::string copy;
    ASSERT_TRUE(readFile(backup, copy));
    std::string original;
    ASSERT_TRUE(readFile(main, original));
    EXPECT_EQ(copy, original);

    // A damaged main file: the backup's settings are read and the damaged file stays.
    ASSERT_TRUE(writeFileAtomically(main, "<OVConfig tempo=\"90\""));
    OVConfig fresh;
    auto readFresh = [&](const std::filesystem::path& p) { return fresh.loadConfig(p); };
    EXPECT_TRUE(loadWithBackup(main, backup, readFresh));
    EXPECT_EQ(fresh.tempo->bpm(), 66.0);
    ASSERT_TRUE(readFile(main, copy));
    EXPECT_EQ(copy, "<OVConfig tempo=\"90\"");

    // First launch: nothing to read, no backup made.
    test::TempDir empty;
    OVConfig first;
    auto readFirst = [&](const std::filesystem::path& p) { return first.loadConfig(p); };
    EXPECT_FALSE(loadWithBackup(empty / ".config.xml", empty / ".config_backup.xml", readFirst));
    EXPECT_FALSE(std::filesystem::exists(empty / ".config_backup.xml"));
}

TEST(PersistedFile, AFailedSaveLeavesThePreviousFile) {
    test::TempDir dir;
    const auto file = dir / ".met_presets.xml";
    OVConfig c = configWithContent();
    auto save = [&](const std::filesystem::path& p) { return c.saveMetPresets(p); };

    // First save: the file appears and no ".bak" is left behind.
    ASSERT_TRUE(saveWithTemporaryCopy(file, save));
    EXPECT_FALSE(std::filesystem::exists(temporaryCopyPath(file)));
    std::string before;
    ASSERT_TRUE(readFile(file, before));

    // A writer that leaves half a file and fails, as a full disk would.
    auto failing = [](const std::filesystem::path& p) {
        std::ofstream(p, std::ios::trunc) << "<OVMetronomePresets><MetroPresetGroup";
        return false;
    };
    EXPECT_FALSE(saveWithTemporaryCopy(file, failing));
    std::string after;
    ASSERT_TRUE(readFile(file, after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(std::filesystem::exists(temporaryCopyPath(file)));
}

}  // namespace
}  // namespace ov
