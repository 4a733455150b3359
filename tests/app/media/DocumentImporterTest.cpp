/*
 * Runs the document importer on real files in a temporary folder and checks three things after
 * each import: the result it returns, the files on disk and the collections in memory. Small
 * builders make the input as bytes or text, write it to a place outside the documents folder, in
 * it or in its Inbox, and hand the path to the importer. The place matters, because a received
 * file in Inbox may be removed after a good import while files elsewhere stay. The fixture owns
 * the collections and save callbacks that the importer works on, and one flag makes the saves
 * report failure.
 */
#include "app/media/DocumentImporter.h"
#include "app/media/RecordingsStore.h"

#include "base/FileIO.h"
#include "model/DroneSequencePreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/FolderContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <cmath>
#include <vector>

#include <fstream>

#include <zip.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace ov {
namespace {
namespace fs = std::filesystem;

// Twelve intervals are needed for a temperament to be accepted; a later test feeds the same shape
// with eleven and expects a refusal that mentions 12.
constexpr std::string_view kTemperamentJson =
    R"({"temperaments": [{"name": "Meantone Test", "shortname": "MT", "intervals": [0,0,0,0,0,0,0,0,0,0,0,0]}]})";

std::string contents(const fs::path& p) {
    std::string bytes;
    readFile(p, bytes);
    return bytes;
}

// Parent folders are made first so that tests can name nested paths freely. A failed ASSERT here
// returns from this helper but not from the test that called it, so the test goes on with the
// failure recorded.
void writeText(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(writeFileAtomically(p, text));
}

/// A valid sound file: 16-bit mono WAV at 8 kHz, by default a tenth of a second, of a ramp.
std::string wavBytes(std::uint32_t frames = 800) {
    std::string w;
    // Writes the lowest byte first, as RIFF wants, whatever the byte order of the machine: 8000 is
    // 0x1F40 and goes out as 40 1F 00 00.
    const auto u32 = [&w](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&w](std::uint16_t v) {
        w.push_back(static_cast<char>(v & 0xff));
        w.push_back(static_cast<char>(v >> 8));
    };
    w += "RIFF";
    // The RIFF size leaves out its own eight leading bytes: 36 bytes of header follow it, then two
    // bytes per frame. With 800 frames that is 1636, in a file of 1644 bytes.
    u32(36 + frames * 2);
    w += "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, one channel, 8000 frames a second, 16000 bytes a
    // second, 2 bytes a frame, 16 bits a sample. The sample rate therefore sits at byte 24, which
    // a later test overwrites, so the layout must not shift.
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    w += "data";
    u32(frames * 2);
    // The ramp climbs by 40 a frame. The default length ends at 799 * 40 = 31960, still a positive
    // 16-bit sample; longer files wrap round, which keeps them valid because any 16-bit value is a
    // sample.
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(i * 40));
    return w;
}

std::string metGroupText(const std::string& name) {
    MetronomePresetGroup g;
    g.name = name;
    // One default preset goes in so that the tests can tell a group that came through with its
    // content from an empty one: they expect a count of 1.
    g.addPreset(MetroPreset{});
    return g.toText();
}

std::string exerciseGroupText(const std::string& name) {
    DroneSequencePresetGroup g;
    g.name = name;
    // A fixed id, so that a test can check that the import carries it over along with the name.
    g._id = "abc";
    g.addPreset(DroneSequencePreset{});
    return g.toText();
}

// A single exercise without a group around it. The importer has to find a group for it, unlike the
// text of exerciseGroupText.
std::string exerciseText(const std::string& name) {
    DroneSequencePreset e;
    e.name = name;
    return e.toText();
}

/// Writes an archive with minizip directly, so that it can hold names our own writer refuses to make.
void writeZip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(p.parent_path());
    zipFile zip = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        // The entry name goes in exactly as given, including parts such as "../", which is what
        // the tests of refused archives depend on.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // The whole entry is written in one call, and minizip takes the length as an unsigned int,
        // hence the cast. The entries here are far below that limit.
        ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory at the end of the archive. Without it a reader finds no
    // entries, so an import must not start before this helper has returned.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Gives each test its own folders, collections and importer. Nothing carries over from one test to
// the next, so counts of groups and saves can be compared with values taken inside the test.
class DocumentImporterTest : public ::testing::Test {
protected:
    // Each save callback uses the comma operator: it counts the call, then returns saveOk as its
    // answer. The callbacks capture this and read the flag when they run, so a test can switch
    // failure on and off between imports.
    DocumentImporterTest()
        : importer(config, temperaments, {tmp / "Documents", tmp / "Documents"},
                   {[this] { return ++metSaves, saveOk; }, [this] { return ++exerciseSaves, saveOk; },
                    [this] { return ++temperamentSaves, saveOk; }}) {
        fs::create_directories(tmp / "Documents" / "Inbox");
        fs::create_directories(tmp / "Elsewhere");
        // A new group goes in at index count, which is the end of the list. Tests rely on this
        // when they look for the first imported group at the count they took before the import.
        importer.setMetronomeGroupAdder(
            [this](const MetronomePresetGroup& g) { config.insertMetroGroup(config.metroGroupCount()) = g; });
    }
    fs::path docs() const { return tmp / "Documents"; }
    fs::path inbox() const { return tmp / "Documents" / "Inbox"; }
    fs::path outside() const { return tmp / "Elsewhere"; }

