#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <random>
#include <vector>

class QPainter;

namespace ov::ui {

/// The particle bursts of the target display: smiling faces, hatted faces and notes, or confetti of stars, bars and
/// nubs, born on a circle around the target and flying outwards while they fade. Emission ramps up slowly after a
/// short wait; stopping ends the births and lets the particles finish (falling, if asked). Main thread only.
class TargetParticles {
public:
    enum class Kind { Smile, SmileHat, Note, Star, Bar, Nub };
    struct Cell {
        Kind kind;
        QColor colour;
        double redRange = 0, greenRange = 0, blueRange = 0;
        double birthRate = 0;  ///< per second at full emission
        double lifetime = 2;
        double scale = 1, scaleRange = 0.05;
        double spin = 0, spinRange = 0;
        double alphaSpeed = -0.25;
        double yAcceleration = 0;
    };

    /// The steps of a turn at which a slow spinner's turned picture is made (1.4 degrees each).
    static constexpr int kTurnSteps = 256;

    explicit TargetParticles(unsigned seed = 1) : m_random(seed) {}

    /// Starts the smile burst or the confetti burst around `centre` on a circle of `diameter`, for a view `width`
    /// wide. Which smile cells emit is drawn at random.
    void startSmile(QPointF centre, double diameter, double width, double now);
    void startConfetti(QPointF centre, double diameter, double width, double now);
    /// Ends the births; `fall` gives the live particles a downward pull.
    void stop(double fallAcceleration, double now);

    bool emitting() const { return m_emitting; }
    bool alive() const { return m_emitting || !m_particles.empty(); }
    int liveParticles() const { return int(m_particles.size()); }
    const std::vector<Cell>& cells() const { return m_cells; }
    /// The emission rate's share at a time: nothing for 0.5 s, then an ease-in ramp over 6 s.
    static double emissionShare(double secondsSinceStart);

    /// Moves the particles on to `now`, giving birth while emitting.
    void step(double now);
    /// Each particle is drawn from a picture of its glyph, made at its first paint on whole device pixels and
    /// kept while it lives (it keeps its colour and size), moved, turned and faded as it flies: filling hundreds of
    /// small antialiased outlines at every frame would cost the burst most of a frame. A turning particle is
    /// turned into a second picture once a step of its turn, which the frames in between copy upright: a turned
    /// copy costs as much as six or seven upright ones. The step is a step of kTurnSteps for one that spins by
    /// less than half of it a frame; faster ones turn in steps of a 64th of a turn, the confetti's stars and bars
    /// of a 32nd.
    void paint(QPainter& p) const;
    /// What paint() covers now, antialiasing included; empty when nothing shows.
    QRectF bounds() const;

    /// A random number for the display's own choices, from the same seeded source.
    std::uint32_t random() { return m_random(); }

private:
    struct Particle {
        QPointF pos, vel;
        double ay = 0;
        double age = 0, lifetime = 0;
        double alpha = 1, alphaSpeed = 0;
        double scale = 1, angle = 0, spin = 0;
        QColor colour;
        Kind kind;
        int cell = 0;
        mutable QImage picture;           ///< the glyph in device pixels, made at the first paint
        mutable QPoint pictureOrigin;     ///< where the glyph's centre lies on it
        mutable double pictureScale = 0;  ///< the device's pixels per unit it was made for
        mutable QImage turned;            ///< the picture turned by `turnedStep` of kTurnSteps
        mutable QPoint turnedOrigin;      ///< where the glyph's centre lies on it
        mutable int turnedStep = -1;
    };
    void start(std::vector<Cell> cells, double layerLifetime, QPointF centre, double diameter, double now);
    void birth(int cell);
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }

    std::mt19937 m_random;
    std::vector<Cell> m_cells;
    std::vector<Particle> m_particles;
    std::vector<double> m_owed;  // births due but not yet made, per cell
    QPointF m_centre;
    double m_diameter = 0, m_layerLifetime = 1;
    double m_start = 0, m_last = 0;
    bool m_emitting = false;
};

}  // namespace ov::ui
