#pragma once

#include "ui/controls/DisplayFades.h"
#include "ui/controls/SpokenOffset.h"
#include "ui/controls/TunerScale.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <vector>

namespace ov::ui {

/// The cent scale drawn on the tuner bar's panel: ticks at the centre and at each division, labelled in cents.
/// The bar paints it between its panel and its bars.
class PitchTunerBarLegend {
public:
    void setRange(float centsAtEdge, float centsAtCentre) { m_max = centsAtEdge, m_min = centsAtCentre; }
    float tuneCentsMax() const { return m_max; }
    float tuneCentsMin() const { return m_min; }
    void setLightTheme(bool on) { m_light = on; }
    /// Divisions on each side for a panel this wide: 4, 3 or 2 of at least 24 px, else 1.
    static int divisionsFor(double width);
    /// Whether the outermost labels fit: the division is wider than 40 px, and their boxes at the panel's edges keep
    /// 8 px clear of the next labels' boxes.
    static bool showsOuterLabels(double width);
    /// The labels shown from the centre outwards on the right-hand side ("+10", "+20", ...), for a panel this wide
    /// with a note name reaching `clearOfCentre` px to each side of the middle.
    QStringList labels(double width, double clearOfCentre = 0) const;
    /// Paints the ticks and labels; labels other than the outermost keep `clearOfCentre` px and a little more
    /// away from the middle, where the note name stands.
    void paint(QPainter& p, const QRectF& panel, double clearOfCentre = 0) const;

private:
    static QFont labelFont();
    static QString labelText(int cents);
    int centsAt(int division, int divisions) const;
    bool showsLabel(int division, double width, double clearOfCentre) const;

    float m_max = 40, m_min = 4;
    bool m_light = false;
};

/// The horizontal tuning display: a bar that stands at the centre of a dark panel when the pitch is exact and
/// slides left (flat) or right (sharp) with the offset, coloured by side and distance, over a centred in-tune band
/// that lights while the offset is inside the in-tune range; a translucent bar marks the offset at the note's
/// onset, fading copies of earlier positions can trail, signs can flag the side, and the note's name stands in
/// the middle. It repaints only when the deflection or side changes, and while a trail fades. Main thread only.
class PitchTunerBar : public QWidget {
    Q_OBJECT
public:
    explicit PitchTunerBar(QWidget* parent = nullptr);

    /// Scale and thresholds of every skill level, the level in use and the voice flag.
    void setThresholds(const TunerThresholds& thresholds);
    const TunerThresholds& thresholds() const { return m_thresholds; }
    void setSkillMode(int skill);
    void setVoiceMode(bool voice);
    /// A table of its own for a skill level (fewer than two pairs map every offset to 0).
    void setTable(int skill, std::vector<CentOffsetPair> table);
    /// Whether a minor key is in force, for the moveable-do spelling of the note label.
    void setMinorKey(bool minor) { m_minorKey = minor; }

    /// One tick in the feeders' order: note, consistency, onset, offset, idle.
    void showReading(const PitchDisplayReading& reading);
    void setNote(int note);
    void setConsistency(float c) { m_consistency = c; }
    void setOffsetCents(float cents);
    void setOnsetCents(float cents, float timbre = -1);
    void setIdle(bool idle);
    bool isIdle() const { return m_idle; }

    // Options.
    void setShowOnset(bool on) {
        if (on != m_showOnset) m_showOnset = on, update();
    }
    void setShowNoteName(bool on) {
        if (on != m_showNoteName) m_showNoteName = on, update();
    }
    void setMultiColor(bool on) { m_multiColor = on; }
    void setEnableBars(bool on) {
        if (on != m_enableBars) m_enableBars = on, update();
    }
    void setShowSharpFlat(bool on) {
        if (on != m_showSharpFlat) m_showSharpFlat = on, update();
    }
    void setShowThickEdgeBand(bool on) {
        if (on != m_thickEdge) m_thickEdge = on, update();
    }
    void setEnableTrails(bool on) { m_enableTrails = on; }
    void setTrailsRatio(float r) { m_trailsRatio = r; }
    void setTimbreLimit(float limit) { m_timbreLimit = limit; }

    // What the drawing shows, for the page and tests.
    float centsToRadiusRatio(float cents) const;
    Rgb radiusRatioToColor(float ratio, bool sharp) const;
    bool centsDeservesSmile(float cents, bool extraPerfect) const;
    bool centsHidesSharpFlat(float cents) const;
    float offsetCents() const { return m_offsetCents; }
    float radiusRatio() const { return m_ratio; }
    float inTuneRadiusRatio() const { return m_inTuneRatio; }
    Rgb barColor() const { return m_rgb; }
    /// Centre of the bar and its thickness in px, as the next paint places them.
    double barCentreX() const;
    double barThickness() const;
    /// Opacity of the in-tune band (0.5 at rest, 0.35 to 0.95 in tune).
    double inTuneBandOpacity() const;
    bool inTuneBandLit() const;
    /// The sign on show: +1 sharp, -1 flat, 0 none.
    int signShown() const;
    QString noteText() const { return m_noteName; }
    QString accidentalText() const { return m_accidental; }
    QString octaveText() const { return m_octave; }
    const PitchTunerBarLegend& legend() const { return m_legend; }
    /// Whether a trail is still fading (the display repaints until it is not).
    bool animating() const;
    /// Paints since creation, for tests of "repaint only on change".
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QFont noteNameFont() const;
    /// How far the note name, its accidental and its octave reach to either side of the middle, in px.
    double noteNameReach() const;

    struct Trail {
        QRectF rect;
        QColor colour;
        double width = 0;
        FadingValue opacity;
        bool live = false;
    };
    void updateLegendView();
    void redraw();
    QRectF barRect() const;
    const std::vector<CentOffsetPair>& table() const;

    TunerThresholds m_thresholds;
    std::array<std::vector<CentOffsetPair>, kSkillLevels> m_tables;
    float m_inTuneRatio = 0;
    float m_offsetCents = 0, m_ratio = -1;
    Rgb m_rgb;
    float m_onsetCents = 0, m_onsetRatio = 0;
    Rgb m_onsetRgb;
    float m_consistency = 0;
    bool m_idle = true;
    int m_lastNote = -1;
    bool m_minorKey = false;
    QString m_noteName, m_accidental, m_octave;

    bool m_showOnset = true, m_showNoteName = true, m_multiColor = true, m_enableBars = true;
    bool m_showSharpFlat = false, m_thickEdge = true, m_enableTrails = false;
    float m_trailsRatio = 0.7f, m_timbreLimit = 9;

    std::array<Trail, 10> m_trails;
    int m_trailIndex = 0;
    QRectF m_lastBar;
    QColor m_lastBarColour;
    double m_lastBarWidth = 0;
    bool m_barVisible = false;

    PitchTunerBarLegend m_legend;
    QFont m_noteFont, m_smallFont, m_legendFont, m_signFont;
    SpokenOffset m_spoken;
    RepaintWhileBusy m_repaint;
    int m_paints = 0;
};

}  // namespace ov::ui
