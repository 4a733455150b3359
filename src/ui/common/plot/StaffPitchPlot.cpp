/*
 * Draws pitch over time from snapshots of a plot source, running live or frozen over the history
 * ring or a recording, and turns mouse input into scrolling, zooming, and playhead and loop moves.
 * updateData takes a snapshot, lays out the window, applies momentum, follows playback and asks
 * for a repaint; paintEvent then fills settings and frame afresh, runs the derivation and hands
 * the frame to the layers. The time axis holds zoom, start bin, momentum and the frozen state,
 * while the transport holds position and loop. Conversions between pixels and time read m_window,
 * so code that changes the axis has to lay the window out again before it uses them.
 */
#include "ui/common/plot/StaffPitchPlot.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/media/PlotFeed.h"
#include "app/transport/PlotTransport.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteReading.h"
#include "ui/common/plot/KeptPicture.h"
#include "ui/common/plot/RaceTrack.h"
#include "ui/common/plot/StaffLayers.h"
#include "ui/common/plot/StaffPlotStyle.h"
#include "ui/common/plot/WaveformMarker.h"
#include "ui/common/plot/staff/StaffDerivation.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

constexpr int kRecordingPoints = 256;    // a recording is drawn with at most this many points
constexpr double kMomentumDecay = 0.9;   // per update, after a fling
constexpr double kMomentumStop = 0.5;    // bins per update below which the scroll stops
constexpr double kFlingSeconds = 0.05;   // momentum = drag speed × this ÷ zoom
constexpr double kDragStart = 3.0;       // points a press moves before it drags
constexpr float kMaxZoom = 4.0f;         // pixels per plotted point, zooming in
constexpr double kWheelStep = 1.1;       // zoom factor of one wheel notch
constexpr float kWaveScaleStep = 0.25f;  // waveform scale of one wheel notch
// Below this height the labels under the notes reach the bottom edge, so the hints stand along the top, over the
// box, where a plot this low has room (and, under the legend's height, nothing else).
constexpr int kHintsAtBottomFrom = 300;
constexpr int kHintHeight = 20;
constexpr int kHintMargin = 8;
constexpr double kLoopEndPad = 0.05;  // seconds shown after a loop's end when a recording opens on it
constexpr double kMinLoop = 0.1;      // seconds a loop keeps when an edge is taken across the other

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

}  // namespace

/// The touch (or mouse) in progress.
struct StaffPitchPlot::Touch {
    // A press sets down; dragging follows once the pointer has moved more than kDragStart
    // sideways, and scrolling only when that drag holds no marker. At most one of playhead,
    // loopStart and loopEnd is set at a time.
    bool down = false, dragging = false, scrolling = false;
    bool playhead = false, loopStart = false, loopEnd = false;
    QPointF start, last;
    double lastMoveTime = 0.0;
    // Positive when the pointer moves left, which carries the view to later bins.
    double velocity = 0.0;  // points per second
    // Pinch (Ctrl+wheel), kept while it lasts.
    bool zooming = false;
    // The right button is held in the note column. It leaves down unset, so moveTo ignores the
    // gesture and the plot stays where it is.
    bool noteColumn = false;
    bool marker() const { return playhead || loopStart || loopEnd; }
};

