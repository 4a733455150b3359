#include "app/EngineObjects.h"
#include "app/TunerAppDelegate.h"
#include "app/media/PlotFeed.h"
#include "app/transport/HistoryTransport.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/plots/IntervalTrainer.h"
#include "ui/analysis/plots/PartialsPlot.h"
#include "ui/analysis/plots/SpectrumPlot.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PageContext.h"
#include "ui/common/Screens.h"
#include "ui/common/StatusTexts.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/controls/PinchBar.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/common/ToneWheel.h"
#include "ui/kit/Animation.h"

#include <cmath>
#include <numbers>

using namespace ov;
using namespace ov::ui;

namespace {

class NoScreens : public Screens {
public:
    void showPage(MainPage) override {}
    void dismissTop() override {}
};

/// A real application with the analysis page in a window; the page's timers run on the harness's scheduler.
class AnalysisPageTest : public ::testing::Test {
protected:
    AnalysisPageTest() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        h.clock.set(100.0);
        window.resize(1024, 768);
        page = new AnalysisPage(PageContext{*h.app, screens}, makeAnalysisServices(*h.app), {}, &window);
        page->setGeometry(window.rect());
        window.show();
        advance(0.1);
    }
    OVConfig& config() { return h.globals.config; }
    void advance(double seconds) {
        QCoreApplication::processEvents();
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60)
            h.scheduler.advance(1.0 / 60);
    }
    /// A sawtooth (every harmonic, the k-th at 1/k) into the microphone while the page ticks; 0 Hz is silence.
    void playSaw(double hz, double seconds) {
        h.playSaw(hz, seconds, 512, [this](double block) { advance(block); });
    }

    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    NoScreens screens;
    QWidget window;
    AnalysisPage* page = nullptr;
};

}  // namespace

TEST_F(AnalysisPageTest, ASawtoothPutsTheSpectrumPeakAndThePartialsAtTheirHarmonicPlaces) {
    page->setActivePlotType(PlotType::Spectrum);
    playSaw(440.0, 2.0);
    const AnalysisFrame& f = page->frame();
    ASSERT_GE(f.numPartials, 8);
    for (int i = 0; i < 8; ++i) {
        const auto& p = f.partials[std::size_t(i)];
        EXPECT_NEAR(p.frequency, 440.0 * p.harmonic, 0.01 * 440.0 * p.harmonic) << p.harmonic;
    }
    // The marker stands on 440 Hz, and the loudest point of the curve lies there too.
    SpectrumPlot* s = page->spectrumPlot();
    s->grab();
    EXPECT_NEAR(s->markerX(), s->xOf(440.0), 1.0);
    double loudestX = 0, loudest = -1e9;
    for (const auto& p : s->curve())
        if (p.db > loudest) {
            loudest = p.db;
            loudestX = p.x + SpectrumPlot::kMargin;
        }
    EXPECT_NEAR(loudestX, s->xOf(440.0), 3.0);

    // The partials, with their deviations from the tempered notes worked out from the harmonic series.
    page->setActivePlotType(PlotType::Partials);
    playSaw(440.0, 0.3);
    PartialsPlot* p = page->partialsPlot();
    p->grab();
    const auto& labels = p->labels();
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(labels[0].name, QStringLiteral("A4"));
    EXPECT_EQ(labels[2].cents, QStringLiteral("+2"));   // 1320 Hz against E6
    EXPECT_EQ(labels[4].cents, QStringLiteral("-14"));  // 2200 Hz, 13.7 cents under C♯7
    EXPECT_EQ(labels[6].cents, QStringLiteral("-31"));  // 3080 Hz against G7
    EXPECT_EQ(labels[8].name, QString());               // from the ninth on, numbers only
    // Each partial's bar falls in its own column, and the overtones are softer than the fundamental.
    const auto& bars = p->bars();
    for (int k = 2; k <= 8; ++k) {
        EXPECT_GT(bars[std::size_t(k - 1)].left(), bars[std::size_t(k - 2)].left()) << k;
        EXPECT_GE(bars[std::size_t(k - 1)].top(), bars[0].top()) << k;
    }
}

/// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The frequency plots paint what the detector analysed: while no input comes in, or only digital silence whose
// analysis changes nothing they show, the ticks go on and nothing is painted again; once a sound comes, each new
// analysis is.
TEST_F(AnalysisPageTest, TheFrequencyPlotsRepaintOnlyWhenTheDetectorHasAnalysedSomethingNew) {
    for (PlotType type : {PlotType::Spectrum, PlotType::Partials}) {
        for (const bool silenceComesIn : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(type) << (silenceComesIn ? " silence" : " no input"));
            page->setActivePlotType(type);
            QWidget* plot = page->plotWidget(type);
            playSaw(440.0, 0.5);
            playSaw(0, 3.0);  // the note's tail leaves the detector's filters and frames
            QCoreApplication::processEvents();
            PaintCounter counter(plot);
            if (silenceComesIn)
                playSaw(0, 1.0);
            else
                advance(1.0);  // 20 ticks without input
            EXPECT_EQ(counter.paints, 0);
            playSaw(440.0, 0.5);
            EXPECT_GE(counter.paints, 5);
        }
    }
}

TEST_F(AnalysisPageTest, TwoNotesAFifthApartReadPlusP5InTheTrainer) {
    page->setActivePlotType(PlotType::Intervals);
    playSaw(440.0, 1.5);
    playSaw(0, 1.0);
    playSaw(659.255, 1.5);
    playSaw(0, 0.5);
    IntervalTrainer* t = page->intervalTrainer();
    ASSERT_GE(t->cellCount(), 2);
    const int last = t->cellCount() - 1;
    EXPECT_EQ(t->cell(last).interval, QStringLiteral("+P5"));
    EXPECT_EQ(t->cell(last).direction, 1);
    EXPECT_TRUE(t->cell(0).interval.isEmpty());
}

TEST_F(AnalysisPageTest, AHeldTrainerCellSoundsItsConcertNoteOnceTransposed) {
    config().transposenote.set(-2);  // a B-flat instrument
    page->setActivePlotType(PlotType::Intervals);
    playSaw(440.0, 1.5);
    playSaw(0, 0.5);
    IntervalTrainer* t = page->intervalTrainer();
    ASSERT_GE(t->cellCount(), 1);
    EXPECT_EQ(t->cell(0).noteName, QStringLiteral("B4"));  // the written name
    ToneVoices& voices = h.app->voices();
    t->pressItem(0, 0);
    int slot = -1;
    for (int i = 0; i < ToneVoices::maximumNotes(); ++i)
        if (voices.voiceIdForIndex(i) >= 0) slot = i;
    ASSERT_GE(slot, 0);
    // The tone generator adds the transposition to what it is given: the concert A sounds, not a G.
    EXPECT_FLOAT_EQ(voices.forwardTranspose(voices.noteForIndex(slot)), 69.0f);
    EXPECT_TRUE(t->itemSelected(0));
    // Released without sustain, it stops, and the detector records notes again a little later.
    t->releaseAll(false);
    EXPECT_FALSE(voices.isPlayingAnyNote());
}

TEST_F(AnalysisPageTest, TheNoiseFilterSwitchedOffBeforeItsDelayNeverComesOn) {
    QuilAudio::AudioTuner& tuner = h.app->writableObjects().mainTuner();
    QTest::mouseClick(page->noiseFilterButton(), Qt::LeftButton);
    EXPECT_TRUE(page->quietLabel()->isVisible());
    advance(1.0);
    QTest::mouseClick(page->noiseFilterButton(), Qt::LeftButton);
    advance(2.0);
    EXPECT_FALSE(tuner.noiseFilterEnabled());
    EXPECT_FALSE(page->quietLabel()->isVisible());
    // Left on, it starts after the player had time to be quiet.
    QTest::mouseClick(page->noiseFilterButton(), Qt::LeftButton);
    advance(1.0);
    EXPECT_FALSE(tuner.noiseFilterEnabled());
    advance(0.6);
    EXPECT_TRUE(tuner.noiseFilterEnabled());
}

