#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace QuilAudio {
class RTeventListener;
}

namespace ov {

class Clock;
class ToneVoices;
struct OVConfig;

/// Notes and the sustain pedal of an outside MIDI keyboard, played on the tone generator's voice slots: three
/// pedal behaviours, re-striking a sounding key, and changing the key by a quick double tap or by the root of the
/// chord being held.
///
/// listener() may be called by the MIDI sender thread (it only queues the event to this object's thread); every
/// other member: main thread only.
class MidiNoteInput final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDoubleTapSeconds = 0.35;
    static constexpr float kPedalThreshold = 0.5f;

    /// `keyChanged` runs after a key change from the keyboard: both detectors take the key and temperament, and
    /// the reference is recomputed.
    MidiNoteInput(OVConfig& config, ToneVoices& voices, const Clock& clock, std::function<void()> keyChanged,
                  QObject* parent = nullptr);
    ~MidiNoteInput() override;

    /// For the MIDI bridge's listeners: note on (only when no earlier listener took it), note off and sustain
    /// reach the main thread; every event is reported as consumed. Remove it from the bridge before this object
    /// goes.
    QuilAudio::RTeventListener& listener();

    void startNote(float note);
    void stopNote(float note);
    void setSustain(float value);

    bool isDamperDown() const { return m_damperDown; }

signals:
    /// The views that show sustain and the sounding notes should refresh.
    void viewStatesChanged();
    /// A key of the outside keyboard went down or up: its note as played (with the input transposition), for the
    /// screens that take played notes in (the drone-sequence view).
    void keyPressed(float note);
    void keyReleased(float note);

private:
    class Handler;
    float inputNote(float received) const;
    void changeKey(float from, int root);

    OVConfig& m_config;
    ToneVoices& m_voices;
    const Clock& m_clock;
    std::function<void()> m_keyChanged;
    std::unique_ptr<Handler> m_handler;
    bool m_damperDown = false;
    float m_lastNote = 0.0f;
    double m_lastNoteTime = 0.0;
};

}  // namespace ov
