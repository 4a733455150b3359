// The take editor on a whole application: the loop dragged on the strip, tempo, pitch and level by keyboard,
// and a trim of the loop into a new take, by mouse.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../SupportUi.h"
#include "app/EngineObjects.h"
#include "app/media/PeakCacheControl.h"
#include "app/media/PlotFeed.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/LevelWav.h"
#include "support/ServerProcess.h"
#include "support/app/AppHarness.h"
#include "ui/common/VideoView.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/common/plot/WaveformMarker.h"
#include "ui/common/recorder/SpeedPitchChooser.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Slider.h"
#include "ui/media/LoopRangeSlider.h"
#include "ui/media/MediaFilesScreen.h"
#include "ui/media/RecordingsBrowser.h"
#include "ui/media/TakeEditor.h"
#include "ui/media/WaveformView.h"

using namespace ov;
using namespace ov::ui;
namespace fs = std::filesystem;

namespace {

std::string soxiSeconds(const fs::path& file) {
    std::string out;
    if (FILE* p = ::popen(("soxi -D '" + file.string() + "' 2>/dev/null").c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

/// A three-second movie of a test picture with a tone, made by the media tools.
bool writeMovie(const fs::path& path) {
    fs::create_directories(path.parent_path());
    test::commandOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=30 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
        "-c:a aac '" +
        path.string() + "' 2>/dev/null");
    return fs::exists(path) && fs::file_size(path) > 0;
}

}  // namespace

constexpr int kPollWait = TakeEditor::kPollMs + 5;

class EditorTest : public UiTest {
protected:
    // What the window holds goes before the application it reads, as in the program: a strip still building its
    // envelope in the background reads the application's peak cache until it is gone.
    ~EditorTest() override { qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }

    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    fs::path root = h.documents() / "Recordings";
    TakeTrimmer trimmer{RecordingsStore(root, h.dir / "Caches"), app.transport()};
    TakeEditor* editor = nullptr;

    void open(const fs::path& take) {
        load(take);
        makeEditor();
        waitForCaches();
    }
    void load(const fs::path& take) {
        app.transport().setupPlayingFile(take);
        // The length is known once the player has read the file and the deferred update ran.
        for (int i = 0; i < 200 && app.transport().getFileDuration() <= 0.0; ++i) {
            QTest::qWait(5);
            h.scheduler.advance(0.05);
        }
    }
    void makeEditor() {
        auto pitchPlot = [this](TimeAxis& axis, QWidget* parent) {
            return new StaffPitchPlot(app.plotFeed(), app.plotTransport(), axis, app.globals().config, app.theory(),
                                      *app.environment().clock, parent);
        };
        editor = new TakeEditor(
            app.transport(), app.peakCaches(), app.peakCaches().wrap(), app.globals().config, trimmer,
            {[this] { app.startPlayingFile(std::nullopt); }, [this] { app.stopPlaying(); }}, pitchPlot, &window);
        // As the program does: the editor hears of every change of the transport.
        QObject::connect(&app, &TunerAppDelegate::transportStateChanged, editor, &TakeEditor::refresh);
        editor->setGeometry(0, 0, 600, 500);
        editor->show();
        QApplication::processEvents();
    }
    void waitForCaches() {
        // The strip fits the take once its peaks are built.
        for (int i = 0; i < 400 && !(app.peakCaches().peaksFresh() && app.peakCaches().pitchFresh()); ++i)
            QTest::qWait(5);
        editor->refresh();
        QApplication::processEvents();
    }
    /// A slider of the editor (of either kind) by its accessible name.
    QWidget* slider(const QString& name) {
        for (auto* s : editor->findChildren<QWidget*>())
            if ((qobject_cast<Slider*>(s) || qobject_cast<QuilSlider*>(s)) && s->accessibleName() == name) return s;
        return nullptr;
    }
    /// Trims the loaded take's loop into a new file through the Trim button and its sheet, and waits for it.
    void trimToNewFile() {
        Button* trim = button(QStringLiteral("Trim"));
        ASSERT_TRUE(trim->isEnabled());
        QTest::mouseClick(trim, Qt::LeftButton);
        auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
        ASSERT_TRUE(sheet);
        // The sheet opens with the keyboard on its first action, the one that destroys nothing.
        QApplication::processEvents();
        auto* focused = qobject_cast<Button*>(QApplication::focusWidget());
        ASSERT_TRUE(focused && sheet->isAncestorOf(focused)) << "the sheet has no keyboard focus";
        ASSERT_EQ(focused->text(), QStringLiteral("Trim to New File"));
        QTest::keyClick(focused, Qt::Key_Space);
        for (int i = 0; i < 400 && trimmer.running(); ++i)
            QTest::qWait(5);
        QApplication::processEvents();
    }
    Button* button(const QString& tooltipOrText) {
        for (auto* b : editor->findChildren<Button*>())
            if (b->toolTip() == tooltipOrText || b->text() == tooltipOrText) return b;
        return nullptr;
    }
    void drag(QWidget* w, int fromX, int toX) {
        const int y = w->height() / 2;
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(fromX, y));
        QTest::mouseMove(w, QPoint((fromX + toX) / 2, y));
        QTest::mouseMove(w, QPoint(toX, y));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(toX, y));
    }
};

