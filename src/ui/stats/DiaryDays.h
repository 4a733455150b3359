#pragma once

#include <vector>

namespace ov::ui {

/// Local calendar days for the practice diary. A day runs from one local midnight to the next, so a day on which
/// the clocks change lasts 23 or 25 hours. Times are seconds since 1970; days follow the C library's time zone
/// (TZ). Any thread.

/// The local midnight that starts the day after the one holding `t`.
double nextLocalMidnight(double t);
/// The starts of the local days from the day holding `from` to the day holding `to`, both included.
std::vector<double> localDays(double from, double to);
/// Whole calendar days from the day holding `a` to the day holding `b` (negative when `b` is earlier).
int calendarDaysBetween(double a, double b);
/// The day holding `t` moved by `days` calendar days (its local midnight).
double addLocalDays(double t, int days);
/// The local midnight of the 1st of the month that holds `t`, and of the month after it.
double startOfLocalMonth(double t);
double nextLocalMonth(double t);
/// The weekday at `t`, Sunday 0.
int localWeekday(double t);
/// The day of the month at `t` (1 to 31).
int localDayOfMonth(double t);
/// The local hour (0 to 23) at `t`.
int localHour(double t);

}  // namespace ov::ui
