#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/common/plot/PlotLayer.h"

class QLabel;

namespace QuilAudio {
class QuilUtility;
}

namespace ov {
class OVConfig;
class PlotSource;
class PlotTransport;
struct PlotSnapshot;
}  // namespace ov

namespace ov::ui {

class KeptLayers;
class PeakPlaces;

/// The last seconds of live input as a waveform envelope with the detected pitch over it, coloured by
/// intonation, in a band of a fixed number of cents around the current note; a column at the right shows the
/// in-tune band, the steadiness, the current note and the cents scale, and note names stand where each note
/// began. Shown by the external display, which calls `updateData` from its timer.
///
/// Mouse: a double click freezes and resumes the live history; Ctrl+double click expands; Ctrl+wheel scales the
/// waveform; a drag moves the box scale while `autoBoxScale` is off. Main thread only.
class LiveWaveView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxPoints = 514;

    LiveWaveView(PlotSource& source, PlotTransport& transport, const OVConfig& config,
                 const QuilAudio::QuilUtility& names, QWidget* parent = nullptr);
    ~LiveWaveView() override;

    /// Takes the newest snapshot and asks for a paint when it brings something new or the view changed.
    void updateData();
    /// The settings the view reads may have changed: the next `updateData` paints, whole.
    void updateState();

    /// At most `points` peaks are shown, the newest (the buffers hold two more).
    void setMaxPoints(int points);
    int maxPoints() const { return m_maxPoints; }
    void setLightTheme(bool light);
    bool lightTheme() const { return m_lightTheme; }
    /// Where nothing takes input (the external display), the hints are left out.
    void setHintsShown(bool shown);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    float waveformYscale() const { return m_waveformYscale; }
    void setWaveformYscale(float scale);
    void setUseStaffNote(bool on);
    void setConsistency(float consistency);
    void setSkillMode(int skill);
    /// While off, a vertical drag moves the box scale (0.05..1), reported by `boxScaleChanged`.
    void setAutoBoxScale(bool on) { m_autoBoxScale = on; }
    float boxScale() const { return m_boxScale; }
    void setBoxScale(float scale);
    /// Half-height of the band in cents that the last paint used.
    float tuneCentsMax() const { return m_tuneCentsMax; }
    /// The share of the scrolling layers' columns that the last paint drew again, rather than scrolled what it
    /// had drawn (1 when it drew them whole).
    double repaintedShare() const;
    /// The next paint draws them whole again.
    void dropKeptPicture();

signals:
    void expandedChanged(bool expanded);
    void boxScaleChanged(float scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

public:
    /// What the live view's layers read besides the frame; filled before each paint.
    struct Reading;

private:
    void updateLabels();

    PlotSource& m_source;
    PlotTransport& m_transport;
    const OVConfig& m_config;
    const QuilAudio::QuilUtility& m_names;
    std::shared_ptr<const PlotSnapshot> m_data;
    std::unique_ptr<Reading> m_reading;
    LayerStack m_layers;
    KeptLayers* m_kept = nullptr;  ///< the scrolling layers' picture, in `m_layers`
    std::unique_ptr<PeakPlaces> m_places;
    std::vector<QPointF> m_levels;
    std::vector<double> m_pointTimes;
    int m_maxPoints = kDefaultMaxPoints;
    bool m_lightTheme = false, m_expanded = false, m_useStaffNote = false, m_autoBoxScale = true;
    float m_waveformYscale = 1.0f, m_boxScale = 0.1f, m_consistency = 0.0f, m_tuneCentsMax = 30.0f;
    float m_scrollFontsize = 18.0f;
    int m_skill = 0;
    bool m_needsRedraw = true;
    bool m_painted = false;
    std::uint64_t m_paintedRevision = 0;  ///< the snapshot the last paint showed
    QPointF m_lastTouch, m_startTouch;
    QLabel* m_doubleTapLabel = nullptr;
    QLabel* m_expandTapLabel = nullptr;
};

}  // namespace ov::ui
