/*
 * Simulates soft dots that leave a sphere and fade, and projects them onto a flat view. follow()
 * sets an emitter's parameters, step() ages the dots and adds births from those parameters, and
 * paint() and bounds() walk the same projection, so the drawn and the reported area agree. A dot
 * copies its motion, scale and colour at birth, so a changed emitter shapes only later dots, while
 * idle() also rewrites the fade of live ones. The emitter's position is read at drawing time, so
 * live dots shift with it.
 */
#include "ui/controls/BrushTrails.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDot = 32;           // px of a dot at scale 1
constexpr double kPerspective = 500;  // distance of the viewer: a point this near would be at infinity
constexpr double kEmitterZ = 200;     // the sphere's centre stands this far towards the viewer
constexpr double kTilt = kPi / 4;     // the viewpoint looks down on the sphere by this angle
constexpr double kNearest = 0.2;      // a dot nearer than this share of the viewer's distance is not drawn
constexpr double kSphere = 0.9;       // the sphere's diameter, of the view's width
constexpr double kPull = 100;         // px/s² of vertical pull at full deflection
constexpr double kRecede = -500;      // px/s² away from the viewer
constexpr double kIdleFade = -1;      // alpha per second once the display is idle
constexpr int kMaxDots = 800;
const QColor kSetupColour = QColor::fromRgbF(0.2f, 0.2f, 0.6f, 0.6f);

// A view 640 px wide gives 0.5, so its dots are 16 px before perspective.
double scaleFor(double width) { return width / 1280; }
}  // namespace

void BrushTrails::setup(int key, QPointF centre, double width) {
    // A key already present may be replaced even when every place is taken; only a new key is
    // turned away.
    if (!contains(key) && emitterCount() >= kCapacity) return;
    Layer layer;
    Emitter& e = layer.emitter;
    e.cell.colour = kSetupColour;
    e.cell.scale = scaleFor(width);
    e.position = centre;
    e.size = 10;
    e.birthRate = 0;
    m_emitters[key] = std::move(layer);
}

void BrushTrails::follow(int key, QPointF centre, double width, QColor colour, double ratio, bool sharp) {
    if (!contains(key)) setup(key, centre, width);
    // Looked up again because setup() adds nothing when the places are full.
    auto it = m_emitters.find(key);
    if (it == m_emitters.end()) return;
    Emitter& e = it->second.emitter;
    e.position = centre;
    e.cell.colour = colour;
    e.cell.alphaSpeed = -0.25;
    e.cell.yAcceleration = sharp ? -kPull * ratio : kPull * ratio;
    e.cell.zAcceleration = kRecede;
    e.cell.scale = scaleFor(width);
    e.birthRate = 1;
    e.size = kSphere * width;
    // Times the cell's 5 this allows 30 s, but an alpha of at most 1 falling by 0.25 a second ends
    // a dot within 4 s.
    e.lifetime = 6;
}

void BrushTrails::idle() {
    for (auto& [key, layer] : m_emitters) {
        layer.emitter.birthRate = 0;
        layer.emitter.cell.alphaSpeed = kIdleFade;
        // Dots hold their own copy of the fade, so changing the cell alone would leave them on the
        // slow one.
        for (Dot& d : layer.dots)
            d.alphaSpeed = kIdleFade;
    }
}

void BrushTrails::clear() { m_emitters.clear(); }

const BrushTrails::Emitter* BrushTrails::emitter(int key) const {
    auto it = m_emitters.find(key);
    return it == m_emitters.end() ? nullptr : &it->second.emitter;
}

int BrushTrails::liveDots() const {
    int n = 0;
    for (const auto& [key, layer] : m_emitters)
        n += int(layer.dots.size());
    return n;
}

bool BrushTrails::alive() const {
    return std::any_of(m_emitters.begin(), m_emitters.end(),
                       [](const auto& kv) { return kv.second.emitter.birthRate > 0 || !kv.second.dots.empty(); });
}

