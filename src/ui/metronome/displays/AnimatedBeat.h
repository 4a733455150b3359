#pragma once

#include <array>

#include <QPointF>
#include <QRectF>

namespace ov::ui {

/// The figures of the animated beat display, in the order the swipes and the page dots step through them.
enum class BeatFigure {
    Grids = 0,  ///< the beat grids on the normal page, a smiling face on the basic page
    Boxes,
    Wipers,
    SmileWiper,
    SmileBouncer,
    Pendulum,
    Whip,
    Shoe,
    Hands,
    Timer,
    Tuner,
};
inline constexpr int kBeatFigureCount = 11;

/// The mode after a swipe: leftwards goes to the next figure, rightwards to the previous one, both wrapping.
int beatFigureAfterSwipe(int mode, bool leftwards);

/// Height of the strip under the plot that holds the page dots and the swipe hint, for a display height.
double beatDisplayStripHeight(double height);

/// Options of the figures that a tap changes. They live as long as the display; none is stored.
struct BeatFigureOptions {
    bool pulseSubdiv = true, boxFlash = true, pulseBeat = true, timerBoxFlash = true;
    bool oneDirection = false, depthPong = false, eyePong = false, shoeFlip = false, twoShoes = false;
    bool heelTap = false, handFlip = false, whipFlip = false;
    bool blueShoe = true;
};

/// What a tap on the display asks the widget to redo besides repainting.
enum class BeatTapEffect { None, Repaint, ShoeLayout };

/// Applies a one-finger tap in `mode` to the options. `basicPage`: the display is on the basic page.
BeatTapEffect applyBeatFigureTap(int mode, bool basicPage, BeatFigureOptions& options);
/// Applies a two-finger tap (only the shoe figure answers it: one shoe or two).
BeatTapEffect applyBeatFigureTwoFingerTap(int mode, BeatFigureOptions& options);

/// The beat as the display follows it: the phase within the beat, the direction of travel, the flash length and
/// the face's look derived from tempo and subdivision. Plain values; main thread only, like its widget.
class BeatMotion {
public:
    /// Lowest flash length, as a fraction of a beat: what the slowest tempo (10 per minute) gives. Tempos at or
    /// below 80 per minute would otherwise make the flash vanish or turn negative.
    static constexpr double kMinFlashLength = 0.02;
    /// Subdivision intervals below these seconds give an open mouth, and a filled smile.
    static constexpr double kOpenMouthSeconds = 0.15;
    static constexpr double kFilledSmileSeconds = 0.25;

    /// Returns true when the tempo changed.
    bool setTempo(double bpm);
    /// Returns true when the subdivision changed. The flash length follows at the next tempo change.
    bool setSubdivisions(int pulsesPerBeat);
    /// A new beat position in beats (any range); true when the phase moved, so that the figure needs drawing.
    /// `mode` and `oneDirection` decide whether a new beat turns the direction.
    bool setBeatPosition(double beats, int mode, bool oneDirection);
    void resetDirection();

    double tempo() const { return m_tempo; }
    int subdivisions() const { return m_subdivisions; }
    /// Fraction of the beat gone, 0 ≤ p < 1 (−1 before the first beat).
    double phase() const { return m_phase; }
    bool directionUp() const { return m_directionUp; }
    int bounceDivisions() const { return m_bounceDivisions; }
    int bounceCurrentDivision() const { return m_bounceCurrDiv; }
    /// The flash length, a fraction of one beat; always positive.
    double flashLength() const { return m_flashLength; }
    /// One subdivision lasts less than 0.15 s.
    bool openMouth() const { return m_openMouth; }
    /// One subdivision lasts less than 0.25 s: the smile is drawn filled.
    bool filledSmile() const { return m_filledSmile; }
    /// Seconds of one subdivision; 0 while no tempo is known.
    double subdivisionSeconds() const { return m_subdivisionSeconds; }

    /// Flash progress at phase p: 0 at the beat, 1 once the flash is over.
    double flashProgress(double p) const;
    /// The longer flash of the smile figures (1.5 times the flash).
    double longFlashProgress(double p) const;
    /// Whether the beat colour at phase p is the flash colour (strictly inside the flash).
    bool flashing(double p, int mode, const BeatFigureOptions& options) const;

private:
    void updateLook();

