#pragma once

#include <QString>

namespace ov::ui {

/// Durations with unit letters ("1h2m5s", "2m 5s", "45s", "2.5s").
struct DurationRatioNumberFormatter {
    static QString durationToString(double seconds);
    static QString durationToString(double seconds, bool showFractional);
    static QString durationToString(double seconds, bool showFractional, bool showSecondsWithHours);
    /// `ratio` × totalSeconds as a duration; with no total, the ratio itself ("%g").
    QString stringFromNumber(double ratio) const;
    double totalSeconds = 0;
};

/// Clock positions ("01:05", "01:05.5", "01:02:05"). A position whose shown seconds round up to a full minute
/// carries into the minutes (59.6 s shows 01:00), and full minutes into the hours.
struct PositionRatioNumberFormatter {
    static QString positionToString(double seconds, bool showFractional);
    QString stringFromNumber(double ratio) const;
    double totalSeconds = 0;
};

}  // namespace ov::ui
