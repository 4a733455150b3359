#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <array>

namespace ov::ui {

/// A small horizontal bar of how a stretch of playing divided into in-tune, out-of-tune and far-out-of-tune time:
/// green, amber and red segments side by side that always fill the width, each labelled with its percentage when
/// it is wide enough. Main thread only.
class PitchStatsBar : public QWidget {
    Q_OBJECT
public:
    explicit PitchStatsBar(QWidget* parent = nullptr);

    /// Shares of time (normally 0 to 1); nothing happens when they are unchanged.
    void setInTuneRatio(float inTune, float outTune, float farOutTune);
    void setShowText(bool show);
    bool showText() const { return m_showText; }
    /// Idle hides the segments and freezes them; leaving idle shows them again at the next refresh.
    void setIdle(bool idle);
    bool isIdle() const { return m_idle; }

    QColor inTunePitchColor = QColor::fromRgbF(0.2f, 0.7f, 0.2f, 0.8f);
    QColor otherPitchColor = QColor::fromRgbF(0.8f, 0.5f, 0.1f, 0.8f);
    QColor outTunePitchColor = QColor::fromRgbF(0.7f, 0.2f, 0.2f, 0.8f);

    enum Segment { InTune = 0, OutTune = 1, FarOut = 2 };
    QRectF segmentRect(Segment s) const { return m_rects[s]; }
    QString segmentText(Segment s) const { return m_texts[s]; }
    /// Pixel size of the percentage text for the bar's height.
    int fontPixelSize() const;
    int refreshCount() const { return m_refreshes; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    std::array<float, 3> m_values{0, 0, 0};
    std::array<QRectF, 3> m_rects;
    std::array<QString, 3> m_texts;
    QImage m_segments;  ///< reused for each paint
    bool m_showText = true, m_idle = false, m_segmentsShown = true;
    int m_refreshes = 0;
};

}  // namespace ov::ui