// m_settings is initialised from the object that m_settingsStore owns, and m_derivation from
// m_settings, so the class has to declare the three in that order: members initialise in
// declaration order, whatever this list says.
StaffPitchPlot::StaffPitchPlot(PlotSource& source, PlotTransport& transport, TimeAxis& axis, const OVConfig& config,
                               const QuilAudio::QuilUtility& names, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_source(source),
      m_transport(transport),
      m_axis(axis),
      m_config(config),
      m_names(names),
      m_clock(clock),
      m_style(std::make_unique<StaffPlotStyle>()),
      m_settingsStore(std::make_unique<StaffSettings>()),
      m_settings(*m_settingsStore),
      m_derivation(std::make_unique<StaffDerivation>(m_settings)),
      m_touch(std::make_unique<Touch>()) {
    // The live and history rings each keep their own places; layOut picks one by the axis's frozen
    // state, so counting bins in one ring does not disturb the other.
    m_livePlaces = std::make_unique<PeakPlaces>();
    m_historyPlaces = std::make_unique<PeakPlaces>();
    // Qt no longer clears the widget before paintEvent, so each paint has to cover the whole area
    // itself or old pixels show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    m_timbreLimit = m_config.timbre_limit;
    m_levels.resize(static_cast<std::size_t>(m_maxPoints));
    m_pointTimes.resize(static_cast<std::size_t>(m_maxPoints));

    m_playhead = new WaveformMarker(this);
    // Presses on the marker must reach the plot, because pressAt decides by position what is
    // grabbed; a child widget would otherwise take them.
    m_playhead->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playhead->markerColor = rgba(0, 0.8, 0, 0.9);
    m_playhead->lineWidth = 2;
    m_playhead->centerStyle = false;
    m_playhead->diamondStyle = false;
    m_playhead->triangleStyle = true;
    m_playhead->topHeight = 16;
    m_playhead->markHeight = 16;
    // A width of 17 from x = -8 puts the middle pixel column at 0. placePlayhead moves the marker
    // from then on.
    m_playhead->setGeometry(-8, 0, 17, height());
    m_playhead->hide();

    for (QLabel** label : {&m_doubleTapLabel, &m_expandTapLabel}) {
        *label = new QLabel(this);
        (*label)->setAttribute(Qt::WA_TransparentForMouseEvents);
        (*label)->setFont(Theme::font(FontRole::Caption, 11));
    }
    m_expandTapLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_style->build(m_useMultiColor, true, false);
    m_style->buildText(true, m_lightTheme, m_scrollFontsize, m_noteFontsize);
    // Sets m_kept, which updateState and paintEvent use without a check, so it has to be done
    // before the constructor ends.
    buildLayers();
    // The axis may be frozen by code other than setFrozen, so labels and the outgoing signal hang
    // on the axis's own signal rather than on that method.
    connect(&m_axis, &TimeAxis::frozenChanged, this, [this](bool frozen) {
        updateLabels();
        m_needsRedraw = true;
        emit frozenChanged(frozen);
    });
    connect(&m_axis, &TimeAxis::changed, this, [this] { m_needsRedraw = true; });
    updateLabels();
    setAccessibleName(tr("Pitch over time"));
}

// Defined here because the unique_ptr members need complete types to delete, and Touch is complete
// only in this source file.
StaffPitchPlot::~StaffPitchPlot() = default;

// ---- modes ---------------------------------------------------------------------------------------------------

void StaffPitchPlot::setPitchMode(PitchMode mode) {
    if (mode == m_pitchMode) return;
    m_pitchMode = mode;
    // The style depends on colour choice, staff mode and bar size together, so a change of any one
    // rebuilds it with the current values of the other two.
    m_style->build(m_useMultiColor, mode == PitchMode::Staff, m_pitchPlotSize == PitchPlotSize::Bar);
    updateMetrics();
}

void StaffPitchPlot::setPitchPlotSize(PitchPlotSize size) {
    if (size == m_pitchPlotSize) return;
    m_pitchPlotSize = size;
    m_style->build(m_useMultiColor, m_pitchMode == PitchMode::Staff, size == PitchPlotSize::Bar);
    updateMetrics();
    m_needsRedraw = true;
    update();
}

void StaffPitchPlot::setUseMultiColor(bool on) {
    if (on == m_useMultiColor) return;
    m_useMultiColor = on;
    m_style->build(on, m_pitchMode == PitchMode::Staff, m_pitchPlotSize == PitchPlotSize::Bar);
    m_needsRedraw = true;
    update();
}

// This setter and its one-line neighbours only raise m_needsRedraw; the change shows when the next
// updateData sees the flag and calls update().
void StaffPitchPlot::setPlotPitch(bool on) { m_plotPitch = on, m_needsRedraw = true; }
void StaffPitchPlot::setShowBeats(bool on) { m_showBeats = on, m_needsRedraw = true; }
void StaffPitchPlot::setShowTimbre(bool on) { m_showTimbre = on, m_needsRedraw = true; }
void StaffPitchPlot::setShowTimbreFull(bool on) { m_showTimbreFull = on, m_needsRedraw = true; }
void StaffPitchPlot::setTimbreLimit(float limit) {
    if (!(limit > 0) || limit == m_timbreLimit) return;
    m_timbreLimit = limit;
    m_needsRedraw = true;
}
void StaffPitchPlot::setStaffUsesGradient(bool on) { m_staffUsesGradient = on, m_needsRedraw = true; }
void StaffPitchPlot::setUseStaffNote(bool on) { m_useStaffNote = on, m_needsRedraw = true; }
void StaffPitchPlot::setNoHeader(bool on) { m_noHeader = on, m_needsRedraw = true; }
void StaffPitchPlot::setNoFooter(bool on) { m_noFooter = on, m_needsRedraw = true; }
// A negative inset becomes 0, and so does NaN, since std::max returns its first argument when the
// comparison fails.
void StaffPitchPlot::setInset(float inset) { m_inset = std::max(0.0f, inset), m_needsRedraw = true; }
void StaffPitchPlot::setConsistency(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    if (c == m_consistency) return;
    m_consistency = c;
    m_needsRedraw = true;
}

void StaffPitchPlot::setSkillMode(SkillLevel skill) {
    if (skill == m_skill) return;
    m_skill = skill;
    m_needsRedraw = true;
}

void StaffPitchPlot::setHintsVisible(bool on) {
    m_hintsVisible = on;
    updateLabels();
}

void StaffPitchPlot::setLightTheme(bool light) {
    if (light == m_lightTheme) return;
    m_lightTheme = light;
    updateLabels();
    updateMetrics();
    m_needsRedraw = true;
    update();
}

void StaffPitchPlot::setRaceTrackMode(bool on) {
    if (on == m_raceTrack) return;
    m_raceTrack = on;
    // Lets go of the full-size image when the mode changes. paintEvent allocates it again on the
    // race track because an empty image's size differs from the wanted one.
    m_raceImage = {};
    updateLabels();
    updateMetrics();
    m_needsRedraw = true;
    update();
}

void StaffPitchPlot::setNoteHeldMode(NoteHeld mode) {
    m_noteHeld = mode;
    m_needsRedraw = true;
    update();
}

void StaffPitchPlot::setMaxPoints(int points) {
    // At least two points, plus two spare: 1 becomes 4 and 300 becomes 302. layWindow gets this as
    // its limit, so both arrays below must keep the same length as m_maxPoints.
    m_maxPoints = std::max(2, points) + 2;
    m_levels.assign(static_cast<std::size_t>(m_maxPoints), QPointF());
    m_pointTimes.assign(static_cast<std::size_t>(m_maxPoints), 0.0);
    m_needsRedraw = true;
}

void StaffPitchPlot::setWaveformYscale(float scale) {
    m_waveformYscale = std::clamp(scale, 1.0f, 6.0f);
    m_needsRedraw = true;
    update();
}

// ---- freeze and size -----------------------------------------------------------------------------------------

bool StaffPitchPlot::frozen() const { return m_axis.frozen(); }

void StaffPitchPlot::setFrozen(bool frozen) {
    if (frozen == m_axis.frozen()) return;
    if (frozen) {
        // The frozen history opens at the live time scale, its newest end in view.
        const auto data = m_data ? m_data : m_source.snapshot();
        // The floor of 1 avoids a division by zero while the live series has no peak size. With
        // 512 samples per history peak and 128 per live peak, the ratio passed on is 4.
        const double live = std::max(1, data->live.samplesPerPeak);
        // held() lies past the last whole window; layOut later pulls such a start back, which
        // leaves the newest end in view.
        m_axis.setFrozen(true, static_cast<float>(data->history.samplesPerPeak / live), data->history.held());
        m_transport.setAudioHistoryMode(true);
        m_transport.setHistoryFrozen(true);
    } else {
        // Leaving undoes the steps of freezing, with the transport's two calls in reverse order.
        m_axis.setFrozen(false);
        m_transport.setHistoryFrozen(false);
        m_transport.setAudioHistoryMode(false);
    }
    updateLabels();
}

void StaffPitchPlot::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    // The widget does not change its own size here; it records the state and leaves the layout to
    // whoever receives expandedChanged.
    m_expanded = expanded;
    updateLabels();
    m_needsRedraw = true;
    update();
    emit expandedChanged(expanded);
}

// 0 until the first snapshot has been taken.
double StaffPitchPlot::liveSampleRate() const { return m_data ? m_data->live.sampleRate : 0.0; }

// A marker counts from the moment it is pressed, whereas scrolling counts only after the drag
// threshold.
bool StaffPitchPlot::isDragging() const { return m_touch->scrolling || m_touch->marker(); }