TEST_F(AnalysisPageTest, ANotePressThatCannotEndStillLetsItsNoteGo) {
    ToneVoices& voices = h.app->voices();
    page->setActivePlotType(PlotType::Spectrum);
    playSaw(440.0, 2.0);
    QWidget* name = page->readout();
    // A press on the note name plays the note heard while it is held.
    QTest::mousePress(name, Qt::LeftButton, {}, name->rect().center());
    EXPECT_TRUE(voices.isPlayingAnyNote());
    // The plot expands over the name before the button comes up: the note stops.
    page->spectrumPlot()->setExpanded(true);
    EXPECT_FALSE(voices.isPlayingAnyNote());
    page->spectrumPlot()->setExpanded(false);
    advance(0.2);
    // Held longer than the sustain time and then taken away (the page hidden): no release will come.
    QTest::mousePress(name, Qt::LeftButton, {}, name->rect().center());
    advance(1.0);
    EXPECT_TRUE(voices.isPlayingAnyNote());
    window.hide();
    EXPECT_FALSE(voices.isPlayingAnyNote());
}

// The first press of the metronome and the temperament buttons only tells what the button does, once per
// configuration; the presses after it act.
TEST_F(AnalysisPageTest, TheFirstPressOfTheMetronomeAndTemperamentButtonsOnlyShowsItsTip) {
    config().tap_switch_temperament.set(true);
    const struct {
        Button* button;
        const char* words;
        std::function<bool()> acted;
    } rows[] = {
        {page->metronomeButton(), "swipe down from the metronome button",
         [this] { return h.app->isMetronomeEnabled(); }},
        {page->temperamentButton(), "toggles between Equal temperament",
         [this] { return bool(config().use_custom_temperament); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        QTest::mouseClick(r.button, Qt::LeftButton);
        Presentation* tip = Presentation::top(&window);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->kind(), Presentation::Kind::Tip);
        EXPECT_TRUE(tip->findChild<QLabel*>() && tip->findChild<QLabel*>()->text().contains(QLatin1String(r.words)));
        EXPECT_FALSE(r.acted());
        EXPECT_FALSE(r.button->isChecked());
        tip->dismiss(false);
        QTest::mouseClick(r.button, Qt::LeftButton);
        EXPECT_TRUE(r.acted());
        EXPECT_TRUE(r.button->isChecked());
        EXPECT_EQ(Presentation::top(&window), nullptr);
    }
    EXPECT_TRUE(config().shown_met_tooltip);
    EXPECT_TRUE(config().shown_temp_tooltip);
    h.app->setMetronomeEnabled(false);
}

/// How much of `w`, as drawn, is in `colour`.
static int pixelsOf(QWidget* w, const QColor& colour) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                12)
                ++n;
        }
    return n;
}