    test::TempDir tmp;
    // The importer works on these two collections directly, so the tests read its effect from here
    // and need no getter on the importer.
    OVConfig config;
    QuilAudio::QuilUtility temperaments;
    int metSaves = 0, exerciseSaves = 0, temperamentSaves = 0;
    bool saveOk = true;
    // Declared last because members are built in order of declaration and destroyed in reverse:
    // the folder, both collections and the save flag exist before the importer and outlive it.
    DocumentImporter importer;
};

TEST(DocumentKindTest, ByExtensionWithoutCase) {
    // The last rows mark the edges: the whole extension must match, so "flacx" is not "flac", and
    // a bare "zip" or a name ending in a dot has no extension to go by.
    const std::vector<std::pair<std::string, DocumentKind>> rows = {
        {"a.zip", DocumentKind::Archive},
        {"a.ZIP", DocumentKind::Archive},
        {"a.wav", DocumentKind::Audio},
        {"a.AIFF", DocumentKind::Audio},
        {"a.m4a", DocumentKind::Audio},
        {"a.mp3", DocumentKind::Audio},
        {"a.mov", DocumentKind::Video},
        {"a.M4V", DocumentKind::Video},
        {"a.ovtmetgroup", DocumentKind::Settings},
        {"a.ovtex", DocumentKind::Settings},
        {"a.txt", DocumentKind::Settings},
        {"a.FLAC", DocumentKind::Audio},
        {"a.ogg", DocumentKind::Audio},
        {"a.opus", DocumentKind::Audio},
        {"a.flacx", DocumentKind::Unhandled},
        {"zip", DocumentKind::Unhandled},
        {"a.", DocumentKind::Unhandled},
    };
    for (const auto& [name, kind] : rows)
        EXPECT_EQ(documentKind(name), kind) << name;
    EXPECT_EQ(archiveEntryKind("x/y.flac"), ArchiveEntryKind::Media);
    EXPECT_EQ(archiveEntryKind("x/y.ogg"), ArchiveEntryKind::Media);
    EXPECT_EQ(archiveEntryKind("x.ovtexgroup"), ArchiveEntryKind::Exercise);
    // The extension of the last path component decides. A folder that is named like a settings
    // file does not turn the entries below it into settings.
    EXPECT_EQ(archiveEntryKind("x.ovtmetgroup/readme"), ArchiveEntryKind::Other);
}

TEST(PathIsInsideTest, ComparesWholeComponents) {
    test::TempDir tmp;
    fs::create_directories(tmp / "docs" / "sub");
    fs::create_directories(tmp / "docs-old");
    EXPECT_TRUE(pathIsInside(tmp / "docs", tmp / "docs" / "sub" / "a.wav"));
    // A trailing slash on the folder must not count as an extra, empty component.
    EXPECT_TRUE(pathIsInside(tmp / "docs/", tmp / "docs" / "a.wav"));
    // "docs-old" begins with the same letters as "docs", so a plain comparison of string prefixes
    // would wrongly answer yes here.
    EXPECT_FALSE(pathIsInside(tmp / "docs", tmp / "docs-old" / "a.wav"));
    // The path begins with docs as written, but ".." leads out of it again, so it has to be
    // resolved before it is compared.
    EXPECT_FALSE(pathIsInside(tmp / "docs", tmp / "docs" / ".." / "docs-old" / "a.wav"));
    // The link lies in docs but points to docs-old. A file reached through it is outside, which
    // shows that links are followed as well. The a.wav named here is never created, so the check
    // must also work for a file that does not exist.
    fs::create_directory_symlink(tmp / "docs-old", tmp / "docs" / "link");
    EXPECT_FALSE(pathIsInside(tmp / "docs", tmp / "docs" / "link" / "a.wav"));
}

TEST_F(DocumentImporterTest, UnhandledKindIsRefusedSilently) {
    writeText(outside() / "song.xyz", "x");
    const ImportResult r = importer.importFile(outside() / "song.xyz");
    // Not handled and without an alert differs from a failure: a file of a known kind that goes
    // wrong comes back as handled, with an alert, as MissingMediaReportsError shows.
    EXPECT_FALSE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.alert);
    EXPECT_TRUE(fs::exists(outside() / "song.xyz"));
}

