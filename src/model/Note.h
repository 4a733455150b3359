#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace ov {

/// A signed distance between two notes in semitones (a transposition, a step of an exercise): any that can lie
/// between two MIDI notes, −127 … 127.
class Interval {
public:
    static constexpr int kMaxSemitones = 127;

    constexpr Interval() = default;
    /// An interval written in the program; one wider than the MIDI range doesn't compile.
    consteval Interval(int semitones) : m_semitones(semitones) {
        if (semitones < -kMaxSemitones || semitones > kMaxSemitones) throw "not an interval";
    }
    /// An interval read from a file or a setting: none for one wider than the MIDI range.
    static constexpr std::optional<Interval> checked(long long semitones) {
        if (semitones < -kMaxSemitones || semitones > kMaxSemitones) return std::nullopt;
        return Interval(Checked{}, int(semitones));
    }
    static constexpr Interval octaves(int count) { return Interval(Checked{}, clampedSemitones(12LL * count)); }

    constexpr int semitones() const { return m_semitones; }
    /// The interval within one octave, 0 … 11, upwards (a fifth down is a fourth up).
    constexpr int pitchClassStep() const { return ((m_semitones % 12) + 12) % 12; }
    constexpr Interval operator-() const { return Interval(Checked{}, -m_semitones); }
    friend constexpr auto operator<=>(const Interval&, const Interval&) = default;

private:
    struct Checked {};
    constexpr Interval(Checked, int semitones) : m_semitones(semitones) {}
    static constexpr int clampedSemitones(long long s) {
        return int(s < -kMaxSemitones ? -kMaxSemitones : s > kMaxSemitones ? kMaxSemitones : s);
    }
    int m_semitones = 0;
};

/// A key by its tonic's pitch class, 0 (C) … 11 (B). Stored keys come as a pitch class or as a note of the tonic
/// (60 for C): either reads as the pitch class, so that a transposition to a key never moves by octaves.
class Key {
public:
    constexpr Key() = default;
    /// A key written in the program, by its pitch class; one outside 0 … 11 doesn't compile.
    consteval Key(int pitchClass) : m_pitchClass(pitchClass) {
        if (pitchClass < 0 || pitchClass > 11) throw "not a pitch class";
    }
    /// A stored key or the note of a tonic, reduced to its pitch class (60 → C, −1 → B).
    static constexpr Key fromStored(long long value) { return Key(Checked{}, int(((value % 12) + 12) % 12)); }

    constexpr int pitchClass() const { return m_pitchClass; }
    /// The signature of the major key on this tonic, in fifths: −5 (D♭) … 6 (F♯); sharps are positive.
    constexpr int majorFifths() const {
        const int f = (m_pitchClass * 7) % 12;
        return f > 6 ? f - 12 : f;
    }
    /// The upward step from this key's tonic to `other`'s, 0 … 11: what moves an exercise into that key.
    constexpr Interval stepTo(Key other) const {
        return *Interval::checked(((other.m_pitchClass - m_pitchClass) % 12 + 12) % 12);
    }
    friend constexpr auto operator<=>(const Key&, const Key&) = default;

private:
    struct Checked {};
    constexpr Key(Checked, int pitchClass) : m_pitchClass(pitchClass) {}
    int m_pitchClass = 0;
};

/// A note by its MIDI number, 0 … 127 (60 is middle C, C4). It always holds a note of that range: a number read at
/// run time becomes one only through `checked` or `clamped`, and a transposition that would leave the range says so
/// instead of wrapping or turning the note into a rest.
class Note {
public:
    static constexpr int kLowest = 0;
    static constexpr int kHighest = 127;
    static constexpr int kMiddleC = 60;

    constexpr Note() = default;
    /// A note written in the program; one outside the MIDI range doesn't compile.
    consteval Note(int midi) : m_midi(std::uint8_t(midi)) {
        if (midi < kLowest || midi > kHighest) throw "not a MIDI note";
    }
    /// A note read from a file, a message or an event: none outside the MIDI range (a rest stored as −1 included)
    /// and for a value that is not a whole number.
    static constexpr std::optional<Note> checked(double midi) {
        if (!(midi >= kLowest && midi <= kHighest) || midi != double(static_cast<int>(midi))) return std::nullopt;
        return Note(Checked{}, int(midi));
    }
    /// The note nearest `midi` within the range.
    static constexpr Note clamped(long long midi) {
        return Note(Checked{}, int(midi < kLowest ? kLowest : midi > kHighest ? kHighest : midi));
    }
    /// The note of pitch class `pitchClass` (reduced mod 12) in `octave` (4 holds middle C); none outside the range.
    static constexpr std::optional<Note> inOctave(int pitchClass, int octave) {
        return checked(double((octave + 1) * 12 + ((pitchClass % 12) + 12) % 12));
    }

    constexpr int midi() const { return m_midi; }
    constexpr int pitchClass() const { return m_midi % 12; }
    /// The octave in scientific pitch notation: C4 = 60, so MIDI 0 is in octave −1.
    constexpr int octave() const { return m_midi / 12 - 1; }
    /// The note `by` away; none when that leaves the MIDI range.
    constexpr std::optional<Note> transposed(Interval by) const { return checked(double(m_midi + by.semitones())); }
    /// The distance from `other` up to this note.
    constexpr Interval since(Note other) const { return *Interval::checked(m_midi - other.m_midi); }
    friend constexpr auto operator<=>(const Note&, const Note&) = default;

private:
    struct Checked {};
    constexpr Note(Checked, int midi) : m_midi(std::uint8_t(midi)) {}
    std::uint8_t m_midi = kMiddleC;
};

}  // namespace ov
