#include "ui/common/PanelHooks.h"

#include "app/TunerAppDelegate.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "ui/common/MixerPanel.h"

namespace ov::ui {

void hookApplication(SidePanels::Hooks& hooks, TunerAppDelegate& app) {
    hooks.recording = [&app] { return app.recorder().isRecordingAudio(); };
    hooks.playing = [&app] { return app.transport().isPlayingAudio(); };
    hooks.stopPlaying = [&app] { app.transport().stopPlaying(); };
    hooks.stopAllNotes = [&app] { app.voices().stopAllNotes(); };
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

}  // namespace ov::ui