// FLAC and Ogg sounds handed over on their own are taken in as they are inside an archive or from the import
// dialog: a whole one becomes a listed take; one that is damaged after its header is refused, with its name.
TEST_F(DocumentImporterTest, FlacAndOggSoundsAreTakenInLikeTheOthers) {
    fs::create_directories(outside());
    for (const auto& [name, format] : {std::pair{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                       std::pair{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}}) {
        SCOPED_TRACE(name);
        const fs::path file = outside() / name;
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = format;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<float> tone(44100);
        // One second of a 440 Hz sine at 0.3 of full scale, well clear of clipping. It gives both
        // encoders real sound to work on.
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 440.0 * i / 44100.0));
        sf_writef_float(f, tone.data(), static_cast<sf_count_t>(tone.size()));
        // Closing flushes the encoder and completes the file. It has to come before the import,
        // and before the bytes are read back for the cut copy.
        sf_close(f);
        const ImportResult r = importer.importFile(file);
        ASSERT_TRUE(r.ok) << (r.alert ? r.alert->message.toStdString() : "");
        EXPECT_EQ(r.mediaToOpen, docs() / name);
        EXPECT_TRUE(RecordingsStore::isListedTake(r.mediaToOpen));

        // The same sound cut to its first tenth: a FLAC header still promises the whole second (an Ogg stream
        // states no length, so a cut one is a shorter sound).
        if (format != (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)) continue;
        const std::string whole = contents(file);
        // The prefix gives the cut file a name of its own, so it cannot meet the good copy already
        // kept as tone.flac, and the alert can be checked for that name.
        writeText(outside() / ("cut-" + std::string(name)), whole.substr(0, whole.size() / 10));
        const ImportResult cut = importer.importFile(outside() / ("cut-" + std::string(name)));
        EXPECT_FALSE(cut.ok);
        ASSERT_TRUE(cut.alert);
        EXPECT_TRUE(cut.alert->message.contains(QStringLiteral("cut-"))) << cut.alert->message.toStdString();
    }
}

// A file imported again (a launch whose first hand-over was answered by nobody, since the program was ended after
// the copy) opens the copy it already has, numbered or not; another file of the same name is kept beside it.
TEST_F(DocumentImporterTest, AFileImportedAgainOpensTheCopyAlreadyKept) {
    // A different file already holds the plain name, so the first import has to be stored as
    // take-1.wav. The second import must then find its match under the numbered name and not just
    // under the original one.
    writeText(docs() / "take.wav", "old");
    writeText(outside() / "take.wav", wavBytes());
    const ImportResult first = importer.importFile(outside() / "take.wav");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.mediaToOpen, docs() / "take-1.wav");
    const ImportResult again = importer.importFile(outside() / "take.wav");
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.mediaToOpen, docs() / "take-1.wav");
    EXPECT_FALSE(fs::exists(docs() / "take-2.wav")) << "stored twice";
    std::string other = wavBytes();
    // Flipping the lowest bit of the last byte leaves name, size and header the same. Only a
    // comparison of the contents can tell this file from take-1.wav, so it must be stored as
    // take-2.wav.
    other.back() = static_cast<char>(other.back() ^ 1);
    writeText(outside() / "take.wav", other);
    const ImportResult changed = importer.importFile(outside() / "take.wav");
    ASSERT_TRUE(changed.ok);
    EXPECT_EQ(changed.mediaToOpen, docs() / "take-2.wav");
    EXPECT_EQ(contents(docs() / "take-2.wav"), other);
}

TEST_F(DocumentImporterTest, MediaKeptInDocumentsOpensInPlace) {
    // Four bytes are no playable sound, yet the import succeeds: a file already in the documents
    // folder is opened where it is, without the check that a sound from outside goes through.
    writeText(docs() / "take.wav", "RIFF");
    const ImportResult r = importer.importFile(docs() / "take.wav");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.alert);
    // No label and no alert, because nothing was imported; the caller gets just the file to open.
    EXPECT_TRUE(r.label.isEmpty());
    EXPECT_EQ(r.mediaToOpen, docs() / "take.wav");
    EXPECT_EQ(contents(docs() / "take.wav"), "RIFF");
}

TEST_F(DocumentImporterTest, OpenedMediaIsCopiedUnderAFreeName) {
    writeText(docs() / "take.wav", "old");
    // With both take.wav and take-1.wav in use, the search for a free name has to go on to
    // take-2.wav and leave the two older files as they are.
    writeText(docs() / "take-1.wav", "older");
    writeText(outside() / "take.wav", wavBytes());
    const ImportResult r = importer.importFile(outside() / "take.wav");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Audio file");
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->title, "Import Success");
    EXPECT_EQ(r.alert->message, "Imported audio file!");
    EXPECT_EQ(r.mediaToOpen, docs() / "take-2.wav");
    EXPECT_FALSE(r.mediaIsVideo);
    EXPECT_EQ(contents(docs() / "take-2.wav"), wavBytes());
    EXPECT_EQ(contents(docs() / "take.wav"), "old");
    EXPECT_EQ(contents(outside() / "take.wav"), wavBytes()) << "the user's original stays";
}

