#pragma once

#include <vector>

namespace QuilAudio {
struct ScaleInfo;
}

namespace ov::ui {

/// The playable range laid out as rows of 6 or 12 notes, the highest row on top, each row rising to the right.
struct NoteGridLayout {
    static constexpr double kNarrowColumn = 50;  ///< below this width a twelfth of the grid, rows hold 6
    static constexpr double kMinRowHeight = 50;

    int columns = 12;
    int rows = 1;
    int first = 0;           ///< the note at the start of the lowest row
    double rowHeight = 50;   ///< the grid scrolls when rows * rowHeight exceeds the view
    std::vector<int> notes;  ///< item -> note, items counted from the top left

    /// `width` of the grid, `viewHeight` of its scroll view, the instrument's range and the display
    /// transposition. There is always at least one row.
    static NoteGridLayout make(double width, double viewHeight, float minPitch, float maxPitch, int transpose);
    int noteOf(int item) const;
    int itemOf(int note) const;
};

/// Where a scroll that would end at `y` ends: on the nearest row boundary, halves going down.
double snapToRow(double y, double rowHeight);

/// Whether `note` belongs to `scale` on the root pitch class `root`, the way the grid marks it. A scale of fewer
/// than two entries marks nothing.
bool inScale(const QuilAudio::ScaleInfo& scale, float root, int note);

}  // namespace ov::ui
