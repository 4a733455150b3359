/*
 * Shows the beat as one of several figures a user can swipe or tap through, and hosts the beat
 * grids, timer panel and tuner bar as child widgets. While awake and given a source, a display
 * link calls pullSource, which feeds subdivision, tempo and position into the shared BeatMotion; a
 * moved phase then lights grid pads or asks for a repaint. paintEvent turns that motion into a
 * FigureFrame and passes it to the painter of the current figure. A change of mode, page content
 * or timer panel goes through updateModeState, which decides which children are visible and lays
 * them out. Going idle drops the link, so the display then stands still until setIdle(false).
 */
#include "ui/metronome/displays/BeatDisplay.h"

#include "model/OVConfig.h"
#include "quilaudio/metronome/BeatPosition.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/PageDots.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/displays/BeatPaint.h"
#include "ui/metronome/displays/PolyrhythmGrids.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/PolyrhythmEditing.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace ov::ui {

using namespace beatpaint;

namespace {

const QColor kTimerColor = colors::rgb(0.6, 0.4, 0.6, 0.9);
const QColor kHintBackground = colors::grey(0.0, 0.9);
const QColor kHintText = colors::grey(1.0, 0.8);

constexpr double kIdleFade = 0.5;  // seconds of the fade into the idle look
constexpr double kHintFade = 0.5;
constexpr double kHintShown = 4.0;
constexpr double kSwipeEdge = 80;  // swipes starting this close to a side are left to what is below
constexpr double kTunerBarRegular = 180;
constexpr double kTunerBarCompact = 110;

}  // namespace

BeatDisplay::Sample BeatDisplay::sampleFrom(const QuilAudio::MetronomeDisplayState& s, double hostNow) {
    Sample out;
    // The count-in counts as running, so its negative beat positions also reach the display.
    out.running = s.running || s.countingIn;
    // A tempo of 0 marks one not known yet; pullSource then leaves the motion's tempo and
    // subdivision as they are.
    out.tempo = s.beatSeconds > 0 ? 60.0 / s.beatSeconds : 0.0;
    out.subdivisions = std::max(1, s.pulsesPerBeat);
    out.beatPosition = QuilAudio::heardBeatPosition(s, hostNow);
    return out;
}

BeatDisplay::BeatDisplay(OVConfig& config, const SessionState& session, QWidget* parent)
    : QWidget(parent),
      m_config(config),
      m_session(session),
      m_dots(new PageDots(this)),
      m_grid(new BeatToggleGrid(this)),
      m_polyGrid(new BeatToggleGrid(this)),
      m_pitchTunerBar(new PitchTunerBar(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(tr("Beat display"));
    setToolTip(tr("Swipe or use the dots for other beat displays; tap to change the figure"));
    setFocusPolicy(Qt::NoFocus);

    m_dots->setCount(kBeatFigureCount);
    m_dots->setCurrent(m_mode);
    m_dots->setAccessibleName(tr("Beat display"));
    connect(m_dots, &PageDots::pageChosen, this, [this](int page) { chooseByUser(page); });

    for (BeatToggleGrid* grid : {m_grid, m_polyGrid}) {
        grid->hide();
        grid->setLongPressToDrag(true);
        const bool poly = grid == m_polyGrid;
        connect(grid, &BeatToggleGrid::itemPressed, this, [this, poly](int pad, int) { gridPadPressed(poly, pad); });
        // Dragging onto a pad has the same effect as pressing it, so one stroke can step several
        // pads.
        connect(grid, &BeatToggleGrid::itemMoved, this, [this, poly](int, int to, int) { gridPadPressed(poly, to); });
    }
    m_pitchTunerBar->hide();
    m_pitchTunerBar->setAccessibleName(tr("Tuner"));
    m_pitchTunerBar->setToolTip(tr("Press to hear the note shown; hold to keep it sounding"));
    // The bar's presses and releases pass through eventFilter first, which drives the sustained
    // note.
    m_pitchTunerBar->installEventFilter(this);
    m_sustainHint = new FitLabel(QString(), this);
    m_sustainHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sustainHint->setColor(colors::grey(1.0, 0.8));
    // The hint lies over the tuner bar and would otherwise take presses meant for it.
    m_sustainHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sustainHint->hide();

    installGestures();
    m_motion.resetDirection();
    // Has to come last: it shows, hides and lays out the children created above.
    updateModeState();
}

BeatDisplay::~BeatDisplay() = default;

void BeatDisplay::installGestures() {
    m_tap = new TapGesture(this);
    m_tap->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        // Repaint and ShoeLayout both end in a plain repaint here, as the shoe is painted from the
        // options.
        if (applyBeatFigureTap(m_mode, !m_advanced, m_options) != BeatTapEffect::None) update();
    };
    // The two-finger tap of the shoe figure: a long press, or a right click.
    m_press = new LongPressGesture(this);
    m_press->handler = [this](Gesture& g) {
        // Acts as soon as the press is recognised, without waiting for the release.
        if (g.state() != Gesture::State::Began) return;
        if (applyBeatFigureTwoFingerTap(m_mode, m_options) != BeatTapEffect::None) update();
    };
    m_swipe = new SwipeGesture(this, Qt::LeftEdge | Qt::RightEdge);
    m_swipe->shouldBegin = [this](Gesture& g) {
        const QPointF at = g.position();
        // At a width of 400 a swipe has to start between x = 80 and x = 320, both excluded.
        if (at.x() <= kSwipeEdge || at.x() >= width() - kSwipeEdge) return false;
        // On the normal page the plot belongs to the beat grids; only the strip swipes.
        return !m_advanced || at.y() >= m_plot.bottom();
    };
    m_swipe->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        chooseByUser(beatFigureAfterSwipe(m_mode, m_swipe->direction() == Qt::LeftEdge));
    };
}

