/*
 * Turns detector states and reading settings into the plain values and texts that the displays
 * show. The settings are first copied out of the configuration; readNote and readInterval then
 * work from that copy, the detector's data and the limit tables of OVConfig, and keep nothing
 * between calls. Pitches are fractional note numbers, one unit a semitone with 69 at the
 * reference, so a difference times 100 is an offset in cents. Rounding, tempering and the in-tune
 * test are shared by both readers, so that notes and intervals are judged alike.
 */
#include "ui/common/NoteReading.h"

#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/pitch/PitchTypes.h"
#include "quilaudio/theory/QuilUtility.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

/// Nearest integer, halves to even (the rounding of the detector's note values).
int nearest(double x) { return int(std::nearbyint(x)); }

// Returns the whole note `nominal` as the temperament built on `root` places it. Without a custom
// temperament or a temperament object it comes back unchanged, so callers can subtract the result
// without asking which case holds.
double tempered(double nominal, double root, const NoteReadingSettings& s, const QuilAudio::QuilUtility* t) {
    if (!s.customTemperament || t == nullptr) return nominal;
    return t->applyTemperament(float(nominal), float(root));
}

// Casts by number, so both enumerations must keep their families in the same order.
QuilAudio::InstrumentFamily detectorFamily(InstrumentFamily f) { return QuilAudio::InstrumentFamily(int(f)); }

QString tr(const char* text) { return QCoreApplication::translate("NoteReadout", text); }

/// The reading settings of the stored settings alone, on the stored reference.
NoteReadingSettings storedReadingSettings(const OVConfig& config) {
    NoteReadingSettings s;
    s.family = config.damp_mode;
    s.skill = config.skillFor(config.damp_mode);
    s.consistencySkill = s.skill;
    s.referenceHz = config.reference_freq;
    s.notation = config.notation_type;
    s.keyNote = config.key_note;
    s.keyMinor = config.key_note_minor;
    s.transpose = config.transposenote;
    s.customTemperament = config.use_custom_temperament;
    s.tenths = config.show_tenth_cent;
    return s;
}

}  // namespace

NoteReadingSettings noteReadingSettings(const OVConfig& config, const SessionState& session) {
    NoteReadingSettings s = storedReadingSettings(config);
    // The session's factor is applied here rather than in the stored helper, which
    // displayTranspose also uses without a session and without needing the reference.
    s.referenceHz *= session.referenceFreqFactor;
    return s;
}

TuneLimits tuneLimits(InstrumentFamily family, SkillLevel skill) {
    // The enum values index the tables directly, so a new family or skill needs an entry in each
    // of them. The consistency time depends on the skill alone.
    const auto f = std::size_t(family), k = std::size_t(skill);
    return {OVConfig::intune_cents[f][k], OVConfig::smile_cents[f][k], OVConfig::bar_range_cents[f][k],
            OVConfig::consistency_seconds[k]};
}

bool isInTune(double cents, InstrumentFamily family, SkillLevel skill) {
    return std::abs(cents) < tuneLimits(family, skill).inTune;
}

int displayTranspose(const OVConfig& config) { return displayTranspose(storedReadingSettings(config)); }

int displayTranspose(const NoteReadingSettings& s) {
    if (s.notation != NotationType::MoveableDo) return s.transpose;
    // Folds the key towards the nearer octave: key note 67 leaves 7, which is above 6 and becomes
    // -5, while 66 leaves 6 and stays 6.
    const double r = std::fmod(double(s.keyNote), 12.0);
    return int(r > 6 ? r - 12 : r);
}

IntervalReading readInterval(const QuilAudio::NoteHistoryEntry* previous, const QuilAudio::NoteHistoryEntry* latest,
                             const NoteReadingSettings& s, const QuilAudio::QuilUtility* temperament) {
    IntervalReading r;
    r.from = previous ? previous->note : 0.0f;
    r.to = latest ? latest->startNote : 0.0f;
    // The first note heard has no interval: a missing previous entry is no note 0 to measure from.
    r.valid = r.to > 0 && r.from > 0;
    // The figures and texts are filled in even when the interval is invalid, so callers must look
    // at `valid` before they use them.
    r.semitones = double(r.to) - double(r.from);
    // With a temperament both ends are rounded and tempered before they are subtracted; otherwise
    // the distance itself is rounded. From 60.1 to 67.3 is 7.2 semitones, so the equal-tempered
    // nominal is 7 and the deviation +20 cents.
    const double nominal = s.customTemperament && temperament ? tempered(nearest(r.to), s.keyNote, s, temperament) -
                                                                    tempered(nearest(r.from), s.keyNote, s, temperament)
                                                              : double(nearest(r.semitones));
    r.cents = (r.semitones - nominal) * 100.0;
    // The arrow goes with the sign of the named interval; the same note again goes neither way.
    r.unison = nearest(r.semitones) == 0;
    r.up = nearest(r.semitones) > 0;
    r.inTune = isInTune(r.cents, s.family, s.skill);
    r.text = r.unison ? QStringLiteral("P1") : QString::fromStdString(QuilAudio::intervalText(r.from, r.to));
    r.centsText = QString::asprintf("%+4d ", nearest(r.cents)) + QStringLiteral("¢");
    return r;
}