    double m_tempo = 0.0;
    int m_subdivisions = 0;
    double m_phase = -1.0;
    bool m_directionUp = true;
    int m_bounceDivisions = 2;
    int m_bounceCurrDiv = 0;
    double m_flashLength = 0.125;
    bool m_openMouth = false;
    bool m_filledSmile = false;
    double m_subdivisionSeconds = 0.0;
};

/// Tempo bands of the shoe and the hands: faster tempos move less.
enum class TempoBand { Fast, Medium, Slow };
TempoBand tempoBand(double bpm);

/// Geometry of the figures in plot coordinates (x 0..W, y 0..H, downwards). Each is a plain function of the
/// phase and the motion, so that the painter only draws it.
struct FigureFrame {
    double W = 0, H = 0;  ///< the plot
    double Hv = 0;        ///< the whole display, plot and strip
    double p = 0;         ///< phase
    double phi = 1;       ///< flash progress
    double psi = 1;       ///< long flash progress
    bool up = true;
    bool idle = false;
    int subdivisions = 1;
    bool openMouth = false;
    int bounceDivisions = 2;
    int bounceCurrDiv = 0;
};

struct BoxesPose {
    QRectF box;
    double faceScale = 1;
};
BoxesPose boxesPose(const FigureFrame& f, const BeatFigureOptions& o, double flashLength);

struct WiperPose {
    QRectF bar;
    double opacity = 1;
};
WiperPose wiperPose(const FigureFrame& f);

/// The face group's transform about the plot's centre: translate, then scale; and its gaze.
struct FacePose {
    QPointF translate;
    double scaleX = 1, scaleY = 1;
    double opacity = 1;
    double gazeShift = 0;    ///< eyes and smile move along x
    double gazeSqueeze = 1;  ///< and are squeezed along x
    double eyeScale = 1;     ///< the eyes grow with an open mouth
    double rotationRad = 0;  ///< pendulum: the face turns with the rod
};

struct SmileWiperPose {
    FacePose face;
    double leftInset = 0, rightInset = 0;  ///< paddle insets from top and bottom
    double paddleWidth = 0;
    bool leftActive = true;  ///< the left paddle wears the beat colour
};
SmileWiperPose smileWiperPose(const FigureFrame& f, const BeatFigureOptions& o);

struct BouncerPose {
    FacePose face;
    double frameWidth = 0;
};
BouncerPose bouncerPose(const FigureFrame& f, const BeatFigureOptions& o);

struct PendulumPose {
    double angleRad = 0;  ///< swing, about the pivot
    QPointF pivot;        ///< foot of the rod
    double rodTop = 0;    ///< y of the rod's top before the swing
    double lineWidth = 0;
    double opacity = 1;
    bool discActive = true;  ///< the face's disc in its awake colour
    FacePose face;
};
PendulumPose pendulumPose(const FigureFrame& f);

struct WhipPose {
    std::array<QPointF, 4> points;
    double lineWidth = 0;
    double opacity = 1;
};
WhipPose whipPose(const FigureFrame& f, const BeatFigureOptions& o);

/// The shoe's lift angle and the hump of the beat (0 at rest).
struct ShoePose {
    double lift = 0;  ///< radians, μ
    double hump = 0;  ///< s
};
ShoePose shoePose(const FigureFrame& f, double bpm);

struct HandsPose {
    double travel = 0;  ///< d
    double angle = 0;   ///< e
    double hump = 0;    ///< s
    double side = 1;    ///< g: −1 with the hands swapped
    bool palmLit = false;
};
HandsPose handsPose(const FigureFrame& f, double bpm, const BeatFigureOptions& o);

struct TimerFramePose {
    double lineWidth = 0;
    double drained = 0;  ///< fraction of the outline gone, 0..1
};
/// `elapsed` and `limit` in seconds; a limit of 0 drains nothing.
TimerFramePose timerFramePose(const FigureFrame& f, double elapsed, double limit);

/// The practice timer's limit as the timer panel shows it, in seconds: the running timed event's target, else the
/// preset's time limit, else its bar limit at the tempo, else 0. A tempo of 0 gives 0 for a bar limit.
double practiceTimerLimit(bool timedEventStarted, double timedEventTarget, bool useOverallTimeLimit,
                          double overallTimeLimit, int overallBarLimit, int beatsPerBar, double bpm);

}  // namespace ov::ui
