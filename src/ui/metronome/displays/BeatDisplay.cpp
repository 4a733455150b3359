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
#include "ui/metronome/displays/BeatDisplayPictures.h"
#include "ui/metronome/displays/PolyrhythmGrids.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/PolyrhythmEditing.h"

#include <QMatrix4x4>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

constexpr double kPi = std::numbers::pi;

// The display's own colours.
const QColor kFlashColor = colors::rgb(0, 1, 0);          // the beat while it flashes
const QColor kBasicColor = colors::rgb(0.1, 0.4, 0.8);    // figures at rest, the beat between flashes
const QColor kDiscAwake = colors::rgb(0, 1, 0.2);         // the face while running
const QColor kDiscAsleep = colors::rgb(0, 0.811, 0.811);  // the face while stopped
const QColor kActiveColor = colors::rgb(0, 1, 0.2);       // the shoes' floor on the beat
const QColor kIdleColor = colors::rgb(0.4, 0.4, 0.4);
const QColor kTimerColor = colors::rgb(0.6, 0.4, 0.6, 0.9);
const QColor kPlateColor = colors::grey(0.1, 0.7);
const QColor kLegendColor = colors::rgb(0.7, 0.7, 0.7, 0.4);
const QColor kHintBackground = colors::grey(0.0, 0.9);
const QColor kHintText = colors::grey(1.0, 0.8);
const QColor kShadow = colors::grey(0.0, 0.35);

constexpr double kPlateRadius = 8;
constexpr double kMaxShoeLiftDegrees = 18.0;  // the shoe's lift at slow tempos
constexpr int kShoeTurnsATick = 2;            // turns made in one go while the shoe stands still
constexpr int kHandPosesATick = 2;            // the raised hand's poses made in one go while it stands still
constexpr double kBoxRadius = 6;
constexpr double kPaddleRadius = 4;
constexpr double kIdleBoxOpacity = 0.7;
constexpr double kBoxOpacity = 0.9;
constexpr double kIdleFade = 0.5;  // seconds of the fade into the idle look
constexpr double kHintFade = 0.5;
constexpr double kHintShown = 4.0;
constexpr double kSwipeEdge = 80;  // swipes starting this close to a side are left to what is below
constexpr double kTunerBarRegular = 180;
constexpr double kTunerBarCompact = 110;

/// p ↦ centre + ops(p − centre), as a layer transforms about its anchor.
template <typename Ops>
QTransform about(QPointF centre, Ops ops) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    ops(t);
    t.translate(-centre.x(), -centre.y());
    return t;
}

/// A layer's 3-D transform about its anchor, seen flat (no perspective).
QTransform about3d(QPointF anchor, const QMatrix4x4& m) {
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * m.toTransform(0.0f) *
           QTransform::fromTranslate(anchor.x(), anchor.y());
}

double deg(double rad) { return rad * 180.0 / kPi; }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

/// The part of a rounded rectangle's outline from `fromFraction` of its length to its end, going clockwise from
/// the end of its top-left corner, as a polyline (arcs in a few straight steps).
QPolygonF roundedOutlineTail(const QRectF& r, double radius, double fromFraction) {
    constexpr int kArcSteps = 8;
    const double k = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    const double w = r.width() - 2 * k, h = r.height() - 2 * k, arc = kPi * k / 2;
    // Straight sides and corners in order: top, top-right, right, bottom-right, bottom, bottom-left, left, top-left.
    const double lengths[8] = {w, arc, h, arc, w, arc, h, arc};
    const QPointF corners[4] = {{r.right() - k, r.top() + k},
                                {r.right() - k, r.bottom() - k},
                                {r.left() + k, r.bottom() - k},
                                {r.left() + k, r.top() + k}};
    const QPointF starts[4] = {
        {r.left() + k, r.top()}, {r.right(), r.top() + k}, {r.right() - k, r.bottom()}, {r.left(), r.bottom() - k}};
    const QPointF dirs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    double total = 0;
    for (double l : lengths)
        total += l;
    double skip = std::clamp(fromFraction, 0.0, 1.0) * total;
    QPolygonF out;
    for (int i = 0; i < 8; ++i) {
        const double len = lengths[i];
        const double from = std::clamp(skip, 0.0, len);
        skip -= len;
        if (from >= len && len > 0) continue;
        const int side = i / 2;
        if (i % 2 == 0) {
            out << starts[side] + dirs[side] * from << starts[side] + dirs[side] * len;
        } else {
            const double a0 = -kPi / 2 + side * kPi / 2;  // angle at the corner's start, y downwards
            for (int j = 0; j <= kArcSteps; ++j) {
                const double t = from / std::max(arc, 1e-9) + (1.0 - from / std::max(arc, 1e-9)) * j / kArcSteps;
                const double a = a0 + t * kPi / 2;
                out << corners[side] + QPointF(std::cos(a), std::sin(a)) * k;
            }
        }
    }
    return out;
}

/// Fills a rounded rectangle as a layer with a 1 px stroke of its fill colour looks (half a pixel larger).
void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c, double opacity) {
    if (r.width() <= 0 || r.height() <= 0) return;
    const QRectF grown = r.adjusted(-0.5, -0.5, 0.5, 0.5);
    const double k = std::min({radius + 0.5, grown.width() / 2, grown.height() / 2});
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c, opacity));
    p.drawRoundedRect(grown, k, k);
}

}  // namespace