// A sound is kept under a name the recordings list shows and the file system takes: not hidden, valid UTF-8, short
// enough for the number a taken name gets. A header the sound library can't read is said in the program's words.
TEST_F(DocumentImporterTest, ImportedSoundsGetNamesTheListShowsAndBadHeadersAreSaidPlainly) {
    // The bytes FF and FE occur nowhere in valid UTF-8. They are expected to be dropped and not
    // replaced, which leaves "Take .wav" with its space.
    const std::string invalidUtf8 = "Take \xff\xfe.wav";
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {".hidden.wav", "hidden.wav"},
        {invalidUtf8, "Take .wav"},
        {std::string(251, 'a') + ".wav", std::string(196, 'a') + ".wav"},
    };
    fs::create_directories(outside());
    for (const auto& c : cases) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the import reads it.
        std::ofstream(outside() / c.name, std::ios::binary) << wavBytes();
        const ImportResult r = importer.importFile(outside() / c.name);
        ASSERT_TRUE(r.ok) << c.name << ": " << (r.alert ? r.alert->message.toStdString() : "");
        EXPECT_EQ(r.mediaToOpen.filename().string(), c.kept);
        EXPECT_EQ(contents(r.mediaToOpen), wavBytes());
    }
    std::string zeroRate = wavBytes();
    // Bytes 24 to 27 hold the sample rate in the header that wavBytes writes. Zeroing them spoils
    // that one field and leaves the rest of the file well formed.
    zeroRate.replace(24, 4, std::string(4, '\0'));
    writeText(outside() / "zero.wav", zeroRate);
    const ImportResult r = importer.importFile(outside() / "zero.wav");
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.alert);
    // SF_INFO is the name of a libsndfile struct. Finding it in the message would mean that the
    // library's own error text had been passed on to the user.
    EXPECT_EQ(r.alert->message.indexOf(QStringLiteral("SF_INFO")), -1) << r.alert->message.toStdString();
    EXPECT_TRUE(r.alert->message.contains(QStringLiteral("not a sound file that can be read")))
        << r.alert->message.toStdString();
}

// Killed at any moment while it copies a long track in, the import leaves the track there whole or not at all: a
// part of it never appears as a take. OV_IMPORT_KILL_ROUNDS sets how many rounds.
TEST_F(DocumentImporterTest, AnImportKilledAtAnyMomentLeavesTheTrackWholeOrNotThere) {
    const char* env = std::getenv("OV_IMPORT_KILL_ROUNDS");
    // atoi gives 0 for text that is not a number, and max turns that into one round, so the test
    // never passes without trying.
    const int rounds = env ? std::max(1, std::atoi(env)) : 20;
    // 8000 * 60 * 20 is 9,600,000 frames, about 19 MB. The copy has to take long enough for a kill
    // to land in the middle of it.
    const std::string track = wavBytes(8000 * 60 * 20);  // twenty minutes
    writeText(outside() / "track.wav", track);
    // One undisturbed import is timed first, so that the kills below fit the speed of the machine
    // in use.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(importer.importFile(outside() / "track.wav").ok);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    std::mt19937 random(std::random_device{}());
    // The delay runs from nothing to one and a half times the measured duration. If an import took
    // 60 ms, delays reach 90 ms, so some rounds end before the copy begins, some during it and
    // some after it.
    std::uniform_int_distribution<long> when(0, took.count() * 3 / 2);
    int whole = 0;
    for (int round = 0; round < rounds; ++round) {
        // The folder is emptied for each round. A copy left from the round before would be opened
        // again as already kept, and the import would then write nothing.
        fs::remove_all(docs());
        fs::create_directories(docs());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves by _exit, which skips destructors and exit handlers. An ordinary return
        // would run the fixture's cleanup in the child and go on with the test in a second
        // process.
        if (child == 0) ::_exit(importer.importFile(outside() / "track.wav").ok ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it has ended before the folder is listed, so no
        // write can still be under way. A child that had already finished stays waiting to be
        // collected, so the signal cannot reach another process.
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const auto& e : fs::directory_iterator(docs())) {
            // What an interrupted copy leaves behind may lie there under a hidden name, since such
            // files do not count as takes.
            if (e.path().filename().string().starts_with(".")) continue;
            ASSERT_EQ(e.path().filename(), "track.wav") << "round " << round;
            // Compared with == inside ASSERT_TRUE, so that a failure prints the round and not two
            // strings of 19 MB.
            ASSERT_TRUE(contents(e.path()) == track) << "round " << round << ": a part of the track became a take";
            ++whole;
        }
    }
    // A round that leaves no track passes too. The printed figures show whether the kills were
    // spread well: whole tracks in all rounds or in none would mean that the copy itself was
    // hardly hit.
    std::printf("an import took %lld us; %d of %d rounds left the whole track\n", static_cast<long long>(took.count()),
                whole, rounds);
}

TEST_F(DocumentImporterTest, MediaPickedForAFolderIsCopiedThereAndAFolderOutsideTheRecordingsCountsAsNone) {
    writeText(outside() / "take.wav", wavBytes());
    // The name is taken inside Lessons, so the number must come from looking in the chosen folder
    // and not in the documents folder above it.
    writeText(docs() / "Lessons" / "take.wav", "taken");
    const ImportResult into = importer.importFile(outside() / "take.wav", docs() / "Lessons");
    ASSERT_TRUE(into.ok);
    EXPECT_EQ(into.mediaToOpen, docs() / "Lessons" / "take-1.wav");
    EXPECT_EQ(contents(docs() / "Lessons" / "take.wav"), "taken");
    // A take already kept is copied too when the user picks it for a folder.
    const ImportResult kept = importer.importFile(docs() / "Lessons" / "take-1.wav", docs() / "Lessons");
    ASSERT_TRUE(kept.ok);
    // The number is added to the whole stem, even if that ends in a number already: take-1 becomes
    // take-1-1, not take-2. Naming a folder also means a real copy, unlike the opening in place
    // that a kept file gets without one.
    EXPECT_EQ(kept.mediaToOpen, docs() / "Lessons" / "take-1-1.wav");
    EXPECT_TRUE(fs::exists(docs() / "Lessons" / "take-1.wav"));
    // The chosen folder lies outside the recordings, so the file goes to the top of the documents
    // folder, and the listing below shows that nothing new was written to the chosen one.
    const ImportResult away = importer.importFile(outside() / "take.wav", outside());
    ASSERT_TRUE(away.ok);
    EXPECT_EQ(away.mediaToOpen.parent_path(), docs());
    EXPECT_EQ(test::namesIn(outside()), std::vector<std::string>{"take.wav"});
}

