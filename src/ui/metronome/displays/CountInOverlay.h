#pragma once

#include "base/Scheduler.h"
#include "ui/metronome/screens/CountInEditing.h"

#include <QWidget>

#include <QRect>

#include <functional>
#include <optional>

namespace QuilAudio {
class Metronome;
}

namespace ov {
class Clock;
class MetronomeGroupDocument;
class OVConfig;
}  // namespace ov

namespace ov::ui {

/// Where the count-in of `side` stands beside the cards that cover `cards` of the window: the largest square, up to
/// `side` and at least `least`, in the middle of the room left of, right of, above or under them; none where no room
/// is large enough.
std::optional<QRect> countInBeside(const QRect& window, const QRect& cards, int side, int least);

/// The running count-in as a large number or cue word with a progress bar, centred above the page in its parent
/// (a window). The cards presented over the window (an options sheet, a menu, an alert) stay above it: it stands
/// beside them where the window leaves room, else under them.
/// It polls its source 20 times a second while started, shows itself when a count-in runs and hides when it ends;
/// a tap hides it for the rest of that count-in. It changes nothing in the engine. Main thread only.
class CountInOverlay : public QWidget {
    Q_OBJECT
public:
    /// The poll of the engine's metronome, the current group and the visual count-in option; `clock` (the system's
    /// when null) says which beats have been heard.
    static CountInPoll pollMetronome(const OVConfig& config, const MetronomeGroupDocument& groups,
                                     const QuilAudio::Metronome& m, const Clock* clock);

    CountInOverlay(std::function<CountInPoll()> source, QWidget* parent);

    void startUpdates();
    void stopUpdates();
    bool updating() const { return m_timer.active(); }
    /// One poll, as the timer makes it.
    void pollNow();
    const CountInOverlayState& state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    std::function<CountInPoll()> m_source;
    CountInOverlayState m_state;
    TimerHandle m_timer;
};

}  // namespace ov::ui