BeatDisplay::Sample BeatDisplay::sampleFrom(const QuilAudio::MetronomeDisplayState& s, double hostNow) {
    Sample out;
    out.running = s.running || s.countingIn;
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
        connect(grid, &BeatToggleGrid::itemMoved, this, [this, poly](int, int to, int) { gridPadPressed(poly, to); });
    }
    m_pitchTunerBar->hide();
    m_pitchTunerBar->setAccessibleName(tr("Tuner"));
    m_pitchTunerBar->setToolTip(tr("Press to hear the note shown; hold to keep it sounding"));
    m_pitchTunerBar->installEventFilter(this);
    m_sustainHint = new FitLabel(QString(), this);
    m_sustainHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sustainHint->setColor(colors::grey(1.0, 0.8));
    m_sustainHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sustainHint->hide();

    m_tap = new TapGesture(this);
    m_tap->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        if (applyBeatFigureTap(m_mode, !m_advanced, m_options) != BeatTapEffect::None) update();
    };
    // The two-finger tap of the shoe figure: a long press, or a right click.
    m_press = new LongPressGesture(this);
    m_press->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Began) return;
        if (applyBeatFigureTwoFingerTap(m_mode, m_options) != BeatTapEffect::None) update();
    };
    m_swipe = new SwipeGesture(this, Qt::LeftEdge | Qt::RightEdge);
    m_swipe->shouldBegin = [this](Gesture& g) {
        const QPointF at = g.position();
        if (at.x() <= kSwipeEdge || at.x() >= width() - kSwipeEdge) return false;
        // On the normal page the plot belongs to the beat grids; only the strip swipes.
        return !m_advanced || at.y() >= m_plot.bottom();
    };
    m_swipe->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        chooseByUser(beatFigureAfterSwipe(m_mode, m_swipe->direction() == Qt::LeftEdge));
    };

    m_motion.resetDirection();
    updateModeState();
}

BeatDisplay::~BeatDisplay() = default;

void BeatDisplay::setDisplayMode(int mode) {
    if (mode == m_mode || mode < 0 || mode >= kBeatFigureCount) return;
    m_mode = mode;
    (m_advanced ? m_config.met_display_mode_adv : m_config.met_display_mode).set(mode);
    if (mode != int(BeatFigure::Shoe)) m_turnedShoe.clear();
    if (mode != int(BeatFigure::Hands)) m_handPictures.clear();
    updateModeState();
}

void BeatDisplay::chooseByUser(int mode) {
    setDisplayMode(mode);
    emit modeChangedByUser(m_mode);
}

