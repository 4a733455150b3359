#pragma once

#include <QString>

namespace ov::ui {

/// How the two value controls convert between the value and the position along the track (0 low end … 1 high
/// end), snap, and hold a drag at the default. Pure; 32-bit float as the controls keep it.
struct ValueCurve {
    float minimumValue = 0, maximumValue = 1;
    int exponential = 1;  ///< 1 linear, 2 square, 3 cube; other numbers act as 1
    bool dbScale = false;
    float dbOffset = 0;
    /// Clamp the linear ratio into [0, 1] before the root (the horizontal slider does, the pinch bar doesn't).
    bool clampRatio = false;

    static constexpr float kFloorDb = -90.0f;
    static constexpr float kFloorLabelDb = -85.0f;

    float valueForRatio(float ratio) const;
    float ratioForValue(float value) const;
    /// The linear formula the range setters use, also on the dB scale.
    float linearRatioForValue(float value) const;
    /// The dB level of a ratio on the level curve, without the offset.
    static float dbForRatio(float ratio);
    static float ratioForDb(float db);
    /// Whether the value label shows minus infinity.
    bool showsFloor(float value) const { return dbScale && value - dbOffset < kFloorLabelDb; }
    QString floorLabel(const QString& units) const;
    /// The accessibility step: a hundredth of the range, with integer snapping at least 1.
    float accessibilityStep(bool integerSnap) const;
};

/// Rounds half to even, as the controls round.
float roundEven(float v);
/// The pinch bar's snap: to a multiple of `interval`; a 0 becomes the default when the default rounds to 0.
float snapToInterval(float value, int interval, float defaultValue);

/// The magnetic default of a drag: a value that would cross the default is held there until the finger has
/// travelled `threshold` points in held events.
struct MagneticDefault {
    float threshold = 16;
    float cumulativeDelta = 0;
    struct Result {
        float value;
        bool held;  ///< the ratio returns to what it was before the event
    };
    Result apply(float candidate, float current, float defaultValue, float delta);
};

}  // namespace ov::ui
