#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "ui/stats/DiaryQueries.h"

namespace ov::ui {

/// The practice calendar's day grid, drawn: a week or a month that pages sideways, or (scrolling) every month
/// from the earliest date to this one stacked vertically. Each day that has practice shows its session face; a
/// chosen day, or a chosen range as one band, is marked. Weeks start on Sunday.
///
/// A tap reports the day; a drag across days reports each day it reaches and then its end (choosing a range);
/// in week and month scope a vertical drag switches between them, the arrows and the wheel page. Only days of
/// the page's own month up to today can be chosen.
class CalendarView : public QWidget {
    Q_OBJECT
public:
    enum class Scope { Week, Month };
    /// The earliest date shown: 1 January 2018 (UTC).
    static constexpr double kEarliest = 1514764800.0;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kWeekdayHeight = 18;

    explicit CalendarView(bool scrolling, QWidget* parent = nullptr);

    /// The day results to draw (null: nothing for that day), looked up by the day's local midnight.
    void setDayLookup(std::function<const CalendarDayResults*(double)> lookup) { m_lookup = std::move(lookup); }
    void setGoals(const GoalTimeInfo& goals) {
        m_goals = goals;
        m_faces.clear();  // a face grins at the goals it was drawn for
        update();
    }
    void setToday(double todayStart);
    double today() const { return m_today; }

    Scope scope() const { return m_scope; }
    void setScope(Scope scope);
    bool scrolling() const { return m_scrolling; }
    /// Shows the week or month (or, scrolling, the month) that holds `day`. Reports the page when it changed.
    void showPage(double day);
    /// The page's first day: a Sunday in week scope, the 1st in month scope (and scrolling, the top month).
    double currentPage() const { return m_page; }
    /// The first and last day drawn now.
    std::pair<double, double> visibleDays() const;
    /// The chosen days (local midnights; 0: none).
    void setSelection(double date1, double date2);
    bool isSelectable(double day, double pageMonth) const;

    /// The height the view wants at `width` (week or month, with its header), not scrolling.
    int heightForScope(int width, Scope scope) const;
    QSize sizeHint() const override;

    /// Where the day lies on screen (for tests and the tips); empty when it isn't shown.
    QRect dayRect(double day) const;
    double dayAt(QPoint p) const;

signals:
    void dayTapped(double day);
    void daySwiped(double day);
    void swipeEnded();
    void pageChanged(double firstDay);
    void scopeChangeRequested(ov::ui::CalendarView::Scope scope);
    /// The week or month now shown (its height changes with it).
    void scopeChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Month {
        double first = 0;          ///< local midnight of the 1st
        int leading = 0;           ///< blank cells before the 1st (its weekday, Sunday 0)
        std::vector<double> days;  ///< every day's local midnight
        int rows() const { return (leading + int(days.size()) + 6) / 7; }
    };
    struct Cell {
        QRectF rect;
        double day;
        double month;  ///< the 1st of the month the cell belongs to
    };
    const Month& month(double anyDay) const;
    int cellHeight() const;
    int monthBlockHeight(const Month& m) const;
    std::vector<Cell> cells() const;
    void paintCell(QPainter& p, const Cell& c) const;
    void pageBy(int steps);
    void scrollTo(double y);
    double contentHeight() const;
    QRect arrowRect(bool forward) const;

    bool m_scrolling;
    Scope m_scope = Scope::Week;
    double m_page = 0;
    double m_today = 0;
    double m_date1 = 0, m_date2 = 0;
    GoalTimeInfo m_goals;
    std::function<const CalendarDayResults*(double)> m_lookup;
    mutable std::map<double, Month> m_months;
    /// Each day's face drawn once at the cell's size: scrolling only copies them.
    mutable std::map<double, QImage> m_faces;
    std::vector<double> m_monthList;  ///< scrolling: the months from the earliest to today's
    double m_scroll = 0;              ///< scrolling: pixels from the top of the earliest month

    QPoint m_pressAt;
    double m_pressScroll = 0;
    double m_pressDay = 0;
    enum class Drag { None, Undecided, Choose, Scope, Scroll } m_drag = Drag::None;
    double m_lastSwiped = 0;
};

}  // namespace ov::ui
