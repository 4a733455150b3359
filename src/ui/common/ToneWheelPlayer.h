#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "model/ConfigEnums.h"
#include "model/Setting.h"

namespace ov::ui {

class NoteInput;

/// Where the pages' tone wheels differ.
struct ToneWheelOptions {
    /// Each finger plays in a voice slot of its own, so that fingers play chords; otherwise every wheel note
    /// goes to slot 0 and the wheel sounds one note at a time.
    bool chords = false;
    /// A note held for kSustainHoldSeconds keeps sounding when the finger lifts, and so does every later one
    /// until a note is silenced; otherwise the voices' sustain switch decides.
    bool holdToSustain = true;
    /// A touch in the centre replays the last steady detected note; otherwise it silences every manual note.
    bool centreReplaysDetectedNote = false;
    /// The octave the wheel moves to is stored as the tone generator's octave.
    bool storesOctave = false;
    /// Seconds after the last use at which the wheel fades while no note is held; 0 keeps it shown.
    double fadeSeconds = 1.5;
    /// Voice slots whose notes the wheel marks and checks (0 .. markedSlots - 1).
    int markedSlots = 3;
    /// An octave step moves the sounding notes with it; otherwise only an octave button held past
    /// kOctaveHoldSeconds while sustain is on moves them.
    bool octaveMovesNotes = true;
    /// The recorder's mode: over its video the wheel takes no new touches (the tuner pages' wheel). Null: never.
    const Setting<RecorderMode>* recorderMode = nullptr;

    /// The tuner and analysis pages: one reference note, held to sustain, a fading wheel, none over the
    /// recorder's video when `recorderMode` is given.
    static ToneWheelOptions reference(const Setting<RecorderMode>* recorderMode = nullptr) {
        ToneWheelOptions o;
        o.recorderMode = recorderMode;
        return o;
    }
    /// The sounds page: chords, the page's sustain switch, the centre replays what was heard.
    static ToneWheelOptions instrument() { return {true, false, true, true, 0.0, 29, false}; }
};

/// The tone wheel's behaviour: touches on the wheel become notes of the tone generator. A touch plays the pitch
/// class of its sector in the octave nearest the previous note, a slide moves the note to another sector, a tap
/// on a sounding note silences it, a double tap (or a recognised chord root) makes it the key. Two octave steps
/// shift the wheel. Knows nothing of widgets: its host passes touches in the wheel's own coordinates and shows
/// what it reads back (hint, octave, markers, whether to be shown).
///
/// Main thread only.
class ToneWheelPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr double kSustainHoldSeconds = 0.7;
    static constexpr double kOctaveHoldSeconds = 1.0;
    static constexpr int kLowestOctave = -2;
    static constexpr int kHighestOctave = 9;

    struct Touch {
        int finger;
        QPointF pos;  ///< in the wheel's coordinates
        int tapCount = 1;
    };
    struct Marker {
        int slot;
        int pitchClass;
        bool root;  ///< the key's root while a temperament is in use
        friend bool operator==(const Marker&, const Marker&) = default;
    };

    ToneWheelPlayer(NoteInput& input, ToneWheelOptions options, QObject* parent = nullptr);

    const ToneWheelOptions& options() const { return m_options; }
    NoteInput& input() const { return m_input; }

    /// The size of the wheel's touch area; the geometry is taken relative to its centre and width.
    void setSize(QSizeF size) { m_size = size; }
    QSizeF size() const { return m_size; }
    /// A faded wheel only reacts to a new touch, not to a slide onto it.
    void setFaded(bool faded) { m_faded = faded; }
    bool faded() const { return m_faded; }
    /// The last steady detected note (written), 0 or less for none.
    void setLastStableNote(float note) { m_lastStableNote = note; }
    float lastStableNote() const { return m_lastStableNote; }

    void touchesBegan(const QList<Touch>& touches);
    void touchesMoved(const QList<Touch>& touches);
    void touchesEnded(const QList<int>& fingers);
    /// Touches taken away (a gesture, the page hidden, the window losing focus): nothing they hold stays.
    void touchesCancelled(const QList<int>& fingers);

    /// One octave up (+1) or down (-1), within kLowestOctave..kHighestOctave; sounding notes move with it.
    void shiftOctave(int direction);
    /// A press on the detected note's name: plays that note in slot 0, or silences the note such a press
    /// started. Held past kSustainHoldSeconds it keeps sounding.
    void detectedNotePressBegan();
    void detectedNotePressEnded();
    /// The press was taken away before it ended (the name hidden, a plot expanded over it, the window gone):
    /// the note it started stops, however long it was held, since no release will come to sustain it.
    void detectedNotePressCancelled();
    /// Whether the detected note's name shows the pressed state.
    bool detectedNotePressed() const { return m_namePressed; }

    /// The written note a point gives (its sector, in the octave nearest the previous note), or -1 for none.
    /// `start`: the first point of a touch. Moves the wheel's octave.
    float noteAt(QPointF pos, bool start);

    int octave() const { return m_octave; }
    void setOctave(int octave);
    /// The pitch class of the last wheel note, -1 when the next note does not follow it.
    int lastClass() const { return m_lastClass; }
    void setLastClass(int pitchClass) { m_lastClass = pitchClass; }
    /// The last note touched, before adjustment; a tap on it again soon after is a double tap.
    float rootNote() const { return m_rootNote; }
    void setRootNote(float note) { m_rootNote = note; }
    /// The hint under the wheel ("Long press to sustain", "Tap to silence note"), empty when hidden.
    const QString& hint() const { return m_hint; }
    bool sustained() const { return m_sustained; }
    /// Clock seconds of the held note's press (0 = none) and of the last use of the wheel (0 = none).
    double notePressTime() const { return m_pressTime; }
    double lastUseTime() const { return m_useTime; }
    /// One marker per sounding slot among the marked ones, in slot order.
    QList<Marker> markers() const;

    /// The page went away: every note this wheel holds stops (unless Sustain holds it) and no finger stays
    /// recorded.
    void reset();

signals:
    /// Something the host shows changed: hint, octave, markers.
    void changed();
    /// The wheel is used and is to be shown at once.
    void revealRequested();
    /// A key change was made from the wheel.
    void keyChanged();

private:
    bool videoMode() const;
    void clearPress();
    void keyStep(float note, float previousRoot, bool doubleTap, int others, bool& play, bool& changed);

    NoteInput& m_input;
    ToneWheelOptions m_options;
    QSizeF m_size{1, 1};
    bool m_faded = false;
    float m_lastStableNote = 0;
    int m_octave = 4;
    int m_lastClass = -1;
    float m_rootNote = 60;
    bool m_startedInCentre = false;
    QString m_hint;
    bool m_sustained = false;
    double m_pressTime = 0;
    double m_useTime = 0;
    bool m_namePressed = false;
    bool m_namePressStarted = false;
};

}  // namespace ov::ui
