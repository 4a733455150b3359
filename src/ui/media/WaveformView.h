#pragma once

#include "media/WaveformEnvelope.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include <memory>
#include <thread>

class QVariantAnimation;

namespace ov {
class WaveformPeakGenWrap;
}

namespace ov::ui {

/// The level envelope of a whole recording from its peak cache, drawn symmetric about the centre line with the
/// points at or above the clipping threshold overdrawn in the clipping colour.
///
/// The envelope is built once per zoom, with one group of points per device pixel, on a thread of its own; while
/// it builds, a coarse one (four times thinner) made at once stands in. Scrolling only moves the start of the
/// drawn range: each frame draws the groups in view and nothing else, so a take of any length scrolls at the
/// display's rate. The wheel scrolls, Ctrl + wheel zooms. Main thread only; the wrapper must outlive the view.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultZoom = 32.0;  ///< screen points per second
    static constexpr int kExtraThinning = 4;

    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    void setPeakSource(const WaveformPeakGenWrap* peaks);
    void setChannel(int channel);
    /// Screen points per second of audio. A zoom that is not a positive finite number is ignored.
    void setZoomFactor(double pointsPerSecond);
    double zoomFactor() const { return m_zoom; }
    void setMinZoomFactor(double pointsPerSecond) { m_minZoom = pointsPerSecond; }
    /// The zoom at which the whole recording fits the width (never below the least zoom).
    void fitWholeRecording();
    /// Seconds at the left edge; animated over 2 s, easing out.
    void setStartOffsetTime(double seconds, bool animated = false);
    double startOffsetTime() const { return m_offset; }
    void setDiscreteLines(bool on);
    void setClipDb(float db);
    void setLightTheme(bool light);
    void setWaveformColor(QColor c);
    void setClippingColor(QColor c);

    /// The drawn range: from `seconds` into the recording (0: its start), over `span` seconds for a build in the
    /// background (0: to the end; a build at once always runs to the end).
    void setFixedStartTime(double seconds) { m_fixedStart = std::max(0.0, seconds); }
    void setFixedTimeSpan(double seconds) { m_fixedSpan = std::max(0.0, seconds); }
    /// Rebuilds the envelope for the current zoom: in the background (a coarse one meanwhile) or at once, coarse.
    void updateFixedData(bool background);
    bool isBuilding() const { return m_building; }
    /// The envelope drawn now, or null.
    const WaveformEnvelope* envelope() const { return m_envelope.get(); }
    /// Length of the recording the peaks cover, in seconds.
    double durationSeconds() const;

signals:
    void envelopeInstalled();

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    double pointsPerSecondOfFile() const;
    void install(std::shared_ptr<const WaveformEnvelope> envelope, unsigned source, bool built);

    const WaveformPeakGenWrap* m_peaks = nullptr;
    int m_channel = 0;
    double m_zoom = kDefaultZoom;
    double m_minZoom = 10.0;
    double m_offset = 0.0;
    bool m_discrete = false;
    float m_clipDb = -0.2f;
    double m_fixedStart = 0.0, m_fixedSpan = 0.0;
    bool m_light = false;
    QColor m_waveform = QColor::fromRgbF(0.24f, 0.54f, 0.73f);
    QColor m_clipping = QColor::fromRgbF(0.8f, 0.2f, 0.2f);
    std::shared_ptr<const WaveformEnvelope> m_envelope;
    bool m_building = false;
    unsigned m_generation = 0;  ///< counts the peak sources set
    std::thread m_builder;
    QPointer<QVariantAnimation> m_scroll;
};

}  // namespace ov::ui
