// Exports and imports of takes, read back by an independent tool (ffprobe) and by the archive reader: what is
// made, what is offered, and that nothing of the user's is ever removed or changed.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <fstream>

#include "QtApp.h"
#include "SoundFiles.h"
#include "app/media/TakeTransfers.h"
#include "base/UnzipArchive.h"
#include "support/FolderContents.h"
#include "support/TempDir.h"

using namespace ov;
namespace fs = std::filesystem;

namespace {

/// One value of ffprobe's description of the first audio stream or of the format ("duration", "codec_name", ...).
QString probe(const fs::path& file, const QString& entry) {
    // ffprobe keeps the container's values and the stream's in separate sections, so the entry's
    // name decides which one is asked. The output options drop the section wrappers and the key,
    // which leaves the bare value to compare.
    QProcess p;
    const bool format = entry == QLatin1String("duration") || entry == QLatin1String("format_name");
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
             QStringLiteral("-show_entries"), (format ? QStringLiteral("format=") : QStringLiteral("stream=")) + entry,
             QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"),
             QString::fromStdString(file.string())});
    // A run that doesn't end within 20 seconds gives an empty string, so the caller's comparison
    // fails instead of the test hanging.
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The application base is listed first, so it is set up before the transfers object is built. The
// members depend on their order too: the paths are made from dir, and transfers takes archives.
// Only the takes folder is created here; the archives folder is left for an export to make.
struct Transfers : test::WithApplication, ::testing::Test {
    test::TempDir dir;
    fs::path takes = dir / "Recordings";
    fs::path archives = dir / "caches" / "archives";
    TakeTransfers transfers{archives};
    Transfers() { fs::create_directories(takes); }

    // Call this after a start that returned true. The connection is made only now, so it relies on
    // the finished signal arriving through the event loop and not from inside the start call; a
    // signal sent earlier would be missed and the wait would run to its limit. With the local loop
    // as context, the connection ends before the captured result goes out of scope.
    TransferResult wait() {
        std::optional<TransferResult> result;
        QEventLoop loop;
        QObject::connect(&transfers, &TakeTransfers::finished, &loop, [&](const TransferResult& r) {
            result = r;
            loop.quit();
        });
        // Ends the wait after a minute if no result comes. The timer is tied to the loop too, so
        // one left over from a short wait can't fire into a later one.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(result) << "the transfer never finished";
        // A Failed result replaces a missing one, so callers can read its fields without testing
        // for it first.
        return result.value_or(TransferResult{TransferResult::Outcome::Failed});
    }

    std::vector<std::string> entriesOf(const fs::path& zip) {
        UnzipArchive archive(zip);
        std::vector<std::string> names;
        archive.listEntries(names);
        // Sorted so that tests compare which entries there are, not the order in which they were
        // packed.
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(Transfers, ACompressedTakeIsAnAacFileOfTheSameLengthBesideItAndGoesOnceOffered) {
    test::writeWav(takes / "Take.wav", 48000, 1, 2.5, 440.0);
    const std::string original = test::fileContents(takes / "Take.wav");
    std::vector<double> shares;
    QObject::connect(&transfers, &TakeTransfers::progress,
                     [&](double share, const QString&) { shares.push_back(share); });

    ASSERT_TRUE(transfers.startExport({takes / "Take.wav"}, TakeTransfers::ExportKind::Compressed));
    // Asked before wait() lets the event loop run, so the first export still counts as running and
    // the second must be turned away without disturbing it.
    EXPECT_FALSE(transfers.startExport({takes / "Take.wav"}, TakeTransfers::ExportKind::Original)) << "one at a time";
    const TransferResult r = wait();
    ASSERT_EQ(r.outcome, TransferResult::Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.file, takes / "Take.m4a");
    EXPECT_TRUE(r.madeForExport);
    EXPECT_EQ(probe(r.file, QStringLiteral("codec_name")), QStringLiteral("aac"));
    EXPECT_EQ(probe(r.file, QStringLiteral("channels")), QStringLiteral("1"));
    // AAC holds sound in blocks of 1024 samples, about 21 ms at 48 kHz, so the length can't be
    // expected to match exactly; 0.03 s leaves room for one such block.
    EXPECT_NEAR(probe(r.file, QStringLiteral("duration")).toDouble(), 2.5, 0.03);
    ASSERT_FALSE(shares.empty());
    // Equal neighbours pass this check: a share may be reported twice, but progress must not go
    // back.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(test::fileContents(takes / "Take.wav"), original);

    // The result says the m4a was made for the export, so releasing it deletes that file and
    // leaves the take it came from.
    transfers.releaseExported(r);
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"Take.wav"}));
}