TEST_F(EditorTest, ALoopDraggedOnTheStripIsTrimmedIntoANewTwoSecondTake) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 5.0));
    open(root / "Take.wav");
    PlaybackTransport& t = app.transport();
    ASSERT_NEAR(t.getFileDuration(), 5.0, 1e-6);
    EXPECT_FALSE(button(QStringLiteral("Trim"))->isEnabled()) << "the loop is the whole take: nothing to cut";

    TakeStrip* strip = editor->strip();
    auto x = [strip](double seconds) { return static_cast<int>(std::lround(strip->xOf(seconds))); };
    const double pixel = 1.5 / editor->waveform()->zoomFactor();  // what a pixel's rounding may move
    drag(strip, x(0.0) + 1, x(1.0));                              // the start edge, from 0 s to 1 s
    drag(strip, x(5.0) - 1, x(3.0));
    EXPECT_NEAR(t.getLoopStartTime(), 1.0, pixel);
    EXPECT_NEAR(t.getLoopEndTime(), 3.0, pixel);
    h.play(0.0, 0.01);  // a block through the engine, which takes the new position
    EXPECT_NEAR(t.getCurrentTransportPos(), t.getLoopStartTime(), pixel) << "playback follows the loop's start";
    // Exact edges by keyboard: Shift moves the start, Ctrl the end, a second a step; then a click on the strip
    // away from the edges moves only the playhead.
    t.setLoopStart(0.0, 2.0);
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(strip, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(t.getLoopStartTime(), 1.0, 1e-9);
    EXPECT_NEAR(t.getLoopEndTime(), 3.0, 1e-9);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x(2.0), strip->height() / 2));
    h.play(0.0, 0.01);
    EXPECT_NEAR(t.getCurrentTransportPos(), 2.0, pixel);
    EXPECT_NEAR(t.getLoopStartTime(), 1.0, 1e-9);

    ASSERT_NO_FATAL_FAILURE(trimToNewFile());
    ASSERT_TRUE(fs::exists(root / "Take_trim.wav"));
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Take_trim.wav")), 2.0, 0.001);
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Take.wav")), 5.0, 0.001) << "the take itself is untouched";
    EXPECT_EQ(t.currentLoadedFilename(), root / "Take_trim.wav");
}

// An edge moved onto or past the other pushes it 0.1 s beyond; both stay in the take, and the loop never
// becomes empty (which the transport would take for the whole take).
TEST(LoopEdges, AnEdgeMovedPastTheOtherPushesItATenthBeyondAndTheLoopStaysInTheTake) {
    const struct {
        LoopEdges loop;
        bool startEdge;
        double t;
        LoopEdges expected;
    } cases[] = {
        {{1.0, 3.0}, true, 2.0, {2.0, 3.0}},                                            // within
        {{1.0, 3.0}, true, 3.5, {3.5, 3.6}},                                            // the start past the end
        {{1.0, 3.0}, true, 3.0, {3.0, 3.1}},                                            // onto it
        {{1.0, 3.0}, false, 0.5, {0.4, 0.5}},                                           // the end past the start
        {{1.0, 3.0}, false, 0.05, {0.0, 0.05}}, {{1.0, 3.0}, false, -1.0, {0.0, 0.1}},  // squeezed at the take's start
        {{1.0, 3.0}, true, 7.0, {4.9, 5.0}},                                            // and at its end
        {{1.0, 3.0}, false, 9.0, {1.0, 5.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startEdge << " to " << c.t);
        const LoopEdges got = moveLoopEdge(c.loop, c.startEdge, c.t, 5.0);
        EXPECT_NEAR(got.start, c.expected.start, 1e-12);
        EXPECT_NEAR(got.end, c.expected.end, 1e-12);
    }
}

// On the strip: the end dragged to the left past the start gives a loop of 0.1 s ending under the pointer, and the
// trim then cuts that loop; a drag in the lower half away from both edges moves the nearer one, a click there only
// the playhead; Shift+Right past the end pushes the end along.
TEST_F(EditorTest, ALoopEdgeDraggedPastTheOtherKeepsATenthAndTheLowerHalfMovesTheNearerEdge) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 5.0));
    open(root / "Take.wav");
    PlaybackTransport& t = app.transport();
    TakeStrip* strip = editor->strip();
    auto x = [strip](double seconds) { return static_cast<int>(std::lround(strip->xOf(seconds))); };
    const double pixel = 1.5 / editor->waveform()->zoomFactor();
    t.setLoopStart(2.0, 4.0);
    drag(strip, x(4.0), x(1.0));
    EXPECT_NEAR(t.getLoopEndTime(), 1.0, pixel);
    EXPECT_NEAR(t.getLoopStartTime(), t.getLoopEndTime() - 0.1, 1e-9);

    t.setLoopStart(1.0, 4.0);
    const int lower = strip->height() * 3 / 4;
    auto lowerDrag = [&](int fromX, int toX) {
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(fromX, lower));
        QTest::mouseMove(strip, QPoint((fromX + toX) / 2, lower));
        QTest::mouseMove(strip, QPoint(toX, lower));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(toX, lower));
    };
    lowerDrag(x(1.8), x(1.5));  // nearer the start
    EXPECT_NEAR(t.getLoopStartTime(), 1.5, pixel);
    EXPECT_NEAR(t.getLoopEndTime(), 4.0, 1e-9);
    lowerDrag(x(3.0), x(3.5));  // nearer the end
    EXPECT_NEAR(t.getLoopEndTime(), 3.5, pixel);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x(2.5), lower));
    h.play(0.0, 0.01);
    EXPECT_NEAR(t.getCurrentTransportPos(), 2.5, pixel);
    EXPECT_NEAR(t.getLoopStartTime(), 1.5, pixel) << "a click moves no edge";

    t.setLoopStart(3.0, 3.5);
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(t.getLoopStartTime(), 4.0, 1e-9);
    EXPECT_NEAR(t.getLoopEndTime(), 4.1, 1e-9);

    ASSERT_NO_FATAL_FAILURE(trimToNewFile());
    ASSERT_TRUE(fs::exists(root / "Take_trim.wav"));
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Take_trim.wav")), 0.1, 0.001) << "the loop, not 0 to its end";
}

// The trim sheet answers for the take it was opened for. When another take is loaded while it shows (a file
// handed over by a second launch), neither take is cut: the sheet's choice does not fall on a take it never named.
TEST_F(EditorTest, ATrimChosenAfterAnotherTakeWasLoadedCutsNeither) {
    ASSERT_TRUE(test::writeLevelWav(root / "Asked.wav", 5.0));
    ASSERT_TRUE(test::writeLevelWav(root / "Other.wav", 6.0));
    open(root / "Asked.wav");
    PlaybackTransport& t = app.transport();
    t.setLoopStart(1.0, 3.0);
    editor->refresh();
    Button* trim = button(QStringLiteral("Trim"));
    ASSERT_TRUE(trim->isEnabled());
    QTest::mouseClick(trim, Qt::LeftButton);
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);

    load(root / "Other.wav");
    t.setLoopStart(2.0, 4.0);  // a loop of its own
    sheet->trigger(QStringLiteral("Trim Replaces Existing"));
    for (int i = 0; i < 400 && trimmer.running(); ++i)
        QTest::qWait(5);
    QApplication::processEvents();
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Other.wav")), 6.0, 0.001);
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Asked.wav")), 5.0, 0.001);
    auto* told = qobject_cast<Alert*>(Presentation::top(&window)->content());
    ASSERT_TRUE(told) << "the user is told why nothing was cut";
}

