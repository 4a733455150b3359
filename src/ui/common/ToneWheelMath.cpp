#include "ui/common/ToneWheelMath.h"

#include <cmath>

namespace ov::ui::wheel {

int segmentAt(float dx, float dy) {
    // 465 = a full turn, a quarter turn to bring 0 to the top, and half a sector so that each sector is centred.
    const float a = std::fmod(std::atan2(dy, dx) * 57.29578f + 465.0f, 360.0f);
    const int s = int(a / kSectorDegrees);
    return s < 0 ? 0 : (s > 11 ? 11 : s);
}

bool inCentre(float dx, float dy, float width) { return std::sqrt(dx * dx + dy * dy) < width * kCentreRatio; }

int followOctave(int octave, int segment, int lastClass) {
    if (lastClass < 0) return octave;
    const int d = segment - lastClass;  // -11..11
    if (d == 7) return octave;          // a fifth up in the same octave
    if (d == -5) return octave + 1;     // a fifth up across the octave line, not a fourth down
    if (d >= 8) return octave - 1;
    if (d <= -7) return octave + 1;
    return octave;
}

int pitchClassOf(float note) {
    const int n = int(std::lrint(note));
    return ((n % 12) + 12) % 12;
}

int octaveOf(float note) { return int(note / 12.0f) - 1; }

float foldIntoRange(float note, float lo, float hi) {
    while (note < lo)
        note += 12.0f;
    while (note > hi)
        note -= 12.0f;
    return note;
}

}  // namespace ov::ui::wheel