void BeatDisplay::setDisplayMode(int mode) {
    // An unchanged or out-of-range mode stops here, so nothing is written to the settings and no
    // pictures are dropped.
    if (mode == m_mode || mode < 0 || mode >= kBeatFigureCount) return;
    m_mode = mode;
    (m_advanced ? m_config.met_display_mode_adv : m_config.met_display_mode).set(mode);
    // Pictures kept for the shoe and the hands are let go once another figure is on show.
    if (mode != int(BeatFigure::Shoe)) m_shoe.clear();
    if (mode != int(BeatFigure::Hands)) m_hands.clear();
    updateModeState();
}

void BeatDisplay::chooseByUser(int mode) {
    setDisplayMode(mode);
    // The signal is sent for choices by dot or swipe, even if the mode stays the same. Callers of
    // setDisplayMode don't trigger it, so they can set the mode without hearing it back.
    emit modeChangedByUser(m_mode);
}

void BeatDisplay::setIdle(bool idle) {
    if (idle == m_idle) return;
    m_idle = idle;
    // Both falling asleep and waking start again from phase 0, travelling up, so the first beat of
    // a run doesn't turn the direction.
    m_motion.resetDirection();
    if (idle) {
        // Falling asleep fades from the present level, while waking cuts the fade off at once so
        // that the first beat is seen in full.
        m_sleepFade.start(this, m_sleepAlpha, 1.0, kIdleFade, [this](double a) {
            m_sleepAlpha = a;
            update();
        });
    } else {
        m_sleepFade.stop();
        m_sleepAlpha = 0.0;
    }
    if (idle) {
        for (BeatToggleGrid* grid : {m_grid, m_polyGrid})
            for (int i = 0; i < grid->items(); ++i)
                grid->setActive(false, i);
        // Forgetting the lit pads goes with switching them off: otherwise lightGrids would take
        // the old pad for still lit and skip it.
        m_litMain = m_litPoly = -1;
    }
    updateLink();
    update();
}

void BeatDisplay::setTempo(double bpm) {
    if (m_motion.setTempo(bpm)) update();
}

void BeatDisplay::setSubdivisions(int pulsesPerBeat) {
    if (m_motion.setSubdivisions(pulsesPerBeat)) update();
}