TEST_F(Transfers, ACompressedExportNeverTouchesTheUsersFilesAndPacksSeveralIntoOneArchive) {
    test::writeWav(takes / "x.wav", 44100, 2, 1.0, 220.0);
    // This file holds the very name that the converted x.wav would get, which forces the copy to
    // become "x 2.m4a".
    std::ofstream(takes / "x.m4a") << "the user's own x.m4a";
    std::ofstream(takes / "song.mp3") << "an mp3 take";

    ASSERT_TRUE(transfers.startExport({takes / "x.wav", takes / "song.mp3"}, TakeTransfers::ExportKind::Compressed));
    const TransferResult r = wait();
    ASSERT_EQ(r.outcome, TransferResult::Outcome::Done) << r.message.toStdString();
    // Several files give one archive, named after the first in the list and put in the caches
    // folder, not among the takes.
    EXPECT_EQ(r.file, archives / "x.zip");
    EXPECT_EQ(entriesOf(r.file), (std::vector<std::string>{"song.mp3", "x 2.m4a"}));
    // The converted copy went once packed; the mp3 went as it is and stays, and so does the user's x.m4a.
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"song.mp3", "x.m4a", "x.wav"}));
    EXPECT_EQ(test::fileContents(takes / "x.m4a"), "the user's own x.m4a");
    EXPECT_EQ(test::fileContents(takes / "song.mp3"), "an mp3 take");

    // What is released here is the archive. The names are compared again afterwards to show that
    // nothing among the takes goes with it.
    transfers.releaseExported(r);
    EXPECT_FALSE(fs::exists(r.file));
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"song.mp3", "x.m4a", "x.wav"}));

    // A take that is compressed already goes as it is, and the export never offers to remove it.
    ASSERT_TRUE(transfers.startExport({takes / "song.mp3"}, TakeTransfers::ExportKind::Compressed));
    const TransferResult alone = wait();
    EXPECT_EQ(alone.file, takes / "song.mp3");
    EXPECT_FALSE(alone.madeForExport);
    // The result names the take itself, not a copy, so a release that ignored madeForExport would
    // delete the user's recording.
    transfers.releaseExported(alone);
    EXPECT_TRUE(fs::exists(takes / "song.mp3"));
}

TEST_F(Transfers, OriginalsGoAsTheyAreOrAsAnArchiveNamedAfterTheFirst) {
    test::writeWav(takes / "One.wav", 44100, 1, 0.2);
    test::writeWav(takes / "Two.wav", 44100, 1, 0.3);
    ASSERT_TRUE(transfers.startExport({takes / "One.wav"}, TakeTransfers::ExportKind::Original));
    TransferResult r = wait();
    EXPECT_EQ(r.file, takes / "One.wav");
    EXPECT_FALSE(r.madeForExport);

    ASSERT_TRUE(transfers.startExport({takes / "One.wav", takes / "Two.wav"}, TakeTransfers::ExportKind::Original));
    r = wait();
    ASSERT_EQ(r.outcome, TransferResult::Outcome::Done);
    EXPECT_EQ(r.file, archives / "One.zip");
    EXPECT_EQ(entriesOf(r.file), (std::vector<std::string>{"One.wav", "Two.wav"}));
    // Entry names alone don't show that the contents came through, so the archive is unpacked and
    // compared byte for byte. The two takes differ in length, so one packed under the other's name
    // would be noticed.
    UnzipArchive archive(r.file);
    const fs::path out = dir / "unpacked";
    archive.setDestination(out);
    ASSERT_TRUE(archive.extractAll());
    EXPECT_EQ(test::fileContents(out / "Two.wav"), test::fileContents(takes / "Two.wav"));
    transfers.releaseExported(r);
    EXPECT_FALSE(fs::exists(r.file));
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"One.wav", "Two.wav"}));
}

TEST_F(Transfers, AFailedOrCancelledExportSaysSoAndLeavesNothingItMadeBehind) {
    test::writeWav(takes / "Good.wav", 44100, 1, 0.5, 330.0);
    // The .wav name gets this file as far as the converter, where its contents can't be decoded.
    // It stands second in the list so that a finished copy of Good.wav already exists when the
    // failure comes.
    std::ofstream(takes / "Broken.wav") << "RIFF but not a sound at all";

    // The second conversion fails: the first copy goes again.
    ASSERT_TRUE(
        transfers.startExport({takes / "Good.wav", takes / "Broken.wav"}, TakeTransfers::ExportKind::Compressed));
    TransferResult r = wait();
    EXPECT_EQ(r.outcome, TransferResult::Outcome::Failed);
    EXPECT_EQ(r.title, QStringLiteral("Error Exporting"));
    EXPECT_EQ(r.message, QStringLiteral("Error exporting AAC file"));
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"Broken.wav", "Good.wav"}));

    // The archive can't be made where a file blocks its folder: no archive, no converted copy, no partial file.
    fs::create_directories(archives.parent_path());
    std::ofstream(archives) << "in the way";
    test::writeWav(takes / "Also.wav", 44100, 1, 0.5, 330.0);
    ASSERT_TRUE(transfers.startExport({takes / "Good.wav", takes / "Also.wav"}, TakeTransfers::ExportKind::Compressed));
    r = wait();
    EXPECT_EQ(r.outcome, TransferResult::Outcome::Failed);
    EXPECT_EQ(r.message, QStringLiteral("Error exporting multi-file take as ZIP archive"));
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"Also.wav", "Broken.wav", "Good.wav"}));
    fs::remove(archives);

    // A cancel during a long conversion.
    test::writeWav(takes / "Long.wav", 48000, 2, 120.0, 440.0);
    // Two minutes of stereo sound give the conversion enough work for the cancel to arrive before
    // it ends.
    ASSERT_TRUE(transfers.startExport({takes / "Long.wav"}, TakeTransfers::ExportKind::Compressed));
    QObject::connect(&transfers, &TakeTransfers::progress, &transfers, [&](double share, const QString&) {
        // Waiting for more than 5 percent means the conversion is under way when it is stopped.
        // The condition stays true for later reports, so cancel() may be called more than once for
        // the same export.
        if (share > 0.05) transfers.cancel();
    });
    r = wait();
    EXPECT_EQ(r.outcome, TransferResult::Outcome::Cancelled);
    EXPECT_EQ(test::namesIn(takes), (std::vector<std::string>{"Also.wav", "Broken.wav", "Good.wav", "Long.wav"}));
}

