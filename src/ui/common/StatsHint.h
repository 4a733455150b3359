#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ov::ui {

/// The quiet "Click for stats" beside a page's statistics bar. It shows until a tuning group has lasted long
/// enough for the bar to show it, goes while the bar shows a group, and comes back when a new group starts too
/// short to count. It takes no input: the bar or the area under it answers the click. Main thread only.
class StatsHint {
public:
    /// Seconds a tuning group lasts before the bar shows it.
    static constexpr double kShownAfter = 0.8;
    static constexpr double kOpacity = 0.8;

    explicit StatsHint(QWidget* parent);

    static QString text();
    QLabel* label() const { return m_label; }
    /// One step of the live display: whether the note is steady, and how long its tuning group has lasted.
    void follow(bool steady, double groupSeconds);
    /// Whether the bar is showing a group (the hint is away).
    bool groupShown() const { return m_groupShown; }
    /// Whether the page shows its statistics bar at all; the hint stays away while a group shows either way.
    void setAllowed(bool allowed);

private:
    QLabel* m_label;
    bool m_groupShown = false;
    bool m_allowed = true;
};

}  // namespace ov::ui
