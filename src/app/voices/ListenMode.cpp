/*
 * Plays the detected pitch back on the automatic voice slots. Switching the mode on arms a delayed
 * start, after which a repeating timer calls tick(), which takes one detector reading and either
 * starts, keeps or releases the guide notes. The voices' playingNote flag says whether a guide
 * note sounds, and m_playingDetectNote holds the pitch it was last started for, 0 when the pitch
 * was lost. Switching off cancels both timers and clears this state, so the next session starts
 * afresh.
 */
#include "app/voices/ListenMode.h"

#include <algorithm>
#include <cmath>

#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "model/OVConfig.h"

namespace ov {

namespace {

// Converts decibels to linear amplitude: -20 dB gives 0.1. At -90 dB or below the gate is 0, which
// any non-negative level passes.
float gate(float db) { return db > -90.0f ? std::pow(10.0f, db * 0.05f) : 0.0f; }

}  // namespace

ListenMode::ListenMode(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_guides(m_deps.session.listenGuides) {
    m_guidesWatch = m_deps.session.listenGuides.onChange([this] {
        const ListenGuides& now = m_deps.session.listenGuides;
        // Compares with the previous copy, so only a guide going from on to off is stopped; the
        // copy is replaced after the loop for that reason. Guide i uses the same slot here as in
        // tick().
        for (std::size_t i = 0; i < now.on.size(); ++i)
            if (m_guides.on[i] && !now.on[i]) m_deps.voices.stopNote(ToneVoices::kFirstAutoSlot + int(i), false);
        m_guides = now;
    });
}

ListenMode::~ListenMode() = default;

void ListenMode::setPitchTrackerListening(bool on) {
    if (on) {
        m_deps.voices.stopAllAutoNotes();
        m_requested = true;
        m_startTimer = m_deps.scheduler.callAfter(kStartDelaySeconds, [this] { startListening(); });
        setAutoToneTrackMode(true);
        if (m_deps.setResponsiveAudioMode) m_deps.setResponsiveAudioMode(true);
        if (!(m_deps.headphones && m_deps.headphones())) {
            // Without headphones the guides would reach the microphone: they start switched off.
            ListenGuides guides = m_deps.session.listenGuides;
            guides.on.fill(false);
            m_deps.session.listenGuides.set(guides);
        }
    } else {
        stopListening();
        setAutoToneTrackMode(false);
        if (m_deps.setResponsiveAudioMode) m_deps.setResponsiveAudioMode(false);
    }
}

void ListenMode::startListening() {
    if (!m_requested) return;
    m_listening = true;
    m_noNoteSince = -1.0;
    startTimer();
}

void ListenMode::startTimer() {
    m_timer = m_deps.scheduler.callEvery(kTickSeconds, [this] { tick(); });
}

void ListenMode::stopListening() {
    if (m_listening) m_deps.voices.stopAllAutoNotes();
    m_listening = false;
    m_requested = false;
    m_startTimer.reset();
    stopTimer();
}

void ListenMode::stopTimer() {
    // The timer isn't active if the mode is switched off during the start delay. Clearing
    // playingNote matters with listen_hold_first: left true, it would make tick() ignore every
    // note of the next session.
    if (m_timer.active()) {
        m_deps.voices.stopAllAutoNotes();
        m_timer.reset();
        m_deps.voices.playingNote = false;
    }
    setAutoToneTrackMode(false);
    if (m_deps.setResponsiveAudioMode) m_deps.setResponsiveAudioMode(false);
    m_currDetectNote = 0.0f;
    m_playingDetectNote = 0.0f;
}

void ListenMode::setAutoToneTrackMode(bool on) {
    if (on == m_autoToneTrack) return;
    m_autoToneTrack = on;
    if (m_deps.feedDetector) m_deps.feedDetector(on);
    // Tracking returns to the short setting at each switch, on or off, since tick() only ever
    // turns the low-pitch setting on.
    m_deps.session.lowPitchToneTracking.set(false);
    if (!on) m_deps.voices.pushRecentlyPlayedNotes(2);
}

void ListenMode::release(double now) {
    if (!m_deps.voices.playingNote) return;
    if (m_deps.config.listen_hold_first) {
        // The first call without a note stamps the time, and later ticks release the voices once
        // kHoldReleaseSeconds have passed. A usable note in between resets the stamp in tick(), so
        // a short dropout doesn't cut the sound.
        if (!(m_noNoteSince > 0.0)) m_noNoteSince = now;
        if (!(now > m_noNoteSince + kHoldReleaseSeconds)) return;
    }
    m_deps.voices.stopAllAutoNotes();
    m_deps.voices.playingNote = false;
    m_noNoteSince = -1.0;
}

void ListenMode::tick() {
    OVConfig& config = m_deps.config;
    ToneVoices& voices = m_deps.voices;
    const double now = m_deps.clock.now();
    const ListenReading r = m_deps.read ? m_deps.read() : ListenReading{};
    if (r.partials <= 0) {
        release(now);
        m_currDetectNote = 0.0f;
        m_playingDetectNote = 0.0f;
        return;
    }
    const float startGate = gate(r.levelThresholdDb + 1.0f);
    const float holdGate = gate(r.levelThresholdDb + 0.5f);
    const float t = float(playedNoteTransposition(config));

    // A steady low note wants the long window; the detector sizes follow the switch.
    if (r.mainNote <= kLowNote && r.mainSteadySeconds > kLowNoteSteadySeconds)
        m_deps.session.lowPitchToneTracking.set(true);

    const long rounded = std::lround(r.note);
    // Starting takes 0.5 dB more than holding, so a level hovering at the threshold doesn't switch
    // the note on and off. With a threshold of -40 dB, a note starts at -39 dB and holds down to
    // -39.5 dB.
    const bool loudEnough = m_playingDetectNote > 0.0f ? r.level >= holdGate : r.level >= startGate;
    if (rounded < kLowestNote || rounded > kHighestNote || !loudEnough) {
        release(now);
        m_playingDetectNote = 0.0f;
        return;
    }
    m_currDetectNote = float(rounded) - t;
    m_noNoteSince = -1.0;

    if (voices.playingNote) {
        if (config.listen_hold_first) return;
        const bool changed = std::fabs(m_playingDetectNote - m_currDetectNote) > 0.001f;
        // A sounding note changes only when the pitch is within 0.4 of the new one: 60.3 is
        // accepted as 60, while 60.45 is ignored, which avoids flutter between neighbours.
        const bool centred = std::fabs(double(m_currDetectNote) - (r.note - double(t))) < kCentreWindow;
        if (!changed || !centred) return;
    }

    if (config.listen_key_follow) {
        int key = (int(std::lround(m_currDetectNote)) + config.transposenote) % 12;
        // The remainder of a negative number is negative in C++: -3 becomes key 9.
        if (key < 0) key += 12;
        config.key_note.set(float(key));
        if (m_deps.keyChanged) m_deps.keyChanged();
    }

    const float previous = m_playingDetectNote;
    m_playingDetectNote = m_currDetectNote;
    const auto [lo, hi] = m_deps.range ? m_deps.range() : std::pair<float, float>{0.0f, 127.0f};
    for (int i = 0; i < 3; ++i) {
        const ListenGuides& guides = m_deps.session.listenGuides;
        if (!guides.on[size_t(i)]) continue;
        const float w = guides.interval[size_t(i)];
        // If the player moves onto the pitch this guide was already given, it is left sounding:
        // from 57 with an interval of 12, a move to 69 doesn't restart it.
        if (w != 0.0f && std::fabs(previous + w - m_currDetectNote) < 0.001f) continue;
        float note = m_currDetectNote + w;
        // Folds by octaves into the playable range, keeping the note name: with a lower limit of
        // 40, 35 becomes 47.
        while (note < lo)
            note += 12.0f;
        while (note > hi)
            note -= 12.0f;
        voices.playNote(note, ToneVoices::kFirstAutoSlot + i);
        voices.playingNote = true;
    }
    config.tone_octave.set(int(m_currDetectNote / 12.0f) - 1);
}

}  // namespace ov
