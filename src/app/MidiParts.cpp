#include "app/MidiParts.h"

#include "app/AppEnvironment.h"
#include "app/EngineObjects.h"
#include "app/voices/MidiNoteInput.h"
#include "midi/MidiEngineBridge.h"
#include "midi/OSCManager.h"

#include <QObject>
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/PatchConfig.h"

namespace ov {

MidiParts::MidiParts(const AppEnvironment& environment, EngineObjects& objects, MidiNoteInput& keyboard,
                     std::atomic<bool>& activity)
    : m_environment(environment),
      m_keyboard(keyboard),
      m_mainThread(std::make_unique<QObject>()),
      m_bridgePatch(std::make_unique<QuilAudio::PatchConfig>()),
      m_manager(std::make_unique<QuilAudio::OSCManager>()) {
    QuilAudio::MidiBridgeContext context;
    context.renderer = &objects.renderer();
    context.metronome = &objects.engine().metronome();
    context.engine = &objects.engine();
    context.clock = environment.clock;
    // The clock's tempo becomes the metronome's (what it shows and plays on once the clock is gone); the
    // configuration's tempo stays the user's.
    context.adoptTempo = [receiver = m_mainThread.get(), metronome = context.metronome](double bpm) {
        QMetaObject::invokeMethod(
            receiver, [metronome, bpm] { metronome->setTempo(bpm); }, Qt::QueuedConnection);
    };
    context.patch = m_bridgePatch.get();
    context.configuredTempo = &m_configuredTempo;
    context.activity = &activity;
    context.recordingPlaying = &m_recordingPlaying;
    m_bridge = std::make_unique<QuilAudio::MidiEngineBridge>(*m_manager, context);
    m_manager->setDelegate(m_bridge.get());
    m_manager->setUseVirtualPorts(false);
    m_bridge->addListener(&m_keyboard.listener());
}

MidiParts::~MidiParts() {
    // The sender thread may be inside the listener: it leaves the bridge first, then the threads end.
    m_bridge->removeListener(&m_keyboard.listener());
    m_manager->stopSenderThread();
    m_manager->setDelegate(nullptr);
    m_bridge.reset();
    m_manager.reset();
}

bool MidiParts::start(const std::filesystem::path& preferences) {
    if (!m_started) {
        m_manager->startMidi(m_environment.midiPorts);
        m_started = true;
    }
    std::error_code ec;
    // A first launch has none yet: the defaults stand, without a complaint. The network session among them is off
    // until the user turns it on in MIDI Settings: nothing is offered to the network unasked.
    return std::filesystem::exists(preferences, ec) && m_manager->loadMidiConfig(preferences);
}

bool MidiParts::notesMayComeIn() const { return m_started && m_manager->listensToASource(); }

bool MidiParts::save(const std::filesystem::path& preferences) { return m_manager->storeMidiConfig(preferences); }

void MidiParts::setClockTempo(double bpm, double hostTime) { m_bridge->setClockOut(false, bpm, hostTime); }

bool MidiParts::send(const QuilAudio::RTevent& event) {
    if (!m_started || !m_manager->outputEnabled()) return false;
    m_manager->queueOutgoingEvent(event);
    return true;
}

float MidiParts::pitchbendRange() const { return m_manager->publishedOptions().pitchbend_range; }

bool MidiParts::isClockSyncActive() const { return m_bridge->isClockSyncActive(); }

bool MidiParts::routesClock() const { return m_manager->clockToDestination(); }

void MidiParts::rescan() {
    if (m_started) m_manager->rescanMidiDevices();
}

}  // namespace ov
