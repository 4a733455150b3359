/*
 * Draws a calendar as one week, one month or a scrolling column of months, and turns mouse, wheel
 * and key input into page changes and signals. Days are handled as the time in seconds of their
 * local start, so that they can be compared with ==. cells() is the one source of the day layout:
 * painting, hit testing, dayRect() and visibleDays() all use it, and it works from m_page or, when
 * scrolling, from m_monthList and m_scroll. Taps and swipes are signalled without touching the
 * selection, which is set through setSelection().
 */
#include "ui/stats/CalendarView.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include "ui/kit/Accessibility.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "stats/WallClock.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/stats/DiaryDays.h"
#include "ui/stats/SessionStatsCircle.h"

namespace ov::ui {

namespace {

constexpr int kMaxCellHeight = 64;
constexpr int kMonthTitleHeight = 32;
constexpr int kDragDistance = 8;
constexpr double kNumberInset = 4;    ///< the day number from the cell's left
constexpr double kNumberHeight = 14;  ///< the band the day number takes at the top of its cell

std::tm parts(double t) {
    const std::time_t s = static_cast<std::time_t>(std::floor(t));
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

double firstOfMonth(double t) { return startOfLocalMonth(t); }
double nextMonth(double first) { return nextLocalMonth(first); }
// Ten days before the first of a month lie well inside the month before, whatever its length and
// despite a clock change: 1 April goes back to 22 March, whose month starts on 1 March.
double previousMonth(double first) { return startOfLocalMonth(startOfLocalMonth(first) - 10 * 86400.0); }
int weekday(double t) { return localWeekday(t); }
// Weekdays count from 0 for Sunday, so a Wednesday (3) goes back three days.
double weekStart(double t) { return addLocalDays(t, -weekday(t)); }
int dayOfMonth(double t) { return localDayOfMonth(t); }

QString monthTitle(double first) {
    const std::tm tm = parts(first);
    return QLocale().standaloneMonthName(tm.tm_mon + 1) + QStringLiteral(" %1").arg(tm.tm_year + 1900);
}

}  // namespace

CalendarView::CalendarView(bool scrolling, QWidget* parent) : QWidget(parent), m_scrolling(scrolling) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Table);
    setAccessibleName(tr("Calendar"));
    // Qt then doesn't clear the background, so paintEvent() must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Set before setToday(), which reads the scope to place the page.
    m_scope = scrolling ? Scope::Month : Scope::Week;
    setToday(localStartOfDay(SystemWallClock::instance().secondsSince1970()));
}

// Moves the view to today's page without emitting pageChanged, so a caller that follows the page
// has to read it afterwards.
void CalendarView::setToday(double todayStart) {
    m_today = localStartOfDay(todayStart);
    m_monthList.clear();
    // The list runs from the oldest month to today's, an order that showPage(), scrollTo() and
    // cells() depend on. The half day (43200 s) added to kEarliest is also used in pageBy() and
    // isSelectable(), and the limits agree only while it is the same in each.
    for (double m = firstOfMonth(kEarliest + 43200); m <= m_today; m = nextMonth(m))
        m_monthList.push_back(m);
    if (m_scrolling) {
        m_page = m_monthList.empty() ? firstOfMonth(m_today) : m_monthList.back();
        m_scroll = std::max(0.0, contentHeight() - height());
    } else {
        m_page = m_scope == Scope::Week ? weekStart(m_today) : firstOfMonth(m_today);
    }
    update();
}

const CalendarView::Month& CalendarView::month(double anyDay) const {
    const double first = firstOfMonth(anyDay);
    auto it = m_months.find(first);
    if (it != m_months.end()) return it->second;
    Month m;
    m.first = first;
    // The empty slots before the first day: a month that starts on a Wednesday has three, and its
    // first day stands in slot 3.
    m.leading = weekday(first);
    // Stepping by local midnights and not by 86400 s keeps each entry at the start of its day
    // across clock changes, when a day lasts 23 or 25 hours.
    for (double d = first, end = nextMonth(first); d < end; d = nextLocalMidnight(d))
        m.days.push_back(d);
    return m_months.emplace(first, std::move(m)).first->second;
}

void CalendarView::setScope(Scope scope) {
    if (m_scrolling || scope == m_scope) return;
    m_scope = scope;
    // The page keeps the chosen day (or today) in sight.
    const double anchor = m_date2 > 0 ? m_date2 : m_date1 > 0 ? m_date1 : m_today;
    // Going to a week, the anchor counts if it lies within 31 days of the page's start. From March
    // with the 18th chosen the view goes to the week of the 18th; with a day in May chosen it goes
    // to the week of 1 March.
    const double inPage =
        scope == Scope::Week ? (m_page <= anchor && anchor < addLocalDays(m_page, 31) ? anchor : m_page) : m_page;
    m_page = scope == Scope::Week ? weekStart(inPage) : firstOfMonth(inPage);
    updateGeometry();
    update();
    emit scopeChanged();
    emit pageChanged(m_page);
}