NoteReading readNote(const QuilAudio::TunerState& state, const NoteReadingSettings& s,
                     const QuilAudio::QuilUtility* temperament) {
    NoteReading r;
    r.tenths = s.tenths;
    const double fast = float(state.fastNoteStats.mean);
    const double medium = float(state.mediumNoteStats.mean);
    const double slow = float(state.slowNoteStats.mean);
    const int v = displayTranspose(s);
    const TuneLimits limits = tuneLimits(s.family, s.skill);

    // Taken from the slow mean before any transposition, so it is the sounding frequency whatever
    // name is shown: with a reference of 440, note 69 gives 440 Hz and note 57 gives 220 Hz.
    r.hz = s.referenceHz * std::pow(2.0, (slow - 69.0) / 12.0);
    r.hasNote = state.hasNote();
    r.steady = state.isNoteSteady(detectorFamily(s.family), s.strictSteady);
    r.sounding = r.hasNote && state.numPartials != 0;
    r.stableNote = slow - v;
    // Without a note the frequency, the steadiness and the stable note are already set; the fields
    // below keep their defaults.
    if (!r.hasNote) return r;

    r.note = nearest(slow - v);
    int accidentalOverride = QuilAudio::kOverrideNone;
    if (s.notation == NotationType::MoveableDo) {
        accidentalOverride = QuilAudio::kOverrideFlat;
        if (state.lastNoteRose) {
            // The second modulo keeps negative notes in 0 to 11: -1 becomes 11. In minor, 3, 8 and
            // 10 are the scale's own third, sixth and seventh, so they stay flat even after a
            // rise.
            const int pc = ((r.note % 12) + 12) % 12;
            const bool minorFlat = s.keyMinor && (pc == 3 || pc == 8 || pc == 10);
            accidentalOverride = minorFlat ? QuilAudio::kOverrideFlat : QuilAudio::kOverrideSharp;
        }
    }
    r.name = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(r.note, false, accidentalOverride));
    r.accidental = QString::fromStdString(QuilAudio::QuilUtility::getAccidental(r.note));
    r.octave = r.note / 12 - 1;

    // The cents follow the family's statistic; the name always the slow one.
    const double mean = s.family == InstrumentFamily::Strings ? medium
                        : s.family == InstrumentFamily::Voice ? fast
                                                              : slow;
    // Rounded and tempered in the sounding frame, where the key note is the root. In equal
    // temperament a mean of 69.12 has the target 69 and reads +12 cents.
    const double target = tempered(nearest(mean), s.keyNote, s, temperament);
    r.cents = (mean - target) * 100.0;
    if (s.customTemperament) {
        const double m = mean - v;
        r.hasEqualCents = true;
        r.equalCents = (m - nearest(m)) * 100.0;
    }
    r.inTune = std::abs(r.cents) < limits.inTune;
    r.withinSmile = std::abs(r.cents) < limits.smile;
    r.beyondRange = std::abs(r.cents) >= limits.fullRange;

    const double consistencyTime = tuneLimits(s.family, s.consistencySkill).consistencySeconds;
    // The onset is measured against the note of the slow statistic, which also gives the name, not
    // against the family's own mean.
    const double targetSlow = tempered(nearest(slow), s.keyNote, s, temperament);
    r.onsetCents = (state.onsetNote - targetSlow) * 100.0;
    // Samples over the analysis rate are seconds of steadiness. One steady second against a
    // consistency time of two gives 0.5, and longer steadiness stops at 1.
    r.consistency = std::min(double(state.steadyPitchSamples) / state.analysisRate / consistencyTime, 1.0);
    r.timbreConsistency = std::min(double(state.steadyTimbreSamples) / state.analysisRate / consistencyTime, 1.0);

    double z = mean - v;
    // Takes the temperament's shift of the nearest note back out, so that a note in tune points at
    // a whole semitone. If note 64 is tempered to 63.86 and v is 0, a mean of 63.86 becomes 64 and
    // points to 120 degrees. The root is moved by v because z is already transposed.
    if (s.customTemperament && temperament) z += nearest(z) - tempered(nearest(z), s.keyNote - v, s, temperament);
    double pc = std::fmod(z, 12.0);
    // fmod keeps the sign of its first argument, so -1 has to become 11, or 330 degrees.
    if (pc < 0) pc += 12.0;
    r.wheelDegrees = pc * 30.0;
    return r;
}

QString centsText(double cents, bool tenths) {
    return tenths ? QString::asprintf("%+5.1f", cents) : QString::asprintf("%+4d", nearest(cents));
}

QString equalCentsText(double cents, bool tenths) { return centsText(cents, tenths) + u' ' + tr("¢ET"); }

QString frequencyText(double hz) { return QString::asprintf("%5.1f ", hz) + tr("Hz"); }

float displayMagnitude(float detectorLevel, const OVConfig& config) {
    if (!(config.measurement_mode && config.waveform_log_scaled))
        return std::clamp(detectorLevel / kLevelFullScale, 0.0f, 1.0f);
    const double level = std::abs(double(detectorLevel / kLevelFullScale));
    // Zero, NaN and infinity leave before the logarithm. With a factor of 20, a level of 0.01
    // gives -40, and (-40 + 100) / 100 = 0.6.
    if (!(level > 0) || !std::isfinite(level)) return 0.0f;
    return float(std::clamp((config.waveform_log_factor * std::log10(level) + 100.0) / 100.0, 0.0, 1.0));
}

QString levelText(float level, bool measurementMode) {
    // Silence reads as the scale's floor; the residue a filter leaves in digital silence reads no lower.
    constexpr double kFloor = -90.0;
    // A level of 1 is 0 dB and reads 100, or 102 when measuring; 0.1 is -20 dB and reads 80 or 82.
    // The floor reads 10 or 12.
    const double db = level > 0 ? std::max(20.0 * std::log10(double(level)), kFloor) : kFloor;
    return QString::asprintf("%d ", nearest(db + (measurementMode ? 102.0 : 100.0))) + tr("dB");
}

QString octaveText(int note) { return QString::number(note / 12 - 1); }

QString groupSecondsText(double seconds) { return QString::asprintf("%2d ", nearest(seconds)) + tr("sec"); }

}  // namespace ov::ui