void BeatDisplay::setBeatPosition(double beats) {
    // The motion takes the position even while idle, because it is called first; only the drawing
    // is skipped.
    if (!m_motion.setBeatPosition(beats, m_mode, m_options.oneDirection) || m_idle) return;
    // With the grids on show a beat changes just their pads, so the display itself needs no
    // repaint.
    if (!m_grid->isHidden())
        lightGrids(beats);
    else
        update();
}

void BeatDisplay::refreshGrids() {
    // Makes the next position light its pad again, even if it is the one that was lit before the
    // refill.
    m_litMain = m_litPoly = -1;
    fillLayerGrid(*m_grid, m_config, m_session, false);
    if (m_polyBeatMode) fillLayerGrid(*m_polyGrid, m_config, m_session, true);
}

void BeatDisplay::lightGrids(double beats) {
    const int nA = m_grid->items(), nB = m_polyGrid->items();
    if (nA < 1) return;
    // With triplet grouping a pad stands for three steps, so four pads make a bar of 12.
    const int bar = std::max(1, m_config.metro_subdiv_code->isTripletGrouping() ? nA * 3 : nA);
    const PolyPads pads = polyPadsAt(beats, bar, std::max(1, nB), m_config.metro_subdiv_code->isTripletGrouping());
    // Touches two pads at most and none while the beat stays on the same pad. The range checks
    // matter because the grid may have fewer pads than when lit was stored.
    auto light = [](BeatToggleGrid* grid, int pad, int& lit) {
        if (pad == lit) return;
        if (lit >= 0 && lit < grid->items()) grid->setActive(false, lit);
        if (pad >= 0 && pad < grid->items()) grid->setActive(true, pad);
        lit = pad;
    };
    light(m_grid, pads.main, m_litMain);
    if (m_polyBeatMode && nB > 0) light(m_polyGrid, pads.poly, m_litPoly);
}

void BeatDisplay::gridPadPressed(bool poly, int pad) {
    BeatToggleGrid* grid = poly ? m_polyGrid : m_grid;
    if (pad < 0 || pad >= grid->items()) return;
    Setting<std::uint64_t>& onSetting = poly ? m_config.polybeatmask : m_config.beatmask;
    Setting<std::uint64_t>& accentSetting = poly ? m_config.polyaccentmask : m_config.accentmask;
    // Both masks are copied, stepped together and written back, since one press can change the on
    // state and the accent of a pad.
    std::uint64_t on = onSetting, accent = accentSetting;
    stepPad(on, accent, pad);
    {
        // The inner block ends the batch before the grid is updated and onGridsEdited is called.
        const SettingBatch batch;  // heard as one change
        onSetting.set(on);
        accentSetting.set(accent);
    }
    // Taking the pad modulo 64 keeps the shift within the width of the mask; a shift by 64 or more
    // would be undefined.
    const std::uint64_t bit = std::uint64_t{1} << (unsigned(pad) % 64u);
    grid->setSelected(on & bit, pad);
    grid->setAccented(accent & bit, pad);
    if (onGridsEdited) onGridsEdited();
}

void BeatDisplay::setSource(std::function<Sample()> source) {
    m_source = std::move(source);
    // A link that is already running stays: its callback goes through m_source, so it picks up the
    // new source on its next call. An empty source ends the link.
    updateLink();
}

void BeatDisplay::updateLink() {
    const bool want = m_source && !m_idle;
    if (want && !m_link) {
        // Subscribes only when there is no link yet, so repeated calls don't add a second one.
        m_link = DisplayLink::subscribe(this, [this](double) { pullSource(); });
    } else if (!want) {
        m_link.reset();
    }
}

void BeatDisplay::pullSource() {
    if (!m_source) return;
    const Sample s = m_source();
    if (!s.running) {
        // A stopped source puts the display to sleep, which also ends these pulls. Waking it takes
        // a call to setIdle(false).
        setIdle(true);
        return;
    }
    if (s.tempo > 0.0) {  // else the run's first state is yet to come
        // The subdivision goes first because setTempo computes the flash length from it. Both come
        // before the position, whose handling of a new beat uses the bounce divisions derived from
        // the tempo.
        setSubdivisions(s.subdivisions);
        setTempo(s.tempo);
    }
    setBeatPosition(s.beatPosition);
}

