/*
 * Draws one preset's tempo map as a curve over its beats and lets the user select, drag and add
 * entries on it. Input handlers turn a press into a tap, a scroll or a drag, and the geometry
 * helpers convert between pixels, beats and bpm for painting and hit tests alike. A drag edits a
 * private copy of the map, which map() returns in place of the document's until the drag ends. The
 * document is written through editPreset() on a committed drag or an added entry, and signals then
 * tell the surrounding screen. While the view is shown, a display link polls the playing beat.
 */
#include "ui/metronome/setlists/TempoMapView.h"

#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/MetronomeContext.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

/// Above this many meter sections in view, their cells are clipped by plain rectangles.
constexpr std::size_t kRoundedClipSections = 64;
// Margin in pixels on all four sides; the scale functions take it off twice, once for each end.
constexpr double kInset = 2.0;
constexpr int kBeatsPerBar = 4;  ///< the most zoom shows this many beats across
// A press held this long without moving turns into a drag of the selected entry.
constexpr int kHoldMs = 250;
constexpr double kDotGrab = 14.0;  ///< a mouse drag that starts this near the selected dot drags it
// Movement, as dx plus dy in pixels, below which a press still counts as a tap or a hold.
constexpr double kDragStart = 6.0;
// The bpm limits for absolute tempos set here, and the vertical range when the map gives none of
// its own.
constexpr double kLowest = 10, kHighest = 300;
constexpr double kSelectedDot = 14;

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

bool absolute(const MetroTempoMapInfo& t) { return t.tempo_style == TempoStyle::Absolute; }
// The number a drag changes: the tempo itself for an absolute entry, the offset from the running
// tempo for a relative one.
double valueOf(const MetroTempoMapInfo& t) { return absolute(t) ? t.tempo : t.tempo_adj; }
}  // namespace

// Gives the zero-based beat of the preset now sounding, or -1 when stopped, counting in, or
// playing another group or preset. One display state is read and used throughout, so the tests and
// the arithmetic agree with each other.
int heardPresetBeat(const MetronomeContext& context, int group, int preset) {
    const QuilAudio::Metronome& m = context.metronome;
    if (!m.isRunning() || !context.session.setList->active || context.groups.currentGroupIndex() != group) return -1;
    const QuilAudio::MetronomeDisplayState d = m.displayState();
    if (!d.running || d.countingIn || d.sequenceIndex != preset) return -1;
    // The latest beat begun: the item's beat under way, or the one before once that beat has been closed (the bar's
    // count has moved past the latest beat's place). It counts once it is heard.
    const int closed = std::clamp(d.beatInBar - d.lastBeatInBar, 0, 1);
    // With itemBeat 5 and the bar counts equal, the latest beat is 4; if the bar count has moved
    // one past, it is 3. The clamp above keeps a negative difference, as when a bar starts over,
    // from adding a beat.
    const int latest = d.itemBeat - 1 - closed;
    // A beat whose host time is still ahead is scheduled but not yet heard, so the one before is
    // reported. For the item's first beat that gives -1.
    return std::max(latest - (d.lastBeatHostTime > context.clock.now() ? 1 : 0), -1);
}

TempoMapView::TempoMapView(MetronomeGroupDocument& groups, QWidget* parent) : QWidget(parent), m_groups(groups) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAccessibleName(tr("Tempo map"));
    setToolTip(tr("Tap a point to select it, hold and drag to move it, double-click to add one; Ctrl+wheel zooms"));
    setMinimumHeight(80);
    // Click focus lets keyPressEvent() receive Esc during a drag.
    setFocusPolicy(Qt::ClickFocus);
    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // The hold drags the entry already selected, wherever the press landed. beginDrag() does
        // nothing without a selection, so the press then stays an ordinary one.
        if (m_pressed && !m_scrolling && m_editable) beginDrag(m_pressAt);
    });
    // Another screen may change the map under the view: the selection stays within it.
    connect(&m_groups, &MetronomeGroupDocument::changed, this, [this] {
        // The range stays fixed during a drag, since a changing bpm scale would shift the curve
        // under the pointer. endDrag() works it out again after writing.
        if (m_drag) return;
        updateRange();
        update();
    });
    updateRange();
}

void TempoMapView::setPreset(int group, int preset) {
    // An unfinished drag is dropped before the indexes change, because its entry number belongs to
    // the old preset.
    if (m_drag) endDrag(false);
    // Setting the same preset again keeps zoom, scroll position and selection, and refreshes just
    // the range.
    const bool other = group != m_group || preset != m_preset;
    m_group = group;
    m_preset = preset;
    if (other) {
        m_zoom = 1.0;
        m_startBeat = 0.0;
        m_sel = 0;
        m_selMeter = 0;
    }
    updateRange();
    update();
}