void BeatDisplay::setIdle(bool idle) {
    if (idle == m_idle) return;
    m_idle = idle;
    m_motion.resetDirection();
    if (idle) {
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
    if (!m_motion.setBeatPosition(beats, m_mode, m_options.oneDirection) || m_idle) return;
    if (!m_grid->isHidden())
        lightGrids(beats);
    else
        update();
}

void BeatDisplay::refreshGrids() {
    m_litMain = m_litPoly = -1;
    fillLayerGrid(*m_grid, m_config, m_session, false);
    if (m_polyBeatMode) fillLayerGrid(*m_polyGrid, m_config, m_session, true);
}

void BeatDisplay::lightGrids(double beats) {
    const int nA = m_grid->items(), nB = m_polyGrid->items();
    if (nA < 1) return;
    const int bar = std::max(1, m_config.metro_subdiv_code->isTripletGrouping() ? nA * 3 : nA);
    const PolyPads pads = polyPadsAt(beats, bar, std::max(1, nB), m_config.metro_subdiv_code->isTripletGrouping());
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
    std::uint64_t on = onSetting, accent = accentSetting;
    stepPad(on, accent, pad);
    {
        const SettingBatch batch;  // heard as one change
        onSetting.set(on);
        accentSetting.set(accent);
    }
    const std::uint64_t bit = std::uint64_t{1} << (unsigned(pad) % 64u);
    grid->setSelected(on & bit, pad);
    grid->setAccented(accent & bit, pad);
    if (onGridsEdited) onGridsEdited();
}

void BeatDisplay::setSource(std::function<Sample()> source) {
    m_source = std::move(source);
    updateLink();
}

void BeatDisplay::updateLink() {
    const bool want = m_source && !m_idle;
    if (want && !m_link) {
        m_link = DisplayLink::subscribe(this, [this](double) { pullSource(); });
    } else if (!want) {
        m_link.reset();
    }
}

void BeatDisplay::pullSource() {
    if (!m_source) return;
    const Sample s = m_source();
    if (!s.running) {
        setIdle(true);
        return;
    }
    if (s.tempo > 0.0) {  // else the run's first state is yet to come
        setSubdivisions(s.subdivisions);
        setTempo(s.tempo);
    }
    setBeatPosition(s.beatPosition);
}

void BeatDisplay::setTimerPanel(QWidget* panel) {
    if (m_timerPanel) m_timerPanel->hide();
    m_timerPanel = panel;
    if (panel) {
        panel->setParent(this);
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
        if (m_sustainSound.stopKeyboard) m_sustainSound.stopKeyboard();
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
    return false;
}

void BeatDisplay::updateBasicState() {
    if (m_advanced && m_config.polybeat_enabled != m_polyBeatMode)
        updateModeState();
    else if (!m_grid->isHidden())
        refreshGrids();
    update();
}

void BeatDisplay::setGridsShown(bool shown, double seconds) {
    if (shown == m_gridsShown) return;
    m_gridsShown = shown;
    if (static_cast<BeatFigure>(m_mode) != BeatFigure::Grids || !m_advanced) return;
    update();
    if (shown) refreshGrids();
    fade(m_grid, shown ? 1.0 : 0.0, seconds);
    if (m_polyBeatMode) fade(m_polyGrid, shown ? 1.0 : 0.0, seconds);
}

void BeatDisplay::showSwipeHint() {
    if (m_hintAlpha != 0.0) return;
    auto apply = [this](double a) {
        m_hintAlpha = a;
        update();
    };
    m_hintFade.start(this, 0.0, 1.0, kHintFade, apply);
    fade(m_dots, 0.0, kHintFade);
    m_hintTimer = uiScheduler().callAfter(kHintFade + kHintShown, [this, apply] {
        m_hintFade.start(this, m_hintAlpha, 0.0, kHintFade, apply);
        fade(m_dots, 1.0, kHintFade);
    });
}

void BeatDisplay::updateModeState() {
    m_dots->setCurrent(m_mode);
    m_polyBeatMode = m_config.polybeat_enabled;
    const auto figure = static_cast<BeatFigure>(m_mode);
    const bool grids = figure == BeatFigure::Grids && m_advanced && m_gridsShown;
    if (grids) refreshGrids();
    m_grid->setVisible(grids);
    m_polyGrid->setVisible(grids && m_polyBeatMode);
    if (m_timerPanel) m_timerPanel->setVisible(figure == BeatFigure::Timer);
    const bool tuner = figure == BeatFigure::Tuner;
    m_pitchTunerBar->setVisible(tuner);
    if (tuner && onTunerShown) onTunerShown();
    if (m_sustainHint && !tuner) m_sustainHint->hide();
    layoutChildren();
    update();
}

void BeatDisplay::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    m_shoeTurnsTimer.reset();
    m_turnedShoe.clear();  // its memory is for the figure on screen
    m_handPosesTimer.reset();
    m_handPictures.clear();
}

void BeatDisplay::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_handPictures.clear();  // kept for the pictures of the old size
    const double W = width(), Hv = height();
    m_strip = beatDisplayStripHeight(Hv);
    m_plot = QRectF(0, 0, W, std::max(0.0, Hv - m_strip));
    const double H = m_plot.height();
    const double S = 0.4 * H;
    const double sx = 0.5 * W - 0.2 * H, sy = 0.5 * H - 0.2 * H;
    m_faceSquare = QRectF(sx, sy, S, S);
    // The face's points are pulled outward a little, as the face is drawn.
    constexpr double out = 1.04;
    const double f02 = double(0.2f), f06 = double(0.6f), fe1 = double(0.3333f), fe2 = double(0.666667f);
    m_smile = QPainterPath();
    m_smile.moveTo(sx + f02 * S / out, sy + f06 * S * out);
    m_smile.quadTo(sx + 0.5 * S * out, sy + S * out, sx + 0.8 * S * out, sy + f06 * S * out);
    m_eyes[0] = QPointF(sx + fe1 * S / out, sy + fe1 * S / out);
    m_eyes[1] = QPointF(sx + fe2 * S * out, sy + fe1 * S / out);
    layoutChildren();
}

void BeatDisplay::layoutChildren() {
    const int W = width(), Hv = height();
    const int f = int(m_strip);
    const int dotsWidth = std::min(W, m_dots->sizeHint().width());
    m_dots->setGeometry((W - dotsWidth) / 2, Hv - f + 2, dotsWidth, f - 2);
    const QRect plot = m_plot.toRect();
    if (m_polyBeatMode) {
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
        const bool regular = w && w->width() >= 700 && w->height() >= 600;
        const int limit = int(regular ? kTunerBarRegular : kTunerBarCompact);
        const int bar = plot.height() < limit ? plot.height() : limit;
        m_pitchTunerBar->setGeometry(plot.x(), plot.y() + (plot.height() - bar) / 2, plot.width(), bar);
        if (m_sustainHint)
            m_sustainHint->setGeometry(m_pitchTunerBar->x() + 8, m_pitchTunerBar->y(), plot.width() / 2, 18);
    }
}