TEST_F(Transfers, AnImportedTrackIsA44100HzWavWithTheSourcesChannelCountAndTheSourceStaysAsItWas) {
    const fs::path music = dir / "Music";
    fs::create_directories(music);
    struct Case {
        const char* file;
        int rate, channels;
        const char* layout;
    };
    // One rate lies below 44100 and the other above it, so the import has to resample in both
    // directions. Neither channel count may change on the way.
    for (const Case& c : {Case{"Mono Song.wav", 22050, 1, "mono"}, Case{"Stereo Song.wav", 48000, 2, "stereo"}}) {
        test::writeWav(music / c.file, c.rate, c.channels, 1.25, 440.0);
        const std::string before = test::fileContents(music / c.file);
        // The Imports folder doesn't exist in the first round and does in the second, so the
        // import must both create it and accept it as it is.
        ASSERT_TRUE(transfers.startImport(music / c.file, takes / "Imports"));
        const TransferResult r = wait();
        ASSERT_EQ(r.outcome, TransferResult::Outcome::Done) << c.file;
        EXPECT_EQ(r.file, takes / "Imports" / c.file);
        EXPECT_EQ(probe(r.file, QStringLiteral("sample_rate")), QStringLiteral("44100")) << c.file;
        EXPECT_EQ(probe(r.file, QStringLiteral("codec_name")), QStringLiteral("pcm_s16le")) << c.file;
        EXPECT_EQ(probe(r.file, QStringLiteral("channels")), QString::number(c.channels)) << c.file;
        EXPECT_EQ(probe(r.file, QStringLiteral("channel_layout")), QLatin1String(c.layout)) << c.file;
        // PCM has no codec blocks to fill up, so the tolerance is tighter than for the AAC export.
        EXPECT_NEAR(probe(r.file, QStringLiteral("duration")).toDouble(), 1.25, 0.01) << c.file;
        EXPECT_EQ(test::fileContents(music / c.file), before) << "the picked file is only read";
    }
    // The same track again takes a free name; the first import stays.
    ASSERT_TRUE(transfers.startImport(music / "Mono Song.wav", takes / "Imports"));
    // The plain name was taken by the loop's first round, so this copy gets the number 2.
    EXPECT_EQ(wait().file, takes / "Imports" / "Mono Song 2.wav");
}

TEST_F(Transfers, AnImportThatCantBeDecodedSaysSoAndLeavesNoFile) {
    const fs::path music = dir / "Music";
    fs::create_directories(music);
    // The extension is that of a sound file but the contents are text, so the failure comes from
    // decoding and not from the name.
    std::ofstream(music / "Cover.mp3") << "not a sound";
    ASSERT_TRUE(transfers.startImport(music / "Cover.mp3", takes));
    const TransferResult r = wait();
    EXPECT_EQ(r.outcome, TransferResult::Outcome::Failed);
    EXPECT_EQ(r.title, QStringLiteral("Error Importing!"));
    EXPECT_EQ(r.message, QStringLiteral("Sorry, we can't copy that track. Please select another."));
    // The folder must be quite empty: neither a partly written track nor an empty one may stay.
    EXPECT_TRUE(test::namesIn(takes).empty());
    EXPECT_EQ(test::fileContents(music / "Cover.mp3"), "not a sound");

    // A good track that can't be written where it is to go.
    test::writeWav(music / "Song.wav", 44100, 2, 0.5, 440.0);
    // A plain file stands at the path given as the target folder. The source itself is a good
    // track, so here it is the writing that fails.
    std::ofstream(takes / "Blocked") << "a file where the folder would be";
    ASSERT_TRUE(transfers.startImport(music / "Song.wav", takes / "Blocked"));
    EXPECT_EQ(wait().outcome, TransferResult::Outcome::Failed);
    EXPECT_EQ(test::namesIn(takes), std::vector<std::string>{"Blocked"});
}
