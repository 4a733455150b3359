#pragma once

#include "ui/controls/SpokenOffset.h"
#include "ui/controls/TunerScale.h"

#include <QWidget>

#include <array>
#include <vector>

namespace ov::ui {

/// The classic target display, drawn in one pass: a half ring whose radius grows with the offset (upper half
/// sharp, lower half flat), coloured from green through blue to red, or a filled disc when close; with cent labels
/// on its radius and a just-major-third marker. The external display shows it. Main thread only.
class PitchTargetView : public QWidget {
    Q_OBJECT
public:
    explicit PitchTargetView(QWidget* parent = nullptr);

    void setSkillMode(int skill) { m_skill = skill, update(); }
    void setBandsize(float b) { m_bandsize = b, update(); }
    void setShowThickEdgeBand(bool on) { m_thickEdge = on, update(); }
    void setShowJustMarkings(bool on) { m_justMarks = on, update(); }
    void setConsistency(float c) { m_consistency = c; }
    void setShowLegend(bool on) { m_showLegend = on, update(); }
    /// A large screen draws a wider ring.
    void setLargeScreen(bool on) { m_large = on, update(); }

    void setOffsetCents(float cents);
    void setNote(int note) { m_spoken.noteChanged(note); }
    void setIdle(bool idle);

    float centsToRadiusRatio(float cents) const;
    float radiusRatio() const { return m_ratio; }
    Rgb currentColor() const { return m_rgb; }
    /// Line width of the ring as drawn.
    double ringWidth() const;
    bool showsDisc() const { return !m_idle && m_ratio >= 0 && m_ratio <= 0.251f; }
    bool showsRing() const { return !m_idle && m_ratio > 0.251f; }
    /// The cent labels of the legend and their x positions.
    std::vector<std::pair<QString, double>> legendLabels() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<std::vector<CentOffsetPair>, kSkillLevels> m_tables;
    int m_skill = 0;
    float m_bandsize = 10;
    bool m_thickEdge = true, m_justMarks = true, m_showLegend = false, m_large = false;
    float m_consistency = 0;
    float m_offsetCents = 0, m_ratio = -1;
    Rgb m_rgb;
    bool m_idle = true;
    SpokenOffset m_spoken;
};

}  // namespace ov::ui
