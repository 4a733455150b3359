/*
 * Draws a horizontal pitch deflection display with its cent scale, and feeds the same notes and
 * offsets to a spoken readout. The setters turn cents into a ratio of the half width through the
 * current skill level's table, cache ratio and colour, and call redraw(), which records trails and
 * schedules a paint. paintEvent() then works from that cached state, back to front: in-tune band,
 * panel, trails, legend, onset marker, bar, sign, note name. A ratio of -1 means that no offset
 * has arrived yet, and no bar is drawn. Tables must be in place before updateLegendView(), which
 * derives the legend's range and the in-tune ratio from them.
 */
#include "ui/controls/PitchTunerBar.h"

#include "ui/kit/Accessibility.h"

#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
using QuilAudio::QuilUtility;

// Look of the bar.
const QColor kTextColour = colors::grey(0.81);
const QColor kBandRestFill = colors::grey(0.15);
const QColor kBandIdleStroke = colors::grey(0.3, 0.7);
const QColor kBandActiveStroke = colors::grey(0.4);
const QColor kPanelBorder = colors::grey(0.5, 0.5);
const QColor kPanelFill = colors::grey(0.1, 0.7);
const QColor kLabelShadow = colors::grey(0.0, 0.6);
constexpr double kCornerRadius = 8;
constexpr double kPanelTop = 0.15;  // of the height; the panel spans 0.15 to 0.85
constexpr double kPanelHeight = 0.7;
constexpr double kThickness = 0.035;  // of the width
constexpr double kMaxThickness = 16;
constexpr double kBarOpacity = 0.85;
constexpr double kOnsetOpacity = 0.9;
// The painter's opacity multiplies these alphas: the onset fill ends at 0.9 * 0.35 = 0.315 and its
// outline at 0.9 * 0.8 = 0.72.
constexpr double kOnsetFillAlpha = 0.35;
constexpr double kOnsetAlpha = 0.8;
constexpr double kSignOpacity = 0.7;
constexpr double kSignSize = 0.4;  // of the height
constexpr double kIdleLabelAlpha = 0.4;
constexpr double kTrailStart = 0.95;
constexpr double kTrailSeconds = 0.2;
constexpr float kPerfectCents = 0.5f;
constexpr int kOverrideFlat = 1, kOverrideSharp = 2;
constexpr int kMoveableDo = 6;
constexpr double kLabelBox = 24;        // width of a scale label's box, centred on its tick
constexpr double kOuterLabelInset = 3;  // the outermost labels' boxes from the panel's edges
constexpr double kOuterLabelGap = 8;    // at least this between an outermost label's box and its neighbour's
constexpr double kLabelGap = 4;         // at least this between a label's text and the note name

// Colour channels are clamped to 0..1 here; alpha is passed on as given.
QColor toColour(Rgb c, double alpha = 1) {
    auto lim = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return colors::rgb(lim(c.r), lim(c.g), lim(c.b), alpha);
}

// The edge pair comes first and the centre pair second, the order in which updateLegendView()
// reads them.
std::vector<CentOffsetPair> twoPairTable(float range) { return {{range, 1.0f}, {0, 0}}; }

TunerThresholds barDefaults() {
    TunerThresholds t;
    for (SkillScale& s : t.levels)
        s.inTune = 0;
    return t;
}

