/*
 * Turns numbered remote commands into actions on the metronome, recorder, transport, voices and
 * exercise. MIDI events and pedal presses reach the binding manager, which calls execute() through
 * the executor set in the constructor. execute() takes the tempo steps first, then switches on the
 * number, passing the longer actions to the private helpers. The helpers keep almost no state of
 * their own: they read the configuration and the session, which other parts also write, and set
 * the result through the application. The tap history is the exception, carried from one tap to
 * the next.
 */
#include "app/RemoteCommands.h"

#include <cmath>

#include "app/AppGlobals.h"
#include "app/DroneController.h"
#include "app/ExerciseAssistant.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/MidiParts.h"
#include "app/TunerAppDelegate.h"
#include "app/media/OverlayDocument.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "midi/MidiEngineBridge.h"
#include "midi/RemoteControl.h"
#include "platform/PedalButtons.h"
#include "platform/UserDefaults.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

namespace {

/// What the commands are called in the code; the numbers are the stored ones.
enum Command : std::uint32_t {
    MetronomeOnOff = 1,
    MetronomeStart = 2,
    MetronomeStop = 3,
    TapTempo = 4,
    AutoAdvanceOnOff = 5,
    RecordFromMic = 6,
    RecordInstruments = 7,
    PlayPause = 8,
    Play = 9,
    Pause = 10,
    SustainOnOff = 11,
    NextPreset = 12,
    PreviousPreset = 13,
    ExerciseStartStop = 14,
    ExerciseStart = 15,
    ExerciseStop = 16,
    SemitoneUp = 17,
    SemitoneDown = 18,
    OctaveUp = 19,
    OctaveDown = 20,
    NextGroup = 21,
    PreviousGroup = 22,
    NextOverlayPage = 23,
    PreviousOverlayPage = 24,
    ExerciseStepUp = 25,
    ExerciseStepDown = 26,
    MetronomeRestart = 27,
    // The six numbers between this and TempoMinus10 have no names of their own. execute() takes 28
    // to 35 as one range and uses the offset as the index into kTempoSteps, so 31 gives entry 3,
    // which is -2. The range and the table must keep the same length and order.
    TempoPlus1 = 28,
    TempoMinus10 = 35,
};

// Tempo +1, -1, +2, -2, +5, -5, +10, -10.
constexpr double kTempoSteps[] = {1, -1, 2, -2, 5, -5, 10, -10};

}  // namespace

RemoteCommands::RemoteCommands(TunerAppDelegate& app, UserDefaults* defaults)
    : m_app(app),
      m_defaults(defaults),
      m_manager(std::make_unique<RemoteControlManager>(*app.environment().scheduler, *app.environment().clock)) {
    m_manager->setExecutor([this](std::uint32_t command) { execute(command); });
    // The bridge is given a pointer into the manager, so the destructor has to take it back before
    // the manager goes.
    m_app.midi().bridge().addListener(&m_manager->midiListener());
    m_manager->setPedals(app.environment().pedals);
    // Without pedal support the pointer is null and m_pedals stays an empty connection, which the
    // destructor can still disconnect.
    if (PedalButtons* pedals = app.environment().pedals)
        m_pedals = QObject::connect(pedals, &PedalButtons::pressed, [this](int button, const QString& device) {
            m_manager->processAirturnButton(button, &device);
        });
    if (m_defaults) m_manager->loadBindings(m_defaults->remoteControlBindingData());
}

// The body runs before the members are destroyed, so both sources of commands are cut off while
// the manager they call still exists.
RemoteCommands::~RemoteCommands() {
    QObject::disconnect(m_pedals);
    m_app.midi().bridge().removeListener(&m_manager->midiListener());
}

bool RemoteCommands::storeBindings() {
    // Having no defaults to write to counts as success, so a full save is not reported as failed
    // because of it.
    if (!m_defaults) return true;
    m_defaults->setRemoteControlBindingData(m_manager->storeBindings());
    return m_defaults->sync();
}

double RemoteCommands::currentTempo() const {
    // A running ramp has moved the clicks away from the stored tempo; a tempo just set is not yet heard.
    const QuilAudio::Metronome& metronome = m_app.engine().metronome();
    if (m_app.isMetronomeEnabled() && !metronome.tempoChanged()) return metronome.displayState().playingTempo;
    return m_app.globals().config.tempo->bpm();
}