FigureFrame BeatDisplay::figureFrame(double phase) const {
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

void BeatDisplay::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto figure = static_cast<BeatFigure>(m_mode);
    // The first page shows the beat grids; the basic page, or a page whose grids are switched off, the face.
    const bool face = !m_advanced || !m_gridsShown;
    const bool plate = !(figure == BeatFigure::Tuner || (figure == BeatFigure::Grids && !face));
    if (plate) paintPlate(p);
    if (m_plot.height() < 1 || m_plot.width() < 1) return paintSwipeHint(p);

    const double phase = std::max(0.0, m_motion.phase());
    const QColor beat = beatColor();
    const FigureFrame running = figureFrame(phase);
    const TimerProgress timer = m_timerProgress ? m_timerProgress() : TimerProgress{};

    switch (figure) {
        case BeatFigure::Grids:
            if (face) {
                if (m_idle)
                    paintSleepingFace(p);
                else
                    paintBasicFace(p);
            }
            break;
        case BeatFigure::Boxes:
            if (m_idle) {
                const double e = double(float(0.2 * m_plot.height()));
                fillRounded(p, m_plot.adjusted(e, e, -e, -e), kBoxRadius, kBasicColor, kIdleBoxOpacity);
                paintSleepingFace(p);
            } else {
                paintBoxes(p, running, beat);
            }
            break;
        case BeatFigure::Wipers:
            paintLegend(p);
            paintWiper(p, m_idle ? figureFrame(0.0) : running, m_idle ? kBasicColor : beat);
            if (m_idle) paintSleepingFace(p);
            break;
        case BeatFigure::SmileWiper:
            paintSmileWiper(p, m_idle ? figureFrame(0.5) : running, m_idle ? kBasicColor : beat);
            if (m_idle) paintSleepingFace(p);
            break;
        case BeatFigure::SmileBouncer:
            paintBouncer(p, running, m_idle ? kBasicColor : beat);
            if (m_idle) paintSleepingFace(p);
            break;
        case BeatFigure::Pendulum:
            paintPendulum(p, m_idle ? figureFrame(0.0) : running, m_idle ? kBasicColor : beat);
            if (m_idle) paintSleepingFace(p);
            break;
        case BeatFigure::Whip:
            paintWhip(p, m_idle ? figureFrame(double(0.2f)) : running, m_idle ? kBasicColor : beat);
            if (m_idle) paintSleepingFace(p);
            break;
        case BeatFigure::Shoe:
            // The tapping shoe dips below its floor: it keeps above the strip of the page dots.
            p.save();
            p.setClipRect(m_plot);
            paintShoes(p, running);
            p.restore();
            break;
        case BeatFigure::Hands:
            paintHands(p, running);
            break;
        case BeatFigure::Timer:
        case BeatFigure::Tuner:
            break;
    }

    if (timer.active && figure != BeatFigure::Tuner) {
        QColor c = kTimerColor;
        if (figure == BeatFigure::Timer && !m_idle && running.phi < 1.0 && m_options.timerBoxFlash &&
            m_config.metro_curr_beat)
            c = beat;
        paintTimerFrame(p, running, c);
    }
    paintSwipeHint(p);
    if (figure == BeatFigure::Shoe && m_idle) prepareShoeTurns();
    if (figure == BeatFigure::Hands && m_idle) prepareHandPoses();
}

void BeatDisplay::paintPlate(QPainter& p) const {
    // The plate fills the display, half transparent, with rounded corners. Filled as one path it is the dearest
    // part of a frame; its body is three plain rectangles, and only the corners, prepared for the size, take the
    // antialiased path.
    const double r = kPlateRadius, W = m_plot.width(), H = m_plot.height();
    if (W <= 2 * r || H <= 2 * r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPlateColor);
        p.drawRoundedRect(m_plot, std::min(r, W / 2), std::min(r, H / 2));
        return;
    }
    if (m_plateCornersFor != m_plot.size()) {
        QPainterPath rounded, body;
        rounded.addRoundedRect(m_plot, r, r);
        body.addRect(m_plot.adjusted(r, 0, -r, 0));
        body.addRect(m_plot.adjusted(0, r, 0, -r));
        m_plateCorners = rounded.subtracted(body);
        m_plateCornersFor = m_plot.size();
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    paint::fillRectInBands(p, m_plot.adjusted(r, 0, -r, 0), kPlateColor);
    paint::fillRectInBands(p, QRectF(m_plot.left(), m_plot.top() + r, r, H - 2 * r), kPlateColor);
    paint::fillRectInBands(p, QRectF(m_plot.right() - r, m_plot.top() + r, r, H - 2 * r), kPlateColor);
    p.restore();
    p.fillPath(m_plateCorners, kPlateColor);
}

