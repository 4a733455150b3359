#pragma once

#include <functional>
#include <optional>

#include "midi/RTevent.h"

namespace QuilAudio {

/// Where the metronome stands, for keeping the sent clock in phase with its bar.
struct MetronomePhase {
    double barFractionLeft = 0.0;  ///< of the current bar, still to play, 0..1
    int beatsPerBar = 4;           ///< of the current bar
};

/// Schedules MIDI clock (24 ticks a beat) slightly ahead of time. A plain state machine: `pass` is called by
/// the clock-out thread (or a test) with the time now, and emits the events due within the look-ahead. Changes
/// handed over with `change` take effect at the next pass. One thread.
class MidiClockOut {
public:
    static constexpr double kLookAhead = 0.0666666648;
    static constexpr double kPassInterval = 0.033333;
    static constexpr double kStartLead = 0.004;
    static constexpr int kTicksPerBeat = 24;

    using Emit = std::function<void(const RTevent&)>;

    /// A new tempo (0: stop ticking) aligned to a beat at `referenceTime` (host seconds; 0: now).
    void change(double tempo, double referenceTime, bool sendStart);
    void requestStop() { m_sendStop = true; }
    void setEnabled(bool on) { m_enabled = on; }
    bool enabled() const { return m_enabled; }

    /// Emits due events; `requestedBeatsPerBar` is the bar length asked of the metronome. Returns the time to
    /// wait before the next pass, or a negative value when nothing is scheduled.
    double pass(double now, std::optional<MetronomePhase> metronome, int requestedBeatsPerBar, const Emit& emit);

    double currentTempo() const { return m_tempo; }
    double interval() const { return m_interval; }

private:
    bool m_enabled = false;
    bool m_changed = false;
    bool m_sendStart = false;
    bool m_sendStop = false;
    double m_newTempo = 0.0;
    double m_reference = 0.0;
    double m_tempo = 0.0;
    long long m_tick = 0;
    double m_next = 0.0;
    double m_interval = -1.0;
    double m_correctionWeight = 1.0;
    double m_correctionMean = 0.0;
    double m_rate = 1.0;
};

}  // namespace QuilAudio
