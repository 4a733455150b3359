#pragma once

#include "ui/controls/BrushTrails.h"
#include "ui/controls/DisplayFades.h"
#include "ui/controls/SpokenOffset.h"
#include "ui/controls/TargetParticles.h"
#include "ui/controls/TunerScale.h"
#include "ui/kit/TextPicture.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace ov {
class OVConfig;
}

namespace ov::ui {

/// Fills what a flat-capped stroke `width` wide along the upper (or lower) half of the circle of `radius` about
/// `centre` covers, with the painter's brush: the half disc of its outer edge less that of its inner one, which
/// costs a fraction of stroking. A band wider than the diameter reaches through the centre, as the stroke does.
/// It clears what lay inside the inner edge: draw it on a picture of its own.
void fillHalfRing(QPainter& p, QPointF centre, double radius, double width, bool upper);

/// The target-shaped pitch display. The offset from the nearest note is a half ring around a fixed target circle
/// (the upper half sharp, the lower half flat), at a quarter of the radius for the in-tune threshold and at the
/// edge for full scale; within a quarter a filled centre disc shows instead, with a smiling face when close, and
/// beyond the edge a thinking face. Around it: the note-start pitch, a tone arc with its pointer, volume bars
/// outside the circle, fading trails of earlier rings, sharp and flat signs, a just-major-third marker, and bursts
/// of particles for a steady, centred note. It repaints when what it shows changes and while something fades or
/// flies, never at rest. Main thread only.
class PitchTargetViewNew : public QWidget {
    Q_OBJECT
public:
    explicit PitchTargetViewNew(QWidget* parent = nullptr);
    ~PitchTargetViewNew() override;

    /// Faces and surprise bursts from the configuration, the scale from the thresholds of the instrument mode.
    void setupCentThresholds(const OVConfig& config, int instrumentMode);
    /// Scale and thresholds of every skill level, the level in use and the voice flag.
    void setThresholds(const TunerThresholds& thresholds);
    const TunerThresholds& thresholds() const { return m_thresholds; }
    /// A table of its own for a skill level, from the largest cents value down to 0.
    void setTable(int skill, std::vector<CentOffsetPair> table);

    /// One tick in the feeders' order: note, timbre, consistencies, onset, offset and magnitude, idle.
    void showReading(const PitchDisplayReading& reading);
    void setNote(int note);
    void setTimbre(float timbre) { m_timbre = timbre; }
    void setConsistency(float c) { m_consistency = c; }
    void setTimbreConsistency(float c) { m_timbreConsistency = c; }
    void setOffsetCents(float cents, float magnitude = 1);
    void setOnsetOffsetCents(float cents, float timbre = -1);
    void setIdle(bool idle);
    bool isIdle() const { return m_idle; }

    /// The brush trails behind the ring (off by default). Switching them off removes every brush emitter.
    void setEnableEmitter(bool enable);
    bool enableEmitter() const { return m_enableEmitter; }
    /// A fresh brush emitter under `key`, not yet emitting.
    void setupEmitter(int key);
    /// The brush emitter in use follows a new offset: the ring's colour, drifting up when sharp, down when flat.
    void updateEmitterOffsetCents(float cents, float magnitude);
    const BrushTrails& brushTrails() const { return m_brush; }

    /// The face spins about its upright axis, and later also in its plane, until stopped (the ring case stops it).
    void startSmileSpinAnimationX();
    void stopSmileSpinAnimationX();
    bool smileSpinning() const { return m_smileSpinning; }
    /// The face's turns about its upright axis and in its plane now, in radians.
    std::pair<double, double> smileSpinAngles() const;

    // Options; they take effect at the next redraw.
    struct Options {
        float bandsize = 1.0f;
        bool showThickEdgeBand = true;
        bool showJustMarkings = false;
        bool enableRingGrow = false;
        bool enableCenterGrow = true;
        bool enableTrails = true;
        float trailsRatio = 0.75f;
        bool enableBars = true;
        bool enableGrowSurprise = false;
        bool showSharpFlat = true;
        bool multiColor = true;
        bool showOnset = false;
        bool showTimbre = false;
        float timbreLimit = 9.0f;
        bool showLevel = false;
        bool showLevelWhenIdle = false;
        bool showSmile = true;
        bool showThinking = true;
        friend bool operator==(const Options&, const Options&) = default;
    };
    Options& options() { return m_options; }
    const Options& options() const { return m_options; }
    /// The screen resets this when it becomes active, so the "Tone" and "Volume" labels show once again.
    void setDidShowLabels(bool shown) { m_didShowLabels = shown; }
    bool didShowLabels() const { return m_didShowLabels; }

