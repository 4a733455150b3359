#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "model/MetroPreset.h"
#include "ui/kit/Animation.h"

namespace ov {
class MetronomeGroupDocument;
}

namespace ov::ui {

struct MetronomeContext;

/// The beat of preset `preset` of group `group` that is heard now, 0-based, while it plays as the current set
/// list's item; −1 at any other time (stopped, counting in, another preset or set list playing).
int heardPresetBeat(const MetronomeContext& context, int group, int preset);

/// One preset over its beats: the bars and beats of its meter map (the sounding and accented beats, or alternate
/// beats), its meter sections, the beat playing, and its tempo map as a curve of tempo over beats with a dot per
/// entry, under an information line on the selected entry ("120 bpm @ beat 9 (3|1)"). At zoom 1 the whole preset
/// fills the width; Ctrl+wheel, a sideways pinch (the fingers side by side) or a touchpad pinch zooms up to four
/// beats across, keeping the beat under the pointer in place; the wheel or a drag scrolls.
///
/// A tap selects the entry nearest it. On an editable view, a long press (or a mouse drag that starts on the selected
/// dot) drags the selected entry in time and tempo, held within the preset and the tempo's range; entries it passes
/// are hidden while it drags and removed when it is let go. A double click adds an entry at that beat and tempo, or
/// re-creates the one that ends there. The drag is drawn from a copy and written once, as one named step of the set
/// lists' document, when it ends (Esc lets go of it unwritten); a double click is one step too. Whatever plays the
/// preset follows that step.
/// The view reads the preset its host names with setPreset each time it draws, and tolerates any map: an empty
/// one draws no curve, a selection outside it selects nothing, a preset of no beats spans one. Main thread only.
class TempoMapView : public QWidget {
    Q_OBJECT
public:
    TempoMapView(MetronomeGroupDocument& groups, QWidget* parent = nullptr);

    /// The preset shown; the zoom goes back to 1 when it is another one.
    void setPreset(int group, int preset);
    int groupIndex() const { return m_group; }
    int presetIndex() const { return m_preset; }

    void setEditable(bool on) { m_editable = on; }
    void setShowBeatAccents(bool on);
    /// The beat playing, 0-based; negative: none. A beat that changes is scrolled into view.
    void setCurrentBeat(int beat);
    /// Takes the beat playing from `source` at every display frame while the view is shown (none: stops).
    void followBeat(std::function<int()> source);
    int currentBeat() const { return m_currentBeat; }

    /// The selected tempo entry, −1 when none.
    int selectedEntry() const;
    void setSelectedEntry(int entry);
    int selectedMeterEntry() const { return m_selMeter; }

    double zoom() const { return m_zoom; }
    /// The zoom, held to 1 .. beats ÷ 4, and the first beat in view; the beat at `anchorX` stays where it is.
    void setZoom(double zoom, std::optional<double> anchorX = std::nullopt);
    double firstVisibleBeat() const { return m_startBeat; }
    void setFirstVisibleBeat(double beat);

    /// The information line as shown.
    QString infoText() const;
    bool dragging() const { return m_drag.has_value(); }

    /// Where beat `beat` starts, and where a tempo lies, in the view.
    double xForBeat(double beat) const;
    double yForTempo(double bpm) const;
    double pixelsPerBeat() const;
    double pixelsPerBpm() const;
    /// The tempo range drawn, bottom to top.
    double minBpm() const { return m_minBpm; }
    double maxBpm() const { return m_maxBpm; }
    int beatCount() const;

    QSize sizeHint() const override { return {320, 120}; }

signals:
    /// A tap, a drag's start or a double click selected `entry` (and the meter section `meterEntry`).
    void selectionChanged(int entry, int meterEntry);
    /// A drag moved the selected entry (not yet written).
    void valueChanged(int entry);
    /// A drag or a double click wrote the map; `entry` is the selected entry after it.
    void committed(int entry);
    void zoomChanged(double zoom, double firstBeat);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    /// A drag of the selected entry: the map as it is being dragged, and the editing state.
    struct Drag {
        std::vector<MetroTempoMapInfo> map;
        int entry = 0;
        double startBeat = 0, startValue = 0;
        double accX = 0, accY = 0;
        double minX = 0, maxX = 4, minY = 10, maxY = 300;
        int editBeat = 0;
        double editValue = 0;
        QPointF last;
        bool changed = false;
    };

    const MetroPreset& preset() const;
    /// The map drawn: the dragged copy while a drag runs.
    const std::vector<MetroTempoMapInfo>& map() const;
    void updateRange();
    void select(QPointF p);
    void beginDrag(QPointF p);
    void moveDrag(QPointF p);
    void endDrag(bool commit);
    void addEntryAt(QPointF p);
    void scrollBy(double pixels);
    void ensureVisible(int beat);
    double visibleBeats() const;

    MetronomeGroupDocument& m_groups;
    int m_group = 0;
    int m_preset = 0;
    bool m_editable = true;
    bool m_accents = false;
    int m_currentBeat = -1;
    int m_sel = 0;
    int m_selMeter = 0;
    double m_zoom = 1.0;
    double m_startBeat = 0.0;
    double m_minBpm = 10, m_maxBpm = 300;
    std::optional<Drag> m_drag;
    std::function<int()> m_beatSource;
    DisplayLink::Subscription m_beatLink;
    // The press under way: a hold starts a drag, a move scrolls, a release without either taps.
    QPointF m_pressAt;
    bool m_pressed = false, m_scrolling = false;
    QTimer m_hold;
    // A two-finger pinch: its direction is decided by its first move.
    double m_pinchDistance = 0, m_pinchZoom = 1;
    int m_pinchMode = 0;  ///< 0 undecided, 1 one finger above the other (no zoom), 2 side by side
};

}  // namespace ov::ui