void StaffPitchPlot::updateLabels() {
    // Depends on frozen state, theme, expansion, hint visibility, race track and label widths, so
    // a change to any of them has to be followed by a call here.
    const bool frozen = m_axis.frozen();
    m_doubleTapLabel->setText(frozen ? tr("Double-Click to Continue") : tr("Double-Click to Freeze"));
    QColor c;
    if (m_lightTheme)
        c = frozen ? rgba(0.8, 0, 0, 0.8) : rgba(0, 0, 0, 0.3);
    else
        c = frozen ? rgba(1, 0.5, 0.5, 0.8) : rgba(1, 1, 1, 0.3);
    QPalette pal = m_doubleTapLabel->palette();
    pal.setColor(QPalette::WindowText, c);
    m_doubleTapLabel->setPalette(pal);
    m_expandTapLabel->setText(m_expanded ? tr("Ctrl+Double-Click to Shrink") : tr("Ctrl+Double-Click to Expand"));
    QPalette ep = m_expandTapLabel->palette();
    ep.setColor(QPalette::WindowText, m_lightTheme ? rgba(0.2, 0.2, 0.2, 0.3) : rgba(1, 1, 1, 0.3));
    m_expandTapLabel->setPalette(ep);
    const bool hints = m_hintsVisible && !m_raceTrack;
    // A hint cut off (a narrow plot, or the legend beside it) says less than none.
    const auto fits = [](const QLabel* label) {
        // Reads the label's present width, so its geometry has to be set first; resizeEvent does
        // so before it calls updateLabels.
        return label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
    };
    m_doubleTapLabel->setVisible(hints && fits(m_doubleTapLabel));
    m_expandTapLabel->setVisible(hints && fits(m_expandTapLabel));
    m_playhead->markerColor = m_lightTheme ? rgba(0.1, 0.5, 0.2, 1) : rgba(0.2, 0.9, 0.4, 1);
    // Goes by the frozen state alone. placePlayhead later also hides the marker when the position
    // is outside the window.
    m_playhead->setVisible(frozen && !m_raceTrack);
    m_playhead->update();
}

void StaffPitchPlot::updateMetrics() {
    const double H = height();
    const auto clamp = [](double v, double lo, double hi) { return std::max(std::min(v, hi), lo); };
    if (m_pitchMode != PitchMode::Trace) {
        // The margin shrinks with the height so that a low plot keeps some staff. For H = 400, no
        // inset and the grand staff: margin 44, staff min(360, 312) = 312, line height 312 / 21,
        // about 14.9. fillFrame reaches the same height for its box.
        const double m = m_inset + (H > 300 ? 44 : H > 200 ? 35 : 15);
        const double L = m_config.clef_mode == StaffClef::Grand ? 21 : 15;
        m_clefLineHeight = static_cast<float>(std::min(std::max(0.9 * H, 80.0), H - 2 * m) / L);
        m_noteFontsize = static_cast<float>(clamp(0.065 * H, 18, 32));
        m_scrollFontsize = static_cast<float>(clamp(2 * m_clefLineHeight, 5, 22));
    } else {
        m_scrollFontsize = static_cast<float>(clamp(0.035 * H, 10, 16));
        m_noteFontsize = static_cast<float>(m_pitchPlotSize == PitchPlotSize::Bar ? clamp(0.06 * H, 16, 24)
                                                                                  : clamp(0.05 * H, 14, 24));
        // Applied after the clamp, so race track names may be smaller than its lower limit: 14
        // becomes 9.1.
        if (m_raceTrack) m_noteFontsize *= 0.65f;
    }
    // Comes last because it builds the text from the font sizes just worked out.
    m_style->buildText(m_pitchMode != PitchMode::Trace, m_lightTheme, m_scrollFontsize, m_noteFontsize);
}

void StaffPitchPlot::resizeEvent(QResizeEvent*) {
    const int W = width(), H = height();
    // Has to come before the hint geometry: legendExtent measures the style whose text is rebuilt
    // here.
    updateMetrics();
    const bool top = H < kHintsAtBottomFrom;
    const int y = top ? kHintMargin / 2 : H - kHintHeight - kHintMargin;
    // Hints along the top share that edge with the legend once the plot is tall enough to show
    // one, so the right hint ends before it; otherwise it ends 14 from the edge.
    const int right =
        top && H >= kLegendLowest ? W - int(std::ceil(m_inset + legendExtent(*m_style))) - kHintMargin : W - 14;
    m_doubleTapLabel->setGeometry(14, y, W / 2 - 14, kHintHeight);
    // On a narrow plot the legend can reach past the middle; the width then stops at 0 and
    // updateLabels hides the hint.
    m_expandTapLabel->setGeometry(W / 2, y, std::max(0, right - W / 2), kHintHeight);
    updateLabels();
    m_needsRedraw = true;
    updateData();
}

// ---- the window ----------------------------------------------------------------------------------------------

void StaffPitchPlot::layOut() {
    // Needs m_data, so a snapshot must have been taken first. The right inset makes room for the
    // note column and has to be known before the plot width below.
    if (m_config.plot_pitch_new && m_plotPitch) {
        const float twice = std::nearbyint(2 * m_noteFontsize);
        // A note font of 20 gives 44, or 40 on the race track; a font of 10 would give 24 and is
        // raised to 26.
        m_rightInset = m_raceTrack ? std::max(16.0f, twice) : std::max(26.0f, std::nearbyint(2 * m_noteFontsize + 4));
        (void)twice;
    } else {
        m_rightInset = 10;
    }
    const float width = static_cast<float>(this->width()) - (m_inset + m_rightInset);
    const PlotSnapshot& d = *m_data;
    // A recording counts its time from 0. A ring starts at the time of its oldest peak, so times
    // inside the window are relative to originTime and need it added to compare with the source's.
    if (m_useCachedPeaks) {
        m_window =
            layWindow(m_axis, d.file.peakCount, kRecordingPoints, d.file.secondsPerPeak(), width, m_inset, m_maxPoints);
        m_window.originTime = 0.0;
    } else {
        const PeakSeries& ring = m_axis.frozen() ? d.history : d.live;
        m_window = layWindow(m_axis, ring.held(), ring.capacity, ring.secondsPerPeak(), width, m_inset, m_maxPoints);
        m_window.originTime = ring.startTime();
    }
    // The points on whole device pixels, counted from the source's start: a ring's bins by their times (the
    // live ring drops its oldest as it goes), a recording's from its first peak.
    double originBin = 0.0;
    if (!m_useCachedPeaks) {
        const PeakSeries& ring = m_axis.frozen() ? d.history : d.live;
        PeakPlaces& places = m_axis.frozen() ? *m_historyPlaces : *m_livePlaces;
        // An empty ring has no front time to read, so its origin stays 0.
        if (ring.held() > 0) originBin = static_cast<double>(places.place(ring.times.front(), ring.secondsPerPeak()));
    }
    // Counted in plotted points, not bins: origin bin 1000 and first bin 200 with four bins to a
    // point give point 300. Zoomed in, the divisor stays 1, as a point then holds no less than one
    // bin.
    m_firstPoint = (originBin + m_window.firstBin()) / std::max(1.0f, m_window.binscale);
    m_window.snapTo(m_firstPoint, devicePixelRatioF());
    // A start beyond the last whole window (the newest end, when freezing) is the last window.
    if (m_axis.frozen() && m_axis.startBin() > m_window.lastStartBin()) m_axis.setStartBin(m_window.lastStartBin());
    // Gives the axis the view's two ends in the source's own time, hence the added origin.
    m_axis.setVisibleSpan(m_window.originTime + m_window.timeForX(m_inset),
                          m_window.originTime + m_window.timeForX(m_inset + m_window.plotWidth));
    // The frame's geometry, which the touches read before anything is painted.
    fillSettings(d);
    // The frame itself is thrown away; fillFrame is called for the members it sets, such as
    // m_bottomBoxY and m_loopRectYBottom, which pressAt and placePlayhead read. It reads
    // m_settings, so fillSettings comes first.
    PlotFrame geometry;
    fillFrame(geometry, d);
}

