#pragma once

#include <functional>

#include "ui/common/SidePanels.h"
#include "ui/common/TuningPageParts.h"

namespace ov {
class OVConfig;
struct SessionState;
class PlaybackTransport;
class Recorder;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

class MixerPanel;

/// What every page's side panels ask of the application: whether the recorder takes or plays a take, the end of
/// the playback, and the silencing of the notes that sound. The three outlive the panels.
void hookApplication(SidePanels::Hooks& hooks, const Recorder& recorder, PlaybackTransport& transport,
                     ToneVoices& voices);

/// The hooks of the page's mixer, which `mixer` gives (null while there is none): a held control keeps the
/// page's pulls back, and the mixer is brought up to date as it comes in.
void hookMixer(SidePanels::Hooks& hooks, std::function<MixerPanel*()> mixer);

/// The makers of a page's panel contents; each may be empty.
struct PanelContents {
    std::function<QWidget*(QWidget*parent)> metronome, basicMetronome, mixer, recorder;
};
/// Puts the contents into the page's panels, the metronome pull-down following the page's `metronomeButton`;
/// gives the mixer (null without one).
MixerPanel* fillPanels(SidePanels& panels, QWidget* page, QAbstractButton* metronomeButton,
                       const PanelContents& contents);

/// A tuning page's side panels with the parts' contents in them. `hooks` holds the page's own (the pulls it keeps,
/// its refreshes), to which the application's and the mixer's are added. `panels` and `mixer` are the page's
/// members: `panels` is set before the contents go in, and `mixer` (null without one) is read by the hooks, so it
/// must live as long as the page.
void buildTuningPanels(QWidget* page, OVConfig& config, SessionState& session, const TuningPageParts& parts,
                       QAbstractButton* metronomeButton, SidePanels::Hooks hooks, const Recorder& recorder,
                       PlaybackTransport& transport, ToneVoices& voices, SidePanels*& panels, MixerPanel*& mixer,
                       bool sidebarCovers = false);

}  // namespace ov::ui