void TempoMapView::setShowBeatAccents(bool on) {
    m_accents = on;
    update();
}

void TempoMapView::setCurrentBeat(int beat) {
    // The display link calls this on every tick, so an unchanged beat must cost nothing. A
    // negative beat removes the mark without scrolling.
    if (beat == m_currentBeat) return;
    m_currentBeat = beat;
    if (beat >= 0) ensureVisible(beat);
    update();
}

void TempoMapView::followBeat(std::function<int()> source) {
    m_beatSource = std::move(source);
    // Dropping the old link makes showEvent() subscribe afresh. It ignores its argument, so null
    // will do, and an empty source leaves the view unsubscribed.
    m_beatLink.reset();
    if (isVisible()) showEvent(nullptr);
}

// The beat is followed only while the view is on screen.
void TempoMapView::showEvent(QShowEvent*) {
    // The source is tested here because the callback calls it without a test. The link test
    // prevents a second subscription when the view is shown again.
    if (m_beatSource && !m_beatLink)
        m_beatLink = DisplayLink::subscribe(this, [this](double) { setCurrentBeat(m_beatSource()); });
}

void TempoMapView::hideEvent(QHideEvent*) { m_beatLink.reset(); }

const MetroPreset& TempoMapView::preset() const { return m_groups.group(m_group).getPreset(m_preset); }

const std::vector<MetroTempoMapInfo>& TempoMapView::map() const { return m_drag ? m_drag->map : preset().tempoMap; }

// At least one, so that an empty preset does not make pixelsPerBeat() divide by zero.
int TempoMapView::beatCount() const { return std::max(preset().total_beats, 1); }

// m_sel may lie outside the map, so readers come through here and check for -1 before indexing.
int TempoMapView::selectedEntry() const { return m_sel >= 0 && m_sel < int(map().size()) ? m_sel : -1; }

// Takes the index as it is and emits nothing; selectedEntry() checks the bounds when it is read.
void TempoMapView::setSelectedEntry(int entry) {
    m_sel = entry;
    update();
}

// ---- geometry ----

double TempoMapView::pixelsPerBeat() const { return m_zoom * (width() - 2 * kInset) / beatCount(); }

// updateRange() keeps the range at least 1 bpm wide, so this divisor is not zero. A height of 204
// over 100 to 200 bpm gives 2 pixels per bpm.
double TempoMapView::pixelsPerBpm() const { return (height() - 2 * kInset) / (m_maxBpm - m_minBpm); }

// The left edge of the beat's cell; dots and the selection column add half a beat to sit in its
// centre.
double TempoMapView::xForBeat(double beat) const { return kInset + pixelsPerBeat() * (beat - m_startBeat); }

// Widget y grows downwards, so the lowest tempo lies at the bottom inset. At height 204 with a
// range of 100 to 200, 150 bpm lies at 202 - 100 = 102.
double TempoMapView::yForTempo(double bpm) const { return height() - kInset - (bpm - m_minBpm) * pixelsPerBpm(); }

double TempoMapView::visibleBeats() const { return beatCount() / m_zoom; }

// Zooms while keeping the beat under anchorX in place, or under the middle when no anchor is
// given. For 64 beats across 640 pixels at zoom 1, an anchor at the centre is over beat 32; at
// zoom 4, 16 beats show, so the first becomes 32 - 8 = 24.
void TempoMapView::setZoom(double zoom, std::optional<double> anchorX) {
    // 64 beats allow a zoom of 16. Four beats or fewer stay at 1, which also keeps the clamp's
    // upper end from falling below its lower one.
    const double most = std::max(1.0, double(beatCount()) / kBeatsPerBar);
    if (width() <= 2 * kInset) {
        // Not laid out yet: the first beat is set on its own.
        m_zoom = std::clamp(zoom, 1.0, most);
        return;
    }
    const double x = anchorX.value_or(width() / 2.0);
    // Must be read before m_zoom changes, since pixelsPerBeat() depends on it; visibleBeats()
    // further down needs the new zoom.
    const double beatUnder = m_startBeat + (x - kInset) / std::max(pixelsPerBeat(), 1e-9);
    const double ratio = (x - kInset) / std::max(width() - 2 * kInset, 1.0);
    m_zoom = std::clamp(zoom, 1.0, most);
    m_startBeat = std::clamp(beatUnder - ratio * visibleBeats(), 0.0, beatCount() - visibleBeats());
    update();
    emit zoomChanged(m_zoom, m_startBeat);
}

