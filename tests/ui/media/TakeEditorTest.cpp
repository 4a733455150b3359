// The take editor on a whole application: the loop dragged on the strip, tempo, pitch and level by keyboard,
// and a trim of the loop into a new take, by mouse.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <vector>

#include "../SupportUi.h"
#include "app/media/PeakCacheControl.h"
#include "app/transport/PlaybackTransport.h"
#include "model/OVConfig.h"
#include "support/LevelWav.h"
#include "support/app/AppHarness.h"
#include "ui/common/recorder/SpeedPitchChooser.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Slider.h"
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

}  // namespace

class EditorTest : public UiTest {
protected:
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    fs::path root = h.documents() / "Recordings";
    TakeTrimmer trimmer{RecordingsStore(root, h.dir / "Caches"), app.transport()};
    TakeEditor* editor = nullptr;

    void open(const fs::path& take) {
        app.transport().setupPlayingFile(take);
        // The length is known once the player has read the file and the deferred update ran.
        for (int i = 0; i < 200 && app.transport().getFileDuration() <= 0.0; ++i) {
            QTest::qWait(5);
            h.scheduler.advance(0.05);
        }
        editor =
            new TakeEditor(app.transport(), app.peakCaches(), app.peakCaches().wrap(), app.globals().config, trimmer,
                           {[this] { app.startPlayingFile(std::nullopt); }, [this] { app.stopPlaying(); }}, &window);
        editor->setGeometry(0, 0, 600, 500);
        editor->show();
        QApplication::processEvents();
        // The strip fits the take once its peaks are built.
        for (int i = 0; i < 400 && !app.peakCaches().peaksFresh(); ++i)
            QTest::qWait(5);
        editor->refresh();
        QApplication::processEvents();
    }
    Slider* slider(const QString& name) {
        for (auto* s : editor->findChildren<Slider*>())
            if (s->accessibleName() == name) return s;
        return nullptr;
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

    Button* trim = button(QStringLiteral("Trim"));
    ASSERT_TRUE(trim->isEnabled());
    QTest::mouseClick(trim, Qt::LeftButton);
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);
    sheet->trigger(QStringLiteral("Trim to New File"));
    for (int i = 0; i < 400 && trimmer.running(); ++i)
        QTest::qWait(5);
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(root / "Take_trim.wav"));
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Take_trim.wav")), 2.0, 0.001);
    EXPECT_NEAR(std::stod(soxiSeconds(root / "Take.wav")), 5.0, 0.001) << "the take itself is untouched";
    EXPECT_EQ(t.currentLoadedFilename(), root / "Take_trim.wav");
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

    Slider* level = slider(QStringLiteral("File Playback Level"));
    ASSERT_TRUE(level);
    level->setFocus();
    QTest::keyClick(level, Qt::Key_End);
    EXPECT_FLOAT_EQ(app.globals().config.fileplayback_level, 6.0f);
    QTest::keyClick(level, Qt::Key_Home);
    EXPECT_LE(app.globals().config.fileplayback_level, -90.0f) << "the lowest position is silence";
}
