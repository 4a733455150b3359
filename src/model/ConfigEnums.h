#pragma once

#include <cstdint>

// Codes that the configuration and the presets store and that screens use to index fixed tables. Each enum has a
// `isValidCode` overload: a value read from a file that fails it is replaced by the setting's default, so nothing
// later indexes a table with a raw number.

namespace ov {

#define OV_CODE_RANGE(Enum, first, last) \
    constexpr bool isValidCode(Enum, int value) { return value >= (first) && value <= (last); }

/// The recorder side panel's mode: closed, microphone, video, and the frozen live history, whose record button
/// saves the history. Run-time state, never stored.
enum class RecorderMode : std::int32_t { Closed = 0, Microphone = 1, Video = 2, FrozenHistory = 3 };
OV_CODE_RANGE(RecorderMode, 0, 3)

/// Instrument family of the tuner (stored as `damp_mode`).
enum class InstrumentFamily : std::int32_t { Wind = 0, Strings = 1, Voice = 2 };
OV_CODE_RANGE(InstrumentFamily, 0, 2)
inline constexpr int kInstrumentFamilyCount = 3;

/// Damping of one family; `Fast` uses the family's own stored decay (`wind_damp_avg` ...).
enum class Damping : std::int32_t { Slow = 0, Normal = 1, Fast = 2 };
OV_CODE_RANGE(Damping, 0, 2)
inline constexpr int kDampingCount = 3;

/// In-tune range of one family.
enum class SkillLevel : std::int32_t { Medium = 0, Fine = 1, UltraFine = 2, Wide = 3 };
OV_CODE_RANGE(SkillLevel, 0, 3)
inline constexpr int kSkillLevelCount = 4;

/// How long the pitch statistics wait before a note group ends.
enum class PitchStatsReset : std::int32_t { Slow = 0, Fast = 1 };
OV_CODE_RANGE(PitchStatsReset, 0, 1)

/// Note-naming convention. The numbering has gaps (3, 9 and 12 name nothing).
enum class NotationType : std::int32_t {
    English = 0,
    EnglishSharp = 1,
    EnglishFlat = 2,
    FixedDoSharp = 4,
    FixedDoFlat = 5,
    MoveableDo = 6,
    MoveableDoAscending = 7,
    MoveableDoDescending = 8,
    FrenchSharp = 10,
    FrenchFlat = 11,
    NorthernEuropeanIs = 13,
    NorthernEuropeanEs = 14,
    Carnatic = 15,
    Hindustani = 16,
    Japanese1 = 17,
    Japanese1Sharp = 18,
    Japanese1Flat = 19,
    Japanese2 = 20,
    Japanese2Sharp = 21,
    Japanese2Flat = 22,
    Chinese = 23,
};
constexpr bool isValidCode(NotationType, int value) {
    return value >= 0 && value <= 23 && value != 3 && value != 9 && value != 12;
}

/// The sounds page's player.
enum class TonePlayType : std::int32_t { ToneWheel = 0, StringTuner = 1, Keyboard = 2, NoteGrid = 3 };
OV_CODE_RANGE(TonePlayType, 0, 3)

/// What the tuner tab shows.
enum class TuningPageType : std::int32_t { Target = 0, StringTuner = 1 };
OV_CODE_RANGE(TuningPageType, 0, 1)

/// The page shown at launch (`last_used_page`).
enum class MainPage : std::int32_t { Tuner = 0, Sounds = 1, Analysis = 2, Metronome = 3 };
OV_CODE_RANGE(MainPage, 0, 3)

/// White-key width of the piano keyboard, narrowest first.
enum class KeyWidthMode : std::int32_t { Narrow = 0, Normal = 1, Wide = 2, Widest = 3 };
OV_CODE_RANGE(KeyWidthMode, 0, 3)

/// What a held sustain does with a key pressed again.
enum class PianoSustainMode : std::int32_t { Replace = 0, Toggle = 1 };
OV_CODE_RANGE(PianoSustainMode, 0, 1)

/// The analysis page's plot.
enum class PlotType : std::int32_t { Waveform = 0, Spectrum = 1, Partials = 2, NoteStaff = 3, Intervals = 4 };
OV_CODE_RANGE(PlotType, 0, 4)
inline constexpr int kPlotTypeCount = 5;

/// Clef of the analysis page's staff.
enum class StaffClef : std::int32_t { Grand = 0, Treble = 1, Bass = 2, Alto = 3, Tenor = 4 };
OV_CODE_RANGE(StaffClef, 0, 4)

/// Clef of exported scores.
enum class ScoreClef : std::int32_t { Automatic = 0, Treble = 1, Bass = 2, Alto = 3, Tenor = 4 };
OV_CODE_RANGE(ScoreClef, 0, 4)

enum class PitchPlotSize : std::int32_t { Line = 0, TallLine = 1, Bar = 2 };
OV_CODE_RANGE(PitchPlotSize, 0, 2)

enum class FileSortType : std::int32_t { ByName = 0, ByDate = 1 };
OV_CODE_RANGE(FileSortType, 0, 1)

/// Camera capture quality; 1 is medium.
enum class VideoQuality : std::int32_t { Low = 0, Medium = 1, High = 2 };
OV_CODE_RANGE(VideoQuality, 0, 2)

/// Largest width of the external display's mode: 720, 1024 or 1280.
enum class ExternalVideoResolution : std::int32_t { Small = 0, Medium = 1, Large = 2 };
OV_CODE_RANGE(ExternalVideoResolution, 0, 2)

/// How incoming MIDI sustain is handled.
enum class MidiSustainMode : std::int32_t { Pedal = 0, Toggle = 1, Ignore = 2 };
OV_CODE_RANGE(MidiSustainMode, 0, 2)

/// How often the streak screen shows at launch.
enum class StreaksMode : std::int32_t { Never = 0, EveryLaunch = 1, OnceADay = 2, OnceAWeek = 3 };
OV_CODE_RANGE(StreaksMode, 0, 3)

/// The page the watch opens with.
enum class WatchPage : std::int32_t { Metronome = 0, MetronomePreset = 1, Sound = 2, Tuner = 3 };
OV_CODE_RANGE(WatchPage, 0, 3)

/// What pops up from the metronome's tempo read-out.
enum class TempoPopupMode : std::int32_t { StepButtons = 0, Wheel = 1, Slider = 2 };
OV_CODE_RANGE(TempoPopupMode, 0, 2)

/// Which presets a master-tempo change is written into.
enum class TempoCommitMode : std::int32_t { CurrentPreset = 0, PlayRange = 1, WholeGroup = 2 };
OV_CODE_RANGE(TempoCommitMode, 0, 2)

/// The metronome's animated display; 10 is the tuner bar.
enum class MetDisplayMode : std::int32_t { TunerBar = 10 };
OV_CODE_RANGE(MetDisplayMode, 0, 10)

/// Note value of a meter's beat.
enum class NoteBase : std::int32_t { Half = 2, Quarter = 4, Eighth = 8, Sixteenth = 16 };
constexpr bool isValidCode(NoteBase, int value) { return value == 2 || value == 4 || value == 8 || value == 16; }

/// How a polyrhythm layer pair is mixed: both blended by the mix value, or one of them alone.
enum class PolyMixMode : std::int32_t { Blend = -1, MainOnly = 0, PolyOnly = 1 };
OV_CODE_RANGE(PolyMixMode, -1, 1)

/// Rounding of a tapped tempo.
enum class TapTempoRounding : std::int32_t { None = 0, One = 1, Five = 5, Ten = 10 };
constexpr bool isValidCode(TapTempoRounding, int value) {
    return value == 0 || value == 1 || value == 5 || value == 10;
}

/// When a set list counts in.
enum class CountInType : std::int32_t {
    None = 0,
    Start = 1,
    EachPreset = 2,
    EachBar = 3,
    RangeStart = 4,
    CountOnly = 5
};
OV_CODE_RANGE(CountInType, 0, 5)

/// What a count-in (or the spoken count) counts.
enum class CountUnit : std::int32_t { Bars = 0, Beats = 1, Eighths = 2 };
OV_CODE_RANGE(CountUnit, 0, 2)

/// A tempo-map entry sets an absolute tempo or changes the running one.
enum class TempoStyle : std::int32_t { Absolute = 1, Relative = 2 };
OV_CODE_RANGE(TempoStyle, 1, 2)

/// How a tempo-map entry reaches its tempo: 0 jumps, 1 and 3 ramp over beats, 2 and 4 over bars (3 and 4 for
/// relative entries), 5 is the engine's own kind of ramp.
enum class TempoTransition : std::int32_t {
    Jump = 0,
    Beats = 1,
    Bars = 2,
    RelativeBeats = 3,
    RelativeBars = 4,
    Map = 5
};
OV_CODE_RANGE(TempoTransition, 0, 5)

/// Whether a transition is anchored at its start or at its end.
enum class TransitionAnchor : std::int32_t { Start = 0, End = 1 };
OV_CODE_RANGE(TransitionAnchor, 0, 1)

/// Bar silence: fixed run lengths, or run lengths between a minimum and a maximum.
enum class BarSilenceMode : std::int32_t { Off = 0, Fixed = 1, Varying = 2 };
OV_CODE_RANGE(BarSilenceMode, 0, 2)

/// Automatic transposition of an exercise.
enum class AutoTransMode : std::int32_t { Off = 0, FixedStep = 1, ScaleSteps = 2, CircleOfFifths = 3 };
OV_CODE_RANGE(AutoTransMode, 0, 3)

#undef OV_CODE_RANGE

}  // namespace ov
