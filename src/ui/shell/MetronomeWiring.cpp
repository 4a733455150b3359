/*
 * Gathers references and small callbacks from the running application into the structs the
 * metronome's screens are built from. The page's context embeds the results of the other two
 * functions, so a collaborator changed there reaches the page as well.
 */
#include "ui/shell/MetronomeWiring.h"

#include "app/AppEnvironment.h"
#include "app/AppGlobals.h"
#include "app/AudioSessionPolicy.h"
#include "app/TunerAppDelegate.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "ui/common/PanelHooks.h"

namespace ov::ui {

// The initialisers are positional, so their order has to match the members of MetronomeContext.
MetronomeContext metronomeContext(TunerAppDelegate& app) {
    return {app.globals().config,
            app.globals().session,
            app.metronome(),
            app.groups(),
            app.engine().metronome(),
            app.meterSubdivInfo(),
            app.sampleSetManager(),
            *app.environment().clock,
            [&app](int note, bool on) {
                if (on)
                    app.voices().playNote(float(note));
                else
                    app.voices().stopPlayingNote(float(note));
            },
            &app.scales()};
}

// The link is asked for at each call instead of being kept, so a caller sees what the engine has
// at that moment. It comes back const: switching goes through the application.
TempoSync tempoSync(TunerAppDelegate& app) {
    return {[&app]() -> const QuilAudio::LinkSync* { return app.engine().link(); },
            [&app](bool on) { app.setTempoSyncEnabled(on); }};
}

MetronomePageContext metronomePageContext(TunerAppDelegate& app) {
    const QuilAudio::AudioMixEngine& engine = app.engine();
    return {.metronome = metronomeContext(app),
            .sessionState = app.globals().session,
            .mix = app.mixAdjusters(),
            .tempoSync = tempoSync(app),
            .engine = engine,
            .drones = app.drones(),
            .midi = app.midi(),
            .tuner = app.mainTuner(),
            .theory = app.theory(),
            .timedEvents = app.timedEvents(),
            .practice = app.practiceSession(),
            .voices = app.voices(),
            .currentPatch = app.globals().currentPatch,
            .startTunerFeed = [&policy = app.audioPolicy()] { policy.setMainTunerFeed(true); },
            .hookPanels =
                [&app](SidePanels::Hooks& hooks) {
                    // Runs when the page passes its hooks in, and fetches the recorder, transport
                    // and voices only then.
                    hookApplication(hooks, app.recorder(), app.transport(), app.voices());
                }};
}

}  // namespace ov::ui
