#pragma once

#include "app/media/TakeTrimmer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

class QLabel;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;

namespace ov {
class OVConfig;
class PeakCacheControl;
class PlaybackTransport;
class WaveformPeakGenWrap;
}  // namespace ov

namespace ov::ui {

class Button;
class FitLabel;
class LoopRangeSlider;
class PictureSlot;
class PinchBar;
class Presentation;
class QuilSlider;
class StaffPitchPlot;
class TimeAxis;
class VideoView;
class WaveformMarker;
class WaveformView;

/// A loop of a take after one of its edges moved to `t`: an edge moved onto or past the other pushes that one
/// 0.1 s beyond it, and both stay within the take. A loop squeezed to nothing at an end of the take keeps its
/// 0.1 s there (or the whole take, when it is shorter).
struct LoopEdges {
    double start = 0.0, end = 0.0;
    friend bool operator==(const LoopEdges&, const LoopEdges&) = default;
};
LoopEdges moveLoopEdge(LoopEdges loop, bool startEdge, double t, double length);

/// The loaded take's strip: its waveform with the loop range shaded and the playhead marker over it. A press on
/// the playhead's head, a click, or a drag in the upper half away from the loop's edges moves the playhead; near
/// an edge a drag moves that edge, and in the lower half the nearer one (the end when both are as near). Left and
/// Right step the playhead by a second; Shift with them moves the loop's start, Ctrl its end.
class TakeStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlayheadWidth = 13;

    TakeStrip(PlaybackTransport& transport, WaveformView* waveform, QWidget* parent = nullptr);
    /// Seconds at the x of a point of the strip, and back.
    double secondsAt(double x) const;
    double xOf(double seconds) const;
    /// Puts the playhead where playback stands (hidden while no take is loaded) and repaints.
    void follow();
    WaveformMarker* playhead() const { return m_playhead; }

signals:
    /// The loop or the playhead was moved by the user.
    void edited();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    /// Undecided: pressed in the lower half; a click there moves the playhead, a drag the nearer edge.
    enum class Drag { None, Undecided, Playhead, LoopStart, LoopEnd };
    void dragTo(double x);
    void moveEdge(bool startEdge, double t);
    double length() const;

    PlaybackTransport& m_transport;
    WaveformView* m_waveform;
    WaveformMarker* m_playhead;
    Drag m_drag = Drag::None;
    double m_pressX = 0.0;
};

/// The editor of the loaded take: a movie's picture at the play position, the strip, the loop's range slider, the
/// take's pitch on the staff pitch plot, the transport (skip back, play or pause, loop), the stretch bar, tempo and
/// pitch, the playback level and the trim of the loop range into a new take or in its place. Every control writes
/// to the transport or the setting at once and reads back on `refresh()`; while a take is loaded and the editor
/// shown, the playhead, the position and the plot follow playback twenty times a second, and a movie's picture
/// each display frame. With nothing loaded only a hint shows. Main thread only.
class TakeEditor : public QWidget {
    Q_OBJECT
public:
    struct Playback {
        std::function<void()> play;
        std::function<void()> stop;
    };
    static constexpr int kPollMs = 50;

    /// Makes the staff pitch plot that shows the loaded take's pitch along the editor's own time axis.
    using PitchPlotMaker = std::function<StaffPitchPlot*(TimeAxis& axis, QWidget* parent)>;

    /// Without `pitchPlot` the editor shows no pitch.
    TakeEditor(PlaybackTransport& transport, PeakCacheControl& caches, const WaveformPeakGenWrap& peaks,
               OVConfig& config, TakeTrimmer& trimmer, Playback playback, PitchPlotMaker pitchPlot = {},
               QWidget* parent = nullptr);

    /// Shows the loaded take's state: called when the transport changes.
    void refresh();
    /// Asks which kind of trim, and starts it.
    void askTrim();
    /// Trims `take`, which the sheet was asked about, to its loop; nothing when another take is loaded by now.
    void trim(const std::filesystem::path& take, bool replace);
    /// Opens the speed and pitch chooser over the strip, or closes it.
    void toggleTempoPitch();
    /// To the loop's start when playback stands more than half a second past it, else to the take's start.
    void skipBack();

