#pragma once

#include <QDateTime>

namespace ov::ui {

/// Month arithmetic in the local calendar and time zone, for the practice calendar. Any thread.
QDateTime startOfMonth(const QDateTime& date);
/// The last second of the month.
QDateTime endOfMonth(const QDateTime& date);
/// Calendar months; a day the target month lacks becomes its last day (31 January + 1 → end of February).
QDateTime addMonths(const QDateTime& date, int months);
/// Both ends count as inside.
bool isBetween(const QDateTime& date, const QDateTime& start, const QDateTime& end);

}  // namespace ov::ui