void RemoteCommands::execute(std::uint32_t command) {
    TunerAppDelegate& app = m_app;
    const bool running = app.isMetronomeEnabled();
    if (command >= TempoPlus1 && command <= TempoMinus10) {
        // A step below the slowest tempo goes no further than it.
        const double stepped = currentTempo() + kTempoSteps[command - TempoPlus1];
        // A result of zero or less is dropped before clamping: 10 bpm with a step of -10 gives 0,
        // and the tempo stays at 10.
        if (stepped > 0.0) app.setTempo(Tempo::clamped(stepped));
        return;
    }
    switch (Command(command)) {
        case MetronomeOnOff:
            app.setMetronomeEnabled(!running);
            app.updateMetronomeViews();
            break;
        case MetronomeStart:
            if (running) break;
            app.setMetronomeEnabled(true);
            app.updateMetronomeViews();
            break;
        case MetronomeStop:
            app.setMetronomeEnabled(false);
            app.updateMetronomeViews();
            break;
        case MetronomeRestart:
            // Switching off first makes a running metronome begin a new run; the views are updated
            // once, after both changes.
            if (running) app.setMetronomeEnabled(false);
            app.setMetronomeEnabled(true);
            app.updateMetronomeViews();
            break;
        case TapTempo:
            handleTapTempo();
            break;
        case AutoAdvanceOnOff: {
            const bool on = !app.globals().session.setList->active;
            // The sequence items are brought up to date before the sequence is switched on, so
            // that it starts from the current presets. Switching off needs no such step.
            if (on) app.metronome().updateAllMetronomeSequenceItems();
            app.setMetronomeSequenceActive(on);
            app.updateMetronomeViews();
            break;
        }
        case NextPreset:
            stepPreset(+1);
            break;
        case PreviousPreset:
            stepPreset(-1);
            break;
        case NextGroup:
            stepGroup(+1);
            break;
        case PreviousGroup:
            stepGroup(-1);
            break;
        case RecordFromMic:
        case RecordInstruments:
            // Either record command stops a running recording, whichever of the two began it; the
            // command's number matters only for starting one.
            if (app.recorder().isRecordingAudio())
                app.recorder().stopRecording(false);
            else if (command == RecordFromMic)
                app.recorder().startRecordingMic();
            else
                app.recorder().startRecording();
            break;
        case PlayPause:
            if (app.transport().isPlayingAudio())
                app.stopPlaying();
            else
                app.startPlayingFile(std::nullopt);
            break;
        case Play:
            app.startPlayingFile(std::nullopt);
            break;
        case Pause:
            app.stopPlaying();
            break;
        case SustainOnOff:
            sustain();
            break;
        case ExerciseStartStop:
            // A running metronome is what counts as a running exercise here. If it was started by
            // itself, this command stops it, and ExerciseStart does nothing until it is off.
            if (running)
                stopExercise();
            else
                startExercise();
            break;
        case ExerciseStart:
            if (!running) startExercise();
            break;
        case ExerciseStop:
            if (running) stopExercise();
            break;
        case SemitoneUp:
            shiftKey(+1);
            break;
        case SemitoneDown:
            shiftKey(-1);
            break;
        case OctaveUp:
            shiftOctave(+1);
            break;
        case OctaveDown:
            shiftOctave(-1);
            break;
        case NextOverlayPage:
            app.overlayDocument().turnPage(+1);
            break;
        case PreviousOverlayPage:
            app.overlayDocument().turnPage(-1);
            break;
        case ExerciseStepUp:
            app.exerciseAssistant().step(+1);
            break;
        case ExerciseStepDown:
            app.exerciseAssistant().step(-1);
            break;
        // Stored bindings can hold a number that has no command; it is ignored.
        default:
            break;
    }
}

void RemoteCommands::handleTapTempo() {
    const double now = m_app.environment().clock->now();
    const double dt = now - m_lastTapTime;
    // m_lastTapTime starts far in the past, so the very first tap also opens a series. The stored
    // tempo goes in as the first value and the taps are averaged with it. A gap of exactly 2 s
    // still belongs to the series and counts as 30 bpm.
    if (dt > kTapSeriesGapSeconds) {
        m_tempoAccum.reset();
        m_tempoAccum.add(1.0f, float(m_app.globals().config.tempo->bpm()));
    } else if (dt > 0.0) {
        const float tapTempo = float(60.0 / dt);
        // The second tap only adds to the average. From the third on, older values fade by
        // kTapHistoryDecay and the mean is set as the tempo; taps 0.5 s apart each contribute 120
        // bpm.
        if (m_tempoAccum.weight < 2.0f) {
            m_tempoAccum.add(1.0f, tapTempo);
        } else {
            m_tempoAccum.addDecayed(kTapHistoryDecay, tapTempo);
            m_app.setTempo(Tempo::clamped(m_tempoAccum.mean));
        }
    }
    m_lastTapTime = now;
}

