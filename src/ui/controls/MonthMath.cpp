/*
 * Works out month bounds, month shifts and inclusive range checks on QDateTime values.
 */
#include "ui/controls/MonthMath.h"

namespace ov::ui {

QDateTime startOfMonth(const QDateTime& date) {
    const QDate d = date.date();
    return QDate(d.year(), d.month(), 1).startOfDay();
}

// One second before the next month starts: 31 January moves to the end of February, then to 1
// February, then back to 31 January 23:59:59.
QDateTime endOfMonth(const QDateTime& date) { return startOfMonth(addMonths(date, 1)).addSecs(-1); }

QDateTime addMonths(const QDateTime& date, int months) { return date.addMonths(months); }

bool isBetween(const QDateTime& date, const QDateTime& start, const QDateTime& end) {
    if (date < start) return false;
    return !(date > end);
}

}  // namespace ov::ui