TEST_F(EditorTest, TempoAndPitchOpenTheRecordersChooserAndTheLevelGoesToTheSetting) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 2.0));
    open(root / "Take.wav");
    Button* tempoPitch = button(QStringLiteral("Tempo + Pitch"));
    ASSERT_TRUE(tempoPitch);
    EXPECT_FALSE(tempoPitch->isChecked());
    QTest::mouseClick(tempoPitch, Qt::LeftButton);
    QApplication::processEvents();
    auto* top = Presentation::top(&window);
    ASSERT_TRUE(top);
    auto* chooser = qobject_cast<SpeedPitchChooser*>(top->content());
    ASSERT_TRUE(chooser);
    chooser->speedSlider()->setFocus();
    QTest::keyClick(chooser->speedSlider(), Qt::Key_Left);
    EXPECT_GT(app.transport().settings().stretchRatio, 1.0) << "slower: stretched";
    QTest::mouseClick(tempoPitch, Qt::LeftButton);  // a second press closes it
    QApplication::processEvents();
    EXPECT_EQ(Presentation::top(&window), nullptr);
    editor->refresh();
    EXPECT_TRUE(tempoPitch->isChecked()) << "lit while the take plays stretched";

    // The level: -100 to +6 dB on a decibel scale; its lowest position is silence, a double click gives 0 dB.
    auto* level = qobject_cast<QuilSlider*>(slider(QStringLiteral("File Playback Level")));
    ASSERT_TRUE(level);
    EXPECT_FLOAT_EQ(level->minimumValue(), -100.0f);
    EXPECT_FLOAT_EQ(level->maximumValue(), 6.0f);
    const QPoint middle = level->rect().center();
    const QPoint right(level->width() - 2, middle.y()), left(2, middle.y());
    for (int i = 0; i < 3; ++i) {  // a drag moves the value by the distance moved, right to left three times
        QTest::mousePress(level, Qt::LeftButton, {}, right);
        QTest::mouseMove(level, middle);
        QTest::mouseMove(level, left);
        QTest::mouseRelease(level, Qt::LeftButton, {}, left);
    }
    EXPECT_FLOAT_EQ(level->ratio(), 0.0f);
    EXPECT_LE(app.globals().config.fileplayback_level, -90.0f) << "the lowest position is silence";
    QTest::mouseClick(level, Qt::LeftButton, {}, middle);
    QTest::mouseClick(level, Qt::LeftButton, {}, middle);
    EXPECT_FLOAT_EQ(app.globals().config.fileplayback_level, 0.0f) << "a double click gives 0 dB";
    level->setFocus();
    QTest::keyClick(level, Qt::Key_Right);
    EXPECT_GT(app.globals().config.fileplayback_level, 0.0f);
}

// The chooser stands above the strip where it fits there, else where it does: every slider of it whole inside
// the window, whether the editor stands low in a large window, at the top of a phone-sized one, or in a window too
// short for it above or below the strip (then it stands beside the strip).
TEST_F(EditorTest, TheTempoAndPitchChooserOpensWhereAllOfItFits) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 2.0));
    open(root / "Take.wav");
    struct Case {
        QSize window;
        QRect editor;
        PopoverArrow arrow;  // Down: above the strip, Up: below it
    };
    const Case cases[] = {{{1024, 768}, {0, 268, 600, 500}, PopoverArrow::Down},
                          {{1024, 768}, {0, 0, 600, 500}, PopoverArrow::Up},
                          {{390, 844}, {0, 40, 390, 420}, PopoverArrow::Up},
                          {{844, 300}, {300, 40, 544, 453}, PopoverArrow::Right}};
    Button* tempoPitch = button(QStringLiteral("Tempo + Pitch"));
    ASSERT_TRUE(tempoPitch);
    for (const Case& c : cases) {
        window.resize(c.window);
        editor->setGeometry(c.editor);
        QApplication::processEvents();
        // By the keyboard: on the short window the button lies below the window's edge.
        tempoPitch->setFocus();
        QTest::keyClick(tempoPitch, Qt::Key_Space);
        QApplication::processEvents();
        Presentation* top = Presentation::top(&window);
        ASSERT_TRUE(top) << c.window.width() << "x" << c.window.height();
        auto* chooser = qobject_cast<SpeedPitchChooser*>(top->content());
        ASSERT_TRUE(chooser);
        EXPECT_EQ(top->placedArrow(), c.arrow)
            << c.window.width() << "x" << c.window.height() << " at " << c.editor.y();
        for (QWidget* s :
             {static_cast<QWidget*>(chooser->speedSlider()), static_cast<QWidget*>(chooser->halfStepSlider()),
              static_cast<QWidget*>(chooser->fineSlider())}) {
            const QRect inWindow(s->mapTo(&window, QPoint()), s->size());
            EXPECT_TRUE(s->isVisible());
            EXPECT_TRUE(window.rect().contains(inWindow)) << c.window.width() << "x" << c.window.height();
            // Not cut by the card that holds it.
            EXPECT_TRUE(chooser->rect().contains(QRect(s->mapTo(chooser, QPoint()), s->size())))
                << c.window.width() << "x" << c.window.height() << " at " << c.editor.y();
        }
        QTest::keyClick(tempoPitch, Qt::Key_Space);
        advance(1.0);  // it slides away and goes
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(Presentation::top(&window), nullptr);
    }
}

