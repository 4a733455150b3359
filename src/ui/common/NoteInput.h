#pragma once

#include "base/Scheduler.h"

#include <QObject>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace QuilAudio {
struct PatchConfig;
}

namespace ov {
class Clock;
class OVConfig;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

/// A finger that no record holds: a sustained note, or one started by a timer.
inline constexpr int kNoFinger = INT_MIN;

/// The one part between the play surfaces and the tone generator's voices. It keeps, per manual voice slot, which
/// finger holds the slot and which surface item shows it; it adjusts surface notes for the page's transposition,
/// plays and stops notes, and carries out a change of key. Whether a slot sounds is always asked of the voices,
/// since MIDI, listen mode and sustain start and stop notes on their own.
///
/// Main thread only.
class NoteInput : public QObject {
    Q_OBJECT
public:
    struct Record {
        int finger = kNoFinger;
        int item = -1;         ///< the surface item that shows the slot, -1 for none
        bool released = true;  ///< no finger presses it (lifted, sustained, or found free)
        double touchTime = 0;  ///< clock seconds of the press
        float note = 0;        ///< the note last seen in the slot
    };
    struct Hooks {
        /// The loaded instrument's playable notes (min, max).
        std::function<std::pair<float, float>()> range;
    };

    NoteInput(OVConfig& config, ToneVoices& voices, const Clock& clock, Hooks hooks, int slotCount,
              QObject* parent = nullptr);
    /// The range hook that reads the instrument in use (`current` is the application's, which it replaces as
    /// instruments load; the reference outlives the input).
    static Hooks patchRange(const std::shared_ptr<const QuilAudio::PatchConfig>& current);

    OVConfig& config() const { return m_config; }
    ToneVoices& voices() const { return m_voices; }
    double now() const;
    /// Manual slots this input looks at: 0 .. slotCount() - 1.
    int slotCount() const { return int(m_records.size()); }
    std::pair<float, float> range() const;

    bool sounding(int slot) const;
    float noteOf(int slot) const;
    int soundingCount() const;
    Record& record(int slot) { return m_records[size_t(slot)]; }
    const Record& record(int slot) const { return m_records[size_t(slot)]; }
    /// The first (or last) slot whose record names `finger`, or -1.
    int slotOf(int finger) const;
    int lastSlotOf(int finger) const;
    /// Sounding slots whose record names a finger.
    int heldCount() const;

    /// The transposition the delegate adds to every note (the key's offset in moveable do, else the setting).
    int transposition() const;
    /// Surface notes are written notes; on a page showing concert pitch (the string tuner) they are sounding
    /// notes, and the transposition the voices add is taken off first.
    void setConcertPitch(bool on) { m_concertPitch = on; }
    bool concertPitch() const { return m_concertPitch; }
    /// The page's display transposition: the transposition, or 0 at concert pitch.
    int displayTransposition() const { return m_concertPitch ? 0 : transposition(); }
    float adjusted(float note) const { return note + float(displayTransposition() - transposition()); }

    /// In the first free slot: the slot (also for a note outside the instrument), or -1 when all are taken.
    /// The record takes the finger and the item.
    int play(float note, int finger, int item);
    /// In `slot`: the slot, or -1 for a note outside the instrument.
    int playIn(int slot, float note, int finger, int item);
    /// Stops the slot; its record lets go of its finger (the item stays until the surfaces are brought up to date).
    void stop(int slot, bool notify = true);
    /// The finger on the slot has lifted: the note ends, but not before it has sounded kShortestNoteSeconds, so
    /// that a click is heard. Until then the slot counts as ended (a press on the same note plays it again).
    void release(int slot);
    /// Stops every manual note and frees every record.
    void stopAll();
    /// The finger has gone: no record names it any more (its notes are left as they are).
    void forget(int finger);

    /// Makes `key` (a note; only its pitch class counts) the key, in the display frame: stores it in the
    /// settings and has the detectors and reference follow. Returns the new key pitch class.
    float setKey(float key);

    /// Whether `note` starts a chord whose root the voices recognise; the root's pitch class, or 0 when none.
    bool recognizeRoot(float note, int& root) const;

signals:
    /// A key change was stored.
    void keyChanged();
    /// A finger started a note (on pressing, or on sliding onto it), and let go of it (on lifting, or on sliding
    /// off): each start has its end, whatever sustain keeps sounding. Notes in the surface's frame.
    void fingerNoteOn(float note);
    void fingerNoteOff(float note);

private:
    OVConfig& m_config;
    ToneVoices& m_voices;
    const Clock& m_clock;
    Hooks m_hooks;
    std::vector<Record> m_records;
    bool m_concertPitch = false;
    /// The note each finger holds, as told by fingerNoteOn.
    std::map<int, float> m_fingerNotes;
    void fingerStarts(int finger, float note);
    void fingerEnds(int finger);
    /// Notes let go of too soon, with the voice each one ends.
    struct Ending {
        int slot, voice;
        TimerHandle timer;
    };
    std::vector<Ending> m_ending;
    bool ending(int slot) const;

public:
    static constexpr double kShortestNoteSeconds = 0.25;
};

}  // namespace ov::ui