void BeatDisplay::setTimerPanel(QWidget* panel) {
    // The previous panel is hidden but neither deleted nor given another parent.
    if (m_timerPanel) m_timerPanel->hide();
    m_timerPanel = panel;
    if (panel) {
        panel->setParent(this);
        // Placed below its siblings, the panel can't cover the page dots or the grids.
        panel->lower();
    }
    updateModeState();
}

void BeatDisplay::updateTunerNote(float note, float offsetCents, bool idle, float consistency, float onsetCents,
                                  float onsetTimbre) {
    m_pitchTunerBar->setNote(int(std::nearbyint(note)));  // ties to even
    m_pitchTunerBar->setConsistency(consistency);
    m_pitchTunerBar->setOnsetCents(onsetCents, onsetTimbre);
    m_pitchTunerBar->setOffsetCents(offsetCents);
    if (idle != m_pitchTunerBar->isIdle()) m_pitchTunerBar->setIdle(idle);
    // The sustain logic gets the note unrounded, unlike the bar above, which shows the nearest
    // whole one.
    m_sustain.noteShown(note);
}

bool BeatDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pitchTunerBar) return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::TouchBegin;
    const bool up = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd;
    if (!down && !up) return QWidget::eventFilter(watched, event);
    const double now = uiScheduler().now();
    auto showHint = [this](const QString& text) {
        if (!m_sustainHint) return;
        m_sustainHint->setText(text);
        m_sustainHint->setVisible(!text.isEmpty());
        m_sustainHint->raise();
    };
    if (down) {
        // The keyboard's sound is silenced before the press is judged, so it doesn't sound along
        // with the note about to play.
        if (m_sustainSound.stopKeyboard) m_sustainSound.stopKeyboard();
        // Without a range from outside, notes from 0 to 127 are allowed, the span of MIDI note
        // numbers.
        const auto range = m_sustainSound.range ? m_sustainSound.range() : std::pair<double, double>{0, 127};
        const NoteSustain::Action a = m_sustain.press(now, range.first, range.second);
        if (a == NoteSustain::Action::Play) {
            if (m_sustainSound.play) m_sustainSound.play(m_sustain.note());
            showHint(tr("Long press to sustain"));
        } else if (a == NoteSustain::Action::Stop) {
            showHint({});
        }
    } else if (m_sustain.release(now) == NoteSustain::Action::Stop) {
        if (m_sustainSound.stop) m_sustainSound.stop();
        showHint({});
    } else if (m_sustain.sustained()) {
        showHint(tr("Tap to silence note"));
    }
    // Returning false lets the bar handle the event itself as well.
    return false;
}

void BeatDisplay::updateBasicState() {
    // Switching the second grid on or off changes the layout, so it needs the full update.
    // Otherwise refilling the visible grids is enough.
    if (m_advanced && m_config.polybeat_enabled != m_polyBeatMode)
        updateModeState();
    else if (!m_grid->isHidden())
        refreshGrids();
    update();
}

void BeatDisplay::setGridsShown(bool shown, double seconds) {
    if (shown == m_gridsShown) return;
    m_gridsShown = shown;
    // Elsewhere the flag is only remembered; updateModeState applies it when the grids come up
    // again.
    if (static_cast<BeatFigure>(m_mode) != BeatFigure::Grids || !m_advanced) return;
    // The face stands in for grids that are switched off, and paintEvent chooses between them by
    // this flag.
    update();
    // Refilled before the fade, so the grids don't appear with outdated pads.
    if (shown) refreshGrids();
    fade(m_grid, shown ? 1.0 : 0.0, seconds);
    if (m_polyBeatMode) fade(m_polyGrid, shown ? 1.0 : 0.0, seconds);
}

