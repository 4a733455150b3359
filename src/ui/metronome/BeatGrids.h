#pragma once

#include <QObject>

#include <functional>

namespace QuilAudio {
class Metronome;
}

namespace ov {
class OVConfig;
class MetronomeGroupDocument;
struct SessionState;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;
struct BeatFrame;

/// The page's beat grids, the bar's and the polyrhythm's: a tap on a pad cycles its beat and accent (off, on,
/// accented), the pads show the bar that plays, and the heard beat lights its pad. While a preset sequence plays
/// the masks are the preset's and a tap is refused. Main thread only.
class BeatGrids : public QObject {
    Q_OBJECT
public:
    /// `metronome` is read for the bar that plays; the masks are written to `config` (the metronome applier
    /// makes them heard).
    BeatGrids(OVConfig& config, const SessionState& session, const MetronomeGroupDocument& groups,
              const QuilAudio::Metronome& metronome, BeatToggleGrid& main, BeatToggleGrid& poly, bool basic,
              QObject* parent);

    /// A tap that is refused; the page says why at `anchor`.
    std::function<void(QWidget* anchor)> onEditRefused;

    /// The pads show the configuration's masks and the length of the bar (while a change waits for the bar
    /// line, the bar that plays).
    void refresh();
    /// Lights the heard beat.
    void light(const BeatFrame& frame);
    /// No pad lit.
    void clear();

private:
    void refresh(bool poly);
    void padPressed(bool poly, int item);
    bool sequencePlaying() const;

    OVConfig& m_config;
    const SessionState& m_session;
    const MetronomeGroupDocument& m_groups;
    const QuilAudio::Metronome& m_metronome;
    BeatToggleGrid& m_main;
    BeatToggleGrid& m_poly;
    const bool m_basic;
};

}  // namespace ov::ui