void StaffPitchPlot::updateData() {
    // Replaces the shared pointer, so a paint that holds the previous snapshot keeps it alive
    // until it is done.
    m_data = m_source.snapshot();
    layOut();
    if (m_axis.frozen()) {
        // Momentum: a fling decays, an edge drag of a marker keeps its pace.
        float momentum = m_axis.momentum();
        // While the pointer scrolls the plot, scrollStep has already moved the start, so momentum
        // waits for the release. A marker held at an edge is the exception: there momentum does
        // the scrolling.
        if (momentum != 0.0f && (!m_touch->down || m_touch->marker())) {
            // A fling of 10 bins per update falls below kMomentumStop after 29 updates. With a
            // marker held the factor is 1, so the pace lasts until moveTo changes it.
            momentum *= m_touch->marker() ? 1.0f : static_cast<float>(kMomentumDecay);
            if (std::fabs(momentum) < kMomentumStop) momentum = 0.0f;
            double start = m_axis.startBin() + momentum;
            const double last = m_window.lastStartBin();
            // Reaching either end stops the scroll, so it does not keep pushing against the edge
            // and asking for repaints.
            if (start >= last || start <= 0.0) {
                start = std::clamp(start, 0.0, last);
                momentum = 0.0f;
            }
            m_axis.setMomentum(momentum);
            m_axis.setStartBin(start);
            // The window still describes the old start, and the two calls below measure positions
            // in it.
            layOut();
        }
        // May shift the window, so the marker is placed after it.
        followPlayback();
        placePlayhead();
    }
    // A new revision repaints only a running plot. A frozen one repaints for a raised flag or
    // while it coasts.
    const bool newData = !m_painted || m_data->revision != m_paintedRevision;
    if (m_needsRedraw || (newData && !m_axis.frozen()) || m_axis.momentum() != 0.0f) update();
}

void StaffPitchPlot::followPlayback() {
    // The user's hand and a coasting scroll take precedence over following the playback.
    if (m_touch->down || m_axis.momentum() != 0.0f || !m_transport.isPlayingAudio()) return;
    const double t = m_transport.position(true);
    // x is measured in the current view and tells whether the playhead has left it; xa is counted
    // from the start of the source and gives the new start bin.
    const double x = m_window.xForTime(t), xa = m_window.xForTime(t, true);
    const double g = m_window.leadIn(), pw = m_window.plotWidth, ppb = m_window.pixPerBin;
    if (!(ppb > 0.0f)) return;
    double start = m_axis.startBin();
    if (x < g + m_inset) {
        // Brings a playhead lost on the left back to a tenth of the width. With pw = 800, 2 pixels
        // per bin and the playhead 1000 pixels in, the start is (1000 - 80) / 2 = 460.
        start = (xa - m_inset - g - 0.1 * pw) / ppb;
    } else if (x - m_inset - g > 0.75 * pw) {
        // While looping with the loop's end in view the plot stands still, since playback turns
        // back there; otherwise the view moves so that the playhead stays near three quarters of
        // the width.
        const double loopX = m_window.xForTime(m_transport.loopEnd());
        const bool loopEndInView = m_transport.looping() && loopX > 0 && loopX - m_inset - g < pw;
        if (!loopEndInView) start = (xa - 0.75 * pw) / ppb;
    }
    start = std::clamp(start, 0.0, m_window.lastStartBin());
    // Without a change the second layout and the redraw are spared.
    if (start != m_axis.startBin()) {
        m_axis.setStartBin(start);
        m_needsRedraw = true;
        layOut();
    }
}

void StaffPitchPlot::placePlayhead() {
    double x = m_window.xForTime(m_transport.position(true));
    // A window without a usable scale can give an infinite or undefined position, which must not
    // reach lround.
    if (!std::isfinite(x)) x = 0;
    const int top = m_noHeader ? 0 : 50;
    const int w = m_playhead->width();
    // Centres the marker on x: at x = 100 and width 17 the left edge is lround(91.5) = 92. The
    // height ends where the loop band does and is at least 1.
    m_playhead->setGeometry(static_cast<int>(std::lround(x - w / 2.0)), top, w,
                            std::max(1, static_cast<int>(m_loopRectYBottom) - top));
    const bool inside = m_inset <= x && x - m_inset < m_window.plotWidth;
    // Kept apart from the widget's visibility, because on the race track the widget stays hidden
    // while paintEvent still has to know whether to draw it.
    m_playheadShown = m_axis.frozen() && inside;
    // On the race track the playhead is painted into the laid-back plot.
    m_playhead->setVisible(m_playheadShown && !m_raceTrack);
    m_playhead->update();
    // There the marker is part of the picture, so moving the hidden widget alone would change
    // nothing on screen.
    if (m_raceTrack) update();
}