void CalendarView::showPage(double day) {
    if (m_scrolling) {
        const double first = firstOfMonth(day);
        double y = 0;
        // Adds up the heights of the months before the wanted one, which brings its title to the
        // top of the view. For a day past the last month the sum is the whole content, and
        // scrollTo() clamps it.
        for (double m : m_monthList) {
            if (m >= first) break;
            y += monthBlockHeight(month(m));
        }
        scrollTo(y);
        return;
    }
    const double page = m_scope == Scope::Week ? weekStart(day) : firstOfMonth(day);
    if (page == m_page) return;
    m_page = page;
    update();
    emit pageChanged(m_page);
}

void CalendarView::pageBy(int steps) {
    // Steps are taken on a copy, so that several of them give one pageChanged, and none if the
    // limits leave the page where it was.
    double page = m_page;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (m_scope == Scope::Week)
            page = addLocalDays(page, steps > 0 ? 7 : -7);
        else
            page = steps > 0 ? nextMonth(page) : previousMonth(page);
    }
    // Never past today's page, nor before the earliest date.
    const double last = m_scope == Scope::Week ? weekStart(m_today) : firstOfMonth(m_today);
    const double first = m_scope == Scope::Week ? weekStart(kEarliest + 43200) : firstOfMonth(kEarliest + 43200);
    page = std::clamp(page, first, last);
    if (page == m_page) return;
    m_page = page;
    update();
    emit pageChanged(m_page);
}

std::pair<double, double> CalendarView::visibleDays() const {
    // When scrolling, a month partly in view contributes all its days, so the range can reach
    // beyond what is on screen.
    const std::vector<Cell> all = cells();
    if (all.empty()) return {m_page, m_page};
    double lo = all.front().day, hi = all.front().day;
    for (const Cell& c : all)
        lo = std::min(lo, c.day), hi = std::max(hi, c.day);
    return {lo, hi};
}

void CalendarView::setSelection(double date1, double date2) {
    // 0 stands for no date. Reducing the dates to the start of their day lets paintCell() compare
    // them with ==; the two may come in either order, since paintCell() sorts them.
    m_date1 = date1 > 0 ? localStartOfDay(date1) : 0;
    m_date2 = date2 > 0 ? localStartOfDay(date2) : 0;
    update();
}

bool CalendarView::isSelectable(double day, double pageMonth) const {
    // pageMonth is compared exactly, so it must be the start of a month as firstOfMonth() gives
    // it.
    return day <= m_today && day >= localStartOfDay(kEarliest + 43200) && firstOfMonth(day) == pageMonth;
}

// A width of 350 gives 50; 210 gives 30, raised to 36; 700 gives 100, cut to 64.
int CalendarView::cellHeight() const { return std::clamp(width() / 7, 36, kMaxCellHeight); }

int CalendarView::monthBlockHeight(const Month& m) const { return kMonthTitleHeight + m.rows() * cellHeight(); }

int CalendarView::heightForScope(int w, Scope scope) const {
    // The same formula as cellHeight(), but for a width the widget may not have yet. The two must
    // stay alike, or the height asked for won't fit the rows drawn.
    const int cell = std::clamp(w / 7, 36, kMaxCellHeight);
    return kHeaderHeight + kWeekdayHeight + (scope == Scope::Week ? 1 : month(m_page).rows()) * cell;
}

QSize CalendarView::sizeHint() const {
    const int w = std::max(width(), 320);
    return {w, m_scrolling ? 480 : heightForScope(w, m_scope)};
}

double CalendarView::contentHeight() const {
    double h = 0;
    for (double m : m_monthList)
        h += monthBlockHeight(month(m));
    return h;
}

void CalendarView::scrollTo(double y) {
    const double top = kWeekdayHeight;
    // The weekday strip covers the top of the view, so the months have that much less height to
    // show in.
    const double limit = std::max(0.0, contentHeight() - (height() - top));
    y = std::clamp(y, 0.0, limit);
    // No signal and no repaint for an unchanged offset; resizeEvent() gets past this by setting
    // m_scroll to -1 first.
    if (y == m_scroll) return;
    m_scroll = y;
    // The page is the month at the top of the view.
    double at = 0;
    double page = m_monthList.empty() ? m_page : m_monthList.front();
    for (double m : m_monthList) {
        const double h = monthBlockHeight(month(m));
        // The first month whose lower edge lies below the offset. With months 300 and 350 high and
        // an offset of 320, the first ends at 300 and is passed, the second ends at 650 and
        // becomes the page.
        if (at + h > m_scroll) {
            page = m;
            break;
        }
        at += h;
    }
    update();
    if (page != m_page) {
        m_page = page;
        emit pageChanged(m_page);
    }
}

