#pragma once

#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

namespace QuilAudio {
struct TunerState;
}

namespace ov::ui {

class PitchStatsBar;
class StatsHint;
struct NoteReading;

/// The sounds page's line that follows the tuning group in progress: the bar of its in-tune, out-of-tune and
/// far-out shares and, at its right, the group's seconds. A group shows once it has lasted `kShownSeconds`; a new
/// one too short to count dims the line again, and between notes the last group stays, dimmed. While no group shows,
/// "Click for stats" stands on the dimmed bar. A tap on the bar calls `tapped` (the statistics menu), holding it
/// opens its options through `holdOptions`. Its widgets are the page's children. Main thread only.
class TuningGroupLine {
public:
    static constexpr double kShownSeconds = 0.8;
    static constexpr double kHoldSeconds = 0.6;  ///< a press this long on the bar opens its options

    TuningGroupLine(QWidget* page, std::function<void()> holdOptions, std::function<void()> tapped = {});
    ~TuningGroupLine();

    PitchStatsBar* bar() const { return m_bar; }
    QLabel* seconds() const { return m_seconds; }
    QLabel* hint() const;
    void setVisible(bool visible);
    /// Takes `line`: the bar, and the seconds at its right end.
    void setGeometry(const QRect& line);
    /// One step of the live display: the reading and the detector's state it came from.
    void follow(const NoteReading& reading, const QuilAudio::TunerState& state);

private:
    QWidget* m_page;
    PitchStatsBar* m_bar;
    QLabel* m_seconds;
    std::unique_ptr<StatsHint> m_hint;
};

}  // namespace ov::ui