void StaffPitchPlot::updateState() {
    // The owner calls this when the settings the layers read may have changed.
    m_needsRedraw = true;
    // The picture kept from earlier frames may show old settings, so it is drawn anew.
    m_kept->drop();
    // The transport's state wins over the axis's. The axis is set directly, not through setFrozen,
    // because the transport already has the state.
    const bool historyFrozen = m_transport.isHistoryFrozen();
    if (historyFrozen != m_axis.frozen()) {
        const auto data = m_data ? m_data : m_source.snapshot();
        const double live = std::max(1, data->live.samplesPerPeak);
        m_axis.setFrozen(historyFrozen, static_cast<float>(data->history.samplesPerPeak / live), data->history.held());
    }
    if (!m_transport.showsRecording()) {
        // Frozen on a recording, the plot goes back to running live when the recording is no
        // longer shown.
        if (m_useCachedPeaks && m_axis.frozen()) setFrozen(false);
        m_useCachedPeaks = m_useCachedPitch = false;
        m_currentFile.reset();
    } else {
        m_useCachedPitch = m_transport.cachedPitchFresh();
        const auto file = m_transport.loadedFile();
        const bool fresh = m_transport.cachedPeaksFresh();
        // No reported file counts as unchanged once one is remembered. With none remembered the
        // test fails, and the recording is opened.
        const bool sameFile = m_currentFile && (!file || *file == *m_currentFile);
        // The view is set anew only when the file or the freshness of its peaks changes; otherwise
        // each settings change would throw away the user's zoom and scroll.
        if (!sameFile || fresh != m_useCachedPeaks) {
            m_useCachedPeaks = fresh;
            m_currentFile = file;
            if (m_useCachedPeaks) {
                double a = 0, b = m_transport.duration();
                // A loop from 2.0 to 3.5 opens the view on 2.0 to 3.55.
                if (m_transport.looping() && !m_startWithFullZoom) {
                    a = m_transport.loopStart();
                    b = m_transport.loopEnd() + kLoopEndPad;
                }
                // Written as a negation so that a NaN span, like an empty or reversed one, falls
                // back to the whole recording.
                if (!(b - a > 0)) a = 0, b = m_transport.duration();
                // showSpan refuses to work on a running axis, so it has to be frozen first.
                m_axis.setFrozen(true);
                showSpan(a, b);
            }
            // Reached whether the peaks are fresh or not, so a recording whose peaks are not ready
            // is frozen as well.
            m_transport.setHistoryFrozen(true);
            m_axis.setFrozen(true);
        }
    }
    updateLabels();
    m_needsRedraw = true;
    updateData();
}

bool StaffPitchPlot::showSpan(double from, double to) {
    if (!m_axis.frozen()) return false;
    updateData();  // lays the window out at the present width
    const double pb = m_window.plotBins, pw = m_window.plotWidth;
    // The negated comparisons also turn away NaN, so no unusable zoom or start reaches the axis.
    if (!(to - from > 0) || !std::isfinite(from) || !std::isfinite(to) || pb <= 0 || !(pw > 0) ||
        !(m_window.secsBin > 0))
        return false;
    // The zoom at which the plotted points, each folding its share of bins, reach across [from, to].
    const double binscale = (to - from) / (m_window.secsBin * (pb + 2));
    // For 10 s at 0.01 s per bin and 248 plotted points, binscale is 10 / (0.01 × 250) = 4; on a
    // width of 992 the zoom is 992 / (4 × 248) = 1. The floor keeps the divisor above zero for a
    // tiny span.
    m_axis.setZoom(static_cast<float>(pw / (std::max(binscale, 1e-9) * pb)));
    m_axis.setStartBin(std::max(from, 0.0) / m_window.secsBin);
    m_needsRedraw = true;
    // Lays out again with the new zoom and start, so callers can convert times as soon as this
    // returns.
    updateData();
    return true;
}

// The time across the plot at full zoom: 800 pixels at 4 per bin hold 200 bins, which at 0.01 s
// each is 2 s.
double StaffPitchPlot::shortestSpan() const { return m_window.plotWidth / kMaxZoom * m_window.secsBin; }

double StaffPitchPlot::transportTimeForX(double x) const { return m_window.timeForX(x); }

double StaffPitchPlot::xPosForTransportTime(double seconds, bool absolute) const {
    return m_window.xForTime(seconds, absolute);
}

// ---- painting ------------------------------------------------------------------------------------------------

void StaffPitchPlot::buildLayers() { m_kept = &addStaffLayers(m_layers, m_settings, *m_derivation); }

double StaffPitchPlot::repaintedShare() const { return m_kept->picture().repaintedShare(); }

void StaffPitchPlot::dropKeptPicture() { m_kept->drop(); }

std::uint64_t StaffPitchPlot::pictureSetting(const PlotFrame& f) const {
    // Folds into one number what decides how the kept picture looks, apart from its scroll
    // position. A new setting that alters those pixels has to be added here, or the old picture
    // would stay after a change.
    const StaffSettings& s = m_settings;
    PixelKey k;
    k.add(f.size.width()).add(f.size.height()).add(f.dpr).add(f.lightTheme).add(f.frozen).add(f.recording);
    k.add(f.magnitude).add(f.midY).add(f.yOffset).add(f.boxHeight).add(f.boxTop).add(f.squeeze);
    k.add(f.window.pointSpacing()).add(f.window.binscale).add(f.window.plotBins).add(f.window.secsBin);
    // Points folding several bins keep their bins only while the window moves by whole points (the fraction is
    // rounded: it carries the rounding of the bins' count over the points' width).
    k.add(static_cast<std::int64_t>(std::llround((m_firstPoint - static_cast<double>(f.window.firstPlace)) * 1e6)));
    k.add(s.staffMode).add(static_cast<int>(s.size)).add(s.showPitch).add(s.showWave).add(s.hideTrace);
    k.add(s.showBeats).add(s.staffUsesGradient).add(s.useMultiColor).add(s.plotAllPitch);
    k.add(s.inset).add(s.rightInset).add(s.waveformYscale).add(s.tolerance).add(s.plotRange);
    k.add(s.positionTranspose).add(s.transposeOctave).add(s.clef).add(static_cast<int>(s.spelling));
    k.add(s.customTemperament).add(s.keyNote);
    // The tone's colours over the waveform follow the timbre under each point: drawn whole each frame.
    if (s.showTimbre && s.showWave) k.add(m_timbreFrames);
    return k.value();
}

