#pragma once

#include <QWidget>

#include <functional>

#include "ui/kit/Theme.h"

class QLabel;

namespace ov {
class PlotTransport;
}

namespace ov::ui {

class Button;

/// The row under the analysis page's plot while a take is loaded or the history is frozen: play or pause, back
/// to the start, and, for a take, where it stands of its length. Main thread only.
class PlotTransportRow : public QWidget {
public:
    /// The play and back buttons with the position after them.
    static constexpr int kWidth = 2 * metrics::kTouch + metrics::kGrid + 132;

    struct Hooks {
        std::function<void()> played;   ///< playback started or paused from the row
        std::function<void()> located;  ///< playback went back to its start
    };

    /// `transport` may be null: the row then never shows.
    PlotTransportRow(PlotTransport* transport, Hooks hooks, QWidget* parent);

    /// The buttons as the transport stands. Whether the row is for something now: the loaded take, or the frozen
    /// history while nothing records, which plays as a take of its own.
    bool follow(bool recording);
    /// The position beside the buttons, when it moved by more than 0.05 s or `anew`.
    void showPosition(bool anew = false);

    void playPausePressed();
    void backPressed();

    Button* playButton() const { return m_playButton; }
    Button* backButton() const { return m_backButton; }
    QLabel* positionLabel() const { return m_positionLabel; }

private:
    PlotTransport* m_transport;
    Hooks m_hooks;
    Button* m_playButton = nullptr;
    Button* m_backButton = nullptr;
    QLabel* m_positionLabel = nullptr;
    double m_lastLocation = -1;
};

}  // namespace ov::ui