TEST_F(DocumentImporterTest, ReceivedVideoIsMovedOutOfInbox) {
    // The capital extension has to be recognised as video and also kept in the name. The content
    // is not checked as a sound would be, so four bytes are enough.
    writeText(inbox() / "clip.MOV", "moov");
    const ImportResult r = importer.importFile(inbox() / "clip.MOV");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.mediaIsVideo);
    EXPECT_EQ(r.mediaToOpen, docs() / "clip.MOV");
    EXPECT_EQ(contents(docs() / "clip.MOV"), "moov");
    EXPECT_FALSE(fs::exists(inbox() / "clip.MOV"));
}

TEST_F(DocumentImporterTest, MissingMediaReportsError) {
    const ImportResult r = importer.importFile(outside() / "gone.mp3");
    // The kind is known from the name alone, so the import counts as handled even though there is
    // no file; the alert then names the file and gives a reason.
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.alert);
    EXPECT_TRUE(r.alert->message.startsWith("Error importing from audio file!\n\ngone.mp3: "))
        << r.alert->message.toStdString();
}

TEST_F(DocumentImporterTest, EachSettingsKindLandsInItsCollection) {
    writeText(outside() / "Set.ovtmetgroup", metGroupText("Set"));
    writeText(outside() / "Warmups.ovtexgroup", exerciseGroupText("Warmups"));
    writeText(outside() / "Scale.ovtex", exerciseText("Scale"));
    writeText(outside() / "temps.txt", kTemperamentJson);
    int changed = 0;
    QObject::connect(&importer, &DocumentImporter::metronomeGroupsChanged, [&changed] { ++changed; });

    const int metBefore = config.metroGroupCount();
    auto r = importer.importFile(outside() / "Set.ovtmetgroup");
    EXPECT_EQ(r.label, "Metronome presets");
    // The same file is imported a second time. Unlike media, settings are not matched with what is
    // already there: a second group is added and its name gets " (1)".
    r = importer.importFile(outside() / "Set.ovtmetgroup");
    ASSERT_EQ(config.metroGroupCount(), metBefore + 2);
    EXPECT_EQ(config.getMetroGroup(metBefore).name, "Set");
    EXPECT_EQ(config.getMetroGroup(metBefore + 1).name, "Set (1)");
    EXPECT_EQ(config.getMetroGroup(metBefore + 1).count(), 1);
    EXPECT_EQ(metSaves, 2);

    r = importer.importFile(outside() / "Warmups.ovtexgroup");
    EXPECT_EQ(r.label, "Exercise group");
    const auto& group = config.getDroneGroup(config.droneGroupCount() - 1);
    EXPECT_EQ(group.name, "Warmups");
    EXPECT_EQ(group._id, "abc");
    EXPECT_EQ(group.count(), 1);

    r = importer.importFile(outside() / "Scale.ovtex");
    EXPECT_EQ(r.label, "Exercise");
    const auto& imported = config.getDroneGroup(config.droneGroupCount() - 1);
    // An exercise on its own goes into a group of this name, which did not have to exist before.
    // Here it becomes the last group, after Warmups.
    EXPECT_EQ(imported.name, "Imported Exercises");
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(imported.getPreset(0).name, "Scale");

    r = importer.importFile(outside() / "temps.txt");
    EXPECT_EQ(r.label, "Temperaments");
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->message, "Imported temperaments!");
    EXPECT_NE(temperaments.getUserTemperament("Meantone Test"), nullptr);
    // Five settings files have been imported by now, two of them metronome groups, and the signal
    // has come five times in all. So listeners cannot take it to mean that a metronome group was
    // added.
    EXPECT_EQ(changed, 5);

    for (const char* name : {"Set.ovtmetgroup", "Warmups.ovtexgroup", "Scale.ovtex", "temps.txt"})
        EXPECT_TRUE(fs::exists(outside() / name)) << name << ": the user's original stays";
}

TEST_F(DocumentImporterTest, UnreadableSettingsFileIsReportedAndKept) {
    // The same file is tried from all three places. The Inbox one matters most, since a good
    // import from there would delete it.
    for (const fs::path& p : {outside() / "junk.xml", docs() / "junk.xml", inbox() / "junk.xml"}) {
        writeText(p, "<notOurs/>");
        const ImportResult r = importer.importFile(p);
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.alert);
        EXPECT_EQ(r.alert->title, "Import Error");
        EXPECT_TRUE(r.alert->message.startsWith("Nothing could be imported")) << r.alert->message.toStdString();
        EXPECT_EQ(contents(p), "<notOurs/>") << p << " must survive a failed import";
    }
}

