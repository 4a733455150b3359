#pragma once

#include <QPointer>
#include <QWidget>

#include "base/Scheduler.h"
#include "ui/common/ToneWheelPlayer.h"
#include "ui/kit/Animation.h"

class QLabel;

namespace ov::ui {

class Button;
class NoteInput;
class PlayTouches;
class ToneWheelView;

/// The tone wheel: twelve pitch classes around a circle that play reference notes through the tone generator,
/// with the sounding notes marked, a centre that the host may fill with its own display, a hint line and the
/// octave steps below it. The wheel is the largest circle that fits above the hint and the octave steps; on a
/// widget wide enough, the steps stand upright beside the wheel, which then grows into the height they leave.
/// What a touch does is ToneWheelPlayer's; the options say where the pages differ.
///
/// Main thread only.
class ToneWheel : public QWidget {
    Q_OBJECT
public:
    ToneWheel(NoteInput& input, ToneWheelOptions options, QWidget* parent = nullptr);
    ~ToneWheel() override;

    ToneWheelPlayer& player() { return m_player; }
    ToneWheelView& labels() { return *m_labels; }
    /// The circle's touch area (the geometry reference), in this widget's coordinates.
    QRect wheelRect() const;

    /// Puts `widget` in the wheel's centre (it takes no touches there: the centre is the wheel's).
    void setCentreWidget(QWidget* widget);
    QWidget* centreWidget() const { return m_centre; }
    void setOctaveRowVisible(bool on);
    /// The last steady detected note (written), 0 or less for none.
    void setLastStableNote(float note) { m_player.setLastStableNote(note); }

    /// The note heard, as a pointer inside the ring at `degrees` clockwise from 12 o'clock (30 a semitone), in the
    /// intonation colour when in tune; hidden when nothing sounds. Repaints only when it moves.
    void setDetectedNote(bool shown, double degrees, bool inTune);
    bool detectedNoteShown() const { return m_pointerShown; }

    /// Whether the wheel is drawn (it fades after a while without use on the tuner pages).
    bool isRevealed() const { return m_revealed; }
    void reveal();
    void fadeAway();
    /// Draws the markers and the octave again (the sounding notes changed).
    void refresh();

    /// Every finger is given up and every note of this wheel stops (the page goes).
    void cancelTouches();
    /// Every finger is given up as cancelled; notes that sustain keep sounding.
    void releaseTouches();

    QSize sizeHint() const override { return {400, 460}; }
    QSize minimumSizeHint() const override { return {200, 240}; }

    static constexpr double kRevealSeconds = 0.3;

signals:
    /// Shown or faded (the host may hide or show what lies behind the wheel).
    void revealedChanged(bool revealed);

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    class Area;
    void layoutParts();
    void scheduleFade();

    ToneWheelPlayer m_player;
    Area* m_area;
    ToneWheelView* m_labels;
    PlayTouches* m_touches;
    QPointer<QWidget> m_centre;
    QWidget* m_octaveRow;
    Button* m_down;
    Button* m_up;
    QLabel* m_octaveLabel;
    QLabel* m_hint;
    bool m_octaveRowVisible = true;
    bool m_revealed = true;
    double m_alpha = 1;
    bool m_pointerShown = false;
    double m_pointerDegrees = 0;
    bool m_pointerInTune = false;
    Tween m_fade;
    TimerHandle m_fadeTimer;
    TimerHandle m_octaveHold;
};

}  // namespace ov::ui