TEST_F(EditorTest, ATakeRecordedFromA442HzToneShowsOnItsPitchPlotAsAFlatLineAtAPlus8Cents) {
    ASSERT_TRUE(app.recorder().startRecordingMic()) << app.recorder().lastError();
    h.play(442.0, 3.0);
    const auto take = app.recorder().stopRecording();
    ASSERT_TRUE(take);
    h.play(0.0, 0.05, 0.0f);  // the audio side ends the take; the writer closes it
    ASSERT_TRUE(app.writableObjects().recordLooper().waitUntilIdle(5.0));
    open(*take);
    ASSERT_TRUE(app.peakCaches().pitchFresh());
    StaffPitchPlot* plot = editor->pitchPlot();
    ASSERT_TRUE(plot && plot->isVisible());

    // What the plot draws: the take's cached pitch, read against the reference of 440 Hz.
    const auto data = app.plotFeed().snapshot();
    ASSERT_TRUE(data->file.cache && data->file.pitch);
    const double expectedCents = 1200.0 * std::log2(442.0 / 440.0);  // 7.85
    int read = 0;
    for (double t = 0.5; t < 2.5; t += 0.1) {
        float note = 0, timbre = 0;
        if (!data->file.pitchAt(t, note, timbre)) continue;
        ++read;
        EXPECT_EQ(std::lround(note), 69) << "A at " << t << " s";
        EXPECT_NEAR((note - 69.0) * 100.0, expectedCents, 1.0) << "at " << t << " s";
    }
    EXPECT_GE(read, 18) << "a pitch all along the tone";
    // The whole take lies across the plot, from its left edge to its right.
    const PlotWindow& w = plot->window();
    EXPECT_NEAR(plot->transportTimeForX(w.inset), 0.0, 0.05);
    EXPECT_NEAR(plot->transportTimeForX(w.inset + w.plotWidth), app.transport().getFileDuration(),
                0.03 * app.transport().getFileDuration());

    // And it draws them: one flat line across the take, above the centre (sharp), in the violet of sharp and out of
    // tune.
    QImage image(plot->size(), QImage::Format_ARGB32);
    plot->render(&image);
    auto traced = [](QColor c) { return c.redF() > 0.55f && c.blueF() > 0.6f && c.greenF() < 0.55f; };
    int columns = 0, top = image.height(), bottom = -1;
    const int left = static_cast<int>(w.inset + 0.05 * w.plotWidth),
              right = static_cast<int>(w.inset + 0.95 * w.plotWidth);
    for (int x = left; x < right; x += 4) {
        int rows = 0;
        for (int y = 0; y < image.height() * 3 / 4; ++y)
            if (traced(image.pixelColor(x, y))) {
                ++rows;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (rows > 0) ++columns;
    }
    EXPECT_EQ(columns, (right - left + 3) / 4) << "the line runs the whole take";
    EXPECT_LE(bottom - top, 4) << "flat";
    EXPECT_LT(bottom, image.height() / 2) << "sharp of A";
    // Unloaded, the editor shows neither the plot nor the strip.
    app.transport().cleanupLoadedFile();
    editor->refresh();
    EXPECT_FALSE(plot->isVisible());
    EXPECT_FALSE(editor->strip()->isVisible());
}

// The two time labels stay readable wherever the handles stand: apart from each other and inside the slider, also
// once the start is dragged onto the end of the take, or both stand together at either edge.
TEST_F(EditorTest, TheLoopSlidersLabelsNeverRunIntoEachOtherOrOffItsEdges) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 3.75));
    open(root / "Take.wav");
    LoopRangeSlider* slider = editor->loopSlider();
    ASSERT_TRUE(slider && slider->isVisible());
    const auto apartAndInside = [slider](const char* where) {
        const QRectF lo = slider->labelRect(LoopRangeSlider::Handle::Lower);
        const QRectF hi = slider->labelRect(LoopRangeSlider::Handle::Upper);
        EXPECT_LE(lo.right(), hi.left()) << where;
        EXPECT_GE(lo.left(), 0.0) << where;
        EXPECT_LE(hi.right(), slider->width()) << where;
    };
    const int y = slider->height() - 12;
    auto x = [slider](double fraction) { return static_cast<int>(std::lround(slider->xOf(fraction))); };
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x(0.0), y));
    QTest::mouseMove(slider, QPoint(x(0.6), y));
    QTest::mouseMove(slider, QPoint(slider->width() + 10, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 10, y));
    ASSERT_GT(slider->lower(), 0.95);
    apartAndInside("start dragged onto the end");
    for (const double at : {0.0, 0.5, 1.0}) {
        slider->setLower(0.0);
        slider->setUpper(at);
        slider->setLower(at);
        apartAndInside(at == 0.0 ? "both at the start" : at == 1.0 ? "both at the end" : "both in the middle");
    }
}

