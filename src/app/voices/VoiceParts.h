#pragma once

#include <functional>
#include <memory>

namespace QuilAudio {
class QuilUtility;
struct RTevent;
}  // namespace QuilAudio

namespace ov {

struct AppGlobals;
struct AppEnvironment;
class AudioSessionPolicy;
class EngineObjects;
class ListenMode;
class MidiNoteInput;
class MixAdjusters;
class ToneVoices;
class TuningController;

/// The tone generator's voices with the two ways they are played besides the screens: the MIDI keyboard and
/// the listen mode, wired to the engine objects. Main thread.
class VoiceParts {
public:
    /// Where the played notes are mirrored: the MIDI and OSC output while it is on (false: not sent), and its
    /// pitch-bend range. Either may be empty.
    struct MidiMirror {
        std::function<bool(const QuilAudio::RTevent&)> send;
        std::function<float()> pitchbendRange;
    };

    /// `theory` is the application's one temperament catalogue; it outlives this object.
    VoiceParts(AppGlobals& globals, const AppEnvironment& environment, EngineObjects& objects, TuningController& tuning,
               AudioSessionPolicy& audioPolicy, QuilAudio::QuilUtility& theory, MidiMirror mirror = {});
    ~VoiceParts();
    VoiceParts(const VoiceParts&) = delete;
    VoiceParts& operator=(const VoiceParts&) = delete;

    ToneVoices& voices() const { return *m_voices; }
    MidiNoteInput& midiInput() const { return *m_midi; }
    ListenMode& listenMode() const { return *m_listen; }
    MixAdjusters& mix() const { return *m_mix; }
    /// The temperament catalogue the played notes follow.
    QuilAudio::QuilUtility& theory() const { return m_theory; }

private:
    QuilAudio::QuilUtility& m_theory;
    std::unique_ptr<ToneVoices> m_voices;
    std::unique_ptr<MidiNoteInput> m_midi;
    std::unique_ptr<ListenMode> m_listen;
    std::unique_ptr<MixAdjusters> m_mix;
};

}  // namespace ov
