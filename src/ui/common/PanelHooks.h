#pragma once

#include <functional>

#include "ui/common/SidePanels.h"

namespace ov {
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
/// The same for a page that still holds the whole application object (the metronome's); it goes once that page
/// is given the parts it uses.
template <class Application>
void hookApplication(SidePanels::Hooks& hooks, Application& app) {
    hookApplication(hooks, app.recorder(), app.transport(), app.voices());
}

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

}  // namespace ov::ui
