#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <map>
#include <random>
#include <vector>

class QPainter;

namespace ov::ui {

/// The brush trails of the target display: soft dots born on a sphere around the target, seen in perspective
/// from a tilted viewpoint, that sink into the distance while they fade and drift up for a sharp pitch or down for
/// a flat one, in the colour of the ring. Each emitter is kept under a key (at most `kCapacity`). Main thread only.
class BrushTrails {
public:
    static constexpr int kCapacity = 10;

    struct Cell {
        QColor colour;
        double birthRate = 100;  ///< per second, times the emitter's own rate
        double lifetime = 5;     ///< seconds, times the emitter's lifetime
        double alphaSpeed = -0.3;
        double yAcceleration = 0;  ///< px/s²; negative is up the screen
        double zAcceleration = 0;  ///< px/s²; negative is away from the viewer
        double scale = 1;
    };
    struct Emitter {
        Cell cell;
        double birthRate = 0;
        double lifetime = 1;
        QPointF position;
        double size = 10;  ///< diameter of the sphere the dots are born on
    };

    explicit BrushTrails(unsigned seed = 1) : m_random(seed) {}

    /// A new emitter under `key` for a view `width` wide centred on `centre`, not yet emitting; it replaces one
    /// kept there (whose dots vanish with it). Nothing when all places are taken by other keys.
    void setup(int key, QPointF centre, double width);
    /// The emitter under `key` follows a new offset: it emits in `colour`, its dots pulled up by `ratio` for a
    /// sharp offset or down for a flat one. It is made first when there is none.
    void follow(int key, QPointF centre, double width, QColor colour, double ratio, bool sharp);
    /// Ends the births of every emitter; the dots fade out within a second.
    void idle();
    /// Removes every emitter and its dots.
    void clear();

    bool contains(int key) const { return m_emitters.count(key) > 0; }
    int emitterCount() const { return int(m_emitters.size()); }
    const Emitter* emitter(int key) const;
    int liveDots() const;
    bool alive() const;

    /// Moves the dots on to `now`, giving birth where an emitter emits.
    void step(double now);
    void paint(QPainter& p) const;
    /// What paint() covers now, antialiasing included; empty when nothing shows.
    QRectF bounds() const;

private:
    struct Dot {
        double x, y, z;  ///< from the emitter's centre, z towards the viewer
        double vy = 0, vz = 0;
        double ay = 0, az = 0;
        double age = 0, lifetime = 0;
        double alpha = 1, alphaSpeed = 0;
        double scale = 1;
        QColor colour;
    };
    struct Layer {
        Emitter emitter;
        std::vector<Dot> dots;
        double owed = 0;
    };
    void birth(Layer& layer);
    /// Calls `visit(dot, centre, radius)` for each dot in front of the viewer, where it is seen.
    template <class Visit>
    void forEachShownDot(Visit&& visit) const;
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }

    std::mt19937 m_random;
    std::map<int, Layer> m_emitters;
    double m_last = -1;
};

}  // namespace ov::ui
