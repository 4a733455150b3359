#pragma once

namespace ov::ui::wheel {

/// Share of the wheel's width within which a touch counts as the centre (a radius, compared strictly).
inline constexpr float kCentreRatio = 0.27f;
/// Degrees of one pitch class's sector.
inline constexpr float kSectorDegrees = 30.0f;

/// The pitch class (0 = C at 12 o'clock, then clockwise) of the sector under a point at (dx, dy) from the wheel's
/// centre, with y growing downwards. Computed in single precision, so that sector edges fall where they always did.
int segmentAt(float dx, float dy);

/// Whether (dx, dy) from the centre lies inside the centre circle of a wheel `width` wide.
bool inCentre(float dx, float dy, float width);

/// The octave a new sector is played in so that it lies nearest the previous wheel note (pitch class
/// `lastClass` in `octave`): between a tritone below and a fifth above it, an upward fifth winning over a
/// downward fourth, a tritone either way keeping the octave. A negative `lastClass` keeps `octave`.
int followOctave(int octave, int segment, int lastClass);

/// A note's pitch class, rounded to the nearest note and folded into 0..11 (below C0 too).
int pitchClassOf(float note);

/// The octave number of a note (60 is in octave 4), truncated toward zero as the octave limits are.
int octaveOf(float note);

/// The note moved by octaves until it lies in [lo, hi]: raised while below lo, then lowered while above hi.
float foldIntoRange(float note, float lo, float hi);

}  // namespace ov::ui::wheel