TEST_F(EditorTest, TheLoopSliderSetsTheLoopAndPlaybackFollowsOnlyItsLowerHandle) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 10.0));
    open(root / "Take.wav");
    PlaybackTransport& t = app.transport();
    LoopRangeSlider* slider = editor->loopSlider();
    ASSERT_TRUE(slider && slider->isVisible());
    EXPECT_DOUBLE_EQ(slider->lower(), 0.0);
    EXPECT_DOUBLE_EQ(slider->upper(), 1.0);
    Button* trim = button(QStringLiteral("Trim"));
    EXPECT_FALSE(trim->isEnabled()) << "0 to 10 s is the whole take";

    const int y = slider->height() - 12;
    auto x = [slider](double fraction) { return static_cast<int>(std::lround(slider->xOf(fraction))); };
    const double pixel = 10.0 / (slider->xOf(1.0) - slider->xOf(0.0));  // seconds a pixel is worth
    t.locateTransportTo(5.0);
    h.play(0.0, 0.01);
    // Only the upper handle: the loop's end follows, playback stays.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x(1.0), y));
    QTest::mouseMove(slider, QPoint(x(0.8), y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x(0.7), y));
    EXPECT_NEAR(t.getLoopEndTime(), 7.0, pixel);
    h.play(0.0, 0.01);
    EXPECT_NEAR(t.getCurrentTransportPos(), 5.0, 0.05) << "a moved end leaves playback where it is";
    EXPECT_TRUE(trim->isEnabled());
    // The lower handle: playback goes to the loop's start at every move.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x(0.0), y));
    QTest::mouseMove(slider, QPoint(x(0.2), y));
    h.play(0.0, 0.01);
    EXPECT_NEAR(t.getCurrentTransportPos(), 2.0, pixel + 0.05);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x(0.3), y));
    h.play(0.0, 0.01);
    EXPECT_NEAR(t.getLoopStartTime(), 3.0, pixel);
    EXPECT_NEAR(t.getCurrentTransportPos(), 3.0, pixel + 0.05);

    // By keyboard: Tab goes to the upper handle; End takes it to the take's end.
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_Tab);
    EXPECT_EQ(slider->focusedHandle(), LoopRangeSlider::Handle::Upper);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_NEAR(t.getLoopEndTime(), 10.0, 1e-6);
    // Handles never cross: the lower one stops short of the upper one.
    QTest::keyClick(slider, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_LT(t.getLoopStartTime(), t.getLoopEndTime());
    EXPECT_NEAR(t.getLoopEndTime() - t.getLoopStartTime(), 0.1, 1e-6);

    // A loop set elsewhere moves the handles at the next refresh.
    t.setLoopStart(2.0, 5.0);
    editor->refresh();
    EXPECT_NEAR(slider->lower(), 0.2, 1e-9);
    EXPECT_NEAR(slider->upper(), 0.5, 1e-9);
    // Each label tells its handle's time as a clock position to the tenth, so that bounds a fraction of a second
    // apart read apart, above three seconds as below.
    struct Bounds {
        double start, end;
        const char *lower, *upper;
    };
    for (const Bounds b : {Bounds{2.0, 5.0, "00:02.0", "00:05.0"}, Bounds{3.2, 3.6, "00:03.2", "00:03.6"},
                           Bounds{0.0, 9.96, "00:00.0", "00:10.0"}}) {
        t.setLoopStart(b.start, b.end);
        editor->refresh();
        EXPECT_EQ(slider->labelText(LoopRangeSlider::Handle::Lower), QLatin1String(b.lower));
        EXPECT_EQ(slider->labelText(LoopRangeSlider::Handle::Upper), QLatin1String(b.upper));
    }
    // The heading writes the playhead and the take's length the same way.
    t.locateTransportTo(3.6);
    h.play(0.0, 0.01);
    editor->refresh();
    QStringList texts;
    for (const QLabel* label : editor->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("00:03.6 / 00:10.0"))) << texts.join(QLatin1Char('|')).toStdString();
}

// An arrow moves a loop handle by a fiftieth of what the waveform shows, and Shift with it ten times that: a long
// take is trimmed coarsely while it is seen whole and to the tenth of a second once zoomed in.
TEST_F(EditorTest, TheLoopSlidersArrowStepsFollowTheWaveformsZoomAndShiftMakesThemCoarse) {
    constexpr double kLength = 120.0;
    ASSERT_TRUE(test::writeLevelWav(root / "Long.wav", kLength));
    open(root / "Long.wav");
    PlaybackTransport& t = app.transport();
    LoopRangeSlider* slider = editor->loopSlider();
    WaveformView* wave = editor->waveform();
    ASSERT_TRUE(slider && wave);
    slider->setFocus(Qt::TabFocusReason);
    const auto stepAfter = [&](Qt::KeyboardModifiers modifiers) {
        const double before = t.getLoopStartTime();
        QTest::keyClick(slider, Qt::Key_Right, modifiers);
        return t.getLoopStartTime() - before;
    };
    wave->setZoomFactor(wave->width() / kLength);  // the whole take in view
    EXPECT_NEAR(stepAfter({}), kLength / 50.0, 0.01);
    wave->setZoomFactor(wave->width() / 6.0);  // six seconds in view
    EXPECT_NEAR(stepAfter({}), 6.0 / 50.0, 0.01);
    EXPECT_NEAR(stepAfter(Qt::ShiftModifier), 6.0 / 5.0, 0.01);
}

TEST_F(EditorTest, SkipBackGoesToTheLoopsStartOnlyFromMoreThanHalfASecondPastIt) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 10.0));
    open(root / "Take.wav");
    PlaybackTransport& t = app.transport();
    t.setLoopStart(2.0, 6.0);
    struct Case {
        double from, to;
    };
    for (const Case c : {Case{2.4, 0.0}, Case{2.6, 2.0}, Case{1.0, 0.0}, Case{8.0, 2.0}}) {
        t.locateTransportTo(c.from);
        h.play(0.0, 0.01);
        editor->skipBack();
        h.play(0.0, 0.01);
        EXPECT_NEAR(t.getCurrentTransportPos(), c.to, 0.05) << "from " << c.from;
    }
}

TEST_F(EditorTest, ThePlayheadsHeadTakesAPressOverALoopEdgeAndBelowItThePressReachesTheEdge) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 10.0));
    open(root / "Take.wav");
    PlaybackTransport& t = app.transport();
    t.setLoopStart(4.0, 8.0);
    t.locateTransportTo(4.0);
    h.play(0.0, 0.01);
    TakeStrip* strip = editor->strip();
    strip->follow();
    WaveformMarker* head = strip->playhead();
    ASSERT_TRUE(head->isVisible());
    EXPECT_EQ(head->width(), TakeStrip::kPlayheadWidth);
    EXPECT_EQ(head->height(), strip->height());
    const int x = static_cast<int>(std::lround(strip->xOf(4.0)));
    EXPECT_NEAR(head->geometry().center().x(), x, 1.0) << "the marker stands over the playing position";
    auto dragFrom = [&](int y, double toSeconds) {
        const int to = static_cast<int>(std::lround(strip->xOf(toSeconds)));
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseMove(strip, QPoint(to, y));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(to, y));
        h.play(0.0, 0.01);
    };
    dragFrom(head->topHeight, 2.0);  // on the head: the playhead, though the loop's start edge is under it
    EXPECT_NEAR(t.getLoopStartTime(), 4.0, 1e-9);
    EXPECT_NEAR(t.getCurrentTransportPos(), 2.0, 0.05);
    t.locateTransportTo(4.0);
    h.play(0.0, 0.01);
    strip->follow();
    dragFrom(head->topHeight + head->markHeight / 2 + 10, 3.0);  // below it: the edge
    EXPECT_NEAR(t.getLoopStartTime(), 3.0, 0.05);
}

