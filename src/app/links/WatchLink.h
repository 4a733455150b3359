#pragma once

#include "base/Scheduler.h"
#include "model/Meter.h"
#include "model/MeterSubdivInfo.h"
#include "model/Subdivision.h"
#include "model/Tempo.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

class QLocalSocket;

namespace QuilAudio {
class QuilUtility;
}

namespace ov {

class OVConfig;
class WatchSocket;

/// The companion's slider position 0..1 for the metronome level as a gain: 0 is silence, 1 unity, and the slider
/// follows 198 × (r^(1/8) − 1) decibels, roughly.
double watchSliderToGain(double slider);
/// The reverse: the slider position of a gain; 0 for silence.
double watchGainToSlider(double gain);

/// What the metronome shows the companion.
struct WatchMetronomeState {
    Tempo tempo;  ///< the working tempo
    bool running = false;
    bool autoAdvance = false;
    bool singleMode = false;
    int sequenceIndex = 0;  ///< the current position in the set list
};

/// The tuner's reading for the companion.
struct WatchTunerReading {
    double slowNote = 0.0;  ///< the slow-averaged note, fractional MIDI
    bool steady = false;
};

/// What the companion reads and drives; the application's collaborators provide it. Main thread only.
class WatchTargets {
public:
    virtual ~WatchTargets() = default;
    virtual bool engineRunning() const = 0;
    virtual bool inBackground() const = 0;
    virtual bool recording() const = 0;
    /// 0 live input, 1 audio file, 2 video, 3 frozen live history.
    virtual int avMode() const = 0;
    /// Nothing while there is no metronome.
    virtual std::optional<WatchMetronomeState> metronome() const = 0;
    /// Nothing while there is no main detector.
    virtual std::optional<WatchTunerReading> tunerReading() const = 0;
    /// Turns the main detector's input on (resetting its tracks) when it is off.
    virtual void ensureTunerInput() = 0;
    /// The played-note transposition, in semitones.
    virtual double playedNoteTransposition() const = 0;
    virtual int instrumentMinNote() const = 0;
    virtual int instrumentMaxNote() const = 0;
    virtual bool shouldKeepEngineActive() const = 0;
    /// Starts the engine for the companion (with the output-only setting) and keeps it alive in the background.
    virtual void startEngineForCompanion() = 0;
    virtual void stopEngine() = 0;

    virtual void setTempo(Tempo tempo) = 0;
    /// Stores `metro_gain`; the metronome follows the setting (a ramp while it runs).
    virtual void setMetronomeGain(double gain) = 0;
    /// The current group's accent switch and the metronome's accent.
    virtual void setMetronomeAccent(bool on) = 0;
    virtual void setMeter(Meter meter) = 0;
    virtual void setSubdivision(Subdivision subdivision) = 0;
    virtual void setCurrentMetronomeGroup(int index) = 0;
    virtual void loadMetronomePreset(int index) = 0;
    virtual void setMetronomeSequenceIndex(int index) = 0;
    virtual void setMetronomeEnabled(bool on) = 0;
    /// Auto-advance and single mode, with the sequence rebuilt (and the exercise sequence off when both are off).
    virtual void setAutoAdvance(bool on, bool singleMode) = 0;
    virtual void playNoteInSlot0(int note) = 0;
    virtual void stopNoteInSlot0() = 0;
    virtual void updateMetronomeViews() = 0;
};

/// The companion protocol: answers the get-commands, carries out the others, pushes state changes while the
/// companion is active, keeps the full-state context up to date, starts the engine when the companion becomes
/// active and gives it up after 15 s of silence in the background. Main thread only.
class WatchLink : public QObject {
    Q_OBJECT
public:
    static constexpr double kChangeTimerSeconds = 0.5;
    static constexpr double kSilenceTimeoutSeconds = 15.0;

    WatchLink(OVConfig& config, const QuilAudio::QuilUtility& theory, WatchTargets& targets, Scheduler& scheduler,
              WatchSocket& socket, QObject* parent = nullptr);
    ~WatchLink() override;

    /// Handles one message; the reply, when the command has one. A command whose value is outside what its setting
    /// holds changes nothing and is answered {"command": …, "error": why}.
    std::optional<QVariantMap> handleMessage(const QVariantMap& message);

    bool watchActive() const { return m_watchActive; }

    QVariantMap stateInfo() const;
    /// Empty without a metronome.
    QVariantMap metroInfo() const;
    QVariantMap metroGroups() const;
    QVariantMap currentGroup() const;
    /// Empty without a detector.
    QVariantMap tunerInfo() const;
    QVariantMap soundInfo() const;
    QVariantMap context() const;

    // Pushes made on changes elsewhere; each is skipped while a companion command is being carried out.

    /// A tempo change, a metronome start or stop: MetroInfo while the companion is active.
    void metronomeChangedWhileActive();
    /// The metronome reconfigured, the set-list position set, the views updated: MetroInfo.
    void metronomeChanged();
    /// The current group changed or its sequence was rebuilt.
    void currentGroupChanged();
    /// The set lists changed: the context.
    void metronomeGroupsChanged();
    /// The tone generator and screens were refreshed: SoundInfo while the companion is active.
    void viewStatesUpdated();
    /// The application went to the background or came back: the context.
    void sendContext();

private:
    void onMessage(const QVariantMap& message, QLocalSocket* from);
    void engineFollowUp();
    struct CommandValues;
    /// Carries out a command that changes something; why it was refused, when it was.
    std::optional<QString> perform(const QString& command, const QVariantMap& message);
    /// The set list to use, by its number; why it was refused.
    std::optional<QString> selectGroup(const QVariant& value);
    /// Checks what the message carries into the values the command names; why it was refused.
    std::optional<QString> readValues(const QString& command, const QVariantMap& message, CommandValues& values) const;
    /// Carries out a checked command; whether the metronome's views follow.
    bool apply(const QString& command, const CommandValues& values);
    void selectPreset(int index);
    void send(const QVariantMap& message);
    void startChangeTimer();
    void onChangeTimer();
    bool sessionActive() const;

    OVConfig& m_config;
    const QuilAudio::QuilUtility& m_theory;
    WatchTargets& m_targets;
    Scheduler& m_scheduler;
    WatchSocket& m_socket;
    MeterSubdivInfo m_meters;
    TimerHandle m_changeTimer;
    bool m_watchActive = false;
    bool m_ignoreSend = false;
    double m_lastMessageTime = 0.0;
    int m_lastSequenceIndex = -1;
};

}  // namespace ov