TEST_F(DocumentImporterTest, ReceivedCopyGoesOnlyAfterSaving) {
    writeText(inbox() / "Set.ovtmetgroup", metGroupText("Set"));
    writeText(docs() / "Mine.ovtmetgroup", metGroupText("Mine"));
    saveOk = false;
    // The result is still ok because the group is in the list; the failed save shows in the alert
    // and in the received file being kept. Deleting it now would lose the only copy on disk.
    EXPECT_TRUE(importer.importFile(inbox() / "Set.ovtmetgroup").ok);
    EXPECT_TRUE(fs::exists(inbox() / "Set.ovtmetgroup")) << "kept while the import is not on disk";
    saveOk = true;
    EXPECT_TRUE(importer.importFile(inbox() / "Set.ovtmetgroup").ok);
    EXPECT_FALSE(fs::exists(inbox() / "Set.ovtmetgroup"));
    // Mine.ovtmetgroup lies in the documents folder itself and not in Inbox, so even a saved
    // import leaves it there.
    EXPECT_TRUE(importer.importFile(docs() / "Mine.ovtmetgroup").ok);
    EXPECT_TRUE(fs::exists(docs() / "Mine.ovtmetgroup")) << "a file the user keeps in documents stays";
}

TEST_F(DocumentImporterTest, ArchiveOfGroupsFromInbox) {
    writeZip(inbox() / "sets.zip",
             {{"a/One.ovtmetgroup", metGroupText("One")}, {"Two.ovtmetgroup", metGroupText("Two")}});
    const int before = config.metroGroupCount();
    const ImportResult r = importer.importFile(inbox() / "sets.zip");
    ASSERT_TRUE(r.ok);
    // The label for an archive is written "Metronome Presets", with a capital P, while a single
    // file gives "Metronome presets". The two come out differently and are checked separately.
    EXPECT_EQ(r.label, "Metronome Presets");
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->message, "Imported Metronome Presets from ZIP Archive!");
    EXPECT_EQ(config.metroGroupCount(), before + 2);
    // Two groups but one save: the archive is saved once after its entries are in, not once per
    // entry.
    EXPECT_EQ(metSaves, 1);
    EXPECT_FALSE(fs::exists(inbox() / "sets.zip"));
}

TEST_F(DocumentImporterTest, MixedArchiveImportsEveryKindAndIsRemovedOnce) {
    // A folder called Songs is already there with a file of the user's. The archive must unpack
    // beside it as Songs-1 and not merge into it.
    writeText(docs() / "Songs" / "keep.txt", "mine");
    writeZip(inbox() / "Songs.zip", {{"Set.ovtmetgroup", metGroupText("Set")},
                                     {"ex/Scale.ovtex", exerciseText("Scale")},
                                     {"audio/take.wav", "RIFF"},
                                     {"notes.txt", "hello"}});
    const ImportResult r = importer.importFile(inbox() / "Songs.zip");
    ASSERT_TRUE(r.ok);
    // The label names each recognised kind once. notes.txt adds nothing to it, but is still
    // unpacked with the audio.
    EXPECT_EQ(r.label, "Metronome Presets, Exercises, Audio");
    EXPECT_EQ(contents(docs() / "Songs-1" / "audio" / "take.wav"), "RIFF");
    EXPECT_EQ(contents(docs() / "Songs-1" / "notes.txt"), "hello");
    EXPECT_EQ(contents(docs() / "Songs" / "keep.txt"), "mine");
    EXPECT_EQ(config.getImportedExercisesGroup("Imported Exercises").count(), 1);
    EXPECT_FALSE(fs::exists(inbox() / "Songs.zip"));
}

// An archive of many broken entries is told in a few lines: the first reasons, and how many failed in all.
TEST_F(DocumentImporterTest, ManyFailedEntriesAreCountedWithTheFirstFewNamed) {
    // One good entry makes the import as a whole succeed, so the failures have to be told within
    // the alert of a successful import.
    std::vector<std::pair<std::string, std::string>> entries = {{"Good.ovtmetgroup", metGroupText("Good")}};
    for (int i = 0; i < 2000; ++i)
        entries.emplace_back("Bad" + std::to_string(i) + ".ovtmetgroup", "garbage");
    writeZip(inbox() / "many.zip", entries);
    const ImportResult r = importer.importFile(inbox() / "many.zip");
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.alert);
    EXPECT_LT(r.alert->message.size(), 1500) << r.alert->message.toStdString();
    EXPECT_TRUE(r.alert->message.contains(QStringLiteral("Bad0.ovtmetgroup: "))) << r.alert->message.toStdString();
    // 2000 entries fail and five are named with their reasons, which leaves 1995 for the closing
    // count.
    EXPECT_TRUE(r.alert->message.contains(QStringLiteral("and 1995 more (2000 in all)")))
        << r.alert->message.toStdString();
}

