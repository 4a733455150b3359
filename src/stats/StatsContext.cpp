/*
 * Turns the settings and the state of the output into the compact context that is stored with each
 * practice record. statsContextSource copies what the settings know, leaving names and output
 * flags to its caller; makeStatsContext then reduces the source to one range, a whole root key and
 * names of fixed size.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/OVConfig.h"
#include "stats/StatsTypes.h"

namespace ov {
namespace {

template <std::size_t N>
void copyCut(char (&to)[N], const std::string& from) {
    // Cut at a character boundary so the stored name stays valid UTF-8.
    std::size_t n = std::min(from.size(), N - 1);
    // With room for 3 bytes, "abé" (4 bytes) would be cut inside the é; stepping back leaves "ab".
    while (n > 0 && n < from.size() && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

StatsContextSource statsContextSource(const OVSettings& settings) {
    StatsContextSource s;
    s.dampMode = static_cast<std::int32_t>(settings.damp_mode.get());
    s.skillMode = static_cast<std::int32_t>(settings.skill_mode.get());
    s.skillModeVoice = static_cast<std::int32_t>(settings.skill_mode_voice.get());
    s.skillModeString = static_cast<std::int32_t>(settings.skill_mode_string.get());
    s.keyNote = settings.key_note;
    s.transposeNote = settings.transposenote;
    s.useCustomTemperament = settings.use_custom_temperament;
    return s;
}

StatsContext makeStatsContext(const StatsContextSource& source) {
    StatsContext c;
    c.dampMode = source.dampMode;
    // Mode 0 takes the general skill mode, 2 the voice one, and any other value the string one.
    c.range = source.dampMode == 0   ? source.skillMode
              : source.dampMode == 2 ? source.skillModeVoice
                                     : source.skillModeString;
    // Clamping first keeps the cast within int32; 60.9 becomes 60.
    c.rootKey = std::isfinite(source.keyNote)
                    ? static_cast<std::int32_t>(std::trunc(std::clamp(source.keyNote, -1e9, 1e9)))
                    : 0;
    c.transpose = source.transposeNote;
    c.outputType = source.bluetoothOutput ? OutputType::Bluetooth
                   : source.headphones    ? OutputType::Headphones
                                          : OutputType::Other;
    copyCut(c.temperament, source.useCustomTemperament ? source.customTemperament : std::string("Equal"));
    copyCut(c.instrument, source.instrument);
    return c;
}

}  // namespace ov
