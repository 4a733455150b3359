#pragma once

#include <QColor>
#include <QWidget>

namespace ov::ui {

/// How well a note or a stretch of playing was in tune, as a round picture: a green disc for the in-tune share
/// inside an amber ring for the out-of-tune share and a red ring for the far-out share, the upper half standing
/// for sharp notes and the lower half for flat ones, each half sized by how often the notes went that way. A high
/// in-tune share gets a smiling face. Main thread only.
class PitchStatsCircle : public QWidget {
    Q_OBJECT
public:
    explicit PitchStatsCircle(QWidget* parent = nullptr);

    /// Ratios are limited to 1; nothing happens when all seven values are unchanged.
    void setInTuneRatio(float inTune, float outTune, float farOutTune, float sharpOffset, float flatOffset,
                        int sharpCount, int flatCount);
    /// Scale of the whole picture, applied at the next refresh.
    void setSizeRatio(float ratio) { m_sizeRatio = ratio; }
    void setIdle(bool idle) { m_idle = idle; }

    QColor inTunePitchColor = QColor::fromRgbF(0.2f, 0.7f, 0.2f);
    QColor otherPitchColor = QColor::fromRgbF(0.8f, 0.5f, 0.1f);
    QColor outTunePitchColor = QColor::fromRgbF(0.7f, 0.2f, 0.2f);

    /// The picture as the next paint draws it, in px before the size ratio.
    struct Geometry {
        float discDiameter = 0;
        float sharpOutRadius = 0, sharpOutWidth = 0, sharpFarRadius = 0, sharpFarWidth = 0;
        float flatOutRadius = 0, flatOutWidth = 0, flatFarRadius = 0, flatFarWidth = 0;
        float faceScale = 0;  ///< 0: no face
        bool grin = false;    ///< the smile is filled
        enum class Emphasis { InTune, OutTune, FarOut } emphasis = Emphasis::FarOut;
    };
    const Geometry& geometry() const { return m_geometry; }
    int refreshCount() const { return m_refreshes; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    float m_in = 0, m_out = 0, m_far = 0, m_sharpOffset = 0, m_flatOffset = 0;
    int m_sharpCount = 0, m_flatCount = 0;
    float m_sizeRatio = 1;
    bool m_idle = false;
    Geometry m_geometry;
    float m_appliedScale = 1;
    int m_refreshes = 0;
};

}  // namespace ov::ui