std::vector<CalendarView::Cell> CalendarView::cells() const {
    std::vector<Cell> out;
    // Columns have fractional widths so that seven of them fill the widget exactly; rows have
    // whole heights.
    const double cw = width() / 7.0;
    const int ch = cellHeight();
    if (m_scrolling) {
        double y = kWeekdayHeight - m_scroll;
        for (double first : m_monthList) {
            const Month& m = month(first);
            const double h = monthBlockHeight(m);
            // Months outside the view add no cells, but their heights still count towards y.
            if (y + h >= kWeekdayHeight && y < height()) {
                for (int i = 0; i < int(m.days.size()); ++i) {
                    // The 15th (i = 14) of a month with three leading slots gets slot 17: column
                    // 3, row 2.
                    const int slot = m.leading + i;
                    out.push_back({QRectF((slot % 7) * cw, y + kMonthTitleHeight + (slot / 7) * ch, cw, ch),
                                   m.days[std::size_t(i)], m.first});
                }
            }
            y += h;
            if (y > height()) break;
        }
        return out;
    }
    const double top = kHeaderHeight + kWeekdayHeight;
    if (m_scope == Scope::Week) {
        double d = m_page;
        // In a week that spans two months each day carries its own month.
        for (int i = 0; i < 7; ++i, d = nextLocalMidnight(d))
            out.push_back({QRectF(i * cw, top, cw, ch), d, firstOfMonth(d)});
        return out;
    }
    const Month& m = month(m_page);
    for (int i = 0; i < int(m.days.size()); ++i) {
        const int slot = m.leading + i;
        out.push_back({QRectF((slot % 7) * cw, top + (slot / 7) * ch, cw, ch), m.days[std::size_t(i)], m.first});
    }
    return out;
}

QRect CalendarView::dayRect(double day) const {
    const double d = localStartOfDay(day);
    for (const Cell& c : cells())
        if (c.day == d) return c.rect.toRect();
    return {};
}

double CalendarView::dayAt(QPoint p) const {
    for (const Cell& c : cells())
        if (c.rect.contains(p)) return c.day;
    // 0 means no day here; the mouse handlers test for it with > 0.
    return 0;
}

QRect CalendarView::arrowRect(bool forward) const {
    const int side = metrics::kTouch;
    return forward ? QRect(width() - side, 0, side, kHeaderHeight) : QRect(0, 0, side, kHeaderHeight);
}

