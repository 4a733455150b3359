/*
 * Computes which note lies at each place of the grid, and where its scrolling comes to rest.
 */
#include "ui/sounds/NoteGridLayout.h"

#include <algorithm>
#include <cmath>

#include "quilaudio/theory/ScaleInfo.h"

namespace ov::ui {

// For 600 wide and pitches 40 to 76 untransposed there are 12 columns, the lowest row starts at 36
// and the top is 84, giving 4 rows with note 72 at the top left.
NoteGridLayout NoteGridLayout::make(double width, double viewHeight, float minPitch, float maxPitch, int transpose) {
    NoteGridLayout g;
    g.columns = width / 12 < kNarrowColumn ? 6 : 12;
    const int c = g.columns;
    const int lo = int(minPitch) - transpose, hi = int(maxPitch) - transpose;
    g.first = (lo / c) * c;
    const double top = c * std::ceil(double(hi) / c);
    // An empty or inverted range still gets a row, so nothing divides by zero.
    g.rows = std::max(1, int(std::ceil((top - g.first) / c)));
    g.rowHeight = viewHeight / g.rows;
    // Rows too low are stretched so that a whole number fills the view: 4 rows in 170 pixels would
    // be 42.5 high, so 3 are shown at about 56.7 and the grid scrolls.
    if (g.rowHeight <= kMinRowHeight) g.rowHeight = viewHeight / std::max(std::floor(viewHeight / kMinRowHeight), 1.0);
    g.notes.resize(size_t(c * g.rows));
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < c; ++j)
            g.notes[size_t(i * c + j)] = g.first + (g.rows - 1 - i) * c + j;
    return g;
}

int NoteGridLayout::noteOf(int item) const { return item >= 0 && item < int(notes.size()) ? notes[size_t(item)] : 60; }

int NoteGridLayout::itemOf(int note) const {
    const auto it = std::find(notes.begin(), notes.end(), note);
    return it == notes.end() ? -1 : int(it - notes.begin());
}

double snapToRow(double y, double rowHeight) {
    if (rowHeight <= 0) return y;
    // With rows of 50, 74 ends at 50 and 75 at 100.
    return rowHeight * (std::floor((y - rowHeight / 2) / rowHeight) + 1);
}

bool inScale(const QuilAudio::ScaleInfo& scale, float root, int note) {
    if (scale.size() < 2) return false;
    return std::lrint(scale.nearestScaleNote(root, float(note))) == note;
}

}  // namespace ov::ui