TEST_F(EditorTest, ATakeLoadedAndPlayedWhileTheEditorShowsLiesAcrossItsPitchPlot) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 10.0));
    makeEditor();
    StaffPitchPlot* plot = editor->pitchPlot();
    ASSERT_FALSE(plot->isVisible()) << "nothing loaded yet";
    // Once with its caches built, then again when they are on disk and mapped before the take's length is known.
    load(root / "Take.wav");
    waitForCaches();
    app.transport().cleanupLoadedFile();
    editor->refresh();
    app.transport().setupPlayingFile(root / "Take.wav");
    editor->refresh();
    app.transport().setLoopStart(2.0, 6.0);
    app.startPlayingFile(std::nullopt);
    for (int i = 0; i < 10; ++i) {
        h.play(0.0, 0.05);
        h.scheduler.advance(0.05);
        QTest::qWait(kPollWait);
    }
    ASSERT_TRUE(plot->isVisible());
    const PlotWindow& w = plot->window();
    EXPECT_NEAR(plot->transportTimeForX(w.inset), 0.0, 0.05);
    EXPECT_NEAR(plot->transportTimeForX(w.inset + w.plotWidth), 10.0, 0.3);
}

/// Turns the wheel over `w` at `x` across its middle: `notches` upright, or sideways.
void turnWheel(QWidget* w, double x, double notches, Qt::KeyboardModifiers modifiers, bool sideways = false) {
    const QPointF at(x, w->height() / 2.0);
    const int delta = static_cast<int>(std::lround(notches * 120));
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), sideways ? QPoint(delta, 0) : QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

TEST_F(EditorTest, TheStripAndThePitchPlotShowOneSpanOfTheTakeWhicheverOfThemIsZoomedOrScrolled) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 10.0));
    open(root / "Take.wav");
    StaffPitchPlot* plot = editor->pitchPlot();
    TakeStrip* strip = editor->strip();
    ASSERT_TRUE(plot && plot->isVisible() && plot->showsRecording());
    struct Span {
        double from, to;
    };
    auto plotSpan = [plot] {
        const PlotWindow& w = plot->window();
        return Span{plot->transportTimeForX(w.inset), plot->transportTimeForX(w.inset + w.plotWidth)};
    };
    auto stripSpan = [strip] {
        const WaveformView* v = qobject_cast<WaveformView*>(strip->parentWidget());
        return Span{v->startOffsetTime(), v->startOffsetTime() + strip->width() / v->zoomFactor()};
    };
    // The strip shows what the plot shows, to a hundredth of a second at either edge.
    auto inLine = [&](const char* after) {
        const Span p = plotSpan(), s = stripSpan();
        EXPECT_NEAR(s.from, p.from, 0.01) << after;
        EXPECT_NEAR(s.to, p.to, 0.01) << after;
    };
    // One point of the plot folds this many seconds: how near its span comes to the one asked for.
    auto point = [plot] { return plot->window().secsBin * plot->window().binscale; };
    EXPECT_NEAR(plotSpan().from, 0.0, 0.05);
    EXPECT_NEAR(plotSpan().to, 10.0, 0.3);
    inLine("the whole take");

    // Two notches of Ctrl+wheel in at the strip's middle: 10 / 1.25² = 6.4 s about 5 s, on both.
    turnWheel(strip, strip->width() / 2.0, 2, Qt::ControlModifier);
    EXPECT_NEAR(plotSpan().from, 1.8, 2 * point());
    EXPECT_NEAR(plotSpan().to, 8.2, 2 * point());
    inLine("zoomed in on the strip");
    // A notch of the wheel down scrolls both on by 40 points of the strip.
    const Span before = plotSpan();
    turnWheel(strip, 10, -1, {});
    const double moved = 40.0 * (before.to - before.from) / strip->width();
    EXPECT_NEAR(plotSpan().from, before.from + moved, 2 * point());
    inLine("scrolled on the strip");
    // End takes both to the take's last page.
    QTest::keyClick(qobject_cast<WaveformView*>(strip->parentWidget()), Qt::Key_End);
    EXPECT_NEAR(plotSpan().to, 10.0, 2 * point() + 0.3);
    inLine("End on the strip");

    // The plot zoomed by a sideways Ctrl+wheel, then dragged: the strip follows each.
    const double zoomedIn = plotSpan().to - plotSpan().from;
    turnWheel(plot, plot->width() / 2.0, -2, Qt::ControlModifier, true);
    EXPECT_GT(plotSpan().to - plotSpan().from, zoomedIn * 1.2) << "zoomed out";
    inLine("zoomed on the plot");
    const Span unscrolled = plotSpan();
    const int y = plot->height() / 2;
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(100, y));
    QTest::mouseMove(plot, QPoint(140, y));
    QTest::mouseMove(plot, QPoint(200, y));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(200, y));
    plot->updateData();
    EXPECT_LT(plotSpan().from, unscrolled.from - 0.1) << "a drag to the right shows earlier time";
    inLine("dragged on the plot");

    // The strip's playhead stands where the plot's span puts the playback position.
    app.transport().locateTransportTo(0.5 * (plotSpan().from + plotSpan().to));
    h.play(0.0, 0.01);
    strip->follow();
    const WaveformMarker* head = strip->playhead();
    EXPECT_NEAR(head->geometry().center().x() + 0.5, strip->width() / 2.0, 1.5);
}

