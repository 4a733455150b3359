#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/NotationMetrics.h"
#include "model/Score.h"

/// A score's measures as the engraver sees them before any x is known: columns by onset, the chords of each lane
/// with their heads, stems, beam groups and accidentals, and each column's extents and springs.
namespace ov::score::layout {

struct Head {
    int p = 0;
    double dx = 0;  ///< left edge, relative to the column's reference x
    std::size_t note = 0;
};

struct Accidental {
    int p = 0;
    Glyph glyph = Glyph::Natural;
    double x = 0;  ///< left edge, relative to the column's reference x
};

/// The notes of one lane at one onset: a chord, a single note or a rest.
struct Chord {
    int lane = 0;
    bool rest = false;
    bool measureRest = false;
    NoteType type = NoteType::Quarter;
    bool dotted = false;
    Divisions duration = 0;
    std::vector<std::size_t> notes;
    std::vector<Head> heads;  ///< by p, ascending
    std::vector<Accidental> accidentals;
    Glyph head = Glyph::BlackHead;
    double headWidth = 0;
    int stemDir = 0;  ///< +1 up, −1 down, 0 none
    BeamMark beam = BeamMark::None;
    int beamGroup = -1;
    // Set when the system is laid out.
    double stemX = 0, tipY = 0;
};

struct Column {
    Divisions onset = 0, delta = 0;
    std::vector<Chord> chords;
    double left = 0, right = 0;  ///< extents around the reference x
    double x = 0;                ///< reference x in the system (spaces)
    double spring = 0;           ///< natural spring after it
    double minSpring = 0;
};

struct Measure {
    const ScoreMeasure* src = nullptr;
    std::vector<Column> columns;
    ClefKind clef = ClefKind::Treble;
    int fifths = 0;
    bool keyChange = false;
    int oldFifths = 0;
    std::optional<ClefKind> clefChangeAfter;  ///< the next measure changes to this clef
    double fixedTail = 0;                     ///< change clef and barline
    bool wholeRest = false;
};

/// Every measure of the score, with the clef and key in force and the changes between them. The measures point
/// into `score`, which must outlive them.
std::vector<Measure> buildMeasures(const Score& score);

}  // namespace ov::score::layout
