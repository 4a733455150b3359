#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QWidget>

namespace ov::ui {

class Button;
class PlayTouches;

/// The keys of a piano from `minNote` to `maxNote` with white keys `keyWidth` wide and `height` high, index =
/// note - minNote. Black keys are 0.7 of a white key wide and 0.6 as high, spaced evenly within their groups.
QList<QRectF> pianoKeyRects(int minNote, int maxNote, int keyWidth, double height);
/// Width of all the keys: the white keys' count times their width.
double pianoContentWidth(int minNote, int maxNote, int keyWidth);
inline bool isBlackPitchClass(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

/// A scrollable piano keyboard. It follows each finger on the keys and reports presses, slides and releases by
/// key index; it plays nothing itself. Its host marks pressed keys, the key's root and a note being tuned. A
/// strip along the top scrolls it (drag, or the mouse wheel anywhere); two buttons step an octave; four key
/// widths, chosen with two fingers pinching in the strip (or Ctrl + wheel).
///
/// Main thread only.
class PianoKeyboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRegularWidths[4] = {60, 85, 100, 125};
    static constexpr int kCompactWidths[4] = {30, 40, 60, 80};
    static constexpr double kCompactBelow = 700;  // window width under which the compact widths apply

    explicit PianoKeyboard(QWidget* parent = nullptr);

    void setRange(int minNote, int maxNote);
    int minNote() const { return m_min; }
    int maxNote() const { return m_max; }
    int keyCount() const { return m_max - m_min + 1; }
    void setKeyWidthMode(int mode);
    int keyWidthMode() const { return m_mode; }
    int keyWidth() const;
    /// The note at the left edge of the view; the view scrolls there.
    void setNoteStart(int note);
    int noteStart() const { return m_noteStart; }
    /// The key index under a point of the widget, or -1.
    int keyAt(QPointF pos) const;
    QRectF keyRect(int index) const;  ///< in widget coordinates

    void setSelected(bool on, int index);
    void setAllSelected(bool on);
    bool isSelected(int index) const { return m_selected.value(index, false); }
    /// The root marks: every key of pitch class `pc` (folded into 0..11).
    void setRootNote(int pc);
    void setShowRootNote(bool on);
    /// The note being tuned and how far it lies from the key, in cents: in tune, sharp or flat, near or far.
    void setTuneNote(int note);
    void setShowTuneNote(bool on);
    void setTuneNoteOffset(float cents, float inTuneLimit, float farLimit, bool playing = false);
    /// -2 far flat .. 2 far sharp, 0 in tune; kNoTuneState before the first offset.
    int tuneState() const { return m_tuneState; }
    static constexpr int kNoTuneState = 100;
    /// Keys are named as the instrument sounds them, `semitones` above the written note, with the written name
    /// under it while the transposition is not 0.
    void setTransposition(int semitones);
    /// Every finger is reported released.
    void stopAllTouches();
    /// Tells the screen reader which notes are in view.
    void announceRange();
    /// "Note Range is C3 to B4": the notes at the view's edges, as the instrument sounds them.
    QString rangeText() const;
    int yThreshold() const;

signals:
    void notePressed(int index, int finger);
    void noteMoved(int from, int to, int finger);
    void noteReleased(int index, int finger);
    void keyWidthModeChanged(int mode);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void rebuild();
    void scrollTo(double offset);
    double stripSpread() const;
    void beginPinch();
    void pinchMoved();

    int m_min = 12, m_max = 108, m_mode = 1, m_noteStart = 48;
    QList<QRectF> m_keys;
    double m_offset = 0;
    QMap<int, bool> m_selected;
    int m_root = 0;
    bool m_showRoot = false;
    int m_tuneNote = -1;
    int m_transposition = 0;
    bool m_showTune = false;
    int m_tuneState = kNoTuneState;
    double m_tuneAlpha = 0;
    QMap<int, int> m_fingers;          // finger -> key index
    QMap<int, double> m_stripDrags;    // finger -> last x in the strip
    QMap<int, QPointF> m_stripPoints;  // finger -> where it is, for a two-finger pinch in the strip
    struct Pinch {
        bool active = false;
        double startSpread = 1;
        int initialMode = 1;
        QPointF position;   // between the fingers at the start
        int noteIndex = 0;  // the key there (or the first in view)
    } m_pinch;
    PlayTouches* m_touches;
    Button* m_down;
    Button* m_up;
};

}  // namespace ov::ui