void StaffPitchPlot::fillSettings(const PlotSnapshot& data) {
    StaffSettings& s = m_settings;
    const OVConfig& c = m_config;
    s.staffMode = m_pitchMode == PitchMode::Staff;
    s.size = m_pitchPlotSize;
    // Staff mode shows pitch regardless; the trace needs both the configuration and setPlotPitch
    // to allow it. layOut uses the same two conditions for the note column.
    s.showPitch = s.staffMode || (c.plot_pitch_new && m_plotPitch);
    s.showWave = s.staffMode ? bool(c.plot_wave_staff) : bool(c.plot_wave);
    s.hideTrace = s.staffMode && !c.plot_pitch_staff;
    s.showBeats = m_showBeats;
    s.showTimbre = m_showTimbre;
    s.showTimbreFull = m_showTimbreFull;
    s.staffUsesGradient = m_staffUsesGradient;
    s.useStaffNote = m_useStaffNote;
    s.useMultiColor = m_useMultiColor;
    s.raceTrack = m_raceTrack;
    s.noHeader = m_noHeader;
    s.noFooter = m_noFooter;
    s.plotAllPitch = c.plot_all_pitch;
    s.noteHeld = static_cast<int>(m_noteHeld);
    s.inset = m_inset;
    s.rightInset = m_rightInset;
    s.consistency = m_consistency;
    s.waveformYscale = m_waveformYscale;
    s.timbreLimit = c.timbre_limit;
    s.noteFontsize = m_noteFontsize;
    s.scrollFontsize = m_scrollFontsize;
    s.staffFontsize = m_staffFontsize;

    const InstrumentFamily family = c.damp_mode;
    const auto f = static_cast<std::size_t>(family);
    const SkillLevel skill = c.skillFor(family);
    // For wind instruments the plotted range follows the level given to setSkillMode, while the
    // tolerance below follows the configured one. For other families both use the configured
    // level.
    const SkillLevel rangeSkill = family == InstrumentFamily::Wind ? m_skill : skill;
    s.tolerance = OVConfig::intune_cents[f][static_cast<std::size_t>(skill)];
    // The floor of 1 keeps the range above zero.
    s.plotRange = std::max(1.0f, OVConfig::near_cents[f][static_cast<std::size_t>(rangeSkill)]);
    m_tuneCentsMax = static_cast<float>(s.plotRange);
    s.customTemperament = c.use_custom_temperament;
    s.keyNote = c.key_note;
    s.keyMinor = c.key_note_minor;
    const float key = s.keyNote;
    const bool custom = s.customTemperament;
    const QuilAudio::QuilUtility* names = &m_names;
    // The function is stored in the settings and outlives this call, so it captures copies and a
    // pointer to the widget's long-lived m_names, not references to locals.
    s.temper = [names, key, custom](float note) { return custom ? names->applyTemperament(note, key) : note; };
    const auto& stat = data.tuner.statisticFor(static_cast<QuilAudio::InstrumentFamily>(family));
    // 0 stands for no note, when the statistic has no weight; the target below follows suit.
    s.liveNote = stat.weight > 0 ? stat.mean : 0.0;
    // The target is the nearest whole note, then tempered: 61.8 aims at 62 as the temperament
    // places it.
    s.liveTarget = s.liveNote > 0 ? s.temper(static_cast<float>(std::nearbyint(s.liveNote))) : 0.0;
    s.steady = data.tuner.isNoteSteady(static_cast<QuilAudio::InstrumentFamily>(family), false);
    s.lastNoteRose = data.tuner.lastNoteRose;
    s.moveableDo = c.notation_type == NotationType::MoveableDo;
    s.nameTranspose = displayTranspose(c);
    s.positionTranspose = s.staffMode ? int(c.transposenote) : s.nameTranspose;
    s.transposeOctave = c.transposeoctave;
    s.clef = static_cast<int>(StaffClef(c.clef_mode));
    // The override is a plain number; clamped to 0 to 2 it is a valid Spelling, which the staff
    // tables use as an index.
    s.spelling = static_cast<Spelling>(std::clamp(QuilAudio::QuilUtility::getNotationAccidentalOverride(), 0, 2));
    s.metroSubdiv = c.metro_subdiv;
    s.meterCode = c.metro_meter_code->code();
    s.loopStart = m_transport.loopStart();
    s.loopEnd = m_transport.loopEnd();
    s.loopDragging = m_touch->loopStart || m_touch->loopEnd;
    // A loop under the pointer is lit even if looping is off, so the user sees what is being
    // dragged.
    s.loopLit = m_transport.looping() || s.loopDragging;
    // A borrowed pointer: the widget owns the style and rebuilds it in place, so the address stays
    // valid.
    s.style = m_style.get();
}

void StaffPitchPlot::fillFrame(PlotFrame& f, const PlotSnapshot& data) {
    const StaffSettings& s = m_settings;
    const double W = width(), H = height();
    f.size = QSizeF(W, H);
    // The frame borrows the snapshot, which therefore has to outlive it.
    f.data = &data;
    f.recording = m_useCachedPeaks;
    // Null for a recording, whose peaks are in data.file instead; code that reads peaks must
    // check.
    f.peaks = m_useCachedPeaks ? nullptr : (m_axis.frozen() ? &data.history : &data.live);
    f.window = m_window;
    f.frozen = m_axis.frozen();
    f.lightTheme = m_lightTheme;
    f.dpr = devicePixelRatioF();
    f.levels = &m_levels;
    f.pointTimes = &m_pointTimes;
    f.magnitude = m_useCachedPeaks ? data.file.magnitude : (f.peaks && f.peaks->singleSample());

    // Box share and offset, header, reserve.
    double share = 0.3, yOffset = 0.0;
    if (s.staffMode) {
        share = 0.9;
        yOffset = 10;
    } else if (s.useStaffNote) {
        share = 0.3;
        yOffset = -0.15 * H;
    } else {
        share = m_pitchPlotSize != PitchPlotSize::Line ? 0.7 : 0.3;
    }
    const double step = H > 300 ? 64 : H > 200 ? 40 : 15;
    double reserve;
    if (s.staffMode) {
        // Same margins as in updateMetrics, so line height and font sizes match the box drawn
        // here.
        reserve = 2 * (m_inset + (H > 300 ? 44 : H > 200 ? 35 : 15));
    } else {
        reserve = m_noFooter ? m_inset : 2 * (m_inset + step);
    }
    f.midY = std::floor(H / 2);
    f.yOffset = yOffset;
    f.headerHeight = m_noHeader ? 0 : 50;
    // A trace of H = 250 with a 0.3 share and no inset: 75 is raised to 80, within the 170 left by
    // the reserve. At H = 90 the reserve of 30 wins and the box is 60 high, below the usual
    // minimum.
    f.boxHeight = std::min(std::max(share * H, 80.0), H - reserve);
    f.labelHeight = std::min(std::max(0.7 * H, 80.0), H - reserve);
    f.boxTop = f.midY - f.boxHeight / 2 + yOffset;
    f.boxBottom = f.midY + f.boxHeight / 2 + yOffset;
    // Leaves at least 22 under the box even when it would reach further down. pressAt takes
    // presses from this line downwards as grabs of a loop edge.
    f.bottomBoxY = std::min(f.boxBottom, H - 22);
    f.topBoxY = std::max(f.boxTop, 0.0) + (s.staffMode ? 5 : 0);
    f.loopRectYBottom = 2 * f.midY - (m_noFooter ? 3 : 34);
    f.squeeze = H > 0 ? (H - 2 * m_inset) / H : 1;
    f.plotLeft = m_inset + m_window.leadIn() + m_window.snap;
    m_topBoxY = f.topBoxY;
    m_bottomBoxY = f.bottomBoxY;
    m_loopRectYBottom = f.loopRectYBottom;
    // Replaces the estimate of updateMetrics with the height of the real box: 21 line spacings for
    // the grand staff, 15 for the other clefs.
    m_clefLineHeight = static_cast<float>(f.boxHeight / (s.clef == 0 ? 21.0 : 15.0));
}