void CalendarView::paintCell(QPainter& p, const Cell& c) const {
    const QRectF r = c.rect.adjusted(1, 1, -1, -1);
    // The selection: one day rounded all round, a range as one band rounded at its two ends.
    double lo = m_date1, hi = m_date2;
    if (lo > 0 && hi > 0 && hi < lo) std::swap(lo, hi);
    // 0 is unselected, 1 a single day, 2 the first day of a range, 3 one inside it and 4 its last.
    int type = 0;
    if (lo > 0 && hi == 0) {
        type = c.day == lo ? 1 : 0;
    } else if (lo > 0) {
        type = c.day == hi ? 4 : c.day == lo ? 2 : (c.day > lo && c.day < hi) ? 3 : 0;
    }
    if (type != 0) {
        QPainterPath band;
        const double rad = 6;
        QRectF b = c.rect;
        if (type == 1) {
            band.addRoundedRect(b.adjusted(1, 1, -1, -1), rad, rad);
        } else {
            // Round the outer end(s), square the joined side(s).
            band.addRoundedRect(b.adjusted(type == 2 ? 1 : -rad, 1, type == 4 ? -1 : rad, -1), rad, rad);
            // The band was drawn 6 wider than the cell on each joined side, so cutting it at the
            // cell's edge removes the rounded corners there and neighbouring days meet in a
            // straight line.
            QPainterPath clip;
            clip.addRect(b);
            band = band.intersected(clip);
        }
        p.fillPath(band, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.8f));
    }
    QFont f = font();
    f.setPixelSize(metrics::kCaptionSize);
    f.setBold(c.day == m_today);
    if (m_lookup) {
        if (const CalendarDayResults* d = m_lookup(c.day); d && d->sessions.count > 0) {
            // The face keeps clear of the day's number: in a cell too narrow for both side by side it stands
            // below the number.
            QRectF face = r;
            // The face is reckoned as a centred square, with half the spare width on each side. In
            // a cell of 48 by 48 nothing is spare, so the face moves down by 14 and keeps 34 of
            // height.
            const double side = std::min(r.width(), r.height());
            const double number = kNumberInset + QFontMetricsF(f).horizontalAdvance(QStringLiteral("00"));
            if ((r.width() - side) / 2 < number) face.setTop(r.top() + kNumberHeight);
            // Faces are kept by day and drawn again when their pixel size changes. New results for
            // a day are not noticed here: its entry must be dropped before they can show.
            QImage& image = m_faces[c.day];
            const qreal dpr = devicePixelRatioF();
            const QSize px = (face.size() * dpr).toSize();
            if (image.size() != px) {
                image = QImage(px, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                // A new QImage holds uninitialised pixels.
                image.fill(Qt::transparent);
                QPainter ip(&image);
                SessionFace painted;
                painted.goals = m_goals;
                painted.setup(d->sessions, d->metronome, d->recordings, &d->toneGen);
                painted.paint(ip, QRectF(QPointF(0, 0), face.size()));
            }
            p.drawImage(face.topLeft(), image);
        }
    }
    const bool today = c.day == m_today;
    const bool future = c.day > m_today;
    QColor text = today ? QColor::fromRgbF(1.0f, 0.5f, 0.5f) : QColor::fromRgbF(1, 1, 1, 0.8f);
    if (future) text.setAlphaF(0.3f);
    p.setFont(f);
    p.setPen(text);
    p.drawText(QRectF(r.left() + kNumberInset, r.top() + 1, r.width() - kNumberInset, kNumberHeight),
               Qt::AlignLeft | Qt::AlignTop, QString::number(dayOfMonth(c.day)));
}

void CalendarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor heading = QColor::fromRgbF(0.6f, 0.8f, 1.0f);
    QFont f = font();
    if (!m_scrolling) {
        f.setPixelSize(metrics::kBodySize);
        f.setBold(true);
        p.setFont(f);
        p.setPen(heading);
        // The fourth day decides the title, since its month holds at least four of the seven days:
        // a week from 29 March to 4 April is titled April.
        const double shown = m_scope == Scope::Week ? addLocalDays(m_page, 3) : m_page;
        p.drawText(QRect(0, 0, width(), kHeaderHeight), Qt::AlignCenter, monthTitle(firstOfMonth(shown)));
        const double last = m_scope == Scope::Week ? weekStart(m_today) : firstOfMonth(m_today);
        paintIcon(p, Icon::Back, arrowRect(false), m_page > weekStart(kEarliest + 43200) ? heading : colors::kCaption);
        paintIcon(p, Icon::Forward, arrowRect(true),
                  m_page < last ? heading : QColor(heading.red(), heading.green(), heading.blue(), 60));
    }
    for (const Cell& c : cells())
        paintCell(p, c);
    if (m_scrolling) {
        // Month titles above their first rows.
        double y = kWeekdayHeight - m_scroll;
        f.setPixelSize(metrics::kBodySize);
        f.setBold(true);
        p.setFont(f);
        p.setPen(heading);
        for (double first : m_monthList) {
            const double h = monthBlockHeight(month(first));
            if (y + h >= 0 && y < height())
                p.drawText(QRectF(8, y, width() - 16, kMonthTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           monthTitle(first));
            y += h;
        }
    }
    // Weekday names, Sunday first.
    const int top = m_scrolling ? 0 : kHeaderHeight;
    // Drawn after the cells and month titles, to cover those that have scrolled up under the
    // strip.
    if (m_scrolling) p.fillRect(QRect(0, 0, width(), kWeekdayHeight), Qt::black);
    f.setPixelSize(11);
    f.setBold(false);
    p.setFont(f);
    p.setPen(heading);
    const double cw = width() / 7.0;
    for (int i = 0; i < 7; ++i) {
        // Qt numbers the days from Monday = 1 to Sunday = 7, so column 0 asks for 7 and the others
        // for their own index.
        const int qtDay = i == 0 ? 7 : i;
        p.drawText(QRectF(i * cw, top, cw, kWeekdayHeight), Qt::AlignCenter,
                   QLocale().dayName(qtDay, QLocale::ShortFormat));
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4);
}