TEST_F(DocumentImporterTest, OpenedArchiveIsNeverRemoved) {
    writeZip(outside() / "Songs.zip", {{"take.wav", "RIFF"}});
    ASSERT_TRUE(importer.importFile(outside() / "Songs.zip").ok);
    EXPECT_EQ(contents(docs() / "Songs" / "take.wav"), "RIFF");
    EXPECT_TRUE(fs::exists(outside() / "Songs.zip"));
}

TEST_F(DocumentImporterTest, HostileOrBrokenArchivesAreRefusedWithOriginalUntouched) {
    // The sound entry is good and comes before the one that climbs out, so the test also shows
    // that nothing from a refused archive is kept. From documents/climb, two steps up would end in
    // the temporary folder itself.
    writeZip(outside() / "climb.zip", {{"ok.wav", "RIFF"}, {"../../escape.wav", "bad"}});
    writeZip(outside() / "empty.zip", {});
    writeText(outside() / "broken.zip", "PK not really");
    // The same order with settings: a valid group precedes the bad entry, and the group count must
    // still be unchanged at the end.
    writeZip(inbox() / "climbIn.zip", {{"Set.ovtmetgroup", metGroupText("Set")}, {"../x.ovtmetgroup", "bad"}});
    const int groupsBefore = config.metroGroupCount();
    for (const fs::path& p :
         {outside() / "climb.zip", outside() / "empty.zip", outside() / "broken.zip", inbox() / "climbIn.zip"}) {
        const std::string before = contents(p);
        const ImportResult r = importer.importFile(p);
        EXPECT_FALSE(r.ok) << p;
        ASSERT_TRUE(r.alert);
        EXPECT_TRUE(r.alert->message.startsWith("Error importing from ZIP Archive!\n\n" +
                                                QString::fromStdString(p.filename().string()) + ": "))
            << r.alert->message.toStdString();
        // The first colon and space come right after the file name, so the message must be longer
        // than that point for there to be any reason in it.
        EXPECT_GT(r.alert->message.size(), r.alert->message.indexOf(": ") + 2) << "a reason is given";
        EXPECT_EQ(contents(p), before) << p << " must be left as it was";
    }
    EXPECT_EQ(config.metroGroupCount(), groupsBefore);
    EXPECT_FALSE(fs::exists(tmp / "escape.wav"));
    EXPECT_FALSE(fs::exists(docs() / "escape.wav"));
    EXPECT_FALSE(fs::exists(docs() / "climb")) << "no half-unpacked folder is left";
}

// Each failed import says what failed (the kind of file it was taken to be) and why; nothing of it is kept, and
// no file that the player can't play is taken into the recordings.
TEST_F(DocumentImporterTest, EveryFailedImportSaysWhatFailedAndWhy) {
    // The bytes are computed from the index, so they look like noise but are the same on every
    // run, and a failure can be repeated.
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string eleven =
        R"({"temperaments": [{"name": "X", "shortname": "X", "intervals": [0,0,0,0,0,0,0,0,0,0,0]}]})";
    // One row is one failing file: its name decides which importer gets it, and the headline must
    // fit that kind even though the content could not be read.
    struct Case {
        const char* name;
        std::string content;  // empty with `folder`: a folder of that name
        const char* headline;
        const char* why;
        bool folder = false;
    };
    const std::vector<Case> cases = {
        {"Set.ovtmetgroup", "garbage", "Error importing metronome presets!", "set list"},
        {"Set2.ovtmetgroup", "", "Error importing metronome presets!", "is a folder", true},
        {"Warmups.ovtexgroup", exerciseGroupText("W").substr(0, 60), "Error importing the exercise group!", "exercise"},
        {"Scale.ovtex", "", "Error importing the exercise!", "exercise"},
        {"t.ovtemp", eleven, "Error importing temperaments!", "12 intervals"},
        {"empty.wav", "", "Error importing from audio file!", ""},
        {"text.mp3", "just some words, not a sound", "Error importing from audio file!", ""},
        {"noise.wav", random, "Error importing from audio file!", ""},
    };
    const int metGroups = config.metroGroupCount(), drones = config.droneGroupCount();
    for (const Case& c : cases) {
        const fs::path p = outside() / c.name;
        // A folder can carry the name of a settings file. It must be reported as a folder and not
        // as unreadable text.
        if (c.folder)
            fs::create_directories(p);
        else
            writeText(p, c.content);
        const ImportResult r = importer.importFile(p);
        EXPECT_FALSE(r.ok) << c.name;
        ASSERT_TRUE(r.alert) << c.name;
        EXPECT_EQ(r.alert->title, "Import Error") << c.name;
        const QString message = r.alert->message;
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.headline) + "\n\n" + c.name + ": "))
            << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.why))) << c.name << ": " << message.toStdString();
        EXPECT_GT(message.size(), message.indexOf(": ") + 2) << c.name << ": no reason";
    }
    // Checked after all the cases together: none may have left a group, a temperament or a sound
    // behind, not even in part.
    EXPECT_EQ(config.metroGroupCount(), metGroups);
    EXPECT_EQ(config.droneGroupCount(), drones);
    EXPECT_TRUE(temperaments.userTemperaments().empty());
    for (const char* name : {"empty.wav", "text.mp3", "noise.wav"})
        EXPECT_FALSE(fs::exists(docs() / name)) << name;
}

