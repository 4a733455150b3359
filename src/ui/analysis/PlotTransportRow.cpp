/*
 * Offers play, pause and back-to-start for whichever the transport holds: a loaded take or,
 * without one, the frozen history. The owner calls follow to bring the buttons in line and learn
 * whether the row is needed, and showPosition to refresh the time. Presses act on the transport
 * directly and then call the owner's hooks.
 */
#include "ui/analysis/PlotTransportRow.h"

#include "app/transport/PlotTransport.h"
#include "ui/controls/Formatters.h"
#include "ui/kit/Button.h"

#include <QLabel>

#include <cmath>

namespace ov::ui {

namespace {
/// The position is shown anew once playback moved this far.
constexpr double kPositionStep = 0.05;
}  // namespace

PlotTransportRow::PlotTransportRow(PlotTransport* transport, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_transport(transport), m_hooks(std::move(hooks)) {
    using metrics::kGrid;
    using metrics::kTouch;
    m_playButton = new Button(Icon::Play, tr("Play"), this);
    m_playButton->setCheckable(true);
    m_playButton->onClick([this] { playPausePressed(); });
    m_backButton = new Button(Icon::SkipPrevious, tr("Back to the start"), this);
    m_backButton->onClick([this] { backPressed(); });
    m_positionLabel = new QLabel(this);
    m_positionLabel->setFont(Theme::font(FontRole::Body, 15));
    Theme::setTextColor(m_positionLabel, colors::kText);
    m_positionLabel->setAccessibleName(tr("Position"));
    m_playButton->setGeometry(0, 0, kTouch, kTouch);
    m_backButton->setGeometry(kTouch + kGrid / 2, 0, kTouch, kTouch);
    m_positionLabel->setGeometry(2 * kTouch + kGrid, 0, kWidth - 2 * kTouch - kGrid, kTouch);
    resize(kWidth, kTouch);
    hide();
}

// Only reports whether the row is needed; showing it is left to the caller. With a null transport
// both cases are false.
bool PlotTransportRow::follow(bool recording) {
    PlotTransport* transport = m_transport;
    const bool take = transport && transport->showsRecording();
    // A loaded take goes before the history, and recording rules out the history only.
    const bool history = transport && !take && !recording && transport->isHistoryFrozen();
    const bool playing = transport && transport->isPlayingAudio();
    m_playButton->setChecked(playing);
    m_playButton->setIcon(playing ? Icon::Pause : Icon::Play);
    m_playButton->setToolTipAndName(playing ? tr("Pause") : history ? tr("Play what the plot froze") : tr("Play"));
    // The history's position is its own; only a take shows where it is.
    if (m_positionLabel->isHidden() == take) m_positionLabel->setVisible(take);
    return take || history;
}

void PlotTransportRow::showPosition(bool anew) {
    // No position from 0 up lies within 0.05 of -1, so the text is sure to be set again.
    if (anew) m_lastLocation = -1;
    PlotTransport* transport = m_transport;
    if (!transport || !m_positionLabel->isVisibleTo(this)) return;
    const double p = transport->position(true);
    // Compared with the position last shown, so small moves add up: after 1.00, 1.03 is skipped
    // and 1.06 is shown.
    if (std::abs(p - m_lastLocation) <= kPositionStep) return;
    m_lastLocation = p;
    m_positionLabel->setText(PositionRatioNumberFormatter::positionToString(p, true) + QStringLiteral(" / ") +
                             PositionRatioNumberFormatter::positionToString(transport->duration(), false));
}

void PlotTransportRow::playPausePressed() {
    PlotTransport* transport = m_transport;
    if (!transport) return;
    if (transport->isPlayingAudio()) {
        transport->stopPlaying();
    } else {
        // Nothing loaded but the history frozen: the history plays, from where its playhead stands.
        if (!transport->showsRecording() && transport->isHistoryFrozen()) transport->setAudioHistoryMode(true);
        transport->startPlaying();
    }
    // Called after a pause as well as after a start.
    if (m_hooks.played) m_hooks.played();
}

void PlotTransportRow::backPressed() {
    PlotTransport* transport = m_transport;
    if (!transport) return;
    // Switched before locate, so that the move applies to the history.
    if (!transport->showsRecording() && transport->isHistoryFrozen()) transport->setAudioHistoryMode(true);
    transport->locate(transport->looping() ? transport->loopStart() : 0.0);
    // Forced, since the jump may be shorter than the step.
    showPosition(true);
    if (m_hooks.located) m_hooks.located();
}

}  // namespace ov::ui