TEST_F(EditorTest, TheStretchBarSetsThePlaybackTempoAndShowsTheTakesStretch) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 2.0));
    open(root / "Take.wav");
    PinchBar* bar = editor->stretchBar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_FLOAT_EQ(bar->value(), 100.0f);
    bar->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(bar, Qt::Key_Down);
    ASSERT_LT(bar->value(), 100.0f);
    // The tempo in percent of the recorded one: its stretch ratio is the inverse.
    EXPECT_NEAR(app.transport().settings().stretchRatio, 100.0 / bar->value(), 1e-4);
    EXPECT_TRUE(button(QStringLiteral("Tempo + Pitch"))->isChecked());
    // Set elsewhere (the chooser), the bar follows: half speed reads 50 %.
    app.transport().changeTimestretchScale(2.0);
    editor->refresh();
    EXPECT_FLOAT_EQ(bar->value(), 50.0f);
    app.transport().changeTimestretchScale(0.5);
    editor->refresh();
    EXPECT_FLOAT_EQ(bar->value(), 200.0f);
    // Collapsed beside the strip, as tall as it; opened, at least 140 points tall and centred on it.
    const QRect shrunk = bar->geometry();
    EXPECT_EQ(shrunk.height(), editor->waveform()->height());
    bar->setExpanded(true);
    EXPECT_EQ(bar->geometry().height(), std::max(140, shrunk.height()));
    EXPECT_NEAR(bar->geometry().center().y(), shrunk.center().y(), 1);
}

// On a compact, upright window the editor stands above the list: whole, its staff plot and its buttons in sight,
// while the list keeps the rest of the screen below it and never lies over the plot.
TEST_F(EditorTest, OnAPhoneSizedWindowTheListLeavesTheEditorWholeAbove) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 3.0));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(test::writeLevelWav(root / ("Other " + std::to_string(i) + ".wav"), 1.0));
    load(root / "Take.wav");
    makeEditor();
    RecordingsStore store(root, h.dir / "Caches");
    TakeTransfers transfers(h.dir / "Caches" / "archives");
    auto* browser =
        new RecordingsBrowser(store, app.transport(),
                              {[this](const fs::path& take) { app.startPlayingFile(take); },
                               [this] { app.stopPlaying(); }, [this] { app.transport().cleanupLoadedFile(); }},
                              app.recorder(), transfers);
    window.resize(390, 844);
    auto* screen = new MediaFilesScreen(browser, editor, &window);
    screen->setGeometry(0, 120, 390, 535);  // what the popover over the page leaves it at 390 x 844
    screen->show();
    waitForCaches();
    QApplication::processEvents();
    const auto inScreen = [screen](const QWidget* w) { return QRect(w->mapTo(screen, QPoint()), w->size()); };
    auto* area = qobject_cast<QScrollArea*>(editor->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    const QRect shown = inScreen(area->viewport());
    const QRect plot = inScreen(editor->pitchPlot());
    const QRect list = inScreen(browser);
    EXPECT_LT(shown.bottom(), list.top()) << "the editor above the list";
    EXPECT_TRUE(shown.contains(plot)) << "the staff plot is in sight whole";
    EXPECT_TRUE(shown.contains(inScreen(button(QStringLiteral("Trim")))));
    EXPECT_GE(list.height(), 3 * 48) << "the list keeps a few rows";
    EXPECT_EQ(list.bottom(), screen->rect().bottom());
    // With no take loaded the editor says so in a line, and the list takes the room.
    app.transport().cleanupLoadedFile();
    editor->refresh();
    QApplication::processEvents();  // the editor asks for its new height, then the screen lays out anew
    QApplication::processEvents();
    EXPECT_GT(inScreen(browser).height(), list.height());
}

// For a take and for a movie, whose picture then stands above the strip or, where that leaves too little room,
// beside the pitch plot.
TEST_F(EditorTest, BesideTheListOnALandscapePhoneWindowTheEditorShowsWholeWithoutScrolling) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 3.0));
    ASSERT_TRUE(writeMovie(root / "Take.mov"));
    load(root / "Take.wav");
    makeEditor();
    RecordingsStore store(root, h.dir / "Caches");
    TakeTransfers transfers(h.dir / "Caches" / "archives");
    auto* browser =
        new RecordingsBrowser(store, app.transport(),
                              {[this](const fs::path& take) { app.startPlayingFile(take); },
                               [this] { app.stopPlaying(); }, [this] { app.transport().cleanupLoadedFile(); }},
                              app.recorder(), transfers);
    auto* screen = new MediaFilesScreen(browser, editor, &window);
    screen->show();
    auto* area = qobject_cast<QScrollArea*>(editor->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    const auto inArea = [area](const QWidget* w) { return QRect(w->mapTo(area->viewport(), QPoint()), w->size()); };
    // What the full-window screen leaves between its bars at 844 x 390, then the popover of a regular window.
    struct Case {
        QSize screen;
        bool shortEditor;
    };
    for (const char* take : {"Take.wav", "Take.mov"}) {
        const bool movie = take == std::string("Take.mov");
        if (movie) {
            load(root / take);
            editor->refresh();
        }
        for (const Case& c : {Case{{844, 287}, true}, Case{{760, 537}, false}, Case{{844, 287}, true}}) {
            SCOPED_TRACE(testing::Message() << take << ", " << c.screen.width() << " x " << c.screen.height());
            window.resize(c.screen.width(), c.screen.height() + 100);
            screen->setGeometry(QRect(QPoint(0, 48), c.screen));
            waitForCaches();
            QApplication::processEvents();
            QApplication::processEvents();
            // The popover's editor gives a movie's picture a row of its own, and takes the short arrangement for it.
            EXPECT_EQ(editor->isShort(), c.shortEditor || movie);
            EXPECT_EQ(editor->picture()->isVisible(), movie);
            if (movie) {
                const QRect picture = inArea(editor->picture());
                EXPECT_TRUE(area->viewport()->rect().contains(picture));
                EXPECT_GE(picture.height(), 48);
                EXPECT_NEAR(double(picture.width()) / picture.height(), 16.0 / 9.0, 0.05);
                // Above the strip on the popover, beside the plot on the phone.
                if (c.shortEditor) {
                    EXPECT_LE(picture.right(), inArea(editor->pitchPlot()).left());
                    EXPECT_GE(picture.top(), inArea(editor->loopSlider()).bottom());
                } else {
                    EXPECT_LE(picture.bottom(), inArea(editor->waveform()).top());
                }
            }
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "nothing of the editor is scrolled away";
            const QRect shown = area->viewport()->rect();
            for (QWidget* w : std::initializer_list<QWidget*>{editor->waveform(), editor->loopSlider(),
                                                              editor->pitchPlot(), button(QStringLiteral("Trim")),
                                                              slider(QStringLiteral("File Playback Level"))}) {
                EXPECT_TRUE(w->isVisible()) << w->accessibleName().toStdString();
                EXPECT_TRUE(shown.contains(inArea(w))) << w->accessibleName().toStdString();
            }
            // The rows don't overlap: the strip over the slider over the plot over the transport.
            EXPECT_LE(inArea(editor->waveform()).bottom(), inArea(editor->loopSlider()).top());
            EXPECT_LE(inArea(editor->loopSlider()).bottom(), inArea(editor->pitchPlot()).top());
            EXPECT_LE(inArea(editor->pitchPlot()).bottom(), inArea(button(QStringLiteral("Trim"))).top());
        }
    }
}