void RemoteCommands::stepPreset(int step) {
    OVConfig& config = m_app.globals().config;
    MetronomePresetGroup& group = config.getCurrentMetroGroup();
    const bool autoAdvance = m_app.globals().session.setList->active;
    const bool running = m_app.isMetronomeEnabled();
    // During an auto-advance run the engine moves through the presets itself, so the step counts
    // from the one it is at, not from the group's stored choice.
    int index = autoAdvance && running ? m_app.engine().metronome().displayState().sequenceIndex : group.current_preset;
    index += step;
    // There is no wrapping: in a group of five, a step up from index 4 gives 5 and nothing
    // changes. An empty group always returns here.
    if (index < 0 || index >= group.count()) return;
    MetronomeGroupDocument& groups = m_app.groups();
    groups.setRange(groups.currentGroupIndex(), group.range_start, group.range_end, index);
    if (autoAdvance) {
        // While the sequence runs, setting its index is enough to move it; the working values are
        // loaded here only when the metronome is stopped.
        if (!running) m_app.metronome().loadMetronomePresetWithIndex(index);
        m_app.setMetronomeSequenceIndex(index);
    } else {
        m_app.metronome().loadMetronomePresetWithIndex(index);
    }
    m_app.updateMetronomeViews();
}

void RemoteCommands::stepGroup(int step) {
    OVConfig& config = m_app.globals().config;
    const int index = config.current_met_group + step;
    if (index < 0 || index >= config.metroGroupCount()) return;
    m_app.setCurrentMetronomeGroup(index);
}

void RemoteCommands::shiftKey(int step) {
    // The key is the pitch class of the key note; the tuning applier retunes the detectors and the reference.
    OVConfig& config = m_app.globals().config;
    float key = config.key_note + float(step);
    // fmod keeps the sign of a negative value, so 12 is added first: 0 down a semitone gives -1,
    // then 11. Upwards, 11 becomes 12 and then 0. The sounding notes move by the step itself, not
    // by the wrapped difference.
    if (key < 0.0f) key += 12.0f;
    config.key_note.set(std::fmod(key, 12.0f));
    m_app.voices().replayAllNotes(float(step), false);
}

void RemoteCommands::shiftOctave(int step) {
    // The setting keeps the octave within the tone generator's range; at either end nothing moves.
    OVConfig& config = m_app.globals().config;
    const int before = config.tone_octave;
    config.tone_octave.set(before + step);
    // The setting is read back because it may have held the value at its limit; the notes then
    // move by what really changed, 12 semitones for one octave.
    const int moved = config.tone_octave - before;
    if (moved != 0) m_app.voices().replayAllNotes(float(12 * moved), false);
}

void RemoteCommands::startExercise() {
    OVConfig& config = m_app.globals().config;
    // Set before the commit, so that the sequencer settings are committed with the drone already
    // in use.
    config.activeAutomatePreset().usedrone = true;
    m_app.drones().commitDroneSequencerSettings();
    // Auto-advance goes off before the metronome starts, so that the run doesn't step through the
    // group's presets.
    playOutsideTheSetList(m_app.globals().session);
    m_app.setDroneSequenceActive(true);
    m_app.setMetronomeEnabled(true, true);
    m_app.updateMetronomeViews();
}

// Auto-advance, which startExercise() switched off, is not switched on again here.
void RemoteCommands::stopExercise() {
    m_app.setDroneSequenceActive(false);
    m_app.setMetronomeEnabled(false);
    m_app.updateMetronomeViews();
}

void RemoteCommands::sustain() {
    // The event a sustain pedal gives at full travel; the application's own listener toggles sustain with it.
    QuilAudio::RTevent event;
    event.type = QuilAudio::RTeventType::Sustain;
    event.data1 = 1.0f;
    event.channel = 1;
    m_app.midi().bridge().dispatchToListeners(event);
}

}  // namespace ov
