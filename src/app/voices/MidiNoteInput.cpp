/*
 * Turns events from an outside MIDI keyboard into note starts, note stops and sustain changes on
 * the tone generator's voice slots. The handler picks a member function for the event and queues
 * it to the owner's thread, where the slot work is done. A note-on first clears slots already
 * sounding that key, then may change the musical key, and after that takes a slot. A note-off
 * flags its slots as released, and the pedal code and later note-ons read that flag to tell which
 * keys are still down.
 */
#include "app/voices/MidiNoteInput.h"

#include <QMetaObject>
#include <QPointer>
#include <cmath>

#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "midi/RTevent.h"
#include "model/OVConfig.h"

namespace ov {

class MidiNoteInput::Handler final : public QuilAudio::RTeventListener {
public:
    explicit Handler(MidiNoteInput& owner) : m_owner(&owner) {}

    bool handleEvent(const QuilAudio::RTevent& event, bool unclaimed) override {
        using T = QuilAudio::RTeventType;
        const float value = event.data1;
        void (MidiNoteInput::*call)(float) = nullptr;
        // Note-off and sustain are taken even when an earlier listener claimed them, so a note
        // started here still gets its end.
        if (event.type == T::NoteOff)
            call = &MidiNoteInput::stopNote;
        else if (event.type == T::Sustain)
            call = &MidiNoteInput::setSustain;
        else if (event.type == T::NoteOn && unclaimed)
            call = &MidiNoteInput::startNote;
        if (call) {
            QPointer<MidiNoteInput> owner = m_owner;
            // The value is captured by copy because the event reference is good just for this
            // call. With m_owner as context, Qt runs the lambda on the owner's thread and drops it
            // if the owner is destroyed first.
            QMetaObject::invokeMethod(
                m_owner,
                [owner, call, value] {
                    if (owner) (owner.data()->*call)(value);
                },
                Qt::QueuedConnection);
        }
        return true;
    }

private:
    MidiNoteInput* m_owner;
};

MidiNoteInput::MidiNoteInput(OVConfig& config, ToneVoices& voices, const Clock& clock, std::function<void()> keyChanged,
                             QObject* parent)
    : QObject(parent),
      m_config(config),
      m_voices(voices),
      m_clock(clock),
      m_keyChanged(std::move(keyChanged)),
      m_handler(std::make_unique<Handler>(*this)) {}

// Defaulted here because unique_ptr needs the complete Handler, which the header merely declares.
MidiNoteInput::~MidiNoteInput() = default;

QuilAudio::RTeventListener& MidiNoteInput::listener() { return *m_handler; }

// ToneVoices::playNote() adds the transposition, so subtracting it here lets the received pitch
// sound unchanged. With a transposition of 2, a received 60 becomes 58 and sounds as 60; with
// transpose_midi_input on, it stays 60 and sounds as 62.
float MidiNoteInput::inputNote(float received) const {
    return m_config.transpose_midi_input ? received : received - float(playedNoteTransposition(m_config));
}

void MidiNoteInput::startNote(float received) {
    const float a = inputNote(received);
    emit keyPressed(a);
    const long rounded = std::lround(a);
    const auto mode = m_config.midi_sustain_mode;
    bool toggledOff = false;
    int otherNotes = 0;
    int heldKeys = 0;
    for (int i = 0; i < ToneVoices::kSlots; ++i) {
        if (m_voices.voiceIdForIndex(i) < 0) continue;
        if (std::lround(m_voices.noteForIndex(i)) == rounded) {
            m_voices.stopNote(i, false, false);
            if (m_voices.isSustained() && mode == MidiSustainMode::Toggle) toggledOff = true;
        } else {
            ++otherNotes;
        }
        // A slot stopped just above still counts if its key was not released, since stopNote()
        // leaves the released flag alone.
        if (!m_voices.isReleased(i)) ++heldKeys;
    }
    if (toggledOff) return;
    // In Pedal mode a sustained chord rings on until a key is struck while none is held; that key
    // then begins a new chord.
    if (m_voices.isSustained() && heldKeys == 0 && mode == MidiSustainMode::Pedal) m_voices.stopAllNotes();

    const double now = m_clock.now();
    int root = 0;
    // changeKey() stores this tap as the latest one, so a third quick tap counts as a double tap
    // again.
    if (otherNotes == 0 && a == m_lastNote && now - m_lastNoteTime < kDoubleTapSeconds &&
        m_config.double_tap_key_change) {
        changeKey(a, 0);
    } else if (m_config.auto_root_detect && m_voices.recognizeRoot(a, root)) {
        changeKey(a, root);
    } else {
        m_lastNote = a;
        m_lastNoteTime = now;
    }

    const int slot = m_voices.playNote(a);
    if (slot >= 0) {
        m_voices.setReleased(slot, false);
        emit viewStatesChanged();
    }
}

void MidiNoteInput::changeKey(float from, int root) {
    // A root of 0 selects the struck note itself. With a transposition of 2 and a note of 62, the
    // sum 64 modulo 12 gives key 4.
    const int base = root > 0 ? root : int(from);
    m_config.key_note.set(float(int(std::fmod(float(m_config.transposenote + base), 12.0f))));
    if (m_keyChanged) m_keyChanged();
    m_lastNote = from;
    m_lastNoteTime = m_clock.now();
    // The temperament takes the key as its root, so the chord already sounding is struck again,
    // after the new key is stored.
    if (root > 0 && m_config.use_custom_temperament) m_voices.replayAllNotes(0.0f, false);
}

void MidiNoteInput::stopNote(float received) {
    emit keyReleased(inputNote(received));
    const long rounded = std::lround(inputNote(received));
    const bool hold = (m_config.midi_sustain_mode == MidiSustainMode::Ignore && m_damperDown) || m_voices.isSustained();
    bool stopped = false;
    for (int i = 0; i < ToneVoices::kSlots; ++i) {
        const int id = m_voices.voiceIdForIndex(i);
        // A slot whose note lies outside the instrument's range has no renderer voice but may have sent a MIDI
        // note-on; releasing it sends the matching note-off.
        if ((id < 0 && id != ToneVoices::kOutOfRangeId) || std::lround(m_voices.noteForIndex(i)) != rounded) continue;
        // Set even while the note is held on, so that setSustain() can find the slot when the
        // damper lifts.
        m_voices.setReleased(i, true);
        if (!hold) {
            m_voices.stopNote(i, false, false);
            stopped = true;
        }
    }
    if (stopped) m_voices.notifyPlayedNotesChanged();
}

void MidiNoteInput::setSustain(float value) {
    // Ignore mode treats the pedal as a plain damper: lifting it stops the slots whose keys are up
    // and leaves held keys sounding.
    if (m_config.midi_sustain_mode == MidiSustainMode::Ignore) {
        if (value > kPedalThreshold) {
            m_damperDown = true;
            return;
        }
        m_damperDown = false;
        bool stopped = false;
        for (int i = 0; i < ToneVoices::kSlots; ++i) {
            const int id = m_voices.voiceIdForIndex(i);
            if ((id >= 0 || id == ToneVoices::kOutOfRangeId) && m_voices.isReleased(i)) {
                m_voices.stopNote(i, false, false);
                stopped = true;
            }
        }
        if (stopped) m_voices.notifyPlayedNotesChanged();
        return;
    }
    // In the other modes a press flips sustain and clears the slots either way, while lifting the
    // pedal does nothing.
    if (value > kPedalThreshold) {
        m_voices.setSustained(!m_voices.isSustained());
        m_voices.stopAllNotes();
        emit viewStatesChanged();
    }
}

}  // namespace ov