// A reference away from 440 Hz and a transposition read in the warning colour; the transposition is shown on the
// page, beside the reference.
TEST_F(AnalysisPageTest, AnUnusualReferenceAndATranspositionShowInTheWarningColour) {
    delete page;
    AnalysisPageParts parts;
    parts.transposePicker = [] { return new ViewController; };
    page = new AnalysisPage(PageContext{*h.app, screens}, makeAnalysisServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    advance(0.1);
    const struct {
        double reference;
        int transpose;
        const char* transposeText;
        bool referenceWarns, transposeWarns;
    } rows[] = {
        {440.0, 0, "Transpose: C", false, false},  {440.5, 0, "Transpose: C", false, false},
        {440.6, 0, "Transpose: C", true, false},   {439.4, 0, "Transpose: C", true, false},
        {440.0, -2, "Transpose: B♭", false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reference);
        SCOPED_TRACE(r.transpose);
        config().reference_freq.set(r.reference);
        config().transposenote.set(r.transpose);
        page->updateButtons();
        // Whole hertz with no decimals, as the tuner page's button reads.
        EXPECT_TRUE(page->keyButton()->text().startsWith(QStringLiteral("A = ") + QString::number(r.reference, 'g', 5) +
                                                         QStringLiteral(" · ")))
            << page->keyButton()->text().toStdString();
        EXPECT_EQ(page->transposeButton()->text(), QString::fromUtf8(r.transposeText));
        EXPECT_TRUE(page->transposeButton()->isVisible());
        EXPECT_EQ(pixelsOf(page->keyButton(), kStatusWarningColor) > 0, r.referenceWarns);
        EXPECT_EQ(pixelsOf(page->transposeButton(), kStatusWarningColor) > 0, r.transposeWarns);
    }
}

// With no picture behind the page, its displays stay as they are: the tone wheel, faded away until it is played,
// is not brought back by the page's layout or a change of plot.
TEST_F(AnalysisPageTest, WithoutAPictureBehindItTheToneWheelStaysAwayUntilPlayed) {
    ASSERT_FALSE(isShown(page->toneWheel()));
    page->setActivePlotType(PlotType::Partials);
    window.resize(768, 1024);
    page->setGeometry(window.rect());
    advance(0.5);
    EXPECT_FALSE(isShown(page->toneWheel()));
}

TEST_F(AnalysisPageTest, PlotChoiceIsStoredAndFallsBackWhileAPlotIsMissing) {
    page->setActivePlotType(PlotType::Partials);
    EXPECT_EQ(config().active_plot.get(), PlotType::Partials);
    EXPECT_TRUE(page->partialsPlot()->isVisible());
    EXPECT_FALSE(page->spectrumPlot()->isVisible());
    EXPECT_TRUE(config().show_partials_plot);
    // Without the pitch plots of this build the stored choice stays, and the spectrum stands in.
    page->setActivePlotType(PlotType::Waveform);
    EXPECT_EQ(config().active_plot.get(), PlotType::Waveform);
    EXPECT_EQ(page->shownPlotType(), PlotType::Spectrum);
    EXPECT_TRUE(page->spectrumPlot()->isVisible());
}

TEST_F(AnalysisPageTest, PlotsFreezeByClickAndExpandByDoubleClick) {
    page->setActivePlotType(PlotType::Spectrum);
    SpectrumPlot* s = page->spectrumPlot();
    QTest::mouseClick(s, Qt::LeftButton, {}, s->rect().center());
    advance(0.5);
    EXPECT_TRUE(s->frozen());
    EXPECT_EQ(s->freezeHint(), QStringLiteral("Double-Tap or Click to Unfreeze"));
    s->grab();
    EXPECT_TRUE(s->hasSnapshot());
    QTest::mouseDClick(s, Qt::LeftButton, {}, s->rect().center());
    advance(0.5);
    EXPECT_TRUE(s->expanded());
    EXPECT_EQ(page->plotCard()->geometry(), page->rect());
    QTest::mouseDClick(s, Qt::LeftButton, {}, s->rect().center());
    advance(0.5);
    EXPECT_FALSE(s->expanded());
    EXPECT_LT(page->plotCard()->height(), page->height());
}

#include "ui/common/NoteReadout.h"
#include "ui/common/SidePanels.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/tuner/TunerDisplays.h"

namespace {

// The statistics bar answers a click where it stands, as the hint on it says: the window routes the click to it.
TEST_F(AnalysisPageTest, AClickOnTheStatisticsBarOpensTheStatisticsMenu) {
    AnalysisServices services = makeAnalysisServices(*h.app);
    QWidget* anchor = nullptr;
    services.showStatsChoices = [&](QWidget* at) { anchor = at; };
    AnalysisPageParts parts;
    parts.statisticsBar = makeStatisticsBar;
    delete page;
    page = new AnalysisPage(PageContext{*h.app, screens}, std::move(services), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    advance(0.1);
    PitchStatsBar* bar = page->findChild<PitchStatsBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const QPoint at = bar->mapTo(&window, bar->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    advance(0.1);
    EXPECT_EQ(anchor, bar);
}

}  // namespace

namespace {

// The recorder's side bar pushes a portrait page aside; the read-out's line must then lay out for the width left.
// At each window size, with the recorder's side bar open and shut: the read-out's line clear of its buttons, the
// top buttons clear of the metronome's handle, the transport's status inside the header and clear of the plot
// card, and the practice time shown whole or not at all.
TEST_F(AnalysisPageTest, EveryPartStandsClearAtEachSizeWithTheSideBarOpenOrShut) {
    AnalysisPageParts parts;
    parts.recorderPanel = [](QWidget* parent) { return new QWidget(parent); };
    parts.metronomePanel = [](QWidget* parent) { return new QWidget(parent); };
    auto* axis = new TimeAxis(&window);
    parts.pitchPlot = [this, axis](QWidget* parent) {
        return new StaffPitchPlot(h.app->plotFeed(), h.app->plotTransport(), *axis, config(), h.app->theory(),
                                  *h.app->environment().clock, parent);
    };
    delete page;
    page = new AnalysisPage(PageContext{*h.app, screens}, makeAnalysisServices(*h.app), std::move(parts), &window);
    page->show();
    // The time plots bring the most besides the plot: the switches and the time span bar.
    page->setActivePlotType(PlotType::Waveform);
    auto at = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint()), w->size()); };
    // The top buttons as they stand: each shown button of both groups (not the panels' own).
    auto topButtons = [&] {
        std::vector<QRect> out;
        for (Button* b : page->findChildren<Button*>()) {
            const bool panel = page->panels()->sidebarContainer()->isAncestorOf(b);
            if (b->isVisibleTo(page) && at(b).top() < 120 && !panel && !page->plotCard()->isAncestorOf(b) &&
                !page->readout()->parentWidget()->isAncestorOf(b))
                out.push_back(at(b));
        }
        return out;
    };
    for (const QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        for (const bool open : {false, true}) {
            const std::string where =
                std::to_string(size.width()) + "x" + std::to_string(size.height()) + (open ? " open" : " shut");
            SCOPED_TRACE(where);
            window.resize(size);
            page->setGeometry(window.rect());
            advance(0.1);
            if (open) page->panels()->openSidebar();
            advance(1.0);
            const QRect level = at(page->levelLabel()), noise = at(page->noiseFilterButton());
            const QRect readout = at(page->readout());
            const QRect display = at(page->displayButton());
            if (open && page->panels()->sidebarInset() > 0) {
                EXPECT_GE(level.left(), page->panels()->sidebarInset());
            }
            for (const QRect& button : {noise, display}) {
                EXPECT_FALSE(level.intersects(button));
                EXPECT_FALSE(readout.intersects(button));
            }
            EXPECT_FALSE(noise.intersects(display));
            const QRect handle = at(page->panels()->handle(Qt::TopEdge));
            for (const QRect& b : topButtons())
                EXPECT_FALSE(b.intersects(handle)) << b.x() << "," << b.y();
            const QRect status = at(page->statusLabel()), header = at(page->readout()->parentWidget());
            const QRect card = at(page->plotCard());
            EXPECT_TRUE(header.contains(status));
            // The read-out may give way to the plot, never lie under it.
            if (page->readout()->parentWidget()->isVisibleTo(page)) {
                EXPECT_FALSE(status.intersects(card));
            }
            // The plot keeps a usable height; the side bar and the metronome's handle don't cover each other.
            EXPECT_GE(page->waveformPlot()->height(), 160) << page->waveformPlot()->height();
            QWidget* bar = page->panels()->sidebarContainer();
            if (open) {
                EXPECT_FALSE(at(bar).intersects(handle) &&
                             page->childAt(handle.center()) == page->panels()->handle(Qt::TopEdge));
            }
            // A side bar that lies over a narrow page lies over the plot card too.
            const QRect under = at(bar).intersected(card);
            if (open && !under.isEmpty()) {
                QWidget* top = page->childAt(under.center());
                EXPECT_TRUE(top == bar || bar->isAncestorOf(top));
            }
            QLabel* time = page->timeLabel();
            EXPECT_LE(time->fontMetrics().horizontalAdvance(time->text()), time->width()) << time->text().toStdString();
            if (open) page->panels()->closeSidebar();
            advance(1.0);
        }
    }
}

TEST_F(AnalysisPageTest, TheSpectrumsLabelsAndHintsNeverCollideAtAnySize) {
    page->setActivePlotType(PlotType::Spectrum);
    SpectrumPlot* s = page->spectrumPlot();
    // The highest frequency that crowds the right end of the axis (10000 beside 6400), as the detector may ask.
    s->setFrequencyRange(25, 10000);
    playSaw(440, 0.5);
    for (const QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        for (const bool frozen : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            window.resize(size);
            page->setGeometry(window.rect());
            s->setFrozen(frozen);
            advance(0.1);
            (void)s->grab();
            std::vector<QRectF> texts = s->labelRects();
            for (const QRectF& hint : {s->freezeHintRect(), s->expandHintRect()}) {
                ASSERT_FALSE(hint.isEmpty());
                EXPECT_TRUE(QRectF(s->rect()).contains(hint));
                texts.push_back(hint);
            }
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(texts[i].intersects(texts[j])) << i << " and " << j;
            // The axis title stays out of the levels the curve can reach; a wide plot has room for it.
            if (size.width() == 1024) {
                EXPECT_FALSE(s->titleRect().isEmpty());
            }
            if (!s->titleRect().isEmpty()) {
                EXPECT_LE(s->titleRect().bottom(), s->yOf(70));
            }
        }
        s->setFrozen(false);
    }
}

TEST_F(AnalysisPageTest, TheTimeSpanBarReadsAndSetsTheSecondsThePlotCovers) {
    AnalysisPageParts parts;
    auto* axis = new TimeAxis(&window);
    parts.pitchPlot = [this, axis](QWidget* parent) {
        return new StaffPitchPlot(h.app->plotFeed(), h.app->plotTransport(), *axis, config(), h.app->theory(),
                                  *h.app->environment().clock, parent);
    };
    delete page;
    page = new AnalysisPage(PageContext{*h.app, screens}, makeAnalysisServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    page->setActivePlotType(PlotType::Waveform);
    playSaw(440, 0.3);
    page->updateButtons();
    PinchBar* bar = page->timeSpanBar();
    StaffPitchPlot* plot = page->waveformPlot();
    ASSERT_TRUE(bar && plot && bar->isVisible());
    ASSERT_GT(plot->plotBins(), 0);
    ASSERT_GT(plot->liveSampleRate(), 0);
    // What the bar reads: the plot's bins of n samples per peak, at the peaks' rate (the few fewest samples of
    // the scale's zero aside).
    const auto seconds = [&] { return (config().waveform_decimation - 4) * plot->plotBins() / plot->liveSampleRate(); };
    EXPECT_EQ(bar->valueText(), QString::asprintf("%.1f", seconds()) + QStringLiteral("s"));
    // Dragged right, it widens the span and the plot's decimation follows.
    const float before = config().waveform_decimation;
    const QRect track = bar->trackRect();
    const int x = track.left() + int(track.width() * bar->ratio()), y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(bar, QPoint(x + track.width() / 5, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x + track.width() / 5, y));
    advance(0.1);
    EXPECT_GT(config().waveform_decimation, before);
    page->updateButtons();
    EXPECT_EQ(bar->valueText(), QString::asprintf("%.1f", seconds()) + QStringLiteral("s"));
    // A screen reader hears those seconds too, not the bar's raw position along its scale.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Time Span"));
    EXPECT_EQ(reader->text(QAccessible::Description), QString::asprintf("%.1f s", seconds()));
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    page->updateButtons();
    EXPECT_EQ(reader->text(QAccessible::Description), QString::asprintf("%.1f s", seconds()));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Time Span is now ") + QString::asprintf("%.1f s", seconds()));
}

}  // namespace

// The waveform plot's "Auto" button is the automatic vertical scale: a click flips it and the switch shows the
// setting, which the external display's waveform follows. The staff has no such scale and no such switch.
TEST_F(AnalysisPageTest, TheAutoSwitchOfTheWaveformPlotFlipsItsAutomaticScale) {
    AnalysisPageParts parts;
    auto* axis = new TimeAxis(&window);
    parts.pitchPlot = [this, axis](QWidget* parent) {
        return new StaffPitchPlot(h.app->plotFeed(), h.app->plotTransport(), *axis, config(), h.app->theory(),
                                  *h.app->environment().clock, parent);
    };
    delete page;
    page = new AnalysisPage(PageContext{*h.app, screens}, makeAnalysisServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    page->setActivePlotType(PlotType::Waveform);
    advance(0.1);
    Button* autoBox = page->autoBoxButton();
    ASSERT_TRUE(autoBox->isVisible());
    // It ends the time span's line, clear of the bar.
    EXPECT_FALSE(autoBox->geometry().intersects(page->timeSpanBar()->geometry()));
    EXPECT_FALSE(autoBox->accessibleName().isEmpty());
    ASSERT_TRUE(config().auto_box);
    EXPECT_TRUE(autoBox->isChecked());
    QTest::mouseClick(autoBox, Qt::LeftButton);
    EXPECT_FALSE(config().auto_box);
    EXPECT_FALSE(autoBox->isChecked());
    // Set elsewhere, the switch follows at the next refresh.
    config().auto_box.set(true);
    page->updateViewStates();
    EXPECT_TRUE(autoBox->isChecked());
    page->setActivePlotType(PlotType::NoteStaff);
    EXPECT_FALSE(autoBox->isVisible());
}

TEST_F(AnalysisPageTest, TheRecorderThatAFreezeOpensLeavesTheFrozenPlotInSightAtEverySize) {
    AnalysisPageParts parts;
    parts.recorderPanel = [](QWidget* parent) {
        auto* buttons = new QWidget(parent);  // three rows of buttons, as the recorder shows with nothing loaded
        buttons->setFixedHeight(3 * 56);
        return buttons;
    };
    auto* axis = new TimeAxis(&window);
    parts.pitchPlot = [this, axis](QWidget* parent) {
        return new StaffPitchPlot(h.app->plotFeed(), h.app->plotTransport(), *axis, config(), h.app->theory(),
                                  *h.app->environment().clock, parent);
    };
    delete page;
    page = new AnalysisPage(PageContext{*h.app, screens}, makeAnalysisServices(*h.app), std::move(parts), &window);
    page->show();
    // As the shell does: the page follows the application's view states, the recorder mode among them.
    QObject::connect(h.app.get(), &TunerAppDelegate::viewStatesChanged, page, [this] { page->updateViewStates(); });
    page->setActivePlotType(PlotType::Waveform);
    for (const QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window.resize(size);
        page->setGeometry(window.rect());
        advance(0.5);
        StaffPitchPlot* plot = page->waveformPlot();
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
        advance(1.0);
        ASSERT_TRUE(plot->frozen());
        ASSERT_TRUE(page->panels()->sidebarOpen());
        // Most of what froze shows: the plot's middle, and its lower half whole, are not under the panel.
        const QRect shown(plot->mapTo(page, QPoint()), plot->size());
        const QRect bar(page->panels()->sidebarContainer()->mapTo(page, QPoint()),
                        page->panels()->sidebarContainer()->size());
        QWidget* atMiddle = page->childAt(shown.center());
        EXPECT_TRUE(atMiddle == plot || plot->isAncestorOf(atMiddle));
        EXPECT_FALSE(bar.intersects(shown.adjusted(0, shown.height() / 2, 0, 0)));
        // The panel's handle stands at its side.
        const QRect handle(page->panels()->handle(Qt::LeftEdge)->geometry());
        EXPECT_GE(handle.center().y(), bar.top());
        EXPECT_LE(handle.center().y(), bar.bottom());
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
        advance(1.0);
        ASSERT_FALSE(plot->frozen());
    }
}
