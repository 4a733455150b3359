#include "ui/stats/DiaryDays.h"

#include <cmath>
#include <ctime>

#include "stats/WallClock.h"

namespace ov::ui {

namespace {
std::tm localParts(double t) {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(t));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}
}  // namespace

double nextLocalMidnight(double t) {
    // Half a day past the next nominal midnight lies inside the next day however long this one is.
    return localStartOfDay(localStartOfDay(t) + 1.5 * 86400.0);
}

std::vector<double> localDays(double from, double to) {
    std::vector<double> days;
    const double last = localStartOfDay(to);
    for (double d = localStartOfDay(from); d <= last; d = nextLocalMidnight(d))
        days.push_back(d);
    return days;
}

double addLocalDays(double t, int days) {
    std::tm local = localParts(t);
    local.tm_mday += days;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local));
}

int calendarDaysBetween(double a, double b) {
    // Noon to noon never straddles a midnight wrongly, whichever day the clocks change on.
    const double noonA = localStartOfDay(a) + 43200.0;
    const double noonB = localStartOfDay(b) + 43200.0;
    return static_cast<int>(std::lround((noonB - noonA) / 86400.0));
}

int localHour(double t) { return localParts(t).tm_hour; }

double startOfLocalMonth(double t) {
    std::tm local = localParts(t);
    local.tm_mday = 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local));
}

double nextLocalMonth(double t) { return startOfLocalMonth(startOfLocalMonth(t) + 40 * 86400.0); }

int localWeekday(double t) { return localParts(t).tm_wday; }

int localDayOfMonth(double t) { return localParts(t).tm_mday; }

}  // namespace ov::ui
