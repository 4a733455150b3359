#pragma once

#include <functional>

namespace ov::ui::partials {

/// The harmonic partials plot's numbers, free of widgets.

/// Power at a partial's frequency: the bin nearest `hz`, moved to a louder neighbour, refined by the parabola
/// through it and its two neighbours (neighbours taken inside the valid bins). A flat top (no curvature) is
/// the peak bin's own power.
double peakPower(const float* bins, int binCount, double binHz, double hz);

/// A bar's height as a share of the level scale: dB of `power` (−90 when not positive), from 0 up to `maxDb`.
double barShare(double power, double maxDb);

/// Nearest integer, halves to the even neighbour.
int nearest(double x);

/// The label of partial `k` (1 = fundamental) over the note `currentNote` (fractional note number): the note
/// the partial lies nearest to and how far off it is. The fundamental is the note itself (`cents` 0).
struct PartialLabel {
    int note = 0;   ///< the shown note, transposition taken off
    int cents = 0;  ///< the partial's deviation from that note (before transposition), whole cents
};
/// `temper`, when given, maps a rounded concert note to its tempered value (another temperament than equal);
/// `transposition` is taken off the named note.
PartialLabel partialLabel(int k, double currentNote, int transposition, const std::function<float(float)>& temper = {});

/// Columns of the plot: how many are drawn for a pinch factor (0..1) over the nominal count.
int usedPartials(double countScale, int numPartials);

/// A pinch of `velocity` (scale per second, positive when spreading) on the factor: fewer, wider columns as the
/// fingers spread. Kept within 0..1.
double pinchedScale(double countScale, double velocity);

/// The x of column `i` (partial i + 1) and its width, with `columnWidth` the width of one ordinary column: the
/// fundamental's column is half as wide again.
struct Column {
    double x, width;
};
Column column(int i, double left, double columnWidth);

}  // namespace ov::ui::partials
