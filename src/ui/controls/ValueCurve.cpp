/*
 * Track positions and values are converted into each other, either along a power curve between
 * minimum and maximum or along a level curve in dB that ignores both. Separate helpers snap a
 * value to a multiple and hold a drag at its default; only the latter keeps state from one event
 * to the next.
 */
#include "ui/controls/ValueCurve.h"

#include <QCoreApplication>

#include <cmath>

namespace ov::ui {

float roundEven(float v) { return std::nearbyint(v); }

float ValueCurve::dbForRatio(float r) {
    if (r == 0.0f) return kFloorDb;
    const float s = std::sqrt(std::sqrt(std::sqrt(r)));
    const float x = (198.0f * s - 198.0f) / 6.0f;
    const float g = std::exp2(x);
    // Written as a negation so that a NaN, as from a negative ratio, ends at the floor too.
    if (!(g > 0.0f)) return kFloorDb;
    return 20.0f * std::log10(g);
}

float ValueCurve::ratioForDb(float d) {
    if (!(d > kFloorDb)) return 0.0f;
    const float c = std::pow(10.0f, d * 0.05f);
    if (c == 0.0f) return 0.0f;
    return std::pow((std::log(c) * 6.0f / 0.6931472f + 198.0f) / 198.0f, 8.0f);
}

float ValueCurve::valueForRatio(float r) const {
    if (dbScale) return dbForRatio(r) + dbOffset;
    float f = r;
    if (exponential == 2)
        f = r * r;
    else if (exponential == 3)
        f = r * r * r;
    return minimumValue + f * (maximumValue - minimumValue);
}

float ValueCurve::linearRatioForValue(float value) const {
    const float span = maximumValue - minimumValue;
    float q = span != 0.0f ? (value - minimumValue) / span : 0.0f;
    if (clampRatio) q = std::clamp(q, 0.0f, 1.0f);
    if (exponential == 2) return std::sqrt(q);
    if (exponential == 3) return std::cbrt(q);
    return q;
}

float ValueCurve::ratioForValue(float value) const {
    if (dbScale) return ratioForDb(value - dbOffset);
    return linearRatioForValue(value);
}

QString ValueCurve::floorLabel(const QString& units) const {
    return units.isEmpty() ? QStringLiteral("-∞") : QStringLiteral("-∞%1").arg(units);
}

float ValueCurve::accessibilityStep(bool integerSnap) const {
    const float step = (maximumValue - minimumValue) / 100.0f;
    return integerSnap ? std::max(1.0f, roundEven(step)) : step;
}

float snapToInterval(float value, int interval, float defaultValue) {
    const float i = float(std::max(1, interval));
    float v = roundEven(value / i) * i;
    if (v == 0.0f && roundEven(defaultValue) == 0.0f) v = defaultValue;
    return v;
}

MagneticDefault::Result MagneticDefault::apply(float g, float v, float d, float delta) {
    // Held events add up their travel, and the total survives events that don't cross. With a
    // threshold of 16 and steps of 4, four events are held; the fifth passes and clears the total.
    // A drag starting exactly on the default is held as well.
    if (cumulativeDelta >= threshold) {
        cumulativeDelta = 0;
        return {g, false};
    }
    if (g != v && ((g >= d && d >= v) || (g <= d && d <= v))) {
        cumulativeDelta += std::abs(delta);
        return {d, true};
    }
    return {g, false};
}

}  // namespace ov::ui