void StaffPitchPlot::paintEvent(QPaintEvent*) {
    // Qt may ask for a paint before the first updateData.
    if (!m_data) m_data = m_source.snapshot();
    // This second owner keeps the snapshot alive while the frame points into it.
    const std::shared_ptr<const PlotSnapshot> data = m_data;
    // Cleared before the drawing, so a change that raises the flag during the paint is not lost.
    m_needsRedraw = false;
    m_painted = true;
    m_paintedRevision = data->revision;
    const QColor background = m_lightTheme ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    fillSettings(*data);
    PlotFrame frame;
    fillFrame(frame, *data);
    // The layers were built on this derivation and draw its results, so it has to run for this
    // frame before they paint.
    m_derivation->derive(frame);
    // The picture covers the plot; the left margin and the note column stand still while the rest scrolls.
    ++m_timbreFrames;
    // The kept picture is described by size, pixel ratio, scroll origin and the key of
    // pictureSetting. The two strips, each widened by 2, are the parts that do not scroll with it.
    m_kept->setUp(background, {size(), frame.dpr, frame.window.origin, pictureSetting(frame)},
                  {{0.0, m_inset + 2.0}, {width() - m_rightInset - 2.0, double(width())}});
    if (!m_raceTrack) {
        QPainter p(this);
        m_layers.paint(p, frame);
        return;
    }
    // The race track: the plot is painted flat, with its playhead, and laid back in perspective.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty()) return;  // nothing to lay back, and no picture to paint into
    // The image is reused from frame to frame and allocated again only when its pixel size
    // changes.
    if (m_raceImage.size() != pixels) {
        m_raceImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_raceImage.setDevicePixelRatio(dpr);
    }
    {
        // The block ends this painter before the image is drawn below; an image should not be read
        // while a painter is still active on it.
        QPainter flat(&m_raceImage);
        m_layers.paint(flat, frame);
        // The marker widget is hidden in this mode, so it is rendered by hand at its position in
        // the flat plot.
        if (m_playheadShown) m_playhead->render(&flat, m_playhead->pos(), QRegion(), QWidget::RenderFlags());
    }
    QPainter p(this);
    // The laid-back picture does not fill the rectangle, and Qt has not cleared what lies around
    // it.
    p.fillRect(rect(), m_lightTheme ? QColor::fromRgbF(0.66f, 0.66f, 0.66f) : QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(raceTrackTransform(size(), m_raceTrackTablet));
    p.drawImage(QRectF(rect()), m_raceImage);
}

QPointF StaffPitchPlot::plotPoint(QPointF seen) const {
    // Gestures work in flat plot coordinates, so a point on the tilted race track is mapped back
    // through the inverse perspective; without an inverse it is used as seen.
    if (!m_raceTrack) return seen;
    bool invertible = false;
    const QTransform back = raceTrackTransform(size(), m_raceTrackTablet).inverted(&invertible);
    return invertible ? back.map(seen) : seen;
}

// ---- touches and the mouse -----------------------------------------------------------------------------------

void StaffPitchPlot::pressAt(QPointF pos, int tapCount) {
    Touch& t = *m_touch;
    // A double click during a coast falls through and acts as a single press, which stops the
    // scroll. On a recording it is swallowed, since a recording stays frozen.
    if (tapCount >= 2 && m_axis.momentum() == 0.0f) {
        if (!m_useCachedPeaks) setFrozen(!m_axis.frozen());
        return;
    }
    t = Touch{};
    t.down = true;
    t.start = t.last = pos;
    t.lastMoveTime = m_clock.now();
    m_axis.setMomentum(0.0f);
    // A running plot only notes the press; playhead and loop can be grabbed once it is frozen.
    if (!m_axis.frozen()) return;
    const double x = pos.x(), y = pos.y();
    // The top third of the height grabs the playhead and moves it at once, without waiting for a
    // drag.
    if (y < 0.333 * height()) {
        m_transport.locate(transportTimeForX(x));
        t.playhead = true;
    } else if (y >= m_bottomBoxY) {
        const double time = transportTimeForX(x);
        const double ls = m_transport.loopStart(), le = m_transport.loopEnd();
        const double W = width();
        // The outer quarters choose the edge by side, so an edge out of view can still be taken;
        // between them the nearer edge wins. On a width of 800, x = 150 takes the start and x =
        // 650 the end.
        if (x < 0.25 * W || (std::fabs(time - ls) < std::fabs(time - le) && x < 0.75 * W)) {
            // A start placed at or after the end carries the end along, kMinLoop later: time 5
            // with a loop from 2 to 4 gives 5 to 5.1. The other branch mirrors this, with 0 as the
            // lowest start.
            m_transport.setLoop(time, time < le ? le : time + kMinLoop);
            if (!m_transport.isPlayingAudio()) m_transport.locate(time);
            t.loopStart = true;
        } else {
            m_transport.setLoop(time > ls ? ls : std::max(time - kMinLoop, 0.0), time);
            t.loopEnd = true;
        }
    }
    m_needsRedraw = true;
}

void StaffPitchPlot::scrollStep(double dx) {
    const double ppb = m_window.pixPerBin;
    if (!(ppb > 0.0)) return;
    const double now = m_clock.now();
    // Not applied while the pointer is down, but a non-zero value keeps repaints coming and holds
    // followPlayback off. release replaces it.
    m_axis.setMomentum(static_cast<float>(dx / ppb));
    // At 2 pixels per bin, a drag of 30 to the left moves the start 15 bins later, within the
    // first and last window.
    m_axis.setStartBin(std::clamp(m_axis.startBin() + dx / ppb, 0.0, m_window.lastStartBin()));
    // Two moves at one instant give no speed: the last one stands.
    if (now > m_touch->lastMoveTime) m_touch->velocity = dx / (now - m_touch->lastMoveTime);
    m_needsRedraw = true;
}

void StaffPitchPlot::moveTo(QPointF pos) {
    Touch& t = *m_touch;
    if (!t.down || !m_axis.frozen() || t.zooming) return;
    const double x = pos.x();
    bool pending = false;
    if (!t.dragging) {
        pending = true;
        // Until this distance is passed, a small tremble during a click moves nothing. t.last
        // still follows the pointer, so the first scroll step covers only the latest move.
        if (std::fabs(x - t.start.x()) > kDragStart) {
            t.dragging = true;
            pending = false;
        }
    }
    if (!pending) {
        if (t.scrolling) {
            scrollStep(t.last.x() - x);
        } else if (t.playhead) {
            m_transport.locate(transportTimeForX(x));
        } else if (t.loopStart || t.loopEnd) {
            const double time = transportTimeForX(x);
            const double ls = m_transport.loopStart(), le = m_transport.loopEnd();
            // When an edge is dragged across the other, the two swap roles and the pointer goes on
            // holding the outer one: with a loop from 2 to 4, the start dragged to 5 gives 4 to 5
            // with its end in hand.
            if (t.loopStart && time >= le) {
                t.loopStart = false, t.loopEnd = true;
                m_transport.setLoop(time > le ? le : std::max(time - kMinLoop, 0.0), time);
            } else if (t.loopEnd && time <= ls) {
                t.loopEnd = false, t.loopStart = true;
                m_transport.setLoop(time, time < ls ? ls : time + kMinLoop);
                if (!m_transport.isPlayingAudio()) m_transport.locate(time);
            } else if (t.loopStart) {
                m_transport.setLoop(time, time < le ? le : time + kMinLoop);
                if (!m_transport.isPlayingAudio()) m_transport.locate(time);
            } else {
                m_transport.setLoop(time > ls ? ls : std::max(time - kMinLoop, 0.0), time);
            }
            m_needsRedraw = true;
        } else {
            // A drag that began on no marker becomes a scroll and stays one until the release.
            t.scrolling = true;
            scrollStep(t.last.x() - x);
        }
        // A marker dragged past an edge scrolls the plot, the faster the further.
        const double ppb = m_window.pixPerBin;
        // 20 pixels past the right edge at 2 per bin scrolls 10 bins per update, which updateData
        // applies undamped. The left zone begins 12 pixels inside the plot.
        if (t.marker() && ppb > 0.0) {
            const double right = m_inset + m_window.plotWidth;
            if (x > right) {
                m_axis.setMomentum(static_cast<float>((x - right) / ppb));
            } else if (x < m_inset + 12) {
                m_axis.setMomentum(static_cast<float>(-(m_inset + 12 - x) / ppb));
            } else {
                t.velocity = 0;
                m_axis.setMomentum(0.0f);
            }
        }
    }
    t.last = pos;
    // Set after scrollStep, which needs the time of the previous move to work out the speed.
    t.lastMoveTime = m_clock.now();
}

void StaffPitchPlot::release(bool cancelled) {
    Touch& t = *m_touch;
    if (!cancelled && t.scrolling) {
        const float zoom = m_axis.frozen() ? m_axis.zoom() : 1.0f;
        // 800 points per second at zoom 2 starts the coast with 800 × 0.05 / 2 = 20 bins per
        // update. A cancelled touch or a marker ends without one.
        m_axis.setMomentum(static_cast<float>(t.velocity * kFlingSeconds / zoom));
    } else {
        m_axis.setMomentum(0.0f);
    }
    // Saved before the touch is reset, and signalled last, so a receiver finds the gesture already
    // over.
    const bool noteColumn = t.noteColumn;
    t = Touch{};
    m_needsRedraw = true;
    if (noteColumn) emit noteColumnReleased();
}

void StaffPitchPlot::pinch(QPointF centre, double factor, double waveDelta, bool horizontal) {
    m_axis.setMomentum(0.0f);  // fingers on the glass stop a coasting scroll
    if (!horizontal) {
        setWaveformYscale(m_waveformYscale + static_cast<float>(waveDelta));
        return;
    }
    if (!m_axis.frozen() || m_window.totalBins <= 0 || m_window.plotWidth <= 0) return;
    // The time under the pointer stays where it is.
    const double ratio = (centre.x() - m_inset) / m_window.plotWidth;
    // Must be read before the zoom changes, as it depends on the old window.
    const double timeAt = transportTimeForX(centre.x());
    // Zooming out stops when all bins fit the width: 800 pixels and 1600 bins give 0.5. This limit
    // wins over kMaxZoom, so 100 bins are held at 8.
    const float zoom = static_cast<float>(
        std::max(m_window.plotWidth / double(m_window.totalBins), std::min(factor * m_axis.zoom(), double(kMaxZoom))));
    m_axis.setZoom(zoom);
    layOut();
    const double pps = m_window.pixelsPerSecond();
    // Goes back from the pointer's time to the left edge: 5 s at the middle of 800 pixels with 100
    // pixels per second gives a start of 1 s. It needs the scale of the new zoom, hence the layout
    // just before.
    if (pps > 0) m_axis.setStartBin(std::max(timeAt - ratio * m_window.plotWidth / pps, 0.0) / m_window.secsBin);
    m_needsRedraw = true;
    updateData();
}

void StaffPitchPlot::mousePressEvent(QMouseEvent* e) {
    const QPointF at = plotPoint(e->position());
    if (e->button() == Qt::RightButton) {
        if (at.x() >= width() - m_rightInset) {
            m_touch->noteColumn = true;
            emit noteColumnPressed(at);
        }
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    pressAt(at, 1);
}

void StaffPitchPlot::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (e->modifiers() & Qt::ControlModifier) {
        setExpanded(!m_expanded);
        return;
    }
    // Qt delivers the first click of a pair as an ordinary press and release, so pressAt has
    // already handled that one with a count of 1.
    pressAt(plotPoint(e->position()), 2);
}

void StaffPitchPlot::mouseMoveEvent(QMouseEvent* e) {
    // In move events button() is empty; the held buttons are in buttons().
    if (e->buttons() & Qt::LeftButton) moveTo(plotPoint(e->position()));
}

void StaffPitchPlot::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && m_touch->noteColumn) {
        m_touch->noteColumn = false;
        emit noteColumnReleased();
        return;
    }
    if (e->button() == Qt::LeftButton) release(false);
}

