#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "model/ConfigEnums.h"
#include "ui/common/plot/PlotLayer.h"

class QLabel;

namespace QuilAudio {
class QuilUtility;
}

namespace ov {
class Clock;
class OVConfig;
class PlotSource;
class PlotTransport;
struct PlotSnapshot;
}  // namespace ov

namespace ov::ui {

class WaveformMarker;
class KeptLayers;
class PeakPlaces;
struct StaffPlotStyle;
struct StaffSettings;
class StaffDerivation;

/// The scrolling time plot of recent or recorded audio: the waveform envelope with the detected pitch as a trace
/// in cents, or the detected notes on a staff, along a time axis whose right end is the present while live.
/// Frozen, it shows the long history (or a loaded recording's caches) and scrolls, zooms, seeks and loops it.
/// The analysis page shows two of them, the recordings editor and the external display one each.
///
/// Mouse: a double click freezes and resumes; a drag scrolls a frozen plot; a press in the top third seeks, in
/// the footer strip it takes a loop edge; Ctrl+wheel scales the waveform (vertical) or zooms time (horizontal,
/// frozen); Ctrl+double click expands; a right click (or a long press) on the note column is reported.
///
/// The owner calls `updateData` on every tick of its timer and `updateState` whenever the transport, the
/// history or the loaded recording may have changed. Main thread only.
class StaffPitchPlot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
public:
    enum class PitchMode { Trace = 0, Staff = 1 };
    /// 0 none, 1 a note is held by a long press, 2 the held note is sustained.
    enum class NoteHeld { None = 0, Held = 1, Sustained = 2 };
    static constexpr int kDefaultMaxPoints = 2050;

    StaffPitchPlot(PlotSource& source, PlotTransport& transport, TimeAxis& axis, const OVConfig& config,
                   const QuilAudio::QuilUtility& names, const Clock& clock, QWidget* parent = nullptr);
    ~StaffPitchPlot() override;

    // ---- modes ----
    PitchMode pitchMode() const { return m_pitchMode; }
    void setPitchMode(PitchMode mode);
    PitchPlotSize pitchPlotSize() const { return m_pitchPlotSize; }
    void setPitchPlotSize(PitchPlotSize size);
    void setPlotPitch(bool on);
    bool plotPitch() const { return m_plotPitch; }
    void setShowBeats(bool on);
    void setShowTimbre(bool on);
    void setShowTimbreFull(bool on);
    void setTimbreLimit(float limit);
    void setStaffUsesGradient(bool on);
    /// Note labels of the trace written as notes on a small staff.
    void setUseStaffNote(bool on);
    void setUseMultiColor(bool on);
    bool lightTheme() const { return m_lightTheme; }
    void setLightTheme(bool light);
    bool raceTrackMode() const { return m_raceTrack; }
    /// It draws the loaded recording's cached peaks and pitch (else the live or frozen history).
    bool showsRecording() const { return m_useCachedPeaks; }
    void setRaceTrackMode(bool on);
    /// The race track of the regular (tablet-like) layout lies a little further back.
    void setRaceTrackTablet(bool tablet) { m_raceTrackTablet = tablet, update(); }
    void setNoteHeldMode(NoteHeld mode);
    /// A newly loaded recording opens on its whole length even when it loops.
    void setStartWithFullZoom(bool on) { m_startWithFullZoom = on; }
    /// No header strip at the top (beat labels), no footer strip at the bottom (loop handles).
    void setNoHeader(bool on);
    void setNoFooter(bool on);
    /// The hints at the bottom ("Double-Tap to Freeze", "Two-Finger Tap to Expand").
    void setHintsVisible(bool on);
    void setInset(float inset);
    float inset() const { return m_inset; }
    /// Height share of the steadiness bar, 0..1.
    void setConsistency(float consistency);
    /// Skill level whose pitch range the wind family's plot uses.
    void setSkillMode(SkillLevel skill);
    /// At most `points` points are plotted (the buffers hold two more).
    void setMaxPoints(int points);
    int maxPoints() const { return m_maxPoints; }
    float waveformYscale() const { return m_waveformYscale; }
    void setWaveformYscale(float scale);

    // ---- freeze and size ----
    bool frozen() const;
    /// Freezes the live history at the live time scale (the newest end in view), or resumes it.
    void setFrozen(bool frozen);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // ---- the owner's timer ----
    /// Recomputes the window, the momentum, playback following and the playhead; requests a paint when due: when
    /// live data came in since the last paint, or the view changed (a setting, the size, a scroll, a zoom).
    void updateData();
    /// Follows the transport (history frozen or not, a recording shown or not) and the settings the plot reads.
    void updateState();
    /// Frozen: zooms and scrolls the axis so that the seconds [from, to] of what it shows lie across the width,
    /// within the zoom's limits. False when it is live or has nothing laid out yet.
    bool showSpan(double from, double to);
    /// Seconds across the width at the closest zoom.
    double shortestSpan() const;