void CalendarView::mousePressEvent(QMouseEvent* e) {
    m_pressAt = e->position().toPoint();
    m_pressScroll = m_scroll;
    m_pressDay = dayAt(m_pressAt);
    m_drag = Drag::Undecided;
    m_lastSwiped = 0;
    if (!m_scrolling && e->position().y() < kHeaderHeight) {
        if (arrowRect(false).contains(m_pressAt)) pageBy(-1);
        if (arrowRect(true).contains(m_pressAt)) pageBy(1);
        // The press is used up by the header, so its release can't count as a tap on a day.
        m_drag = Drag::None;
    }
}

void CalendarView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint d = e->position().toPoint() - m_pressAt;
    // The kind of drag is settled once, at 8 pixels, and holds until the release.
    if (m_drag == Drag::Undecided && d.manhattanLength() >= kDragDistance) {
        // When scrolling, a swipe over days has to be more than twice as wide as high: a move of
        // (20, 9) chooses, (20, 12) scrolls. On a single page (20, 12) still chooses.
        if (m_scrolling)
            m_drag = std::abs(d.x()) > std::abs(d.y()) * 2 ? Drag::Choose : Drag::Scroll;
        else
            m_drag = std::abs(d.y()) > std::abs(d.x()) ? Drag::Scope : Drag::Choose;
        // The pointer may have left the pressed day by now, so that day is reported first.
        if (m_drag == Drag::Choose && m_pressDay > 0) {
            m_lastSwiped = m_pressDay;
            emit daySwiped(m_pressDay);
        }
    }
    if (m_drag == Drag::Scroll) scrollTo(m_pressScroll - d.y());
    if (m_drag == Drag::Choose) {
        const double day = dayAt(e->position().toPoint());
        // Reports a day when the pointer enters it, not on each move within it. Days jumped over
        // between two mouse events are not reported.
        if (day > 0 && day != m_lastSwiped) {
            m_lastSwiped = day;
            emit daySwiped(day);
        }
    }
}

void CalendarView::mouseReleaseEvent(QMouseEvent* e) {
    const Drag drag = m_drag;
    // Cleared before any signal goes out, so that a slot finds no drag under way.
    m_drag = Drag::None;
    if (drag == Drag::Undecided) {
        const double day = dayAt(e->position().toPoint());
        if (day > 0 && day == m_pressDay) emit dayTapped(day);
    } else if (drag == Drag::Choose) {
        emit swipeEnded();
    } else if (drag == Drag::Scope) {
        const int dy = e->position().toPoint().y() - m_pressAt.y();
        // A slot may change m_scope during this signal; the opposite signs of dy keep the next
        // line from asking for the week again.
        if (m_scope == Scope::Week && dy > 0) emit scopeChangeRequested(Scope::Month);
        if (m_scope == Scope::Month && dy < 0) emit scopeChangeRequested(Scope::Week);
    }
}

void CalendarView::wheelEvent(QWheelEvent* e) {
    if (m_scrolling) {
        // A usual wheel notch of 120 units scrolls 60 pixels.
        scrollTo(m_scroll - e->angleDelta().y() / 2.0);
        e->accept();
        return;
    }
    const int steps = e->angleDelta().y() != 0 ? e->angleDelta().y() : -e->angleDelta().x();
    // Just the sign counts: each event turns one page, however large its delta.
    if (steps != 0) pageBy(steps > 0 ? -1 : 1);
    e->accept();
}

void CalendarView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_PageUp:
            m_scrolling ? scrollTo(m_scroll - (e->key() == Qt::Key_PageUp ? height() : cellHeight())) : pageBy(-1);
            return;
        case Qt::Key_Right:
        case Qt::Key_PageDown:
            m_scrolling ? scrollTo(m_scroll + (e->key() == Qt::Key_PageDown ? height() : cellHeight())) : pageBy(1);
            return;
        case Qt::Key_Up:
            // On a single page Up asks for the week and Down for the month, the same directions as
            // the vertical drag.
            m_scrolling ? scrollTo(m_scroll - cellHeight()) : emit scopeChangeRequested(Scope::Week);
            return;
        case Qt::Key_Down:
            m_scrolling ? scrollTo(m_scroll + cellHeight()) : emit scopeChangeRequested(Scope::Month);
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

void CalendarView::resizeEvent(QResizeEvent*) {
    // The cached faces were drawn for the old cell size.
    m_faces.clear();
    if (m_scrolling) {
        const double keep = m_scroll;
        // An offset that scrollTo() can never clamp to, so it doesn't return early. Row heights
        // follow the width, and the limit and the month at the top must be worked out again even
        // for the same offset.
        m_scroll = -1;
        scrollTo(keep);
    }
}

}  // namespace ov::ui
