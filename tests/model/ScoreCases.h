#pragma once

// Exercises whose scores are looked at and read back by an independent reader: a C major scale by the circle of
// fifths, D major with naturals, B♭ minor, triplets, ties over bar lines, and a melody in the bass, alto and tenor
// clefs.

#include <initializer_list>
#include <string>
#include <vector>

#include "model/ScoreConversion.h"

namespace ov::testing {

struct ScoreCase {
    std::string name;
    ScoreSource source;
    MusicXMLConversionOptions options;
};

inline void addNote(ScoreSource& s, double beat, float note, double length) {
    QuilAudio::DroneNote n;
    n.note = note;
    n.lenBeat = length;
    s.sequence.events.emplace(QuilAudio::DroneNotePos{0, beat}, n);
}

/// One note (or, below 0, a rest) at a beat from the start, with its length in beats.
struct NoteAt {
    double beat;
    float note;
    double len;
};

/// An exercise of these notes in beats from the start.
inline ScoreSource sourceOf(std::initializer_list<NoteAt> notes, int rootKey = 0) {
    ScoreSource s;
    s.rootKey = rootKey;
    s.sequence.pos_mode = 1;
    for (const auto& n : notes)
        addNote(s, n.beat, n.note, n.len);
    return s;
}

inline std::vector<ScoreCase> scoreCases() {
    std::vector<ScoreCase> out;
    auto make = [&](std::string name, int rootKey, int clef, int repeats) -> ScoreCase& {
        ScoreCase c;
        c.name = std::move(name);
        c.source.rootKey = rootKey;
        c.source.sequence.pos_mode = 1;
        c.options.title = c.name;
        c.options.clefType = clef;
        c.options.repeats = repeats;
        out.push_back(std::move(c));
        return out.back();
    };
    {
        // Two octaves up and down in eighths, ending on a half note, moving by fifths.
        auto& c = make("C major scale", 0, 0, 4);
        static constexpr int steps[] = {0, 2, 4, 5, 7, 9, 11};
        std::vector<int> notes;
        for (int i = 0; i < 15; ++i)
            notes.push_back(60 + 12 * (i / 7) + steps[i % 7]);
        for (int i = 13; i >= 0; --i)
            notes.push_back(notes[std::size_t(i)]);
        double beat = 0;
        for (std::size_t i = 0; i + 1 < notes.size(); ++i, beat += 0.5)
            addNote(c.source, beat, float(notes[i]), 0.5);
        addNote(c.source, beat, float(notes.back()), 2);
        c.source.sequence.auto_trans_mode = 3;
        c.source.sequence.auto_trans_value = 1;
    }
    {
        // D major with the F natural of the mixolydian turn, a dotted rhythm and a tie.
        auto& c = make("D major", 2, 1, 2);
        const double b[] = {0, 1, 1.5, 2, 3, 4, 4.5, 5, 5.5, 6, 7.5, 8, 9, 10, 12};
        const float n[] = {62, 66, 65, 64, 65, 66, 67, 69, 71, 73, 74, 77, 76, 74, 74};
        const double l[] = {1, 0.5, 0.5, 1, 1, 0.5, 0.5, 0.5, 0.5, 1.5, 0.5, 1, 1, 2, 4};
        for (int i = 0; i < 15; ++i)
            addNote(c.source, b[i], n[i], l[i]);
    }
    {
        // B♭ harmonic minor, up and down, with its A natural.
        auto& c = make("B-flat minor", 10, 1, 1);
        c.source.sequence.keys[QuilAudio::DroneNotePos{0, 0}] = QuilAudio::DroneKey{10, false, true, 0};
        const float n[] = {58, 60, 61, 63, 65, 66, 69, 70, 69, 66, 65, 63, 61, 60, 58};
        for (int i = 0; i < 14; ++i)
            addNote(c.source, i * 0.5, n[i], 0.5);
        addNote(c.source, 7, n[14], 1);
        addNote(c.source, 8, 70, 2);
        addNote(c.source, 10, 73, 1);
        addNote(c.source, 11, 77, 1);
    }
    {
        // Triplet eighths, a quarter triplet and sextuplet sixteenths.
        auto& c = make("Triplets", 7, 1, 1);
        for (int i = 0; i < 6; ++i)
            addNote(c.source, i / 3.0, float(67 + (i % 3) * 2), 1.0 / 3);
        for (int i = 0; i < 3; ++i)
            addNote(c.source, 2 + i * 2.0 / 3, float(74 - 2 * i), 2.0 / 3);
        for (int i = 0; i < 6; ++i)
            addNote(c.source, 4 + i / 6.0, float(67 + i), 1.0 / 6);
        addNote(c.source, 5, 74, 1);
        addNote(c.source, 6, 71, 2);
    }
    {
        // Notes over one and two bar lines, and a chord over the bar.
        auto& c = make("Ties over bars", 0, 1, 1);
        addNote(c.source, 0, 60, 1);
        addNote(c.source, 1, 64, 1);
        addNote(c.source, 2, 67, 4);
        addNote(c.source, 6, 72, 7);
        addNote(c.source, 13, 74, 2);
        addNote(c.source, 15, 71, 3);
        addNote(c.source, 15, 67, 3);
        addNote(c.source, 18, 69, 2);
    }
    // One melody in the three other clefs.
    const struct {
        const char* name;
        int clef;
        int base;
    } clefs[] = {{"Bass clef", 2, 43}, {"Alto clef", 3, 53}, {"Tenor clef", 4, 50}};
    for (const auto& k : clefs) {
        auto& c = make(k.name, 0, k.clef, 1);
        const int m[] = {0, 2, 4, 5, 7, 5, 4, 2, 0, 4, 7, 12, 7, 4, 0};
        for (int i = 0; i < 14; ++i)
            addNote(c.source, i * 0.5, float(k.base + m[i]), 0.5);
        addNote(c.source, 7, float(k.base + m[14]), 1);
        addNote(c.source, 8, float(k.base + 12), 4);
    }
    return out;
}

}  // namespace ov::testing
