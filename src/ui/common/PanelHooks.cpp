/*
 * Fills the side panels of a page and connects them to the application through callbacks. The
 * callbacks are completed first, because they are moved into the panels on construction; the
 * contents are made and inserted afterwards. The mixer is therefore looked up at each call instead
 * of being captured.
 */
#include "ui/common/PanelHooks.h"

#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "ui/common/MixerPanel.h"

namespace ov::ui {

void hookApplication(SidePanels::Hooks& hooks, const Recorder& recorder, PlaybackTransport& transport,
                     ToneVoices& voices) {
    hooks.recording = [&recorder] { return recorder.isRecordingAudio(); };
    hooks.playing = [&transport] { return transport.isPlayingAudio(); };
    hooks.stopPlaying = [&transport] { transport.stopPlaying(); };
    hooks.stopAllNotes = [&voices] { voices.stopAllNotes(); };
}

void hookMixer(SidePanels::Hooks& hooks, std::function<MixerPanel*()> mixer) {
    hooks.mixerControlActive = [mixer] {
        const MixerPanel* m = mixer();
        return m && m->isControlActive();
    };
    hooks.mixerWillShow = [mixer] {
        if (MixerPanel* m = mixer()) m->updateState();
    };
}

MixerPanel* fillPanels(SidePanels& panels, QWidget* page, QAbstractButton* metronomeButton,
                       const PanelContents& contents) {
    panels.followMetronomeButton(metronomeButton);
    // A missing maker gives null, which is still passed on, so the panels are told about an absent
    // content too.
    QWidget* full = contents.metronome ? contents.metronome(page) : nullptr;
    QWidget* basic = contents.basicMetronome ? contents.basicMetronome(page) : nullptr;
    panels.setMetronomeContent(full, basic);
    MixerPanel* mixer = nullptr;
    if (contents.mixer) {
        QWidget* w = contents.mixer(page);
        // The widget goes into the panel whatever its type; if it is not a MixerPanel the cast
        // gives null, and the mixer hooks then act as if there were none.
        mixer = qobject_cast<MixerPanel*>(w);
        panels.setMixerContent(w);
    }
    // Unlike the other contents, which get the page as parent, the recorder is made without one.
    panels.setRecorderPanel(contents.recorder ? contents.recorder(nullptr) : nullptr);
    return mixer;
}

void buildTuningPanels(QWidget* page, OVConfig& config, SessionState& session, const TuningPageParts& parts,
                       QAbstractButton* metronomeButton, SidePanels::Hooks hooks, const Recorder& recorder,
                       PlaybackTransport& transport, ToneVoices& voices, SidePanels*& panels, MixerPanel*& mixer,
                       bool sidebarCovers) {
    SidePanels::Options options;
    options.sidebarCovers = sidebarCovers;
    options.metronome = parts.metronomePanel || parts.basicMetronomePanel;
    options.mixer = static_cast<bool>(parts.mixerPanel);
    hookApplication(hooks, recorder, transport, voices);
    // The caller's variable is captured by reference because it is assigned only when fillPanels
    // returns; until then the hook sees whatever the caller initialised it to.
    hookMixer(hooks, [&mixer] { return mixer; });
    panels = new SidePanels(page, config, session, options, std::move(hooks));
    mixer = fillPanels(*panels, page, metronomeButton,
                       {parts.metronomePanel, parts.basicMetronomePanel, parts.mixerPanel, parts.recorderPanel});
}

}  // namespace ov::ui