void BeatDisplay::showSwipeHint() {
    // A hint that is fading or shown isn't started again.
    if (m_hintAlpha != 0.0) return;
    auto apply = [this](double a) {
        m_hintAlpha = a;
        update();
    };
    m_hintFade.start(this, 0.0, 1.0, kHintFade, apply);
    // The hint is painted in the strip where the dots sit, so the two fade in opposite directions.
    fade(m_dots, 0.0, kHintFade);
    // Measured from the start of the fade-in: 0.5 s of fading plus 4 s at full strength, so the
    // fade-out begins after 4.5 s.
    m_hintTimer = uiScheduler().callAfter(kHintFade + kHintShown, [this, apply] {
        m_hintFade.start(this, m_hintAlpha, 0.0, kHintFade, apply);
        fade(m_dots, 1.0, kHintFade);
    });
}

void BeatDisplay::updateModeState() {
    m_dots->setCurrent(m_mode);
    // Read before the rest, because refreshGrids and layoutChildren both depend on it.
    m_polyBeatMode = m_config.polybeat_enabled;
    const auto figure = static_cast<BeatFigure>(m_mode);
    const bool grids = figure == BeatFigure::Grids && m_advanced && m_gridsShown;
    // Filled before being shown, for the pads may have been edited while the grids were hidden.
    if (grids) refreshGrids();
    m_grid->setVisible(grids);
    m_polyGrid->setVisible(grids && m_polyBeatMode);
    if (m_timerPanel) m_timerPanel->setVisible(figure == BeatFigure::Timer);
    const bool tuner = figure == BeatFigure::Tuner;
    m_pitchTunerBar->setVisible(tuner);
    // Called on each pass that finds the tuner on show, not just when it first appears, so the
    // callback has to cope with repeats.
    if (tuner && onTunerShown) onTunerShown();
    if (m_sustainHint && !tuner) m_sustainHint->hide();
    layoutChildren();
    update();
}

void BeatDisplay::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // The pending preparation is cancelled before the pictures are dropped, or it would go on
    // making them for a hidden display.
    m_shoeTurnsTimer.reset();
    m_shoe.clear();  // its memory is for the figure on screen
    m_handPosesTimer.reset();
    m_hands.clear();
}

void BeatDisplay::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_hands.clear();  // kept for the pictures of the old size
    const double W = width(), Hv = height();
    m_strip = beatDisplayStripHeight(Hv);
    // A display lower than its strip gets a plot of height 0, not a negative one; paintEvent then
    // draws no figure.
    m_plot = QRectF(0, 0, W, std::max(0.0, Hv - m_strip));
    // The figures and the children are laid out from m_plot and m_strip, so both have to be up to
    // date by now.
    m_figures.layOut(m_plot);
    layoutChildren();
}

void BeatDisplay::layoutChildren() {
    const int W = width(), Hv = height();
    const int f = int(m_strip);
    const int dotsWidth = std::min(W, m_dots->sizeHint().width());
    m_dots->setGeometry((W - dotsWidth) / 2, Hv - f + 2, dotsWidth, f - 2);
    const QRect plot = m_plot.toRect();
    if (m_polyBeatMode) {
        // The two grids share the plot, with a gap of four pixels around the middle: for a height
        // of 200 the upper one ends at 98 and the lower one starts at 102.
        m_grid->setGeometry(plot.x(), plot.y(), plot.width(), plot.height() / 2 - 2);
        m_polyGrid->setGeometry(plot.x(), plot.y() + plot.height() / 2 + 2, plot.width(), plot.height() / 2);
        m_polyGrid->refreshGrid(false);
    } else {
        m_grid->setGeometry(plot);
    }
    m_grid->refreshGrid(false);
    if (m_timerPanel) m_timerPanel->setGeometry(plot);
    {
        const QWidget* w = window();
        // The size of the whole window decides, not that of this widget, and both dimensions must
        // be large enough.
        const bool regular = w && w->width() >= 700 && w->height() >= 600;
        const int limit = int(regular ? kTunerBarRegular : kTunerBarCompact);
        // The bar never exceeds the plot and is centred in it. In a plot 150 high, a large window
        // gives it the full 150, a small one 110 with 20 above and below.
        const int bar = plot.height() < limit ? plot.height() : limit;
        m_pitchTunerBar->setGeometry(plot.x(), plot.y() + (plot.height() - bar) / 2, plot.width(), bar);
        if (m_sustainHint)
            m_sustainHint->setGeometry(m_pitchTunerBar->x() + 8, m_pitchTunerBar->y(), plot.width() / 2, 18);
    }
}