// The shadow goes first, 1 px lower, so that the text covers it. The painter's pen is left at the
// text colour.
void drawShadowedText(QPainter& p, const QRectF& r, int flags, const QString& text, const QColor& colour) {
    p.setPen(kLabelShadow);
    p.drawText(r.translated(0, 1), flags, text);
    p.setPen(colour);
    p.drawText(r, flags, text);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Legend

int PitchTunerBarLegend::divisionsFor(double width) {
    // At 200 px the half is 100 and 100 / 4 = 25 passes, giving 4. At 150 px, 75 / 4 = 18.75 fails
    // but 75 / 3 = 25 passes, giving 3. At 90 px even 45 / 2 = 22.5 fails, giving 1.
    const double half = width / 2;
    for (int n : {4, 3, 2})
        if (half / n >= 24) return n;
    return 1;
}

bool PitchTunerBarLegend::showsOuterLabels(double width) {
    // The second test below is the stricter one: step - 12 >= 3 + 24 + 8 needs a step of 47 px,
    // which four divisions reach at a width of 376 px.
    const double step = width / 2 / divisionsFor(width);
    // The outermost labels stand at the panel's edges, not on their ticks: they show only where they also keep
    // clear of their neighbours, so that "-48" and "-36" never read as one.
    return 0.6 * step > 24 && step - kLabelBox / 2 >= kOuterLabelInset + kLabelBox + kOuterLabelGap;
}

QFont PitchTunerBarLegend::labelFont() { return Theme::font(FontRole::Caption, 12, QFont::Light); }

bool PitchTunerBarLegend::showsLabel(int j, double width, double clearOfCentre) const {
    const int n = divisionsFor(width);
    // The outermost pair is judged by the panel's width alone; the note name's reach does not
    // count for it.
    if (j == n) return showsOuterLabels(width);
    // A label that would run into the note name in the middle is left out; its tick still shows.
    const double step = width / 2 / n;
    // The negative text is measured for both sides, so a left label and its mirror image show or
    // hide together.
    const double textHalf = QFontMetricsF(labelFont()).horizontalAdvance(labelText(-centsAt(j, n))) / 2;
    // With a step of 50 px and a text 20 px wide, the first label starts 40 px from the middle and
    // shows while the name reaches no further than 36 px.
    return j * step - textHalf >= clearOfCentre + kLabelGap;
}

int PitchTunerBarLegend::centsAt(int j, int n) const {
    // Linear from m_min at the centre to m_max at the edge, halves rounded away from zero. A range
    // of 50 to 0 in four divisions gives 13, 25, 38 and 50.
    return static_cast<int>(std::lround((m_max - m_min) / n * j + m_min));
}

QString PitchTunerBarLegend::labelText(int cents) { return QString::asprintf("%+d", cents); }

QStringList PitchTunerBarLegend::labels(double width, double clearOfCentre) const {
    const int n = divisionsFor(width);
    QStringList out;
    for (int j = 1; j <= n; ++j)
        if (showsLabel(j, width, clearOfCentre)) out << labelText(centsAt(j, n));
    return out;
}

void PitchTunerBarLegend::paint(QPainter& p, const QRectF& panel, double clearOfCentre) const {
    const double w = panel.width(), h = panel.height();
    const int n = divisionsFor(w);
    const double step = w / 2 / n;
    const QColor fill = m_light ? colors::grey(0.35, 0.8) : colors::grey(0.7, 0.25);
    // Tick length is a tenth of the panel's height, at most 10 px.
    const double m = std::min(0.1 * h, 10.0);
    p.save();
    // From here on, coordinates are relative to the panel; restore() at the end undoes this
    // together with the font and pen.
    p.translate(panel.topLeft());
    for (int j = 0; j <= n; ++j) {
        const double width = j == 0 ? 2 : 1;
        const double length = j == 0 ? 1.5 * m : m;
        for (double x : {w / 2 - j * step, w / 2 + j * step}) {
            p.fillRect(QRectF(x - width / 2, 0.75, width, length), fill);
            p.fillRect(QRectF(x - width / 2, h - m - 1, width, length), fill);
            // Both x values coincide at the centre, and the fill is translucent, so a second pass
            // would make that tick denser than intended by its colour.
            if (j == 0) break;
        }
    }
    p.setFont(labelFont());
    for (int j = 1; j <= n; ++j) {
        if (!showsLabel(j, w, clearOfCentre)) continue;
        const int cents = centsAt(j, n);
        QRectF left(w / 2 - j * step - kLabelBox / 2, h / 2 - 7, kLabelBox, 14);
        QRectF right(w / 2 + j * step - kLabelBox / 2, h / 2 - 7, kLabelBox, 14);
        // The outermost ticks lie on the panel's edges, where a centred box would hang half
        // outside, so both boxes are moved inwards.
        if (j == n) {
            left.moveLeft(kOuterLabelInset);
            right.moveLeft(w - kOuterLabelInset - kLabelBox);
        }
        // Shadowed like the note name, so that a label stays legible over the lit in-tune band.
        drawShadowedText(p, left, Qt::AlignCenter, labelText(-cents), colors::grey(0.8));
        drawShadowedText(p, right, Qt::AlignCenter, labelText(cents), colors::grey(0.8));
    }
    p.restore();
}

// ---------------------------------------------------------------------------------------------------------------
// Bar

PitchTunerBar::PitchTunerBar(QWidget* parent)
    : QWidget(parent),
      m_spoken(this, [](int note) { return QString::fromStdString(QuilUtility::getNoteNameOnly(note, true)); }),
      m_repaint(this, [this](double) { return animating(); }) {
    setAccessibleRole(this, QAccessible::Indicator);
    setAccessibleName(tr("Pitch in Cents"));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Fills the per-level tables and the legend, so the widget can map cents before its owner
    // configures it.
    setThresholds(barDefaults());
}

// Rebuilds the table of every level from its full scale. This replaces tables given to setTable(),
// so call setTable() afterwards.
void PitchTunerBar::setThresholds(const TunerThresholds& t) {
    m_thresholds = t;
    for (int s = 0; s < kSkillLevels; ++s)
        m_tables[s] = twoPairTable(t.levels[s].fullScale);
    updateLegendView();
    redraw();
}

// Another level means another table, so the legend's range and the in-tune ratio are derived
// again. The level is stored unchecked; updateLegendView() leaves both as they were if it is out
// of range.
void PitchTunerBar::setSkillMode(int skill) {
    m_thresholds.skill = skill;
    updateLegendView();
}

void PitchTunerBar::setVoiceMode(bool voice) {
    m_thresholds.voice = voice;
    updateLegendView();
}

void PitchTunerBar::setTable(int skill, std::vector<CentOffsetPair> table) {
    // A level out of range is ignored, leaving the existing tables untouched.
    if (skill < 0 || skill >= kSkillLevels) return;
    m_tables[skill] = std::move(table);
    updateLegendView();
}

// The stored level may be out of range, so it goes through skillRow() instead of indexing
// directly.
const std::vector<CentOffsetPair>& PitchTunerBar::table() const { return m_tables[skillRow(m_thresholds.skill)]; }

float PitchTunerBar::centsToRadiusRatio(float cents) const { return centsToRatio(table(), cents); }

Rgb PitchTunerBar::radiusRatioToColor(float ratio, bool sharp) const {
    return deflectionColor(ratio, sharp, m_multiColor, m_inTuneRatio, false);
}

bool PitchTunerBar::centsDeservesSmile(float cents, bool extraPerfect) const {
    // The limit itself counts as a smile, whereas centsHidesSharpFlat() excludes its limit: an
    // offset exactly at hideSign still shows a sign.
    return std::fabs(cents) <= (extraPerfect ? kPerfectCents : m_thresholds.current().smile);
}

bool PitchTunerBar::centsHidesSharpFlat(float cents) const {
    return std::fabs(cents) < m_thresholds.current().hideSign;
}

void PitchTunerBar::updateLegendView() {
    const int skill = m_thresholds.skill;
    if (skill >= 0 && skill < kSkillLevels) {
        const auto& t = m_tables[skill];
        // The legend spans the first two pairs, edge then centre. A shorter table leaves the
        // previous range standing.
        if (t.size() >= 2) m_legend.setRange(t[0].cents, t[1].cents);
        // The conversion reads table(), so a new table or level must be stored before this runs.
        m_inTuneRatio = centsToRadiusRatio(m_thresholds.levels[skill].inTune);
    }
    update();
}

// Idle comes last: on waking, its redraw already sees the new offset, and on going idle it drops
// any trail that the offset has just started. The comparison avoids a forced redraw on each tick.
void PitchTunerBar::showReading(const PitchDisplayReading& r) {
    setNote(r.note);
    setConsistency(r.consistency);
    setOnsetCents(r.onsetCents, r.onsetTimbre);
    setOffsetCents(r.offsetCents);
    if (r.idle != m_idle) setIdle(r.idle);
}

void PitchTunerBar::setNote(int k) {
    // The spoken readout hears repeated notes too, so this stands before the early return.
    m_spoken.noteChanged(k);
    if (k == m_lastNote) return;
    int override = 0;
    // The spelling follows the direction of movement, so the first note, with no predecessor, gets
    // no override.
    if (QuilUtility::getNotationType() == kMoveableDo && m_lastNote >= 0) {
        // Adding 12 keeps the pitch class in 0..11 for negative notes: -1 gives 11.
        const int pc = ((k % 12) + 12) % 12;
        // Rising from 60 to 63 gives pitch class 3, spelt flat in a minor key and sharp otherwise.
        // A falling note is spelt flat in either case.
        if (k > m_lastNote)
            override = m_minorKey && (pc == 3 || pc == 8 || pc == 10) ? kOverrideFlat : kOverrideSharp;
        else
            override = kOverrideFlat;
    }
    // Stored after the comparison above, which needs the preceding note.
    m_lastNote = k;
    m_noteName = QString::fromStdString(QuilUtility::getNoteNameOnly(k, false, override));
    m_accidental = QString::fromStdString(QuilUtility::getAccidental(k));
    // The octave divides towards zero, as the note's own numbering does above note 0.
    m_octave = QString::number(k / 12 - 1);
    update();
}

void PitchTunerBar::setOffsetCents(float cents) {
    const float r = centsToRadiusRatio(cents);
    const float previous = m_offsetCents;
    // Equal distances on opposite sides can share a ratio, so going from -5 to +5 is caught by the
    // negative product.
    const bool changed = r != m_ratio || cents * m_offsetCents < 0;
    // The side is read from the stored offset, so it is stored before the redraw.
    m_offsetCents = cents;
    if (changed) {
        m_ratio = r;
        m_rgb = radiusRatioToColor(r, isSharp(cents));
        redraw();
    }
    // Called even when the drawing is unchanged, with the old offset saved before it was
    // overwritten.
    m_spoken.offsetChanged(previous, cents, displayNow());
}

void PitchTunerBar::setOnsetCents(float cents, float timbre) {
    const float r = centsToRadiusRatio(cents);
    // The onset's colour is refreshed together with its position: a new timbre at the same ratio
    // and side leaves the marker as it is.
    const bool changed = r != m_onsetRatio || cents * m_onsetCents < 0;
    m_onsetCents = cents;
    if (!changed) return;
    m_onsetRatio = r;
    m_onsetRgb = timbreColor(timbre, m_timbreLimit, m_onsetRgb);
    redraw();
}

void PitchTunerBar::setIdle(bool idle) {
    m_idle = idle;
    redraw();
}

double PitchTunerBar::barThickness() const {
    // 400 px gives 14 px and 600 px gives the cap of 16. Beyond full scale the result doubles, so
    // the cap does not bound it: 28 and 32.
    double n = std::min(kThickness * width(), kMaxThickness);
    if (m_ratio > 1 && m_thickEdge) n *= 2;
    return n;
}

double PitchTunerBar::barCentreX() const {
    const double w = width(), n = barThickness();
    const double s = m_offsetCents > 0 ? 1 : -1;
    // At 400 px wide, a sharp ratio of 0.5 lands at 300, and a ratio of 1 is held at 393 so that
    // the 14 px bar stays inside. The inner max keeps the upper bound from falling below the lower
    // one on a very narrow widget, which std::clamp does not allow.
    return std::clamp(w / 2 + w / 2 * m_ratio * s, n / 2, std::max(n / 2, w - n / 2));
}

QRectF PitchTunerBar::barRect() const {
    const double h = height(), n = barThickness();
    return {barCentreX() - n / 2, kPanelTop * h, n + 1, kPanelHeight * h};
}

// The limit is inclusive, and the test for >= 0 excludes the state before the first offset.
bool PitchTunerBar::inTuneBandLit() const { return !m_idle && m_ratio >= 0 && m_ratio <= m_inTuneRatio; }

double PitchTunerBar::inTuneBandOpacity() const {
    // Unlit, the band is at half strength while a reading is active, and at full strength when
    // idle or before the first offset.
    if (!inTuneBandLit()) return m_ratio >= 0 && !m_idle ? 0.5 : 1.0;
    const float a = std::fabs(m_offsetCents);
    if (a <= kPerfectCents) return 0.95;
    if (a <= m_thresholds.current().smile) return 0.625;
    return 0.35;
}

int PitchTunerBar::signShown() const {
    if (m_idle || !m_showSharpFlat || centsHidesSharpFlat(m_offsetCents)) return 0;
    return m_offsetCents > 0 ? 1 : -1;
}

bool PitchTunerBar::animating() const {
    const double now = displayNow();
    // A trail stays live after its fade has ended, so the fade itself is tested too; otherwise the
    // repainting would not stop.
    return std::any_of(m_trails.begin(), m_trails.end(),
                       [now](const Trail& t) { return t.live && t.opacity.moving(now); });
}

// Call this after the ratio, side and colour are stored. The trail is made from the bar remembered
// by the previous redraw, so it must be recorded before m_lastBar and m_barVisible are overwritten
// below.
void PitchTunerBar::redraw() {
    const bool barsOn = !m_idle && m_enableBars && m_ratio >= 0;
    if (barsOn && m_enableTrails && m_barVisible) {
        Trail& t = m_trails[m_trailIndex];
        t.rect = m_lastBar;
        t.colour = m_lastBarColour;
        t.live = true;
        t.opacity.play(kTrailStart, 0, kTrailSeconds, displayNow());
        // The ratio sets how many slots are cycled through, the oldest being reused first: 0.5
        // gives 5, and 0 still leaves one.
        const int k = std::max(1, static_cast<int>(m_trailsRatio * 10));
        m_trailIndex = (m_trailIndex + 1) % k;
        m_repaint.wake();
    }
    // Drops fades in progress, so that no ghost bars linger on an idle display.
    if (m_idle || !m_enableBars)
        for (Trail& t : m_trails)
            t.live = false;
    m_barVisible = barsOn;
    if (barsOn) {
        m_lastBar = barRect();
        m_lastBarColour = toColour(m_rgb);
    }
    update();
}

void PitchTunerBar::resizeEvent(QResizeEvent*) {
    const double h = height();
    // Font sizes follow the height and are held to at least 1, as a freshly laid out widget can
    // have no height.
    m_noteFont = Theme::font(FontRole::Body, std::max(1.0, 0.6 * h));
    m_smallFont = Theme::font(FontRole::Body, std::max(1.0, 0.3 * h));
    m_signFont = Theme::font(FontRole::Music, std::max(1.0, 1.3 * kSignSize * h));
    // Recomputed for the new size, so that the next trail starts where the bar now stands.
    if (m_barVisible) m_lastBar = barRect();
}

QFont PitchTunerBar::noteNameFont() const {
    // The name shrinks to fit its box of 0.65 of the height.
    QFont f = m_noteFont;
    const double box = 0.65 * height();
    const double textWidth = QFontMetricsF(f).horizontalAdvance(m_noteName);
    // At a height of 40 the box is 26 px; a 24 px font whose name measures 40 px shrinks to 15,
    // truncated from 15.6.
    if (textWidth > box && textWidth > 0)
        f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * box / textWidth)));
    return f;
}

