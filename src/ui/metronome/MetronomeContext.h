#pragma once

#include "ui/common/SidePanels.h"

#include <functional>
#include <memory>

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
class LinkSync;
class Metronome;
class QuilUtility;
class SampleSetManager;
class ScaleManager;
struct PatchConfig;
}  // namespace QuilAudio

namespace ov {
class Clock;
class DroneController;
class MeterSubdivInfo;
struct SessionState;
class MetronomeController;
class MetronomeGroupDocument;
class MidiParts;
class MixAdjusters;
class OVConfig;
class PracticeSession;
class TimedEvents;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

/// What the metronome's controls and option screens share: the settings (written through their handles), the
/// metronome's run-time state (the set-list mode, the bar as it plays, a free meter's count), the controller that turns
/// the working values into what plays and starts and stops it, the one document through which the set lists, the basic
/// group and the automation are edited, and, only to be read, the engine's metronome, the meter catalogue, the
/// installed sounds and the host clock. The shell fills it; everything in it outlives the screens. Main thread only.
struct MetronomeContext {
    OVConfig& config;
    SessionState& session;
    MetronomeController& controller;
    MetronomeGroupDocument& groups;
    const QuilAudio::Metronome& metronome;
    const MeterSubdivInfo& meters;
    const QuilAudio::SampleSetManager& sampleSets;
    const Clock& clock;
    /// Sounds a note (a MIDI note number) on the instrument while a key of an editor's keyboard is held, or ends
    /// it; empty: keys are not heard.
    std::function<void(int note, bool on)> previewNote = {};
    /// The scale library that a drone's transposition by scale steps chooses from (null: no choice offered).
    const QuilAudio::ScaleManager* scales = nullptr;
};

/// The tempo-sync session on the network: the session (null until it is first joined) and the switch that joins
/// or leaves it, making it on the first join.
struct TempoSync {
    std::function<const QuilAudio::LinkSync*()> session;
    std::function<void(bool)> setEnabled;
};

/// What the metronome page uses besides its screens' share: the mixer's preview of the polyrhythm layers, the
/// tempo-sync session, the exercise that may play along (its drones and their key), the MIDI clock it may follow,
/// the main tuner and the note names for the beat display's tuner bar, the practice timer and session, the tone
/// voices and the instrument's range for the display's sustained note, and, only to be read, the engine's output
/// latency and exercise state. The shell fills it. Main thread only.
struct MetronomePageContext {
    MetronomeContext metronome;
    /// The run-time state the side panels share with the other pages (the recorder's mode).
    SessionState& sessionState;
    MixAdjusters& mix;
    TempoSync tempoSync;
    const QuilAudio::AudioMixEngine& engine;
    DroneController& drones;
    const MidiParts& midi;
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    TimedEvents& timedEvents;
    const PracticeSession& practice;
    ToneVoices& voices;
    /// The loaded instrument, whose range the sustained note keeps to (null: none loaded).
    const std::shared_ptr<const QuilAudio::PatchConfig>& currentPatch;
    /// Feeds the main tuner (the beat display's tuner bar needs it), clearing its history first.
    std::function<void()> startTunerFeed;
    /// Adds what the application does when the side panels move (the recorder, the playback, the sounding notes).
    std::function<void(SidePanels::Hooks&)> hookPanels;
};

}  // namespace ov::ui