void BeatDisplay::paintFace(QPainter& p, const FacePose& pose, const QColor& disc) const {
    const QPointF c = m_plot.center();
    const double S = m_faceSquare.width();
    p.save();
    p.setTransform(about(c,
                         [&](QTransform& t) {
                             t.translate(pose.translate.x(), pose.translate.y());
                             t.rotateRadians(pose.rotationRad);
                             t.scale(pose.scaleX, pose.scaleY);
                         }),
                   true);
    p.setOpacity(p.opacity() * pose.opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(kShadow);
    p.drawEllipse(m_faceSquare.adjusted(-S * 0.03, -S * 0.01, S * 0.03, S * 0.05));
    p.setPen(QPen(disc, 1));
    p.setBrush(disc);
    p.drawEllipse(m_faceSquare);

    p.save();
    p.setTransform(about(c,
                         [&](QTransform& t) {
                             t.translate(pose.gazeShift, 0);
                             t.scale(pose.gazeSqueeze, 1);
                         }),
                   true);
    QPen smilePen(Qt::black, 0.04 * S, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    p.setPen(smilePen);
    if (m_motion.filledSmile()) {
        QPainterPath closed = m_smile;
        closed.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(closed);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawPath(m_smile);
    }
    p.restore();

    p.setTransform(about(c,
                         [&](QTransform& t) {
                             t.translate(pose.gazeShift, 0);
                             t.scale(pose.gazeSqueeze * pose.eyeScale, pose.eyeScale);
                         }),
                   true);
    const double eye = (m_motion.openMouth() ? 0.15 : 0.1) * S / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QPointF& e : m_eyes)
        p.drawEllipse(e, eye, eye);
    p.restore();
}

void BeatDisplay::paintBasicFace(QPainter& p) const {
    FacePose pose;
    if (m_options.eyePong) {
        // The eyes and the smile swing with the beat.
        const double H = m_plot.height();
        const double ph = m_motion.phase();
        const double k = m_motion.directionUp() ? 0.3 : -0.3;
        const double c = 0.5 * double(std::cos(float(kPi * ph)));
        const double second = 0.25 * H * c * 0.48;
        pose.gazeShift = 0.25 * H * k * (ph - 0.5) + (m_motion.directionUp() ? -second : second);
        pose.gazeSqueeze = 0.55 + 0.45 * (1.0 - std::abs(c));
    }
    paintFace(p, pose, kDiscAwake);
}

void BeatDisplay::paintSleepingFace(QPainter& p) const {
    if (m_sleepAlpha <= 0.0) return;
    const double W = m_plot.width(), H = m_plot.height();
    const QPointF c = m_plot.center();
    QTransform t;
    switch (static_cast<BeatFigure>(m_mode)) {
        case BeatFigure::Wipers:
            t = about(c, [&](QTransform& m) {
                m.translate(0.2 * H + 0.07 * W - 0.5 * W, 0.8 * H - 0.5 * H);
                m.rotateRadians(-kPi / 4);
            });
            break;
        case BeatFigure::SmileWiper:
            t = about(c, [&](QTransform& m) { m.scale(0.85, 0.85); });
            break;
        case BeatFigure::SmileBouncer:
            t = about(c, [&](QTransform& m) {
                m.translate(0.2 * H - 0.5 * W, 0.8 * H - 0.5 * H);
                m.scale(0.85, 0.85);
            });
            break;
        case BeatFigure::Pendulum:
            t = about(c, [&](QTransform& m) {
                m.translate(0, 0.84 * H - 0.5 * H);
                m.scale(0.65, 0.65);
                m.rotateRadians(-5 * kPi / 16);
            });
            break;
        case BeatFigure::Whip:
            t = about(c, [&](QTransform& m) {
                m.translate(W - 0.2 * H - 0.5 * W, 0.75 * H - 0.5 * H);
                m.scale(0.75, 0.75);
            });
            break;
        default:
            break;
    }
    p.save();
    p.setTransform(t, true);
    p.setOpacity(p.opacity() * m_sleepAlpha);
    drawPicture(p, Picture::SleepingFace, QRectF(c.x() - H / 4, c.y() - H / 4, H / 2, H / 2));
    p.restore();
}

void BeatDisplay::paintBoxes(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const BoxesPose pose = boxesPose(f, m_options, m_motion.flashLength());
    fillRounded(p, pose.box, kBoxRadius, c, kBoxOpacity);
    FacePose face;
    face.scaleX = face.scaleY = pose.faceScale;
    paintFace(p, face, kDiscAwake);
}

void BeatDisplay::paintWiper(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const WiperPose pose = wiperPose(f);
    fillRounded(p, pose.bar, kBoxRadius, c, pose.opacity);
}

void BeatDisplay::paintLegend(QPainter& p) const {
    const int n = m_motion.subdivisions();
    if (n < 2) return;
    const double Wl = m_plot.width(), Hl = m_plot.height();
    const double c = 1.5 * double(std::min(float(0.15 * Hl), 10.0f));
    const double step = double(float(Wl / n));
    p.setPen(Qt::NoPen);
    p.setBrush(kLegendColor);
    for (int i = 1; i < n; ++i) {
        const double x = step * i - 1;
        p.drawRect(QRectF(x, 1, 2, c));
        p.drawRect(QRectF(x, Hl - c - 1, 2, c));
    }
}

void BeatDisplay::paintSmileWiper(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const SmileWiperPose pose = smileWiperPose(f, m_options);
    const double W = f.W, H = f.H, b = pose.paddleWidth;
    fillRounded(p, QRectF(1, pose.leftInset, b, H - 2 * pose.leftInset), kPaddleRadius,
                pose.leftActive ? c : kBasicColor, 1.0);
    fillRounded(p, QRectF(W - b, pose.rightInset, b, H - 2 * pose.rightInset), kPaddleRadius,
                pose.leftActive ? kBasicColor : c, 1.0);
    if (!m_idle) paintFace(p, pose.face, kDiscAwake);
}

void BeatDisplay::paintBouncer(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const BouncerPose pose = bouncerPose(f, m_options);
    const double e = pose.frameWidth;
    p.setPen(QPen(m_idle || !m_options.boxFlash ? kBasicColor : c, e));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(e / 2, e / 2, f.W - e, f.H - e), kPaddleRadius, kPaddleRadius);
    if (!m_idle) paintFace(p, pose.face, kDiscAwake);
}