    // What the drawing shows, for the page and tests.
    float centsToRadiusRatio(float cents) const;
    Rgb radiusRatioToColor(float ratio, bool sharp) const;
    bool centsDeservesSmile(float cents) const;
    bool centsHidesSharpFlat(float cents) const;
    float offsetCents() const { return m_offsetCents; }
    float radiusRatio() const { return m_ratio; }
    Rgb currentColor() const { return m_rgb; }
    Rgb onsetColor() const { return m_onsetRgb; }
    double onsetAlpha() const { return m_onsetAlpha; }
    /// The centre disc is shown (rather than the ring).
    bool showsDisc() const;
    bool showsRing() const;
    /// The band width of the ring as drawn, in px.
    double ringWidth() const;
    /// The sign on show: +1 sharp, -1 flat, 0 none.
    int signShown() const;
    /// The face's end state (its fades are read at their target).
    bool smileShown() const { return m_faceOpacity.target() > 0; }
    bool thinkingShown() const { return m_thinkingAlpha.target() > 0; }
    bool labelsShown() const { return m_labelAlpha.target() > 0; }
    bool justThirdShown() const;
    bool smileBurstRunning() const { return m_smileEmitting; }
    bool confettiBurstRunning() const { return m_confettiEmitting; }
    const TargetParticles& particles() const { return m_particles; }
    /// Where the particles fly: a layer under the display that covers its parent, so that they leave the target's
    /// square; null until the first particle, or without a parent (then the display paints them itself).
    QWidget* flightLayer() const { return m_flight; }
    /// Paints the brush dots and the particles, in the display's own coordinates.
    void paintParticles(QPainter& p) const;
    /// Whether something still fades or flies (the display repaints until it is not).
    bool animating() const;
    int paintCount() const { return m_paints; }
    /// How often the picture of the reading was drawn afresh.
    int readingLayerBuilds() const { return m_layerBuilds; }
    /// The target's rectangle inside the widget (the margin around it holds the labels).
    QRectF drawingBounds() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    /// A shape drawn once into an image and painted from it while it stands: the ring (whose trail then fades the
    /// same image) and the volume bars.
    struct RingImage {
        QImage image;
        QPointF at;
        bool valid = false;
    };
    struct Trail {
        RingImage ring;
        FadingValue opacity;
        bool live = false;
    };
    /// The drawing's frame: bounds, size, centre, the target circle and the ring's band width.
    struct Frame {
        QRectF b;
        double W = 0, H = 0;
        QPointF c;
        double Dx = 0, Dy = 0;
        QRectF target;
        double band = 0;
    };
    /// Everything the reading layer is drawn from: while it holds, the layer is only copied.
    struct ReadingLayerKey {
        QSize size;
        double dpr = 1;
        bool idle = true;
        float ratio = 0, offsetCents = 0;
        Rgb rgb;
        float onsetRatio = 0, onsetCents = 0;
        Rgb onsetRgb;
        double onsetAlpha = 0;
        float timbre = 0, consistency = 0, timbreConsistency = 0;
        Options options;
        int sign = 0;  ///< the thresholds' part in the drawing
        bool ringValid = false;
        double thinking = 0, face = 0, labels = 0;  ///< -1: drawn over the picture, not in it
        bool topOver = false;
        std::pair<double, double> spin;  ///< the face's turn while it spins
        friend bool operator==(const ReadingLayerKey&, const ReadingLayerKey&) = default;
    };
    Frame frame() const;
    QColor toneColour() const;
    ReadingLayerKey readingLayerKey(double now) const;
    /// The face's turns about its upright axis and in its plane.
    using Spin = std::pair<double, double>;
    /// The outline, ring, marks, faces, signs and labels: everything above the trails, bottom first. Without
    /// `withTop` it stops before the face, the sign and the labels.
    void paintReading(QPainter& p, double now, bool withTop);
    /// The face, the sign and the labels, the top of the reading.
    void paintReadingTop(QPainter& p, double now);
    /// While the face or the labels fade, they are drawn over the reading's picture, which then holds.
    bool topFading(double now) const;
    /// What moves at `now` in the display's own drawing (not the particles' layer); the whole display for what
    /// moves all over it.
    QRect movingRect(double now) const;
    /// What the display link repaints: what moved in the last frame and what moves now.
    QRect repaintArea(double now);
    /// The ring (from its picture) and the just major third's marker.
    void paintRing(QPainter& p, const Frame& f);
    void paintThinkingFace(QPainter& p, const Frame& f, double now) const;
    /// The tone arc's steadiness highlight and its pointer.
    void paintToneArc(QPainter& p, const Frame& f) const;
    static void turnWithSpin(QPainter& p, QPointF centre, Spin spin);
    void paintDisc(QPainter& p, const Frame& f, Spin spin) const;
    /// The note-start pitch: a dot in the ring's middle, or a band's outline on its side.
    void paintOnset(QPainter& p, const Frame& f);
    void paintFace(QPainter& p, const Frame& f, Spin spin, double now);
    /// The face on the bounds: the mouth's fill, and its outline with the eyes.
    void drawFace(QPainter& p, const Frame& f, bool fill, bool ink) const;
    /// The sharp or flat sign.
    void paintSign(QPainter& p, const Frame& f);
    /// The "Tone" and "Volume" labels.
    void paintLabels(QPainter& p, const Frame& f, double now) const;
    /// Follows a new reading; `ringMoved` is false when only the level changed, so the ring leaves no trail.
    void updateState(bool ringMoved = true);
    /// The layer the particles fly in, made on first use under a parent.
    void wakeFlight();
    void updateSurprise(bool centreCase);
    void stopBursts(double fall);
    const std::vector<CentOffsetPair>& table() const;
    QPainterPath ringPath() const;
    void renderRing();
    /// A picture of `box` (in the display's coordinates), transparent but for what `draw` paints on it.
    RingImage renderPicture(const QRectF& box, const std::function<void(QPainter&)>& draw) const;
    RingImage renderShape(const QPainterPath& shape, const QColor& colour) const;
    /// Draws the outline and the tone arc's track, which change only with the size, the options and the tone
    /// colour, from pictures.
    void paintFixedMarks(QPainter& p, const QColor& tone);
    double discScale() const;
    /// The height of the volume bars as drawn for a level, in whole px; 0 when they don't show.
    int volumeBarPixels(float magnitude) const;
    bool step(double now);