double PitchTunerBar::noteNameReach() const {
    // Without a name nothing blocks the middle, so labels need to clear just the fixed gap.
    if (!m_showNoteName || m_noteName.isEmpty()) return 0;
    const double h = height();
    // The name stands right-aligned in its box, which ends 0.15 of the height right of the middle; the
    // accidental and the octave follow it.
    const double name = std::min(QFontMetricsF(noteNameFont()).horizontalAdvance(m_noteName), 0.65 * h);
    const QFontMetricsF small(m_smallFont);
    // The accidental starts 3 px left of the octave, hence the subtraction; the wider of the two
    // decides.
    const double after = std::max(small.horizontalAdvance(m_accidental) - 3, small.horizontalAdvance(m_octave));
    // At a height of 40, a 26 px name reaches 26 - 4 = 22 px left, and a 10 px octave reaches 6 +
    // 1 + 10 = 17 px right. The larger value is used for both sides, keeping the legend
    // symmetrical.
    return std::max(name - (0.15 * h - 2), 0.15 * h + 1 + after);
}

void PitchTunerBar::paintEvent(QPaintEvent*) {
    ++m_paints;
    const double w = width(), h = height();
    // One timestamp serves all trails, so they are drawn at the same moment of their fades.
    const double now = displayNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The in-tune band lies behind the panel and shows above and below it.
    const QRectF band((w - m_inTuneRatio * w) / 2, 0, m_inTuneRatio * w, h);
    QColor bandFill = kBandRestFill, bandStroke = m_idle ? kBandIdleStroke : kBandActiveStroke;
    if (inTuneBandLit()) bandFill = bandStroke = toColour(m_rgb);
    if (!(m_enableBars || m_idle)) bandFill = bandStroke = Qt::transparent;
    // A ratio of 0.1 on 400 px makes a band 40 px wide, 20 px to each side, which is where the
    // bar's centre stands at that ratio. A ratio of zero draws no band.
    if (band.width() > 0) {
        p.setOpacity(inTuneBandOpacity());
        p.setPen(QPen(bandStroke, 1));
        p.setBrush(bandFill);
        // The half-pixel inset centres the 1 px outline on whole pixels and keeps it within the
        // widget.
        p.drawRoundedRect(band.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        p.setOpacity(1);
    }

    const QRectF panel(0, kPanelTop * h, w, kPanelHeight * h);
    p.setPen(QPen(kPanelBorder, 1));
    p.setBrush(kPanelFill);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);

    p.setPen(Qt::NoPen);
    for (const Trail& t : m_trails) {
        if (!t.live) continue;
        const double o = t.opacity.at(now);
        // A finished trail stays live until its slot is reused or redraw() clears it, so it is
        // skipped here.
        if (o <= 0) continue;
        p.setOpacity(o);
        p.fillRect(t.rect, t.colour);
    }
    p.setOpacity(1);
    m_legend.paint(p, panel, noteNameReach());

    // Tested afresh instead of reading m_barVisible, because setEnableBars() schedules a paint
    // without going through redraw().
    if (!m_idle && m_enableBars && m_ratio >= 0) {
        const double n = barThickness();
        if (m_showOnset) {
            const double s = m_onsetCents > 0 ? 1 : -1;
            const double x =
                std::clamp(w / 2 + w / 2 * m_onsetRatio * s, n / 2 + 1, std::max(n / 2 + 1, w - n / 2 - 1));
            p.setOpacity(kOnsetOpacity);
            p.setPen(QPen(toColour(m_onsetRgb, kOnsetAlpha), 1));
            p.setBrush(toColour(m_onsetRgb, kOnsetFillAlpha));
            p.drawRoundedRect(QRectF(x - n / 2, kPanelTop * h + 1, n, kPanelHeight * h - 2), kCornerRadius,
                              kCornerRadius);
        }
        p.setOpacity(kBarOpacity);
        p.fillRect(barRect(), toColour(m_rgb));
        p.setOpacity(1);
    }

    if (const int side = signShown()) {
        const double q = kSignSize * h;
        // The sign stands just outside the central square of side h that holds the name: at a
        // height of 40, q is 16 and its centre lies 28 px from the middle.
        const QPointF c(side > 0 ? w / 2 + h / 2 + q / 2 : w / 2 - h / 2 - q / 2, h / 2);
        p.setOpacity(kSignOpacity);
        p.setFont(m_signFont);
        drawShadowedText(p, QRectF(c.x() - q, c.y() - q, 2 * q, 2 * q), Qt::AlignCenter,
                         side > 0 ? QStringLiteral("\u266F") : QStringLiteral("\u266D"), colors::grey(0.95));
        p.setOpacity(1);
    }

    if (m_showNoteName && !m_noteName.isEmpty()) {
        // Left edge of that square: the name takes 0.65 of its width, and the accidental above the
        // octave takes the remaining 0.35. noteNameReach() repeats these offsets, so change both
        // together.
        const double c = w / 2 - h / 2;
        p.setOpacity(m_idle ? kIdleLabelAlpha : 1.0);
        const QRectF nameRect(c - 2, 0, 0.65 * h, h);
        p.setFont(noteNameFont());
        drawShadowedText(p, nameRect, Qt::AlignRight | Qt::AlignVCenter, m_noteName, kTextColour);
        p.setFont(m_smallFont);
        drawShadowedText(p, QRectF(c + 0.65 * h - 2, 0.15 * h, 0.35 * h, 0.35 * h), Qt::AlignLeft | Qt::AlignVCenter,
                         m_accidental, kTextColour);
        drawShadowedText(p, QRectF(c + 0.65 * h + 1, 0.5 * h, 0.35 * h, 0.35 * h), Qt::AlignLeft | Qt::AlignVCenter,
                         m_octave, kTextColour);
    }
    // A Tab stop (the reading is read out to a screen reader): the keyboard's focus shows.
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace ov::ui
