/*
 * Turns seconds into text, either as durations with unit letters or as clock positions. Both
 * formatters scale a ratio by totalSeconds and hand the result to their static functions.
 * Durations are split first and mostly cut to whole units, while positions are rounded first and
 * then split.
 */
#include "ui/controls/Formatters.h"

#include <QCoreApplication>

#include <cmath>

namespace ov::ui {

namespace {

QString unit(const char* letter) { return QCoreApplication::translate("Formatters", letter); }

struct Split {
    int h, m;
    float s;
};

// Each field is what the larger one leaves over: 3725.5 gives 1, 2 and 5.5.
Split split(double x) {
    Split r;
    r.h = int(std::trunc(x / 3600.0));
    r.m = int(std::fmod(std::trunc(x / 60.0), 60.0));
    r.s = std::fmod(float(x), 60.0f);
    return r;
}

}  // namespace

QString DurationRatioNumberFormatter::durationToString(double seconds) {
    return durationToString(seconds, true, false);
}

QString DurationRatioNumberFormatter::durationToString(double seconds, bool showFractional) {
    return durationToString(seconds, showFractional, false);
}

QString DurationRatioNumberFormatter::durationToString(double x, bool fractional, bool secondsWithHours) {
    const Split t = split(x);
    const QString h = unit("h"), m = unit("m"), s = unit("s");
    if (t.h >= 1) {
        if (secondsWithHours)
            return QStringLiteral("%1%2%3%4%5%6").arg(t.h).arg(h).arg(t.m).arg(m).arg(int(t.s)).arg(s);
        // Seconds are left out here: 3725 reads "1h 2m", or "1h2m5s" when they are asked for.
        return QStringLiteral("%1%2 %3%4").arg(t.h).arg(h).arg(t.m).arg(m);
    }
    if (t.m >= 1) return QStringLiteral("%1%2 %3%4").arg(t.m).arg(m).arg(int(t.s)).arg(s);
    // Tenths appear only up to 3 s: 2.5 reads "2.5s", but 3.7 reads "3s".
    if (t.s > 3 || !fractional) return QStringLiteral("%1%2").arg(int(t.s)).arg(s);
    return QString::asprintf("%.1f", double(t.s)) + s;
}

QString DurationRatioNumberFormatter::stringFromNumber(double ratio) const {
    if (totalSeconds <= 0) return QString::asprintf("%g", ratio);
    return durationToString(ratio * totalSeconds);
}

QString PositionRatioNumberFormatter::positionToString(double x, bool fractional) {
    // Round to what is shown first, so that the seconds field never reads 60.
    const double rounded = fractional ? std::nearbyint(x * 10.0) / 10.0 : std::nearbyint(x);
    // Splitting the magnitude keeps every field positive; the sign is put in front afterwards.
    const double mag = std::abs(rounded);
    const int h = int(mag / 3600.0);
    const int m = int(std::fmod(std::trunc(mag / 60.0), 60.0));
    const double s = mag - 3600.0 * h - 60.0 * m;
    // Taken from the rounded value, so -0.3 without tenths reads "00:00" and not "-00:00".
    const QString sign = rounded < 0 ? QStringLiteral("-") : QString();
    if (h >= 1) {
        // The width of 4 counts the point and the tenth, so 5.5 is padded to "05.5".
        if (fractional) return sign + QString::asprintf("%02d:%02d:%04.1f", h, m, s);
        return sign + QString::asprintf("%02d:%02d:%02d", h, m, int(std::lround(s)));
    }
    if (fractional) return sign + QString::asprintf("%02d:%04.1f", m, s);
    return sign + QString::asprintf("%02d:%02d", m, int(std::lround(s)));
}

QString PositionRatioNumberFormatter::stringFromNumber(double ratio) const {
    if (totalSeconds <= 0) return QString::asprintf("%g", ratio);
    return positionToString(ratio * totalSeconds, false);
}

}  // namespace ov::ui