// Stops at both ends of the map, and at zoom 1 holds the first beat at 0. It emits no signal;
// scrollBy() adds that.
void TempoMapView::setFirstVisibleBeat(double beat) {
    m_startBeat = std::clamp(beat, 0.0, std::max(beatCount() - visibleBeats(), 0.0));
    update();
}

// Positive pixels move the view towards later beats.
void TempoMapView::scrollBy(double pixels) {
    setFirstVisibleBeat(m_startBeat + pixels / std::max(pixelsPerBeat(), 1e-9));
    emit zoomChanged(m_zoom, m_startBeat);
}

// Scrolls by the least that brings the whole beat cell in. With 16 beats shown from 0, beat 20
// needs the first beat at 21 - 16 = 5; a beat off to the left becomes the first one.
void TempoMapView::ensureVisible(int beat) {
    const double ppb = std::max(pixelsPerBeat(), 1e-9);
    const double left = beat, right = beat + 1;
    const double shown = (width() - 2 * kInset) / ppb;
    if (left >= m_startBeat && right <= m_startBeat + shown) return;
    const double first = left < m_startBeat ? left : right - shown;
    setFirstVisibleBeat(first);
    // A drag under way goes on from where the finger is now, without a jump.
    if (m_drag) {
        // moveDrag() stores the new beat and value before calling here, so they can serve as the
        // new base with the gathered movement set back to zero.
        m_drag->startBeat = m_drag->editBeat;
        m_drag->startValue = m_drag->editValue;
        m_drag->accX = m_drag->accY = 0;
    }
}

// The number of beats in view does not depend on the width, so the first beat stays and the call
// mainly repaints.
void TempoMapView::resizeEvent(QResizeEvent*) { setFirstVisibleBeat(m_startBeat); }

void TempoMapView::updateRange() {
    const auto& m = map();
    // A map that became shorter moves the selection to its last entry, or to -1 when it is empty.
    if (!m_drag && m_sel >= int(m.size())) m_sel = int(m.size()) - 1;
    // The bounds start crossed, so high staying below low later means that no tempo was found.
    double low = kHighest, high = 0;
    // Follows the tempo through the map: an absolute entry replaces it, a relative one adds to it.
    double running = m.empty() ? 0 : m.front().tempo;
    double up = 0, down = 0;
    // A first ramp is drawn from its starting tempo, which the range then holds too.
    if (!m.empty() && absolute(m.front()) && m.front().transition != TempoTransition::Jump &&
        m.front().starting_tempo > 0) {
        low = std::min(low, m.front().starting_tempo);
        high = std::max(high, m.front().starting_tempo);
    }
    for (const MetroTempoMapInfo& t : m) {
        if (absolute(t)) {
            if (t.tempo > 0) {
                low = std::min(low, t.tempo);
                high = std::max(high, t.tempo);
            }
            running = t.tempo;
        } else {
            running += t.tempo_adj;
            low = std::min(low, running);
            high = std::max(high, running);
            if (t.tempo_adj > 0) up = std::max(up, t.tempo_adj);
            if (t.tempo_adj < 0) down = std::max(down, -t.tempo_adj);
        }
    }
    // A single entry gets the whole 10 to 300 range, as a margin of ten either side would leave
    // its dot little room to move.
    if (high < low || m.size() == 1) {
        m_minBpm = kLowest;
        m_maxBpm = kHighest;
    } else {
        m_minBpm = low - 10;
        m_maxBpm = high + 10;
        const double mid = (m_minBpm + m_maxBpm) / 2;
        // Makes room for the largest single relative step on its side of the middle, which is
        // taken before either end moves. From 120, offsets of -40 and +20 run through 80 and 100,
        // giving 70 to 110 and a middle of 90; the step of 40 then lowers the bottom to 50.
        if (mid - m_minBpm < down) m_minBpm = std::max(mid - down, kLowest);
        if (m_maxBpm - mid < up) m_maxBpm = std::min(mid + up, kHighest);
    }
    if (m_maxBpm - m_minBpm < 1) m_maxBpm = m_minBpm + 1;
}

// ---- drawing ----

