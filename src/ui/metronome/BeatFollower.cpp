/*
 * Works out from the metronome's display state and a host time where the listener is in the bar,
 * and which pads change on this tick. heardPosition keeps no state; tick compares its result with
 * the previous tick's, so one follower has to see the ticks in order.
 */
#include "ui/metronome/BeatFollower.h"

#include "quilaudio/metronome/Metronome.h"
#include "ui/metronome/TempoRules.h"

#include <cmath>

namespace ov::ui {

namespace {
double wrap(double x, int count) {
    if (count <= 0) return 0.0;
    double r = std::fmod(x, double(count));
    if (r < 0) r += count;
    return r;
}
int beatOf(double beats, int count) {
    if (count <= 0) return -1;
    const int b = int(std::floor(beats));
    return ((b % count) + count) % count;
}
}  // namespace

HeardPosition heardPosition(const QuilAudio::MetronomeDisplayState& s, double at, int subdivCode) {
    HeardPosition p;
    p.count = s.beatsPerBar;
    p.polyCount = s.polyBeatsPerBar;
    if (!s.running || s.beatSeconds <= 0.0 || s.lastBeatHostTime <= 0.0 || s.beatsPerBar <= 0) return p;
    const double since = at - s.lastBeatHostTime;
    // With beat 2 heard at 10.0 s and beats of 0.5 s, 10.25 gives 2.5 and 9.9 gives 1.8. Beat 0 at
    // 9.9 gives -0.2, which in a later bar of four becomes 3.8.
    double beats = s.lastBeatInBar + since / s.beatSeconds;
    if (beats < 0.0) {
        // Before the latest beat is heard: the one before it sounds, unless the latest is the run's first main
        // beat (then the count-in, or nothing yet, is what the listener hears).
        if (s.lastBeatInBar < 0 || (s.lastBeatInBar == 0 && s.bar <= 1)) {
            p.countingIn = s.lastBeatInBar < 0 || s.countingIn;
            return p;
        }
        beats += s.beatsPerBar;
    }
    p.heard = true;
    beats = wrap(beats, s.beatsPerBar);
    p.polyBeats = s.polyBeatsPerBar > 0 ? beats / s.beatsPerBar * s.polyBeatsPerBar : 0.0;
    if (countsInThirds(subdivCode) && s.beatsPerBar >= 3) {
        // Six beats become two felt ones, and position 4.5 becomes 1.5. The polyrhythm position is
        // taken before this, from the undivided bar.
        p.count = s.beatsPerBar / 3;
        beats /= 3.0;
    }
    p.beats = beats;
    return p;
}

void BeatFollower::reset() {
    // -2 differs from -1 (no pad), so the first tick after a reset always reports a main change.
    m_lastBeat = m_lastPolyBeat = -2;
    m_lastBeats = m_lastPolyBeats = 1e6;
    m_loneLit = m_polyLoneLit = false;
}

BeatFrame BeatFollower::tick(const QuilAudio::MetronomeDisplayState& s, double at, int subdivCode,
                             bool showCurrentBeat) {
    BeatFrame f;
    f.position = heardPosition(s, at, subdivCode);
    const HeardPosition& p = f.position;
    f.silenced = s.barSilenced || s.beatSilenced;
    const bool lit = s.running && p.heard && !p.countingIn && showCurrentBeat;
    f.beat = lit ? beatOf(p.beats, p.count) : -1;
    f.polyBeat = lit && p.polyCount > 0 ? beatOf(p.polyBeats, p.polyCount) : -1;
    if (!s.running) {
        reset();
        return f;
    }
    // In a one-beat bar the index stays 0, so a new beat shows only as the position falling back,
    // say from 0.95 to 0.02.
    f.mainChanged = f.beat != m_lastBeat || (p.count == 1 && p.beats < m_lastBeats);
    f.polyChanged =
        p.polyCount > 0 && (f.polyBeat != m_lastPolyBeat || (p.polyCount == 1 && p.polyBeats < m_lastPolyBeats));
    if (f.mainChanged) m_loneLit = f.beat >= 0;
    if (f.polyChanged) m_polyLoneLit = f.polyBeat >= 0;
    // m_loneLit lets the pad go dark once per beat, not on each later tick.
    if (!f.mainChanged && p.count == 1 && m_loneLit && p.beats - std::floor(p.beats) > kLoneBeatLit) {
        f.mainLoneOff = true;
        m_loneLit = false;
    }
    if (!f.polyChanged && p.polyCount == 1 && m_polyLoneLit && p.polyBeats - std::floor(p.polyBeats) > kLoneBeatLit) {
        f.polyLoneOff = true;
        m_polyLoneLit = false;
    }
    m_lastBeat = f.beat;
    m_lastPolyBeat = f.polyBeat;
    m_lastBeats = p.beats;
    m_lastPolyBeats = p.polyBeats;
    return f;
}

}  // namespace ov::ui