void BeatDisplay::paintPendulum(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const PendulumPose pose = pendulumPose(f);
    p.save();
    p.setOpacity(p.opacity() * pose.opacity);
    p.setPen(QPen(c, pose.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.translate(pose.pivot);
    p.rotate(deg(pose.angleRad));
    p.drawLine(QPointF(0, pose.rodTop - pose.pivot.y()), QPointF(0, 0));
    p.restore();
    if (!m_idle) paintFace(p, pose.face, pose.discActive ? kDiscAwake : kDiscAsleep);
}

void BeatDisplay::paintWhip(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const WhipPose pose = whipPose(f, m_options);
    p.save();
    p.setOpacity(p.opacity() * pose.opacity);
    p.setPen(QPen(c, pose.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(pose.points.data(), int(pose.points.size()));
    p.restore();
}

BeatDisplay::ShoePlace BeatDisplay::shoePlace(double W, double H) const {
    ShoePlace s;
    const double hs = 0.65 * H, ws = beatpictures::kShoeAspect * hs;
    s.frame = QRectF((W - ws) / 2, H - hs - 0.04 * H, ws, hs);
    const bool toes = !m_options.heelTap || m_options.twoShoes;
    s.anchor1 = QPointF(s.frame.left() + (toes ? 0.02 : 0.8) * ws, s.frame.top() + 0.98 * hs);
    s.anchor2 = QPointF(s.frame.left() + (toes ? 0.98 : 0.2) * ws, s.frame.top() + 0.98 * hs);
    return s;
}

void BeatDisplay::prepareShoeTurns() {
    // While the shoe stands still, the turns of its coming taps are made, a few at a time, so that the first
    // beats don't make them.
    if (m_shoeTurnsTimer.active() || m_options.twoShoes) return;
    m_shoeTurnsTimer = uiScheduler().callAfter(0.0, [this] {
        const FigureFrame f = figureFrame(0.0);
        const ShoePlace s = shoePlace(f.W, f.H);
        if (s.frame.width() < 1 || s.frame.height() < 1 || !isVisible() || m_mode != int(BeatFigure::Shoe)) return;
        const QImage& image = picture(m_options.blueShoe ? Picture::ShoeBlue : Picture::ShoePlain, s.frame.size());
        // The tap turns the shoe one way by up to the widest lift, the way its options say.
        const double widest = -kMaxShoeLiftDegrees * (m_options.shoeFlip == m_options.heelTap ? 1.0 : -1.0);
        if (!m_turnedShoe.prepare(image, s.frame, s.anchor1, m_options.shoeFlip, 0.0, widest, kShoeTurnsATick))
            prepareShoeTurns();
    });
}

void BeatDisplay::paintShoes(QPainter& p, const FigureFrame& f) const {
    const double W = f.W, H = f.H;
    const ShoePose pose = shoePose(f, m_motion.tempo());
    const ShoePlace place = shoePlace(W, H);
    const QRectF& frame = place.frame;
    const double hs = frame.height(), ws = frame.width();
    const QPointF anchor1 = place.anchor1, anchor2 = place.anchor2;
    const bool beat = f.phi < 1.0;

    // The floor.
    QColor floor;
    double floorOpacity = 1.0;
    if (m_idle) {
        floor = kIdleColor;
        floorOpacity = 0.8;
    } else if (beat) {
        floor = kActiveColor;
    } else if (m_options.twoShoes) {
        floor = m_options.blueShoe ? kIdleColor : kBasicColor;
        floorOpacity = m_options.blueShoe ? 1.0 : 0.8;
    } else {
        floor = kBasicColor;
    }
    if (m_options.twoShoes) {
        const QPointF pts[] = {
            {0.04 * H, 0.96 * H}, {0.35 * H, 0.65 * H}, {W - 0.35 * H, 0.65 * H}, {W - 0.04 * H, 0.96 * H}};
        p.setPen(QPen(withAlpha(floor, floorOpacity), 1));
        p.setBrush(withAlpha(floor, floorOpacity));
        p.drawPolygon(pts, 4);
    } else {
        fillRounded(p, QRectF(0.04 * H, 0.96 * H, W - 0.08 * H, 0.04 * H), kBoxRadius, floor, floorOpacity);
    }

    auto drawShoe = [&](const QTransform& t, bool mirrored, double lift, double opacity) {
        p.save();
        p.setOpacity(p.opacity() * opacity);
        // A soft contact shadow that thins as the shoe lifts.
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kShadow, 1.0 - 0.6 * lift));
        p.drawEllipse(QRectF(frame.left() + 0.1 * ws, frame.bottom() - 0.03 * hs, 0.8 * ws, 0.06 * hs)
                          .translated(0, 2 + 10 * lift));
        p.setTransform(t, true);
        if (mirrored) p.setTransform(about(frame.center(), [](QTransform& m) { m.scale(-1, 1); }), true);
        // The shoe turns about its toe (or heel): its turns are kept, so that a frame only places the picture.
        const Picture which = m_options.blueShoe ? Picture::ShoeBlue : Picture::ShoePlain;
        if (frame.width() < 1 || frame.height() < 1 ||
            !m_turnedShoe.draw(p, picture(which, frame.size()), frame, anchor1, devicePixelRatioF()))
            drawPicture(p, which, frame);
        p.restore();
    };

    const double mu = pose.lift, s = pose.hump;
    const bool up = m_motion.directionUp();
    if (m_options.twoShoes) {
        QMatrix4x4 m1;
        m1.scale(0.7f, 0.7f, 1.0f);
        m1.translate(float(11.0 / 14.0 * ws), float(-0.25 * H), 0.0f);
        m1.rotate(float(deg(up ? kPi / 16 + mu : kPi / 16)), -1.0f, 0.0f, 1.0f);
        m1.rotate(float(deg(-kPi / 4)), 0.0f, 1.0f, 0.0f);
        QMatrix4x4 m2;
        m2.scale(0.7f, 0.7f, 1.0f);
        m2.translate(float(-11.0 / 14.0 * ws), float(-0.25 * H), 0.0f);
        m2.rotate(float(deg(up ? -kPi / 16 : -(kPi / 16 + mu))), 1.0f, 0.0f, 1.0f);
        m2.rotate(float(deg(kPi / 4)), 0.0f, 1.0f, 0.0f);
        drawShoe(about3d(anchor1, m1), false, up ? s : 0.0, 1.0);
        drawShoe(about3d(anchor2, m2), true, up ? 0.0 : s, 1.0);
    } else {
        const bool second = m_options.shoeFlip;
        const double angle = m_options.shoeFlip == m_options.heelTap ? mu : -mu;
        const QPointF anchor = second ? anchor2 : anchor1;
        const QTransform t = about(anchor, [&](QTransform& m) { m.rotateRadians(angle); });
        drawShoe(t, second, s, m_idle ? 0.6 : 1.0);
    }
}

BeatDisplay::HandsPlace BeatDisplay::handsPlace(double W, double H) const {
    HandsPlace h;
    const double hp = 0.6 * H, wp = beatpictures::kPalmAspect * hp;
    h.palm = QRectF((W - wp) / 2, (H - hp) * 0.2, wp, hp);
    const double hb = 0.6 * H, wb = beatpictures::kBackAspect * hb;
    h.back = QRectF((W - wb) / 2 + 0.15 * wb, (H - hb) * 0.55, wb, hb);
    if (m_options.handFlip)
        h.palmTransform = about(h.palm.center(), [&](QTransform& m) {
            m.translate(0.23 * wp, 1);
            m.scale(-1, 1);
        });
    return h;
}

QTransform BeatDisplay::handBackTransform(const HandsPose& pose, const QRectF& back) {
    // Its turn, scale and tilt follow the hump rounded to a step, so that a beat's frames take a few of them and
    // the pictures drawn for them are kept; only its move follows the hump itself.
    const double s = std::round(pose.hump * kHandPoseSteps) / kHandPoseSteps;
    const double d = pose.travel, e = pose.angle, g = pose.side, hb = back.height();
    QMatrix4x4 m;
    m.translate(float(d * g * pose.hump), float(d * pose.hump), 1.0f);
    m.scale(float(g * (1 + 0.1 * s)), float(1 + 0.1 * s), 1.0f);
    m.rotate(float(deg(-3 * kPi / 20)), 0, 0, 1);
    m.translate(0, float(hb / 2), 0);
    m.rotate(float(deg(-e * s)), 1, 0, 0);
    m.rotate(float(deg(0.3 * e * s)), 0, 1, 0);
    m.translate(0, float(-hb / 2), 0);
    return about3d(back.center(), m);
}

void BeatDisplay::prepareHandPoses() {
    // While the hands stand still, the pictures of the raised hand's poses (and of the turned palm) are made, a
    // few at a time, so that the first beats don't make them.
    if (m_handPosesTimer.active()) return;
    m_handPosesTimer = uiScheduler().callAfter(0.0, [this] {
        const FigureFrame f = figureFrame(0.0);
        const HandsPlace h = handsPlace(f.W, f.H);
        if (h.back.width() < 1 || h.back.height() < 1 || !isVisible() || m_mode != int(BeatFigure::Hands)) return;
        const QTransform toDevice = QTransform::fromScale(devicePixelRatioF(), devicePixelRatioF());
        int made = 0;
        if (m_options.handFlip)
            for (Picture which : {Picture::Palm, Picture::PalmLit}) {
                const QImage& image = picture(which, h.palm.size());
                if (m_handPictures.hasPosed(image, h.palm, h.palmTransform * toDevice)) continue;
                if (!m_handPictures.preparePosed(image, h.palm, h.palmTransform * toDevice)) return;
                ++made;
            }
        FigureFrame running = f;
        running.idle = false;
        const QImage& image = picture(Picture::Back, h.back.size());
        for (int step = 0; step <= kHandPoseSteps && made < kHandPosesATick; ++step) {
            // The hump that rounds to this step.
            running.p = std::asin(double(step) / kHandPoseSteps) / kPi;
            const QTransform t = handBackTransform(handsPose(running, m_motion.tempo(), m_options), h.back);
            if (m_handPictures.hasPosed(image, h.back, t * toDevice)) continue;
            if (!m_handPictures.preparePosed(image, h.back, t * toDevice)) return;
            ++made;
        }
        if (made > 0) prepareHandPoses();
    });
}

void BeatDisplay::paintHands(QPainter& p, const FigureFrame& f) const {
    const HandsPose pose = handsPose(f, m_motion.tempo(), m_options);
    const HandsPlace h = handsPlace(f.W, f.H);
    const QRectF& back = h.back;
    const double wb = back.width(), hb = back.height(), s = pose.hump;

    p.save();
    p.setTransform(h.palmTransform, true);
    const Picture palm = pose.palmLit ? Picture::PalmLit : Picture::Palm;
    if (!m_options.handFlip || h.palm.width() < 1 || h.palm.height() < 1 ||
        !m_handPictures.drawPosed(p, picture(palm, h.palm.size()), h.palm))
        drawPicture(p, palm, h.palm);
    p.restore();

    p.save();
    p.setTransform(handBackTransform(pose, back), true);
    // The raised hand's shadow falls further as it rises.
    p.save();
    p.translate(-2 - 2 * s, 4 - 8 * s);
    p.setOpacity(p.opacity() * 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(back.adjusted(0.1 * wb, 0.55 * hb, -0.1 * wb, -0.05 * hb));
    p.restore();
    // The asleep hand stands still; the raised one takes its kept pictures.
    if (m_idle || back.width() < 1 || back.height() < 1 ||
        !m_handPictures.drawPosed(p, picture(Picture::Back, back.size()), back))
        drawPicture(p, m_idle ? Picture::BackAsleep : Picture::Back, back);
    p.restore();
}

void BeatDisplay::paintTimerFrame(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const TimerProgress timer = m_timerProgress ? m_timerProgress() : TimerProgress{};
    const TimerFramePose pose = timerFramePose(f, timer.elapsed, timer.limit);
    if (pose.drained >= 1.0) return;
    // An even width keeps the pieces' shared edges on whole pixels, where their antialiasing leaves no seam.
    const double e = std::max(2.0, 2.0 * std::round(pose.lineWidth / 2));
    const QRectF r(e / 2, e / 2, f.W - e, f.H - e);
    const double k = std::max(0.0, std::min({kPaddleRadius, r.width() / 2, r.height() / 2}));
    // The line as it would be stroked with round caps and joins, but laid down as bands and prepared corner
    // pieces: stroking a line round the whole display was the dearest part of every frame that shows it.
    if (m_frameCornerWidth != e || m_frameCornerRadius != k) {
        const double outer = k + e / 2, inner = std::max(0.0, k - e / 2);
        for (int side = 0; side < 4; ++side) {
            QPainterPath ring;
            const double a0 = 90.0 - side * 90.0;  // the corner after the top side, turning clockwise on screen
            ring.arcMoveTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), a0);
            ring.arcTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), a0, -90);
            if (inner > 0)
                ring.arcTo(QRectF(-inner, -inner, 2 * inner, 2 * inner), a0 - 90, 90);
            else
                ring.lineTo(0, 0);
            ring.closeSubpath();
            m_frameCorners[side] = ring;
        }
        m_frameCornerWidth = e;
        m_frameCornerRadius = k;
    }
    const QPolygonF tail = roundedOutlineTail(r, k, pose.drained);
    if (tail.isEmpty()) return;
    const QPointF corners[4] = {{r.right() - k, r.top() + k},
                                {r.right() - k, r.bottom() - k},
                                {r.left() + k, r.bottom() - k},
                                {r.left() + k, r.top() + k}};
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Straight runs of the tail are bands; the corner a tail begins in is left to the round cap.
    const double arcLength = kPi * k / 2;
    const double w = r.width() - 2 * k, h = r.height() - 2 * k;
    const double lengths[8] = {w, arcLength, h, arcLength, w, arcLength, h, arcLength};
    double skip = std::clamp(pose.drained, 0.0, 1.0) * (2 * w + 2 * h + 4 * arcLength);
    for (int i = 0; i < 8; ++i) {
        const double len = lengths[i], from = std::clamp(skip, 0.0, len);
        skip -= len;
        if (from >= len) continue;
        const int side = i / 2;
        if (i % 2 == 1) {
            if (from == 0.0) p.drawPath(m_frameCorners[side].translated(corners[side]));
            continue;
        }
        const double a = from, b = len;
        switch (side) {
            case 0:
                p.drawRect(QRectF(r.left() + k + a, r.top() - e / 2, b - a, e));
                break;
            case 1:
                paint::fillRectInBands(p, QRectF(r.right() - e / 2, r.top() + k + a, e, b - a), c);
                break;
            case 2:
                p.drawRect(QRectF(r.right() - k - b, r.bottom() - e / 2, b - a, e));
                break;
            default:
                paint::fillRectInBands(p, QRectF(r.left() - e / 2, r.bottom() - k - b, e, b - a), c);
                break;
        }
    }
    // The round caps where the tail begins (also covering a corner that is partly drained) and where it ends.
    p.drawEllipse(tail.front(), e / 2, e / 2);
    p.drawEllipse(tail.back(), e / 2, e / 2);
    p.restore();
}