    TunerThresholds m_thresholds;
    std::array<std::vector<CentOffsetPair>, kSkillLevels> m_tables;
    Options m_options;

    float m_offsetCents = 0, m_ratio = -1, m_magnitude = 0;
    Rgb m_rgb;
    float m_onsetCents = 0, m_onsetRatio = 0;
    Rgb m_onsetRgb;
    double m_onsetAlpha = 1;
    float m_timbre = 0, m_consistency = 0, m_timbreConsistency = 0;
    bool m_idle = true;

    std::array<Trail, 10> m_trails;
    int m_trailIndex = 0;
    bool m_ringVisible = false;
    RingImage m_ring;
    /// A picture kept while what it was drawn from holds.
    struct MarkKey {
        QSize size;
        QColor colour;
        double a = 0, b = 0;
        bool flag = false;
        friend bool operator==(const MarkKey&, const MarkKey&) = default;
    };
    RingImage m_onsetBand;  ///< the onset's band, kept until the onset moves
    MarkKey m_onsetBandKey;
    RingImage m_outline, m_toneTrack, m_toneTrackShape;  ///< the track's shape in white, coloured into the track
    MarkKey m_outlineKey, m_toneTrackKey, m_toneTrackShapeKey;
    RingImage m_faceFill, m_faceInk;  ///< the face unturned, kept while its size and fill hold
    MarkKey m_faceKey;

    FadingValue m_faceOpacity{0}, m_thinkingAlpha{0}, m_labelAlpha{0};
    bool m_didShowLabels = false;
    double m_labelHideStamp = 0, m_labelHidAtStamp = 0, m_unIdledStamp = 0;

    TargetParticles m_particles;
    bool m_smileEmitting = false, m_confettiEmitting = false;
    BrushTrails m_brush;
    bool m_enableEmitter = false;
    int m_currLayerIndex = 0;  ///< the key of the brush emitter in use
    QPointer<QWidget> m_flight;
    bool m_flightBusy = false;  ///< the layer shows particles and is repainted with the display
    QRect m_flightDrawn;        ///< where the layer last drew them, in its own coordinates
    bool m_smileSpinning = false;
    double m_spinStart = 0;

    QFont m_labelFont, m_signFont;
    TextPicture m_signShadow, m_sign;  ///< the sharp or flat sign's large glyph and its shadow
    QRectF m_volumeRect;
    QColor m_volumeColour;
    RingImage m_volume;
    SpokenOffset m_spoken;
    RepaintWhileBusy m_repaint;
    QImage m_readingLayer;
    ReadingLayerKey m_readingKey;
    int m_paints = 0;
    int m_layerBuilds = 0;
    QRect m_moved;  ///< what moved at the last frame
};

}  // namespace ov::ui