void TempoMapView::paintEvent(QPaintEvent*) {
    // Painted from back to front: background, beat cells and bar lines, selection column, section
    // outlines, playing beat, curve with its dots, then the information line.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MetroPreset& pr = preset();
    const QRectF strip = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    const double T = strip.top(), H = strip.height();
    const int n = beatCount();
    const double M = pixelsPerBeat();
    QPainterPath background;
    background.addRoundedRect(strip, 6, 6);
    p.fillPath(background, rgba(0.1, 0.1, 0.1, 1));

    // Beat cells, bands and bar lines, only where they are in view.
    QPainterPath barLines, plain, accent, bands;
    const int first = std::max(0, int(std::floor(m_startBeat)));
    const int last = std::min(n - 1, int(std::ceil(m_startBeat + (strip.width()) / std::max(M, 1e-9))));
    // The meter entry of each beat in view, walked along with the beats: a preset may hold thousands of entries,
    // and looking each beat up from the start made a frame take seconds.
    const auto entryBeats = [&pr](std::size_t k) { return pr.meterMap[k].beatsPerBar() * pr.meterMap[k].barcount; };
    // The walk starts at the first section even when the view is scrolled, so the first pass of
    // the loop skips the sections before it. With 2 bars of 4 and then 3 bars of 3, beat 11 is in
    // the section starting at 8, and (11 - 8) % 3 = 0 makes it a bar start.
    std::size_t entry = 0;
    int entryStart = 0;
    for (int i = first; i <= last; ++i) {
        while (entry + 1 < pr.meterMap.size() && i >= entryStart + entryBeats(entry))
            entryStart += entryBeats(entry++);
        const bool inMap = !pr.meterMap.empty() && i >= entryStart && i < entryStart + entryBeats(entry);
        const int beat = inMap ? (i - entryStart) % pr.meterMap[entry].beatsPerBar() : 0;
        const double x = xForBeat(i);
        if (i > 0 && beat == 0) {
            barLines.moveTo(x, T);
            barLines.lineTo(x, T + H);
        }
        // Below 3 pixels a beat the cells would blur together, so bar lines alone are gathered.
        if (M < 3) continue;
        if (m_accents) {
            if (pr.meterMap.empty()) continue;
            const MetroMeterMapInfo& m = pr.meterMap[entry];
            // The masks hold 64 beats, so the remainder keeps the shift in range and beat 64 of a
            // bar reuses bit 0. A beat absent from beatmask64 gets no cell; accentmask64 picks the
            // colour of the others.
            const std::uint64_t bit = std::uint64_t(1) << (beat % 64);
            if (!(m.beatmask64 & bit)) continue;
            const double gap = M > 6 ? 1 : 0;
            const QRectF cell(x + 1, T + 1, M - gap - 1, H - 2);
            ((m.accentmask64 & bit) ? accent : plain).addRect(cell);
        } else if (beat % 2 == 0) {
            bands.addRect(QRectF(x, T, M, H));
        }
    }

    // Meter sections in view, when there are several.
    const int sections = int(pr.meterMap.size());
    QPainterPath segments, selectedSegment;
    std::vector<QRectF> segmentRects;  // outlined one by one: one outline of thousands took seconds to stroke
    for (int j = 0, f = 0, e = 0; sections >= 2 && j < sections; ++j, f = e) {
        // The end is set before sections out of view are skipped, so the loop's step still carries
        // the position on to the next one.
        e = f + entryBeats(std::size_t(j));
        const QRectF r(QPointF(xForBeat(f) + 1, T), QPointF(xForBeat(e) - 1, T + H));
        if (r.right() < strip.left() - 8 || r.left() > strip.right() + 8) continue;
        segments.addRoundedRect(r, 6, 6);
        segmentRects.push_back(r);
        if (j == m_selMeter) selectedSegment.addRoundedRect(r, 4, 4);
    }
    // The clip applies to cells and bar lines; restoring it lets the outlines, dots and text cross
    // section edges.
    p.save();
    if (segmentRects.size() > kRoundedClipSections) {
        // So many that their corners are specks: a clip of plain rectangles, as one of rounded ones took seconds.
        QRegion region;
        for (const QRectF& r : segmentRects)
            region += r.toAlignedRect();
        p.setClipRegion(region);
    } else {
        p.setClipPath(sections >= 2 ? segments : background);
    }
    if (M >= 3) {
        if (m_accents) {
            p.fillPath(plain, rgba(0.1, 0.4, 0.6, 0.8));
            p.fillPath(accent, rgba(0.5, 0.4, 0.6, 0.8));
        } else {
            p.fillPath(bands, rgba(0.5, 0.5, 0.5, 0.2));
        }
    }
    p.strokePath(barLines, QPen(rgba(0.7, 0.7, 0.7, m_accents ? 0.9 : 0.5), 2));
    p.restore();

    const auto& m = map();
    const int sel = selectedEntry();
    if (pr.usetempo && sel >= 0) {
        const double x = xForBeat(m[std::size_t(sel)].transition_end_beat) + M / 2;
        p.fillRect(QRectF(x - 7, T, 14, H), m_drag ? rgba(0.6, 0.4, 0.6, 0.65) : rgba(0.4, 0.4, 0.6, 0.55));
    }
    if (sections >= 2) {
        p.setPen(QPen(rgba(0.7, 0.7, 0.7, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        for (const QRectF& r : segmentRects)
            p.drawRoundedRect(r, 6, 6);
        p.strokePath(selectedSegment, QPen(rgba(0.7, 0.7, 1.0, 0.7), 3));
    } else {
        p.strokePath(background, QPen(rgba(0.7, 0.7, 0.7, 0.6), 1));
    }
    if (m_currentBeat >= 0)
        p.fillRect(QRectF(xForBeat(m_currentBeat), T, std::max(M, 1.0), H), rgba(0.4, 0.6, 0.4, m_accents ? 0.9 : 0.6));

    // The tempo curve: a relative map as offsets from the middle of the range, an absolute one at its tempos.
    if (pr.usetempo && !m.empty()) {
        const double mid = m_minBpm + (m_maxBpm - m_minBpm) / 2;
        const MetroTempoMapInfo& head = m.front();
        // A steady first tempo starts the curve at that tempo, a first ramp at its starting tempo.
        double startValue = mid;
        if (absolute(head) && head.transition == TempoTransition::Jump) startValue = head.tempo;
        if (absolute(head) && head.transition != TempoTransition::Jump && head.starting_tempo > 0)
            startValue = head.starting_tempo;
        // Relative offsets add up from the middle: with a middle of 120, +10 and -5 put the dots
        // at 130 and 125. An absolute entry overrides the sum.
        double u = mid;
        QPainterPath curve, dots, selectedDot;
        const double dot = std::clamp(M, 8.0, 12.0);
        curve.moveTo(xForBeat(head.transition_start), yForTempo(startValue));
        const MetroTempoMapInfo* s = sel >= 0 ? &m[std::size_t(sel)] : nullptr;
        for (int j = 0; j < int(m.size()); ++j) {
            const MetroTempoMapInfo& t = m[std::size_t(j)];
            // Hides the entries the drag has passed over, by the same test endDrag() uses to drop
            // them. The two must match for the curve to show what a release will write.
            if (m_drag && s &&
                ((j < sel && t.transition_end_beat >= s->transition_start) ||
                 (j > sel && t.transition_end_beat <= s->transition_end_beat)))
                continue;
            // The previous tempo runs level up to where the transition starts, then the next line
            // leads to its end; the two on one beat make a vertical step.
            if (j > 0) curve.lineTo(xForBeat(t.transition_start), yForTempo(u));
            u = absolute(t) ? t.tempo : u + t.tempo_adj;
            const double x = xForBeat(t.transition_end_beat);
            curve.lineTo(x, yForTempo(u));
            if (j == sel)
                selectedDot.addEllipse(QPointF(x + M / 2, yForTempo(u)), kSelectedDot / 2, kSelectedDot / 2);
            else
                dots.addEllipse(QPointF(x + M / 2, yForTempo(u)), dot / 2, dot / 2);
        }
        curve.lineTo(strip.right(), yForTempo(u));
        p.strokePath(curve, QPen(rgba(0.8, 0.8, 0.8, 0.9), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(dots, rgba(0.4, 0.6, 0.9, 1));
        p.fillPath(selectedDot, rgba(0.5, 1.0, 0.7, 1));
    }

    // The information line.
    const QString info = infoText();
    if (!info.isEmpty()) {
        QFont f = Theme::font(FontRole::Body, 16, m_drag ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        const QRectF line(12, height() - 30, width() - 12, 24);
        // A dark copy one pixel lower keeps the text readable over light cells.
        p.setPen(QColor(0, 0, 0, 204));
        p.drawText(line.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, info);
        p.setPen(rgba(0.8, 0.8, 0.7, 0.9));
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, info);
    }
}

// Empty when the preset does not use tempo or nothing is selected. Beats and bars are counted from
// zero and shown from one: 120 bpm ending on beat 8, at bar 2, beat 0, reads "120 bpm @ beat 9
// (3|1)". A relative value carries its sign.
QString TempoMapView::infoText() const {
    const int sel = selectedEntry();
    if (!preset().usetempo || sel < 0) return {};
    const MetroTempoMapInfo& t = map()[std::size_t(sel)];
    int bar = 0, beat = 0;
    preset().getBarAndBeat(t.transition_end_beat, bar, beat);
    const QString value = absolute(t) ? QString::asprintf("%.4g", t.tempo) : QString::asprintf("%+.4g", t.tempo_adj);
    return tr("%1 %2 @ %3 %4 (%5|%6)")
        .arg(value, tr("bpm"), tr("beat"))
        .arg(t.transition_end_beat + 1)
        .arg(bar + 1)
        .arg(beat + 1);
}

// ---- editing ----

void TempoMapView::select(QPointF at) {
    // Picks an entry by horizontal place alone, dividing neighbours halfway between their end
    // beats. With ends at 0, 8 and 20 the borders are 4 and 14, so a tap at beat 5 picks the
    // second; past the last border the last one is taken.
    const auto& m = map();
    const double ppb = std::max(pixelsPerBeat(), 1e-9);
    const double p = (at.x() - kInset) / ppb + m_startBeat;
    if (!m.empty()) {
        int chosen = int(m.size()) - 1;
        for (int i = 0; i + 1 < int(m.size()); ++i)
            if ((m[std::size_t(i)].transition_end_beat + m[std::size_t(i) + 1].transition_end_beat) / 2.0 >= p) {
                chosen = i;
                break;
            }
        m_sel = chosen;
    }
    m_selMeter = std::max(preset().getMeterEntryAtBeat(int(p)), 0);
    emit selectionChanged(selectedEntry(), m_selMeter);
    update();
}

// Copies the document's map into the drag, so cancelling needs no undoing. Callers check
// m_editable beforehand.
void TempoMapView::beginDrag(QPointF at) {
    const int sel = selectedEntry();
    if (sel < 0) return;
    Drag d;
    d.map = preset().tempoMap;
    d.entry = sel;
    const MetroTempoMapInfo& t = d.map[std::size_t(sel)];
    d.startBeat = d.editBeat = t.transition_end_beat;
    d.startValue = d.editValue = valueOf(t);
    d.minX = 0;
    // A ramp may end at the close of the last beat, a jump must land on a beat: 16 and 15 for a
    // preset of 16 beats.
    d.maxX = t.transition != TempoTransition::Jump ? beatCount() : beatCount() - 1;
    d.minY = absolute(t) ? kLowest : -200;
    d.maxY = absolute(t) ? kHighest : 200;
    d.last = at;
    m_drag = std::move(d);
    emit selectionChanged(sel, m_selMeter);
    update();
}

void TempoMapView::moveDrag(QPointF at) {
    if (!m_drag) return;
    Drag& d = *m_drag;
    const double dx = at.x() - d.last.x();
    const double dy = d.last.y() - at.y();
    // Slow movement is scaled down for precision and fast movement up for reach. One pixel across
    // counts as 0.5, three as 4.5, and from four on the factor stays at 2; vertically it runs from
    // 0.25 to 3.
    const double fx =
        std::abs(dx) < 2 ? std::clamp(std::abs(dx) / 2, 0.5, 1.0) : std::clamp(std::abs(dx) / 2, 1.0, 2.0);
    const double fy =
        std::abs(dy) < 2 ? std::clamp(std::abs(dy) / 2, 0.25, 1.0) : std::clamp(std::abs(dy) / 2, 1.0, 3.0);
    d.accX += dx * fx / std::max(pixelsPerBeat(), 1e-9);
    d.accY += dy * fy / std::max(pixelsPerBpm(), 1e-9);
    d.last = at;
    // Rounds to a whole beat or bpm and cuts the gathered movement at the limit. From 290 with 30
    // gathered and a limit of 300, 10 is kept, so turning back takes effect at once instead of
    // first undoing the excess.
    const auto held = [](double start, double& acc, double lo, double hi) {
        const double v = start + acc;
        if (v > hi) acc = hi - start;
        if (v < lo) acc = lo - start;
        return std::round(std::clamp(v, lo, hi));
    };
    const int beat = int(held(d.startBeat, d.accX, d.minX, d.maxX));
    const double value = held(d.startValue, d.accY, d.minY, d.maxY);
    // Leaves a fractional tempo alone until a real step is made: 120.5 rounds to 121, but the
    // difference of 0.5 is below 0.9 and so no change.
    if (beat == d.editBeat && std::abs(value - d.editValue) < 0.9) return;
    d.editBeat = beat;
    d.editValue = value;
    // Shaped over the preset's own bars: a ramp counted in bars keeps to whole bars.
    MetroPreset shaped;
    shaped.meterMap = preset().meterMap;
    // The drag's map is empty from here until it is moved back below, so map() must not be read in
    // between.
    shaped.tempoMap = std::move(d.map);
    MetroTempoMapInfo& t = shaped.tempoMap[std::size_t(d.entry)];
    shaped.moveTransitionEnd(t, beat);
    (absolute(t) ? t.tempo : t.tempo_adj) = value;
    shaped.normalizeTempoMap();
    d.map = std::move(shaped.tempoMap);
    // Without this mark endDrag() writes nothing, so a hold released in place makes no edit.
    d.changed = true;
    ensureVisible(beat);
    emit valueChanged(d.entry);
    update();
}

void TempoMapView::endDrag(bool commit) {
    if (!m_drag) return;
    // The drag is taken out first, so map() reads the document again and a changed() signal raised
    // by the edit is not ignored.
    Drag d = std::move(*m_drag);
    m_drag.reset();
    if (commit && d.changed) {
        // The entries the drag passed over go; the selection stays on the dragged entry.
        const MetroTempoMapInfo dragged = d.map[std::size_t(d.entry)];
        std::vector<MetroTempoMapInfo> kept;
        int sel = 0;
        // Dropped entries before the dragged one shift its index, so the selection is counted in
        // the kept list. With ends at 0, 8 and 24, dragging the last as a jump to 4 drops the 8
        // and selects index 1.
        for (int j = 0; j < int(d.map.size()); ++j) {
            const MetroTempoMapInfo& t = d.map[std::size_t(j)];
            if (j < d.entry && t.transition_end_beat >= dragged.transition_start) continue;
            if (j > d.entry && t.transition_end_beat <= dragged.transition_end_beat) continue;
            if (j == d.entry) sel = int(kept.size());
            kept.push_back(t);
        }
        m_sel = sel;
        m_groups.editPreset(m_group, m_preset,
                            [&kept](MetroPreset& p) {
                                p.tempoMap = kept;
                                p.normalizeTempoMap();
                            },
                            {tr("Tempo Map Change"), {}});
        updateRange();
        emit committed(m_sel);
    }
    update();
}

// Adds an entry at the beat under the pointer, taking its style and transition from the first
// entry ending after that beat, or else from the last. An empty map offers no model, so nothing is
// added.
void TempoMapView::addEntryAt(QPointF at) {
    const auto& m = preset().tempoMap;
    if (m.empty()) return;
    const int beat =
        std::clamp(int((at.x() - kInset) / std::max(pixelsPerBeat(), 1e-9) + m_startBeat), 0, beatCount() - 1);
    int h = 0;
    while (h < int(m.size()) && m[std::size_t(h)].transition_end_beat <= beat)
        ++h;
    const MetroTempoMapInfo& model = m[std::size_t(h < int(m.size()) ? h : h - 1)];
    MetroTempoMapInfo e;
    e.starting_tempo = 0;
    e.tempo_style = model.tempo_style;
    e.transition = model.transition;
    // The inverse of yForTempo(), rounded to whole bpm. A relative entry ignores the height and
    // starts at 0, so the tempos after it stay as they were.
    const double tempo = std::round(m_minBpm + (height() - kInset - at.y()) / pixelsPerBpm());
    if (absolute(e))
        e.tempo = std::clamp(tempo, kLowest, kHighest);
    else
        e.tempo_adj = 0;
    std::vector<MetroTempoMapInfo> next = m;
    int index = h;
    // An entry already ending on this beat is replaced, so no two share an end. With ends at 0, 8
    // and 16, a click on beat 8 replaces index 1, while beat 10 inserts at index 2 with its start
    // at 9.
    if (h > 0 && next[std::size_t(h) - 1].transition_end_beat == beat) {
        index = h - 1;
        next.erase(next.begin() + index);
    }
    e.transition_start = index > 0 ? next[std::size_t(index) - 1].transition_end_beat + 1 : 0;
    e.transition_len = std::max(beat - e.transition_start, 0);
    preset().moveTransitionEnd(e, beat);
    next.insert(next.begin() + index, e);
    m_sel = index;
    m_groups.editPreset(m_group, m_preset,
                        [&next](MetroPreset& p) {
                            p.tempoMap = next;
                            p.normalizeTempoMap();
                        },
                        {tr("Add Tempo Change"), {}});
    updateRange();
    emit selectionChanged(selectedEntry(), m_selMeter);
    emit committed(m_sel);
    update();
}

// ---- input ----

void TempoMapView::mousePressEvent(QMouseEvent* e) {
    // The press decides nothing yet: movement, the hold timer or the release settles what it
    // becomes.
    if (e->button() != Qt::LeftButton) return;
    m_pressAt = e->position();
    m_pressed = true;
    m_scrolling = false;
    m_hold.start();
}

void TempoMapView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    const QPointF at = e->position();
    if (m_drag) {
        moveDrag(at);
        return;
    }
    if (!m_scrolling && (at - m_pressAt).manhattanLength() < kDragStart) return;
    m_hold.stop();
    // A mouse drag from the selected dot moves it; any other drag scrolls.
    const int sel = selectedEntry();
    // Mouse events synthesized from touch are left out, so a finger scrolls unless it was held
    // first. The test uses the press position, as the pointer has already moved away from it.
    if (!m_scrolling && m_editable && e->source() == Qt::MouseEventNotSynthesized && sel >= 0 && preset().usetempo) {
        const MetroTempoMapInfo& t = map()[std::size_t(sel)];
        const double x = xForBeat(t.transition_end_beat) + pixelsPerBeat() / 2;
        if (std::abs(m_pressAt.x() - x) <= kDotGrab) {
            beginDrag(m_pressAt);
            // Applies the movement made before the drag was recognised, so the dot does not lag
            // behind.
            moveDrag(at);
            return;
        }
    }
    // The first scrolling move just resets the reference point; otherwise the view would jump by
    // the threshold distance.
    if (!m_scrolling) {
        m_scrolling = true;
        m_pressAt = at;
        return;
    }
    scrollBy(m_pressAt.x() - at.x());
    m_pressAt = at;
}

void TempoMapView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    m_hold.stop();
    if (m_drag) {
        endDrag(true);
        return;
    }
    // A press that neither scrolled nor dragged is a tap, and selects.
    if (!m_scrolling) select(e->position());
    m_scrolling = false;
}

void TempoMapView::keyPressEvent(QKeyEvent* e) {
    // Esc lets go of a drag without writing it.
    if (e->key() == Qt::Key_Escape && m_drag) {
        // Clearing the press makes the button release that follows do nothing.
        m_pressed = false;
        endDrag(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TempoMapView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_editable) return;
    m_hold.stop();
    // The first click has already selected an entry; clearing the press keeps the second release
    // from selecting again.
    m_pressed = false;
    addEntryAt(e->position());
}

void TempoMapView::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        // One usual wheel notch of 120 zooms by about 1.2 around the pointer.
        setZoom(m_zoom * std::pow(1.0015, d.y()), e->position().x());
    } else {
        // The stronger axis wins, so a horizontal wheel scrolls too; a notch of 120 moves 60
        // pixels, towards the start when positive.
        const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        scrollBy(-step / 2.0);
    }
    e->accept();
}

bool TempoMapView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* t = static_cast<QTouchEvent*>(e);
            const auto& points = t->points();
            if (points.size() != 2 || e->type() == QEvent::TouchEnd) {
                m_pinchMode = 0;
                m_pinchDistance = 0;
                // One finger: the mouse events that Qt makes of it do the rest.
                e->ignore();
                // Refusing the touch begin makes Qt send mouse events for that finger instead.
                return e->type() != QEvent::TouchBegin ? QWidget::event(e) : false;
            }
            const QPointF a = points[0].position(), b = points[1].position();
            const double distance = std::hypot(b.x() - a.x(), b.y() - a.y());
            // The first event with two fingers records the starting distance and zoom, ends any
            // press and writes a drag under way. The minimum of 1 keeps the later division from
            // meeting zero.
            if (m_pinchDistance <= 0) {
                m_pinchDistance = std::max(distance, 1.0);
                m_pinchZoom = m_zoom;
                m_pressed = false;
                m_hold.stop();
                if (m_drag) endDrag(true);
                return true;
            }
            if (m_pinchMode == 0) {
                const double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi;
                // Decided once per gesture: fingers within 30 degrees of vertical do not zoom,
                // others do. At 70 degrees the difference from 90 is 20, giving mode 1; at 45 it
                // is 45, giving mode 2.
                m_pinchMode = std::abs(std::abs(angle) - 90) <= 30 ? 1 : 2;
            }
            // Scales the zoom held at the start, so errors do not build up: from zoom 2, spreading
            // 100 pixels to 150 gives 3.
            if (m_pinchMode == 2) setZoom(m_pinchZoom * distance / m_pinchDistance, (a.x() + b.x()) / 2);
            return true;
        }
        case QEvent::NativeGesture: {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // The gesture's value is a step relative to the current zoom, so 0.1 enlarges by a
                // tenth.
                setZoom(m_zoom * (1 + g->value()), g->position().x());
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::event(e);
}

}  // namespace ov::ui