    TakeStrip* strip() const { return m_strip; }
    WaveformView* waveform() const { return m_waveform; }
    LoopRangeSlider* loopSlider() const { return m_loopSlider; }
    PinchBar* stretchBar() const { return m_stretch; }
    StaffPitchPlot* pitchPlot() const { return m_pitchPlot; }
    /// The movie's picture; shown while a movie is loaded.
    VideoView* picture() const { return m_picture; }
    /// Whether the editor is in its short arrangement.
    bool isShort() const { return m_short; }
    QSize minimumSizeHint() const override;

signals:
    void failed(const QString& title, const QString& message);
    /// A trim made or changed a take: the list shows it.
    void trimmed(const std::filesystem::path& take);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The editor's rows, top to bottom; each keeps its controls in the members.
    QLayout* makeHeading();
    QWidget* makePicture();
    QLayout* makeStripRow(PeakCacheControl& caches, const WaveformPeakGenWrap& peaks);
    QWidget* makeLoopSlider();
    /// Null without a maker.
    QWidget* makePitchPlot(const PitchPlotMaker& maker);
    QLayout* makeTransportRow();
    QWidget* makeLevelRow();
    /// Roomy: the rows one under another at their full least heights. Short: tighter margins, a lower strip and
    /// plot, and the level beside the take's name, so that a landscape phone window shows the editor whole.
    void arrange(bool short_);
    /// The least height of a loaded take's editor in either arrangement, with a movie's picture in a row of its
    /// own above the strip when `pictureOnTop`.
    int leastHeight(bool short_, bool pictureOnTop) const;
    /// The arrangement for the editor's height: roomy or short, and a movie's picture above the strip where it
    /// fits there, else beside the pitch plot, so that a landscape phone window still shows the editor whole.
    void fitRows();
    void placePictureSlot(bool beside);
    void alert(const QString& title, const QString& message);
    /// The loop from the slider's handles; playback follows a moved start.
    void loopFromSlider();
    /// The slider's handles from the loop.
    void sliderFromLoop(double length);
    void poll();
    bool loaded() const;
    /// The stretch bar on its slot of the transport row, opening to 140 points centred on it.
    void placeStretchBar();
    /// The picture as large as its slot allows in the movie's proportions, centred in it.
    void placePicture();
    /// A movie is loaded: its picture shows.
    bool showsMovie() const;
    /// The pitch plot's axis spans the whole take; false while the take's length, its caches or the plot's view of
    /// them are not there yet.
    bool fitPitchPlot();
    /// The strip shows the span that the pitch plot laid out on the axis (once the plot spans the take).
    void followAxis();
    /// The strip's wheel and keys zoom and scroll the axis, which the plot and the strip then follow; false when
    /// the event is not one of them or there is no plot showing the take to steer.
    bool steerAxis(QEvent* event);

    PlaybackTransport& m_transport;
    OVConfig& m_config;
    TakeTrimmer& m_trimmer;
    Playback m_playback;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_heading = nullptr;
    QWidget* m_body = nullptr;  ///< everything but the heading, shown while a take is loaded
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_levelRow = nullptr;
    QLabel* m_levelIcon = nullptr;
    bool m_short = false;
    bool m_arranged = false;
    QLabel* m_empty = nullptr;
    PictureSlot* m_pictureSlot = nullptr;
    VideoView* m_picture = nullptr;
    QHBoxLayout* m_plotRow = nullptr;  ///< the pitch plot, and the picture beside it on a tight editor
    bool m_pictureBeside = false;
    WaveformView* m_waveform = nullptr;
    TakeStrip* m_strip = nullptr;
    LoopRangeSlider* m_loopSlider = nullptr;
    double m_initialLower = 0.0, m_initialUpper = 1.0;  ///< the handles when a touch on the slider began
    TimeAxis* m_axis = nullptr;
    StaffPitchPlot* m_pitchPlot = nullptr;
    QWidget* m_stretchSlot = nullptr;
    PinchBar* m_stretch = nullptr;
    FitLabel* m_name = nullptr;
    QLabel* m_position = nullptr;
    Button* m_play = nullptr;
    Button* m_loop = nullptr;
    Button* m_trim = nullptr;
    Button* m_tempoPitch = nullptr;
    QuilSlider* m_level = nullptr;
    QPointer<Presentation> m_chooser;
    QTimer m_poll;
    std::filesystem::path m_shown;  ///< the take the waveform was fitted to
    double m_shownSeconds = 0.0;
    bool m_pitchFitted = false;  ///< the pitch plot spans the take shown
};

}  // namespace ov::ui