// A movie's picture in the editor follows the play position. A view behind the page that shows the movie too keeps
// still while the editor shows it (one follower, which the view shown last holds), and takes up the picture again
// once the editor goes.
TEST_F(EditorTest, AMoviesPictureFollowsThePlayPositionWithOneFollower) {
    ASSERT_TRUE(writeMovie(root / "Take.mov"));
    auto* behind = new VideoView(&window);
    behind->setGeometry(0, 0, 400, 300);
    behind->setScale(VideoView::Scale::Fit);
    behind->show();
    behind->showMovie(&app.transport());
    open(root / "Take.mov");
    VideoView* picture = editor->picture();
    ASSERT_TRUE(picture->isVisible());
    MovieFrames& movie = app.transport().moviePicture();
    // Each view asks for the position, and paints what the decoder made for it.
    const auto look = [&](VideoView* view) {
        view->refresh();
        movie.waitForFrame(2.0);
        view->refresh();
    };
    look(picture);
    const std::uint64_t behindBefore = behind->picturesShown();
    std::uint64_t shown = picture->picturesShown();
    for (double at : {0.5, 1.5, 2.5, 1.0}) {
        SCOPED_TRACE(at);
        app.transport().locateTransportTo(at);
        h.play(0.0, 0.01);
        look(picture);
        look(behind);
        EXPECT_GT(picture->picturesShown(), shown) << "a new picture for each position";
        shown = picture->picturesShown();
        ASSERT_TRUE(movie.frame());
        EXPECT_NEAR(movie.frame()->hostTime, at, 1.0 / 30 + 1e-6);
        EXPECT_NEAR(movie.frame()->width, picture->width(), 2) << "made at the editor's size";
    }
    EXPECT_EQ(behind->picturesShown(), behindBefore);

    editor->hide();
    EXPECT_FALSE(picture->isVisible());
    EXPECT_TRUE(movie.follows(behind));
    app.transport().locateTransportTo(2.0);
    h.play(0.0, 0.01);
    look(behind);
    look(behind);
    EXPECT_GT(behind->picturesShown(), behindBefore);
    EXPECT_EQ(movie.frame()->width, 400) << "made at its size";
    delete behind;
}

// As in the program: My Media Files is open on a landscape phone window, empty, and then a take is chosen. The
// editor takes the short arrangement then, though its own size did not change.
TEST_F(EditorTest, ATakeChosenInAnOpenShortEditorTakesTheShortArrangement) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 3.0));
    makeEditor();
    RecordingsStore store(root, h.dir / "Caches");
    TakeTransfers transfers(h.dir / "Caches" / "archives");
    auto* browser =
        new RecordingsBrowser(store, app.transport(),
                              {[this](const fs::path& take) { app.startPlayingFile(take); },
                               [this] { app.stopPlaying(); }, [this] { app.transport().cleanupLoadedFile(); }},
                              app.recorder(), transfers);
    auto* screen = new MediaFilesScreen(browser, editor, &window);
    window.resize(844, 390);
    screen->setGeometry(QRect(0, 48, 844, 287));
    screen->show();
    QApplication::processEvents();
    load(root / "Take.wav");
    waitForCaches();
    QApplication::processEvents();
    EXPECT_TRUE(editor->isShort());
    const auto at = [this](const QWidget* w) { return QRect(w->mapTo(editor, QPoint()), w->size()); };
    EXPECT_LE(at(editor->waveform()).bottom(), at(editor->loopSlider()).top());
    EXPECT_LE(at(editor->loopSlider()).bottom(), at(editor->pitchPlot()).top());
    EXPECT_LE(at(editor->pitchPlot()).bottom(), at(button(QStringLiteral("Trim"))).top());
}

TEST_F(EditorTest, AScreenTooNarrowForListAndEditorSideBySideStacksThem) {
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 3.0));
    load(root / "Take.wav");
    makeEditor();
    RecordingsStore store(root, h.dir / "Caches");
    TakeTransfers transfers(h.dir / "Caches" / "archives");
    auto* browser =
        new RecordingsBrowser(store, app.transport(),
                              {[this](const fs::path& take) { app.startPlayingFile(take); },
                               [this] { app.stopPlaying(); }, [this] { app.transport().cleanupLoadedFile(); }},
                              app.recorder(), transfers);
    window.resize(768, 1024);  // a regular window: side by side is the rule
    auto* screen = new MediaFilesScreen(browser, editor, &window);
    screen->show();
    auto* area = editor->parentWidget()->parentWidget();
    // A popover squeezed beside the recorder's panel, then the whole popover.
    for (const auto& [size, stacked] : {std::pair{QSize(414, 750), true}, std::pair{QSize(760, 640), false}}) {
        screen->setGeometry(QRect(QPoint(0, 48), size));
        waitForCaches();
        QApplication::processEvents();
        const QRect list(browser->mapTo(screen, QPoint()), browser->size());
        const QRect edit(area->mapTo(screen, QPoint()), area->size());
        SCOPED_TRACE(size.width());
        if (stacked) {
            EXPECT_LE(edit.bottom(), list.top()) << "the editor above the list";
            EXPECT_EQ(list.width(), size.width());
        } else {
            EXPECT_LE(list.right(), edit.left()) << "the list beside the editor";
        }
    }
}
