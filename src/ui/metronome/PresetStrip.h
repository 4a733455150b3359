#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

namespace ov {
class OVConfig;
class MeterSubdivInfo;
class MetronomeGroupDocument;
}  // namespace ov

namespace ov::ui {

class QuilButton;
class FitLabel;

/// The set list's strip on the metronome tab: the group's name and the preset playing, the group's presets as a
/// row of cells, and the strip's switches (play the presets in turn, loop, count-in, drones, assistant) with its
/// menu. Playing and editing the list from here is not there yet, so the strip shows the list as it is and stands
/// disabled, every control saying so in its tooltip. Main thread only.
class PresetStrip : public QWidget {
    Q_OBJECT
public:
    PresetStrip(const OVConfig& config, const MetronomeGroupDocument& groups, const MeterSubdivInfo& info,
                QWidget* parent = nullptr);

    /// The height the strip needs at `width`: one row when wide, the switches above the cells when narrow.
    static int heightFor(int width);

    /// Reads the group again; `currentItem` is the preset the metronome plays or will play.
    void refresh(int currentItem);

    QList<QuilButton*> buttons() const { return m_buttons; }
    /// Where the cells are drawn, in the strip (those that fit; the rest would scroll into view).
    QList<QRect> cellRects() const { return m_cells; }
    /// The room of the row of cells.
    QRect cellArea() const { return m_cellArea; }
    QString cellText(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutStrip();

    const OVConfig& m_config;
    const MetronomeGroupDocument& m_groups;
    const MeterSubdivInfo& m_info;
    FitLabel* m_groupLabel = nullptr;
    FitLabel* m_nameLabel = nullptr;
    QuilButton *m_autoAdvance = nullptr, *m_loop = nullptr, *m_countIn = nullptr, *m_drone = nullptr,
               *m_assistant = nullptr, *m_menu = nullptr;
    QList<QuilButton*> m_buttons;
    QRect m_cellArea;
    QList<QRect> m_cells;
    QColor m_cellColor;
};

}  // namespace ov::ui