// An import whose save failed is in the lists for now, but is never reported as a success.
TEST_F(DocumentImporterTest, AnImportThatWasNotSavedIsNotCalledASuccess) {
    writeText(outside() / "Set.ovtmetgroup", metGroupText("Set"));
    writeText(outside() / "temps.txt", kTemperamentJson);
    writeZip(outside() / "sets.zip", {{"Set.ovtmetgroup", metGroupText("Zipped")}});
    saveOk = false;
    // Covers the three routes that save: a group file, a temperaments file and an archive. Each
    // must replace the usual success alert, whichever save callback it used.
    for (const char* name : {"Set.ovtmetgroup", "temps.txt", "sets.zip"}) {
        const ImportResult r = importer.importFile(outside() / name);
        ASSERT_TRUE(r.alert) << name;
        EXPECT_EQ(r.alert->title, "Import Not Saved") << name;
        EXPECT_TRUE(r.alert->message.contains("could not be saved")) << name;
    }
}

// What is imported must load at the next start: an import that would take a collection past what its reader
// keeps is refused whole, with the reason, and what was there stays.
TEST_F(DocumentImporterTest, AnImportThatWouldCrossALimitIsRefusedAndKeepsWhatIsStored) {
    // Builds a file of count temperaments named prefix0, prefix1 and so on, with a comma before
    // each but the first. The names all differ, so none can be taken for a repeat of another.
    const auto temperamentFile = [](const std::string& prefix, int count) {
        std::string json = R"({"temperaments": [)";
        for (int i = 0; i < count; ++i)
            json += (i ? "," : "") + std::string(R"({"name": ")") + prefix + std::to_string(i) +
                    R"(", "shortname": "t", "intervals": [0,0,0,0,0,0,0,0,0,0,0,0]})";
        return json + "]}";
    };
    // Two files of half the limit fill the catalogue exactly, as the size check below demands;
    // this holds as long as the limit is an even number.
    const int half = DocumentImporter::kMaxUserTemperaments / 2;
    writeText(outside() / "a.ovtemp", temperamentFile("A", half));
    writeText(outside() / "b.ovtemp", temperamentFile("B", half));
    writeText(outside() / "c.ovtemp", temperamentFile("C", 1));
    EXPECT_TRUE(importer.importFile(outside() / "a.ovtemp").ok);
    EXPECT_TRUE(importer.importFile(outside() / "b.ovtemp").ok) << "up to the limit is fine";
    const ImportResult r = importer.importFile(outside() / "c.ovtemp");
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.alert);
    EXPECT_TRUE(r.alert->message.contains(QString::number(DocumentImporter::kMaxUserTemperaments)))
        << r.alert->message.toStdString();
    EXPECT_EQ(static_cast<int>(temperaments.userTemperaments().size()), DocumentImporter::kMaxUserTemperaments);
    // The last entry is still the last one of the second file, so the refused temperament neither
    // joined the list nor pushed another one out.
    EXPECT_EQ(temperaments.userTemperaments().back().name, "B" + std::to_string(half - 1));

    // The set lists' file holds at most so many presets: an import that would pass it adds nothing.
    MetronomePresetGroup& big = config.insertMetroGroup(config.metroGroupCount());
    big.name = "Big";
    // The limit covers the whole file, so the presets of all groups and of the basic group are
    // added up before filling.
    std::size_t stored = 0;
    for (const auto& g : config.metroGroups)
        stored += static_cast<std::size_t>(g.count());
    stored += static_cast<std::size_t>(config.basicGroup.count());
    // Stops with one place left: if the limit were 100, stored would end at 99. The group of two
    // imported next would make 101, so it is refused even though its first preset would fit.
    for (; stored + 1 < OVConfig::kMaxPresetsPerFile; ++stored)
        big.addPreset(MetroPreset{});
    MetronomePresetGroup two;
    two.name = "Two";
    two.addPreset(MetroPreset{});
    two.addPreset(MetroPreset{});
    writeText(outside() / "Two.ovtmetgroup", two.toText());
    // Counted after the big group went in, so an unchanged number means that the refused group was
    // not added, not even empty or cut to one preset.
    const int groups = config.metroGroupCount();
    const ImportResult tooMany = importer.importFile(outside() / "Two.ovtmetgroup");
    EXPECT_FALSE(tooMany.ok);
    ASSERT_TRUE(tooMany.alert);
    EXPECT_TRUE(tooMany.alert->message.contains(QString::number(OVConfig::kMaxPresetsPerFile)))
        << tooMany.alert->message.toStdString();
    EXPECT_EQ(config.metroGroupCount(), groups);

    // What the importer leaves is what the catalogue takes back at the next start.
    ASSERT_TRUE(temperaments.storeUserTemperaments(tmp / "stored.plist"));
    // A fresh catalogue reads the stored file, as at a new start. It holds exactly as many
    // temperaments as the limit allows, so the importer's limit and the reader's must agree for
    // this to pass.
    QuilAudio::QuilUtility again;
    std::string error;
    EXPECT_TRUE(again.loadUserTemperaments(tmp / "stored.plist", false, &error)) << error;
}

}  // namespace
}  // namespace ov