// A sphere's slices of equal thickness have equal area, so a uniform height and angle spread the
// dots evenly. At the limit the birth is dropped, not postponed, since step() has already taken it
// off what is owed.
void BrushTrails::birth(Layer& layer) {
    if (int(layer.dots.size()) >= kMaxDots) return;
    const Emitter& e = layer.emitter;
    // Evenly over the sphere's surface.
    const double z = uniform(-1, 1), at = uniform(0, 2 * kPi), r = std::sqrt(1 - z * z);
    const double radius = e.size / 2;
    Dot d{radius * r * std::cos(at), radius * r * std::sin(at), radius * z};
    d.ay = e.cell.yAcceleration;
    d.az = e.cell.zAcceleration;
    d.lifetime = e.cell.lifetime * e.lifetime;
    d.alpha = e.cell.colour.alphaF();
    d.alphaSpeed = e.cell.alphaSpeed;
    d.scale = e.cell.scale;
    d.colour = e.cell.colour;
    layer.dots.push_back(d);
}

void BrushTrails::step(double now) {
    // The first step has no earlier time and a clock that runs back gives a negative one; both
    // count as no time passed.
    const double dt = m_last < 0 ? 0 : std::max(0.0, now - m_last);
    m_last = now;
    for (auto& [key, layer] : m_emitters) {
        for (Dot& d : layer.dots) {
            d.age += dt;
            d.vy += d.ay * dt;
            d.vz += d.az * dt;
            d.y += d.vy * dt;
            d.z += d.vz * dt;
            d.alpha += d.alphaSpeed * dt;
        }
        // Erased before the births, so that the places set free count towards the limit.
        std::erase_if(layer.dots, [](const Dot& d) { return d.age >= d.lifetime || d.alpha <= 0; });
        const double rate = layer.emitter.cell.birthRate * layer.emitter.birthRate;
        if (rate <= 0) {
            layer.owed = 0;
            continue;
        }
        // The fraction carries over between frames: 100 a second at 1/60 s owes 1.67, so one dot
        // is born and 0.67 waits for the next frame.
        layer.owed += rate * dt;
        while (layer.owed >= 1) {
            layer.owed -= 1;
            birth(layer);
        }
    }
}

template <class Visit>
void BrushTrails::forEachShownDot(Visit&& visit) const {
    const double c = std::cos(kTilt), s = std::sin(kTilt);
    for (const auto& [key, layer] : m_emitters) {
        for (const Dot& d : layer.dots) {
            // Tilted about the sphere's centre, then seen from the viewer's distance.
            const double y = d.y * c - d.z * s;
            const double z = d.y * s + d.z * c + kEmitterZ;
            // A dot at the sphere's centre has z = 200 and w = 0.6, so it is drawn 1.67 times as
            // large. Beyond z = 400 w falls under 0.2 and the dot is skipped, which also keeps the
            // divisions below away from zero.
            const double w = 1 - z / kPerspective;
            if (w < kNearest) continue;
            visit(d, layer.emitter.position + QPointF(d.x / w, y / w), kDot * d.scale / w / 2);
        }
    }
}

void BrushTrails::paint(QPainter& painter) const {
    if (liveDots() == 0) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    forEachShownDot([&painter](const Dot& d, QPointF at, double radius) {
        QColor inner = d.colour, outer = d.colour;
        inner.setAlphaF(float(std::clamp(d.alpha, 0.0, 1.0)));
        outer.setAlphaF(0);
        QRadialGradient soft(at, radius);
        soft.setColorAt(0, inner);
        soft.setColorAt(1, outer);
        painter.setBrush(soft);
        painter.drawEllipse(at, radius, radius);
    });
    painter.restore();
}

// Covers the present positions only, so erasing the last frame needs the bounds taken before
// step().
QRectF BrushTrails::bounds() const {
    QRectF covered;
    forEachShownDot([&covered](const Dot&, QPointF at, double radius) {
        const double r = radius + 1;  // the antialiased edge
        covered |= QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r);
    });
    return covered;
}

}  // namespace ov::ui