    // ---- read by the owner ----
    double transportTimeForX(double x) const;
    double xPosForTransportTime(double seconds, bool absolute) const;
    float plotWidth() const { return m_window.plotWidth; }
    int plotBins() const { return m_window.plotBins; }
    /// The sample rate of the live peaks the plot last drew (0 before it drew any).
    double liveSampleRate() const;
    const PlotWindow& window() const { return m_window; }
    /// A drag scrolls or moves a marker; the page holds back its own swipes meanwhile.
    bool isDragging() const;
    /// Width of the note column at the right edge.
    float rightInset() const { return m_rightInset; }
    /// Half-range of the cents axis the last paint used.
    float tuneCentsMax() const { return m_tuneCentsMax; }
    /// The share of the scrolling layers' columns that the last paint drew again, rather than scrolled what it
    /// had drawn (1 when it drew them whole).
    double repaintedShare() const;
    /// The next paint draws them whole again.
    void dropKeptPicture();

signals:
    void expandedChanged(bool expanded);
    void frozenChanged(bool frozen);
    /// A long press (a right click with the mouse) went down on the note column, and was let go.
    void noteColumnPressed(QPointF position);
    void noteColumnReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Touch;
    void buildLayers();
    void fillSettings(const PlotSnapshot& data);
    void updateLabels();
    void updateMetrics();
    void layOut();
    void followPlayback();
    void placePlayhead();
    void fillFrame(PlotFrame& frame, const PlotSnapshot& data);
    /// A key of everything the kept picture's layers draw alike at every x.
    std::uint64_t pictureSetting(const PlotFrame& frame) const;
    void pressAt(QPointF p, int tapCount);
    void moveTo(QPointF p);
    void release(bool cancelled);
    /// A pinch step about `centre`: `horizontal` zooms time by `factor` (frozen only), else the waveform scale
    /// moves by `waveDelta`.
    void pinch(QPointF centre, double factor, double waveDelta, bool horizontal);
    void scrollStep(double dx);
    /// A point as seen on screen, mapped back into the flat plot (the race track lays it back).
    QPointF plotPoint(QPointF seen) const;

    PlotSource& m_source;
    PlotTransport& m_transport;
    TimeAxis& m_axis;
    const OVConfig& m_config;
    const QuilAudio::QuilUtility& m_names;
    const Clock& m_clock;

    std::unique_ptr<StaffPlotStyle> m_style;
    std::unique_ptr<StaffSettings> m_settingsStore;
    StaffSettings& m_settings;
    /// What the layers read of each frame's data, derived once before they paint.
    std::unique_ptr<StaffDerivation> m_derivation;
    LayerStack m_layers;
    KeptLayers* m_kept = nullptr;      ///< the scrolling layers' picture, in `m_layers`
    std::uint64_t m_timbreFrames = 0;  ///< the tone's colours are drawn whole each frame
    double m_firstPoint = 0.0;         ///< the first plotted point's place on the source, in points
    std::unique_ptr<PeakPlaces> m_livePlaces, m_historyPlaces;
    PlotWindow m_window;
    std::shared_ptr<const PlotSnapshot> m_data;
    std::vector<QPointF> m_levels;
    std::vector<double> m_pointTimes;

    PitchMode m_pitchMode = PitchMode::Staff;
    PitchPlotSize m_pitchPlotSize = PitchPlotSize::Line;
    bool m_plotPitch = true, m_showBeats = true, m_showTimbre = false, m_showTimbreFull = true;
    float m_timbreLimit = 9.0f;
    bool m_staffUsesGradient = true, m_useStaffNote = false, m_useMultiColor = true, m_lightTheme = false;
    bool m_raceTrack = false, m_startWithFullZoom = false, m_noHeader = false, m_noFooter = false;
    bool m_hintsVisible = true, m_expanded = false;
    bool m_raceTrackTablet = false, m_playheadShown = false;
    QImage m_raceImage;  ///< the flat plot, laid back by the race track
    NoteHeld m_noteHeld = NoteHeld::None;
    float m_inset = 10.0f, m_rightInset = 20.0f, m_consistency = 0.0f, m_tuneCentsMax = 30.0f;
    SkillLevel m_skill = SkillLevel::Medium;
    int m_maxPoints = kDefaultMaxPoints;
    float m_waveformYscale = 1.0f;

    // Layout metrics (points).
    float m_noteFontsize = 14, m_scrollFontsize = 18, m_staffFontsize = 28, m_clefLineHeight = 10;
    // Written by the paint, read by the touches and the playhead.
    double m_topBoxY = 0, m_bottomBoxY = 0, m_loopRectYBottom = 0;

    // Recording shown.
    bool m_useCachedPeaks = false, m_useCachedPitch = false;
    std::optional<std::filesystem::path> m_currentFile;
    bool m_needsRedraw = true;
    /// The snapshot revision the last paint showed: a live plot repaints only once a newer one has come.
    std::uint64_t m_paintedRevision = 0;
    bool m_painted = false;

    std::unique_ptr<Touch> m_touch;
    WaveformMarker* m_playhead = nullptr;
    QLabel* m_doubleTapLabel = nullptr;
    QLabel* m_expandTapLabel = nullptr;
};

}  // namespace ov::ui