FigureFrame BeatDisplay::figureFrame(double phase) const {
    // The phase is an argument so that resting figures can be posed at a chosen moment; direction,
    // divisions and mouth still come from the current motion.
    FigureFrame f;
    f.W = m_plot.width();
    f.H = m_plot.height();
    f.Hv = height();
    f.p = phase;
    f.phi = m_motion.flashProgress(phase);
    f.psi = m_motion.longFlashProgress(phase);
    f.up = m_motion.directionUp();
    f.idle = m_idle;
    f.subdivisions = std::max(1, m_motion.subdivisions());
    f.openMouth = m_motion.openMouth();
    f.bounceDivisions = m_motion.bounceDivisions();
    f.bounceCurrDiv = m_motion.bounceCurrentDivision();
    return f;
}

QColor BeatDisplay::beatColor() const {
    return m_motion.flashing(m_motion.phase(), m_mode, m_options) ? kFlashColor : kBasicColor;
}

// ---- painting ----

BeatLook BeatDisplay::look() const {
    return {m_motion, m_options, static_cast<BeatFigure>(m_mode), m_idle, m_sleepAlpha, devicePixelRatioF()};
}

void BeatDisplay::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto figure = static_cast<BeatFigure>(m_mode);
    // The first page shows the beat grids; the basic page, or a page whose grids are switched off, the face.
    const bool face = !m_advanced || !m_gridsShown;
    // The tuner bar and the visible grids fill this place as child widgets, so no plate is painted
    // behind them.
    const bool plate = !(figure == BeatFigure::Tuner || (figure == BeatFigure::Grids && !face));
    if (plate) m_figures.paintPlate(p);
    if (m_plot.height() < 1 || m_plot.width() < 1) return paintSwipeHint(p);

    // Before the first beat the phase is -1; the figures expect 0 or more.
    const double phase = std::max(0.0, m_motion.phase());
    const QColor beat = beatColor();
    const FigureFrame running = figureFrame(phase);
    const TimerProgress timer = m_timerProgress ? m_timerProgress() : TimerProgress{};
    const BeatLook look = this->look();
    const double ratio = devicePixelRatioF();

    switch (figure) {
        case BeatFigure::Grids:
            if (face) {
                if (m_idle)
                    m_figures.paintSleepingFace(p, look);
                else
                    m_figures.paintBasicFace(p, look);
            }
            break;
        case BeatFigure::Boxes:
            if (m_idle) {
                m_figures.paintRestingBox(p);
                m_figures.paintSleepingFace(p, look);
            } else {
                m_figures.paintBoxes(p, running, beat, look);
            }
            break;
        case BeatFigure::Wipers:
            m_figures.paintLegend(p, look);
            // At rest the bar stands at phase 0: full height at the left edge, since going idle
            // sets the direction to up.
            m_figures.paintWiper(p, m_idle ? figureFrame(0.0) : running, m_idle ? kBasicColor : beat);
            if (m_idle) m_figures.paintSleepingFace(p, look);
            break;
        case BeatFigure::SmileWiper:
            // Phase 0.5 places the resting face midway between the paddles.
            m_figures.paintSmileWiper(p, m_idle ? figureFrame(0.5) : running, m_idle ? kBasicColor : beat, look);
            if (m_idle) m_figures.paintSleepingFace(p, look);
            break;
        case BeatFigure::SmileBouncer:
            m_figures.paintBouncer(p, running, m_idle ? kBasicColor : beat, look);
            if (m_idle) m_figures.paintSleepingFace(p, look);
            break;
        case BeatFigure::Pendulum:
            // At rest the rod leans fully to the left, and pendulumPose fades it to 0.3.
            m_figures.paintPendulum(p, m_idle ? figureFrame(0.0) : running, m_idle ? kBasicColor : beat, look);
            if (m_idle) m_figures.paintSleepingFace(p, look);
            break;
        case BeatFigure::Whip:
            // At phase 0 the whip's four points would coincide in pairs in two corners. At 0.2 the
            // inner ones have covered a fifth of the way and the outer ones 0.0016, so the points
            // stand apart.
            m_figures.paintWhip(p, m_idle ? figureFrame(double(0.2f)) : running, m_idle ? kBasicColor : beat, look);
            if (m_idle) m_figures.paintSleepingFace(p, look);
            break;
        case BeatFigure::Shoe:
            // The tapping shoe dips below its floor: it keeps above the strip of the page dots.
            p.save();
            p.setClipRect(m_plot);
            m_shoe.paint(p, running, m_motion, m_options, m_pictures, ratio);
            p.restore();
            break;
        case BeatFigure::Hands:
            m_hands.paint(p, running, m_motion.tempo(), m_options, m_pictures, ratio);
            break;
        case BeatFigure::Timer:
        case BeatFigure::Tuner:
            break;
    }

    if (timer.active && figure != BeatFigure::Tuner) {
        QColor c = kTimerColor;
        // The outline takes the beat's colour only on the timer figure, awake and during the
        // flash, with the option on and the current beat enabled in the settings; on the other
        // figures it keeps its own.
        if (figure == BeatFigure::Timer && !m_idle && running.phi < 1.0 && m_options.timerBoxFlash &&
            m_config.metro_curr_beat)
            c = beat;
        const TimerProgress progress = m_timerProgress ? m_timerProgress() : TimerProgress{};
        m_timerFrame.paint(p, running, c, progress.elapsed, progress.limit);
    }
    paintSwipeHint(p);
    // These merely schedule work for later, so the resting figure is on screen before its coming
    // pictures are made.
    if (figure == BeatFigure::Shoe && m_idle) prepareShoeTurns();
    if (figure == BeatFigure::Hands && m_idle) prepareHandPoses();
}