void StaffPitchPlot::wheelEvent(QWheelEvent* e) {
    if (!(e->modifiers() & Qt::ControlModifier)) {
        // Left to the parent, so a surrounding scroll area can still use the plain wheel.
        e->ignore();
        return;
    }
    const QPoint d = e->angleDelta();
    // A wheel that turns sideways (or Shift with it) zooms time; an upright one scales the waveform.
    const bool horizontal = d.x() != 0 || (e->modifiers() & Qt::ShiftModifier);
    // 120 units make one notch, and finer devices send fractions of it. With Shift on an upright
    // wheel y is used for time: two notches zoom by 1.1 squared, 1.21.
    const double notches = (horizontal ? (d.x() != 0 ? d.x() : d.y()) : d.y()) / 120.0;
    pinch(plotPoint(e->position()), std::pow(kWheelStep, notches), kWaveScaleStep * notches, horizontal);
    e->accept();
}

bool StaffPitchPlot::event(QEvent* e) {
    // The release may never arrive once the widget is hidden or its window loses focus, so the
    // gesture ends here, without a fling and with the note column let go.
    if (e->type() == QEvent::Hide || e->type() == QEvent::WindowDeactivate) {
        if (m_touch->down || m_touch->noteColumn) release(true);
    }
    return QWidget::event(e);
}

}  // namespace ov::ui
