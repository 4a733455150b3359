/*
 * Builds the voice slots, the MIDI keyboard input, the listen mode and the mix settings, and
 * connects them to the rest of the application through callbacks. The slots come first because the
 * keyboard input and the listen mode hold references to them, and teardown runs the other way
 * round. The callbacks capture the globals, engine objects, tuning and audio policy by reference,
 * so these must outlive this object.
 */
#include "app/voices/VoiceParts.h"

#include "app/AppEnvironment.h"
#include "app/AppGlobals.h"
#include "app/AudioSessionPolicy.h"
#include "app/EngineObjects.h"
#include "app/TuningController.h"
#include "app/voices/ListenMode.h"
#include "app/voices/MidiNoteInput.h"
#include "app/voices/MixAdjusters.h"
#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "stats/StatsManager.h"

namespace ov {

VoiceParts::VoiceParts(AppGlobals& globals, const AppEnvironment& environment, EngineObjects& objects,
                       TuningController& tuning, AudioSessionPolicy& audioPolicy, QuilAudio::QuilUtility& theory,
                       MidiMirror mirror)
    : m_theory(theory) {
    const Clock& clock = environment.clock ? *environment.clock : SystemClock::instance();
    // Looks up the patch on each call, so a newly loaded instrument takes effect without rewiring.
    // With no patch loaded, the limits of a default PatchConfig apply.
    auto range = [&globals]() -> std::pair<float, float> {
        const QuilAudio::PatchConfig fallback;
        const QuilAudio::PatchConfig& p = globals.currentPatch ? *globals.currentPatch : fallback;
        return {p.min_pitch, p.max_pitch};
    };
    auto keyChanged = [&tuning] { tuning.keyChanged(); };
    auto headphones = [&audioPolicy] { return audioPolicy.headphonesConnected(); };

    // The scheduler is dereferenced without a fallback, unlike the clock, so the environment must
    // provide one.
    ToneVoices::Dependencies deps{globals.config, objects.renderer(), objects.mainTuner(), *environment.scheduler,
                                  clock};
    deps.wallClock = environment.wallClock;
    deps.range = range;
    deps.temper = [&theory](float note, float root) { return theory.applyTemperament(note, root); };
    deps.pushGroup = [&objects](ToneGenGroupStats& group) { objects.stats().pushToneGenGroup(group); };
    deps.headphones = headphones;
    // An empty function stays empty after the move, and ToneVoices then skips the MIDI output.
    deps.midiOut = std::move(mirror.send);
    deps.pitchbendRange = std::move(mirror.pitchbendRange);
    m_voices = std::make_unique<ToneVoices>(std::move(deps));

    m_midi = std::make_unique<MidiNoteInput>(globals.config, *m_voices, clock, keyChanged);

    ListenMode::Dependencies listen{globals.config, globals.session, *m_voices, *environment.scheduler, clock};
    listen.read = [&objects] {
        const QuilAudio::TunerState second = objects.secondTuner().state();
        const QuilAudio::TunerState main = objects.mainTuner().state();
        ListenReading r;
        r.partials = second.numPartials;
        r.note = second.detectedNote;
        r.level = second.level;
        r.levelThresholdDb = objects.secondTuner().m_levelThresholdDb.load();
        r.mainNote = main.detectedNote;
        // Converts samples to seconds: 22050 steady samples at a rate of 44100 give 0.5. A rate of
        // 0 would divide by zero, so it yields 0.
        r.mainSteadySeconds = main.analysisRate > 0.0 ? double(main.steadyPitchSamples) / main.analysisRate : 0.0;
        return r;
    };
    listen.setResponsiveAudioMode = [&audioPolicy](bool on) { audioPolicy.setResponsiveAudioMode(on); };
    listen.headphones = headphones;
    listen.keyChanged = keyChanged;
    listen.range = range;
    listen.feedDetector = [&objects](bool on) { objects.engine().secondTunerFeed = on; };
    m_listen = std::make_unique<ListenMode>(std::move(listen));
    m_mix = std::make_unique<MixAdjusters>(globals.config, objects.engine(), objects.mainTuner());
}

VoiceParts::~VoiceParts() {
    // Both users of the slots go first, so neither can start a note or receive a signal while the
    // slots are being stopped.
    m_listen.reset();
    m_midi.reset();
    // The overload with a flag sends the pending note-offs and stops the renderer voices, but
    // emits no signal and pushes no phrase to the statistics during teardown.
    if (m_voices) m_voices->stopAllNotes(true);
}

}  // namespace ov