const QImage& BeatDisplay::picture(Picture which, QSizeF size) const {
    QImage& image = m_pictures[int(which)];
    const double ratio = devicePixelRatioF();
    const QSize pixels = (size * ratio).toSize();
    if (image.size() == pixels) return image;
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.scale(ratio, ratio);
    const QRectF box(QPointF(0, 0), size);
    switch (which) {
        case Picture::SleepingFace:
            beatpictures::paintSleepingFace(ip, box);
            break;
        case Picture::ShoeBlue:
        case Picture::ShoePlain:
            beatpictures::paintShoe(ip, box, which == Picture::ShoeBlue);
            break;
        case Picture::Palm:
        case Picture::PalmLit:
            beatpictures::paintPalm(ip, box, which == Picture::PalmLit);
            break;
        case Picture::Back:
        case Picture::BackAsleep:
            beatpictures::paintHandBack(ip, box, which == Picture::BackAsleep);
            break;
        case Picture::Count:
            break;
    }
    return image;
}

void BeatDisplay::drawPicture(QPainter& p, Picture which, const QRectF& r) const {
    if (r.width() < 1 || r.height() < 1) return;
    const QImage& image = picture(which, r.size());
    const double ratio = devicePixelRatioF();
    // Placed at its own size it needs no filtering; turned or scaled it is filtered.
    const QTransform& t = p.worldTransform();
    const bool plain = t.type() <= QTransform::TxTranslate && ratio == 1.0;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, !plain);
    // The picture's own edges are drawn into it; the image's rectangle is clear at its border, so it needs no
    // antialiasing of its own (which would cost more than the filtering).
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(r, image);
    p.restore();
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
    const double fits =
        std::max(0.5, std::min(1.0, (strip.width() - 16) / QFontMetricsF(font).horizontalAdvance(text)));
    font.setPixelSize(std::max(1, int(17 * fits)));
    p.setFont(font);
    p.setPen(kHintText);
    p.drawText(strip, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace ov::ui