void BeatDisplay::prepareShoeTurns() {
    // While the shoe stands still, the turns of its coming taps are made, a few at a time, so that the first
    // beats don't make them.
    if (m_shoeTurnsTimer.active() || m_options.twoShoes) return;
    m_shoeTurnsTimer = uiScheduler().callAfter(0.0, [this] {
        // The figure may have been changed or hidden between scheduling and running, and then the
        // pictures are no longer wanted.
        if (!isVisible() || m_mode != int(BeatFigure::Shoe)) return;
        // A false result means that turns are still to be made, so another round is scheduled; the
        // chain ends once prepareTurns returns true.
        if (!m_shoe.prepareTurns(figureFrame(0.0), m_options, m_pictures, devicePixelRatioF())) prepareShoeTurns();
    });
}

void BeatDisplay::prepareHandPoses() {
    // While the hands stand still, the pictures of the raised hand's poses (and of the turned palm) are made, a
    // few at a time, so that the first beats don't make them.
    if (m_handPosesTimer.active()) return;
    m_handPosesTimer = uiScheduler().callAfter(0.0, [this] {
        if (!isVisible() || m_mode != int(BeatFigure::Hands)) return;
        // Repeats in the same way until the poses are complete. The tempo is passed along because
        // the hands' travel and angle depend on its band.
        if (!m_hands.preparePoses(figureFrame(0.0), m_motion.tempo(), m_options, m_pictures, devicePixelRatioF()))
            prepareHandPoses();
    });
}

void BeatDisplay::paintSwipeHint(QPainter& p) const {
    if (m_hintAlpha <= 0.0) return;
    const QRectF strip(0, height() - m_strip + 2, width(), m_strip - 2);
    p.save();
    p.setOpacity(m_hintAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(kHintBackground);
    p.drawRoundedRect(strip, 6, 6);
    const QString text = tr("Swipe for different beat displays");
    QFont font = Theme::font(FontRole::Body, 17);
    // Shrinks the text to the strip less 16 pixels, but not below half size. With 300 pixels free
    // and a text of 400, the factor is 0.75 and the font 12 pixels, since 12.75 is cut down.
    const double fits =
        std::max(0.5, std::min(1.0, (strip.width() - 16) / QFontMetricsF(font).horizontalAdvance(text)));
    font.setPixelSize(std::max(1, int(17 * fits)));
    p.setFont(font);
    p.setPen(kHintText);
    p.drawText(strip, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace ov::ui
