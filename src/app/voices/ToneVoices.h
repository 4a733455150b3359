#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Scheduler.h"
#include "stats/StatsTypes.h"

namespace QuilAudio {
class SimpleSampleRenderer;
class AudioTuner;
struct RTevent;
}  // namespace QuilAudio

namespace ov {

class Clock;
class WallClock;
struct OVConfig;

/// One played note waiting in a recent-note list.
struct ToneGenNoteStats {
    std::int32_t note = 0;
    float duration = 0.0f;  ///< seconds
    double start = 0.0;     ///< seconds since 1970
    std::int32_t count = 1;
};

/// The semitones added to every played note: the key's offset in moveable-do notation, else the transposition.
int playedNoteTransposition(const OVConfig& config);

/// A finished phrase for the statistics: the notes that lasted at least 0.09 s, spanning their starts and ends.
ToneGenGroupStats buildToneGenGroup(const std::vector<ToneGenNoteStats>& notes, double gapThreshold, int mode);

/// The tone generator's 32 voice slots: 0..28 for manual notes, 29..31 for the listen mode's automatic notes.
/// Applies transposition and temperament, checks the instrument's range, starts renderer voices, mirrors notes to
/// the MIDI/OSC output, keeps the detector quiet while the speaker plays, gathers played notes into phrases for
/// the statistics, and handles sustain with its re-strike of non-looping instruments.
///
/// Main thread only.
class ToneVoices final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 32;
    static constexpr int kManualSlots = 29;
    static constexpr int kFirstAutoSlot = 29;
    static constexpr int kFreeId = -1;
    static constexpr int kOutOfRangeId = -2;
    static constexpr double kPhraseGapSeconds = 5.0;
    static constexpr double kMinNoteSeconds = 0.09;
    static constexpr float kDefaultLevelDb = -6.0f;
    static constexpr double kSustainTickSeconds = 0.5;
    static constexpr double kSustainRestrikeSeconds = 3.0;
    static constexpr double kUnsuppressDelaySeconds = 1.0;
    static constexpr float kSameNoteTolerance = 0.0001f;

    struct Dependencies {
        OVConfig& config;
        QuilAudio::SimpleSampleRenderer& renderer;
        QuilAudio::AudioTuner& mainTuner;
        Scheduler& scheduler;
        const Clock& clock;
        const WallClock* wallClock = nullptr;  ///< null: the system's
        /// The loaded instrument's playable range, rounded notes (min, max).
        std::function<std::pair<float, float>()> range;
        /// The current temperament applied to a transposed note with the key as root.
        std::function<float(float note, float root)> temper;
        /// A finished phrase for the statistics.
        std::function<void(ToneGenGroupStats&)> pushGroup;
        /// The MIDI/OSC output when it is active; null or returning false: no output.
        std::function<bool(const QuilAudio::RTevent&)> midiOut;
        /// The output's pitch-bend range in semitones.
        std::function<float()> pitchbendRange;
        /// Whether headphones are connected (then the detector keeps listening while notes play).
        std::function<bool()> headphones;
    };

    explicit ToneVoices(Dependencies deps, QObject* parent = nullptr);
    ~ToneVoices() override;

    /// Frees every slot (the deferred load does this once).
    void reset();

    /// In the first free manual slot: its index (also for a note outside the instrument), -1 when all are taken.
    int playNote(float note, float levelDb = 0.0f);
    /// In the given slot: the index, or -1 for a note outside the instrument or a slot outside the table.
    int playNote(float note, int index, float levelDb = 0.0f);
    void changeNote(float note, int index);
    void replayNote(int index, float offset, bool adjust);
    void replayAllNotes(float offset, bool adjust);
    void stopNote(int index, bool interrupt, bool notify = true);
    bool stopAllNotes(bool interrupt);
    void stopAllNotes();
    bool stopAllAutoNotes();
    bool stopAllNonAutoNotes();
    bool stopAllNotesFromIndex(int index);
    bool stopAllNotesFromIndex(int index, bool interrupt);
    bool stopPlayingNote(float note);
    bool isPlayingAnyNote() const;
    bool isPlayingNote(float note) const;
    int voiceIdForIndex(int index) const;
    float noteForIndex(int index) const;
    double startTimeForIndex(int index) const;
    bool isReleased(int index) const;
    void setReleased(int index, bool released);
    static constexpr int maximumNotes() { return kSlots; }
    float forwardTranspose(float note) const;
    float reverseTranspose(float note) const;
    bool recognizeRoot(float note, int& root) const;
    /// 0 manual, 1 external, 2 automatic.
    void pushRecentlyPlayedNotes(int list);

    /// Stores the instrument's pan (0 left .. 1 right) and moves every sounding voice there.
    void adjustInstrumentPan(float pan);

    void setSustained(bool on);
    bool isSustained() const { return m_sustained; }
    /// The listen mode's playing-back flag; cleared by the stop-all operations.
    bool playingNote = false;

    const std::vector<ToneGenNoteStats>& recentNotes() const { return m_recent; }
    const std::vector<ToneGenNoteStats>& recentAutoNotes() const { return m_recentAuto; }

    /// Announces a change of the sounding notes made through stopNote() without notification.
    void notifyPlayedNotesChanged() { emit playedNotesChanged(); }

    /// Runs one re-strike check of sustain (the 0.5 s timer calls it).
    void sustainRetrigger();

signals:
    /// The set of sounding notes changed.
    void playedNotesChanged();

private:
    struct Slot {
        int id = kFreeId;
        float note = 0.0f;
        double start = 0.0;
        double startAbs = 0.0;
        bool interrupted = false;
        bool released = false;
    };
    static bool valid(int index) { return index >= 0 && index < kSlots; }
    static bool holds(const Slot& s) { return s.id >= 0 || s.id == kOutOfRangeId; }
    void replaySlot(int index, float offset, bool adjust);
    float tempered(float transposed) const;
    bool send(int type, float data1, float data2 = 0.0f);
    double wallNow() const;
    void checkSuppression();

    Dependencies m_deps;
    std::array<Slot, kSlots> m_slots{};
    float m_midiBend = -10.0f;
    bool m_sustained = false;
    TimerHandle m_sustainTimer;
    std::vector<ToneGenNoteStats> m_recent, m_recentAuto, m_recentExternal;
    double m_lastStop = 0.0;
    double m_lastStart = 0.0;
};

}  // namespace ov
