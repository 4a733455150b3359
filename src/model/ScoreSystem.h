#pragma once

#include <cstddef>
#include <vector>

#include "model/EngravedScore.h"
#include "model/ScoreCurves.h"
#include "model/ScoreEmitter.h"
#include "model/ScoreMeasures.h"

namespace ov::score::layout {

/// The measures one system holds, as the line breaker chose them.
struct SystemPlan {
    std::size_t first = 0, last = 0;  // measures [first, last)
    bool time = false;
};

/// Engraves one system after another: the header, the measures placed along the width (the springs stretched to
/// fill it when justified, an overlong line compressed only down to their minima), bar lines, clef and key changes,
/// the notes, rests, stems, beams and tuplets, the staff, and what sounds where. Each note's place is kept in
/// `placed` for the ties and slurs drawn once every system is laid out.
class SystemBuilder {
public:
    SystemBuilder(std::vector<Measure>& measures, std::vector<PlacedNote>& placed)
        : m_measures(measures), m_placed(placed) {}

    EngravedSystem build(const SystemPlan& plan, int systemIndex, double width, bool justify);

private:
    /// The springs' stretch that makes the plan's measures fill `width`.
    double stretch(const SystemPlan& plan, double headerEnd, double courtesy, double width) const;
    /// Gives the measure's columns their x from `x`, draws what follows them up to the bar line; returns its end.
    double placeMeasure(Emitter& e, Measure& m, bool firstInLine, double x, double k);
    void drawMeasure(Emitter& e, EngravedSystem& sys, Measure& m, std::size_t mi, double start, double end,
                     int systemIndex);
    void placeNotes(const Chord& c, const Column& col, const Measure& m, std::size_t mi, int systemIndex);

    std::vector<Measure>& m_measures;
    std::vector<PlacedNote>& m_placed;
};

}  // namespace ov::score::layout
