/*
 * Drives the score screen as a user would: load an exercise, let the engraving arrive, then look
 * at the view, the exported files or the alert. Engraving finishes apart from the call that starts
 * it, so a test settles before it checks anything. The fixture's settings are shared with the
 * screen and decide whether a load shows notation in the window or a PDF preview. Files kept by
 * the screen go to a temporary cache folder, and links it would open are recorded instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <vector>

#include <sys/stat.h>

#include "base/FileIO.h"
#include "model/OVConfig.h"
#include "model/ScoreCases.h"
#include "ui/SupportUi.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Switch.h"
#include "ui/score/MusicScoreScreen.h"
#include "ui/score/MusicScoreView.h"
#include "ui/score/ScoreOptionsScreens.h"

namespace ov::ui {
namespace {

namespace fs = std::filesystem;

// Copies just the sequence and the root key of the named case. An unknown name gives a default
// preset without notes, so a misspelt name shows up as a score that never appears.
DroneSequencePreset exerciseOf(const std::string& name) {
    for (const auto& c : testing::scoreCases())
        if (c.name == name) {
            DroneSequencePreset p;
            p.sequence = c.source.sequence;
            p.root_key = c.source.rootKey;
            return p;
        }
    return {};
}

// Holds a visible score screen with its own settings and cache folder, so that no test sees
// another's files or options.
class ScoreScreenTest : public UiTest {
protected:
    ScoreScreenTest() {
        // Set before the screen exists, so the clef does not depend on the default setting.
        config.notation_clef_type.set(ScoreClef::Treble);
        ScoreServices services{config, fs::path(caches.path().toStdString())};
        // Stands in for the desktop: a test can count the links and compare them, and no viewer is
        // started.
        services.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        screen = new MusicScoreScreen(std::move(services), &window);
        screen->resize(window.size());
        screen->show();
        QApplication::processEvents();
    }
    /// Lets the engraving finish and its result reach the screen.
    void settle() {
        // Waiting for the engraving is not enough, as its result still has to be delivered through
        // the event loop. The rounds are repeated because handling one result may start more work,
        // and the pauses add at least 5 × 20 = 100 ms for timers.
        for (int i = 0; i < 5; ++i) {
            screen->waitForEngraving();
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
    // Gives the texts of all the alert's labels joined by bars, so a search finds the title as
    // well as the message. The result is empty when nothing is presented or when the top
    // presentation is not an alert.
    QString alertShown() {
        auto* top = Presentation::top(&window);
        auto* alert = top ? qobject_cast<Alert*>(top->content()) : nullptr;
        if (!alert) return {};
        QStringList texts;
        for (auto* l : alert->findChildren<QLabel*>())
            texts << l->text();
        return texts.join('|');
    }
    QTemporaryDir caches;
    OVConfig config;
    std::vector<QUrl> opened;
    MusicScoreScreen* screen = nullptr;
};

TEST_F(ScoreScreenTest, EngravesInTheWindowAndTheMarkerCoversTheSoundingNote) {
    screen->loadExercise(exerciseOf("D major"), "D major");
    settle();
    MusicScoreView* view = screen->scoreView();
    ASSERT_TRUE(view->score());
    const auto& e = *view->score();
    const auto& page = e.pages.front();
    const double s = view->screenScale();
    const auto& placed = page.systems.front();
    // The page says where a system stands, while the system's own layout lives in the score's list
    // and is reached through this index.
    const auto& sys = e.systems[std::size_t(placed.system)];
    // The marker reaches from five spaces above the top line to five below it, over the moment's notes.
    const QRectF r = view->markerRect(1.2);  // the F♯ that sounds from beat 1 to 1.5
    ASSERT_FALSE(r.isEmpty());
    EXPECT_NEAR(r.top(), (placed.y - 5 * e.space) * s, 1e-9);
    EXPECT_NEAR(r.height(), 10 * e.space * s, 1e-9);
    // Positions inside a system count in staff spaces and the system's place on the page does not,
    // so only x0 is multiplied by the space before both are scaled to the screen.
    EXPECT_NEAR(r.left(), (placed.x + sys.moments[1].x0 * e.space) * s, 1e-9);
    // A beat past the end of the exercise has no moment to cover.
    EXPECT_TRUE(view->markerRect(1000).isEmpty());

    // Following: the first move jumps onto the note that sounds now.
    view->startFollowing([] { return std::optional<PlayingPosition>(); }, 1.0);
    // The position source above returns nothing, so this call is what moves the marker. It is
    // expected at 1.0 + 0.015 / 0.5 = 1.03, a little ahead of the beat given and still inside the
    // F♯.
    view->follow({1.0, 0.5});
    EXPECT_EQ(view->marker()->geometry(), view->markerRect(1.0 + 0.015 / 0.5).toAlignedRect());
    view->stopFollowing();
    EXPECT_FALSE(view->marker()->isVisible());

    // Zooming shows the same page larger.
    const int width = view->width();
    view->setZoom(2.0);
    // Widths are whole pixels, so twice a rounded width can differ slightly from the rounded
    // double.
    EXPECT_NEAR(view->width(), 2 * width, 2);
}

TEST_F(ScoreScreenTest, EngravesItsOwnCopyWhateverHappensToTheExerciseAfterwards) {
    // The caller rebuilds or drops its exercise (Play, a tempo edit) while the engraving runs.
    auto exercise = std::make_unique<DroneSequencePreset>(exerciseOf("Ties over bars"));
    screen->loadExercise(*exercise, "Ties");
    // Emptied and then freed before the engraving is waited for: a screen that kept a reference
    // would find no notes or read freed memory.
    exercise->sequence.events.clear();
    exercise.reset();
    settle();
    ASSERT_TRUE(screen->scoreView()->score());
    EXPECT_FALSE(screen->scoreView()->score()->systems.front().moments.empty());
}

TEST_F(ScoreScreenTest, AnExportLeavesTheScoreInTheWindowAlone) {
    QTemporaryDir home;  // a new home, with no Documents folder
    // The environment belongs to the whole process, so the old value is put back at the end for
    // the tests that follow.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    screen->loadExercise(exerciseOf("D major"), "D major");
    settle();
    // Created after the score has settled, so it counts the export alone.
    QSignalSpy finished(screen, &MusicScoreScreen::pdfFinished);
    screen->exportPdf();
    settle();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_EQ(fs::path(finished.at(0).at(0).toString().toStdString()).parent_path().filename(), "ExportExercises");
    EXPECT_TRUE(screen->scoreView()->isVisible());
    // An export is not a preview, so it must not become the PDF the screen remembers as shown.
    EXPECT_TRUE(screen->lastPdf().empty());

    // The file chooser writes where the user says, then the desktop is asked to open it. It starts in the user's
    // Documents folder, or in their home in a new home that has none, never in the folder the program runs in.
    auto saveAs = [this](const QString& path) {
        // Types a full path into the chooser on top and confirms it with Return. It returns false
        // when no chooser is open, so the caller's assertion fails there instead of a null pointer
        // being used.
        Presentation* top = Presentation::top(&window);
        auto* folders = top ? top->findChild<NavigationController*>() : nullptr;
        auto* name = top ? top->findChild<QLineEdit*>() : nullptr;
        if (!folders || !name) return false;
        EXPECT_EQ(folders->topController()->title(), QStringLiteral("Home"));
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        return true;
    };
    // The exported files are the user's, with the mode the user's umask gives, though the program keeps its own
    // files private.
    const mode_t userMask = ::umask(022);
    // The mask 022 is set first, so that it is the user's mask when this call is made. An ordinary
    // new file then gets 0666 without 022, which is the 0644 expected of both exports.
    keepOwnFilesPrivate();
    const auto exportedMode = [](const QString& file) {
        return fs::status(file.toStdString()).permissions() & fs::perms::all;
    };
    QTemporaryDir chosen;
    ASSERT_TRUE(saveAs(chosen.filePath("D major.pdf")));
    EXPECT_EQ(exportedMode(chosen.filePath("D major.pdf")), fs::perms(0644));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().toLocalFile(), chosen.filePath("D major.pdf"));
    QPdfDocument pdf;
    EXPECT_EQ(pdf.load(chosen.filePath("D major.pdf")), QPdfDocument::Error::None);
    screen->exportMusicXml();
    ASSERT_TRUE(saveAs(chosen.filePath("D major.musicxml")));
    QFile xml(chosen.filePath("D major.musicxml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains("<score-partwise"));
    EXPECT_EQ(exportedMode(chosen.filePath("D major.musicxml")), fs::perms(0644));
    ::umask(userMask);
    qputenv("HOME", oldHome);
}

TEST_F(ScoreScreenTest, ScrollingALongScoreAtTheLargestZoomKeepsOnlyTheSystemsNearTheWindow) {
    DroneSequencePreset exercise;
    exercise.sequence.pos_mode = 1;
    // One note on each beat, 600 in all, with pitches running from 60 to 71 and starting over.
    for (int i = 0; i < 600; ++i)
        exercise.sequence.events.emplace(QuilAudio::DroneNotePos{0, double(i)},
                                         QuilAudio::DroneNote{float(60 + i % 12), 1.0});
    screen->loadExercise(exercise, "Long");
    settle();
    MusicScoreView* view = screen->scoreView();
    ASSERT_TRUE(view->score());
    view->setZoom(MusicScoreView::kMaxZoom);
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // The memory limit below means something only if the score is much longer than the window,
    // otherwise keeping every system would pass too.
    ASSERT_GT(bar->maximum(), 5 * scroll->viewport()->height());
    // Four bytes a pixel over the full zoomed width and one window height: a view 2000 wide in a
    // window 700 high gives 5,600,000 bytes. The product is 64-bit from its first factor on, so a
    // large zoom cannot overflow it.
    const qint64 screenful = qint64(view->width()) * scroll->viewport()->height() * 4;
    qint64 most = 0;
    // Steps of half a window bring every part of the score into sight. repaint draws at once,
    // where update would only queue it, so the cache is measured after each step and the highest
    // value is kept.
    for (int y = 0; y <= bar->maximum(); y += scroll->viewport()->height() / 2) {
        bar->setValue(y);
        view->repaint();
        most = std::max(most, view->cachedPictureBytes());
    }
    // Without this, a view that cached nothing would meet the upper limit as well.
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 4 * screenful);
}

TEST_F(ScoreScreenTest, AnExerciseWithoutNotesShowsErrorGenerating) {
    screen->loadExercise(DroneSequencePreset{}, "Empty");
    settle();
    EXPECT_FALSE(screen->scoreView()->score());
    EXPECT_TRUE(alertShown().contains("Error Generating")) << alertShown().toStdString();
    EXPECT_TRUE(alertShown().contains("Error generating notation"));
}

TEST_F(ScoreScreenTest, PreviewShowsTheExportedPdfAndAFailedOneWritesNothing) {
    // With this off, loading an exercise produces a PDF by itself, which is why the spy is set up
    // before the load and no export is called.
    config.notation_match_screen.set(false);
    QSignalSpy finished(screen, &MusicScoreScreen::pdfFinished);
    screen->loadExercise(exerciseOf("Triplets"), "Tri/plets");
    settle();
    ASSERT_EQ(finished.count(), 1);
    const QString path = finished.at(0).at(0).toString();
    ASSERT_FALSE(path.isEmpty());
    // The slash in the title must not act as a folder separator: taken literally, it would put the
    // file in a folder ending in "Tri".
    EXPECT_EQ(fs::path(path.toStdString()).parent_path().filename(), "Exercises");
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 1);
    // 612 by 792 points is US Letter, 8.5 by 11 inches at 72 points to the inch.
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 612, 0.5);
    EXPECT_NEAR(pdf.pagePointSize(0).height(), 792, 0.5);
    pdf.close();

    // Margins that leave no width: the alert, no file, and the PDF shown before stays.
    config.notation_left_margin.set(5.0);
    config.notation_right_margin.set(5.0);
    // Removed by hand, so that a file found after the refresh could only come from the failed run.
    fs::remove(path.toStdString());
    screen->refresh();
    settle();
    ASSERT_EQ(finished.count(), 2);
    // A failure is signalled too, with an empty path, so a listener is not left waiting.
    EXPECT_TRUE(finished.at(1).at(0).toString().isEmpty());
    EXPECT_FALSE(fs::exists(path.toStdString()));
    // This compares the remembered path; the file itself was deleted above.
    EXPECT_EQ(screen->lastPdf(), fs::path(path.toStdString()));
    EXPECT_TRUE(alertShown().contains("Error Generating"));
}

// A title longer than a file name may be (an imported exercise's, say) still gives its PDF and its MusicXML, under
// the title cut at a character.
TEST_F(ScoreScreenTest, ATitleLongerThanAFileNameStillGivesItsScore) {
    config.notation_match_screen.set(false);
    QSignalSpy finished(screen, &MusicScoreScreen::pdfFinished);
    // The first letter takes two bytes in UTF-8 and the second one, so the title has 120 × 2 + 200
    // = 440 bytes, well over the 255 that common file systems allow for a name.
    const QString title = QString(120, QChar(0x00e9)) + QString(200, 'n');  // 440 bytes of UTF-8
    screen->loadExercise(exerciseOf("Triplets"), title);
    settle();
    ASSERT_EQ(finished.count(), 1);
    const fs::path pdf = finished.at(0).at(0).toString().toStdString();
    ASSERT_FALSE(pdf.empty()) << alertShown().toStdString();
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_LE(pdf.filename().string().size(), 255u);
    // The accented letters take 240 bytes, which leaves room for ".pdf" within 255, so all of them
    // must survive and the cut falls among the plain letters.
    EXPECT_TRUE(QString::fromStdString(pdf.stem().string()).startsWith(QString(120, QChar(0x00e9))));
    EXPECT_EQ(pdf.extension(), ".pdf");
    int xml = 0;
    // The MusicXML lies directly in the cache folder, so its subfolders need no search.
    for (const auto& entry : fs::directory_iterator(caches.path().toStdString()))
        if (entry.path().extension() == ".musicxml") {
            ++xml;
            EXPECT_LE(entry.path().filename().string().size(), 255u);
            EXPECT_GT(entry.file_size(), 0u);
        }
    EXPECT_EQ(xml, 1);
}

TEST_F(ScoreScreenTest, OptionsTellOfAChangeOnceWhenTheyClose) {
    int changes = 0;
    // Each call builds a new options screen over the same settings and the same counter, as
    // opening the popover again would.
    auto open = [&] {
        auto* options = new ScoreOptionsScreen(config, [&changes] { ++changes; });
        PopoverOptions po;
        po.anchor = screen;
        Presentation* p = Presentation::popover(new NavigationController(options), po);
        QApplication::processEvents();
        return std::pair{p, options};
    };
    {
        auto [p, options] = open();
        // A margin field focused and left without typing keeps its value.
        QWidget* row = options->form()->rowNamed(QObject::tr("Left Margin"));
        ASSERT_TRUE(row);
        auto* field = row->findChild<NumberField*>();
        ASSERT_TRUE(field);
        field->setFocus();
        // Committing an untouched field must not write back a rounded or reparsed number.
        field->commit();
        EXPECT_DOUBLE_EQ(config.notation_left_margin, 0.75);
        QWidget* slurs = options->form()->rowNamed(QObject::tr("Use Slurs"));
        ASSERT_TRUE(slurs);
        auto* toggle = slurs->findChild<QAbstractButton*>();
        ASSERT_TRUE(toggle);
        toggle->click();
        EXPECT_TRUE(config.notation_slur_all);
        // Switched on and off again, the setting ends where it began. Closing is still expected to
        // report a change, and one rather than two.
        toggle->click();
        p->dismiss(false);
        QApplication::processEvents();
        EXPECT_EQ(changes, 1);
    }
    {
        auto [p, options] = open();
        p->dismiss(false);
        QApplication::processEvents();
        // Closed without an edit, the second popover adds nothing to the count, so the first one's
        // change is not reported again.
        EXPECT_EQ(changes, 1);
    }
}

}  // namespace
}  // namespace ov::ui
