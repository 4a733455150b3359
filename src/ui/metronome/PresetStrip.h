#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

#include "model/Setting.h"

#include <functional>
#include <vector>

namespace QuilAudio {
struct MetronomeDisplayState;
}

namespace ov {
struct MetroPreset;
struct MetronomePresetGroup;
}  // namespace ov

namespace ov::ui {

struct MetronomePageContext;
class QuilButton;
class FitLabel;

/// The played range of a set list after a swipe on preset `r` (see PresetStrip): the new ends, and whether `r`
/// becomes the preset that plays.
struct SwipedRange {
    int start = -1;
    int end = -1;
    bool select = false;
    friend bool operator==(const SwipedRange&, const SwipedRange&) = default;
};
/// With auto-advance off or no range, the range becomes [r, r] and r plays; one end set (or both equal) spans to
/// r; a swipe outside a range widens it; a swipe inside it narrows it to [r, r], and r plays.
SwipedRange swipeRange(bool autoAdvance, int start, int end, int r);

/// The tempo text of a preset's cell: its first two entries that show a tempo, "100>140" for a ramp, "120>+10"
/// for an absolute then a relative entry, "120>140>" when more follow.
QString tempoSummary(const MetroPreset& preset);

/// How many cells fill a row of `width` (always odd), and each one's width.
int cellsAcross(int width);

/// The set list's strip on the metronome tab: the group's name and played range, the preset playing, the key,
/// the group's presets as a scrolling row of cells (name, drone note, meter, tempo or ramp, bars, progress), the
/// group's progress, and the switches (play the presets in turn, loop, count-in, drones, assistant) with its menu.
/// A tap on a cell makes that preset current; a vertical swipe over cells sets the played range; a drag sideways
/// or the wheel scrolls the row; a right click or long press on a cell opens its range commands, a double click its
/// editor. The strip follows what is heard: the current cell and the progress move when the beat is heard, not
/// when it is computed. It changes what plays only through the metronome's controller and the group document.
/// Main thread only.
class PresetStrip : public QWidget {
    Q_OBJECT
public:
    PresetStrip(const MetronomePageContext& context, QWidget* parent = nullptr);
    ~PresetStrip() override;

    /// The height the strip needs at `width`: one row when wide, the switches above the cells when narrow.
    static int heightFor(int width);

    /// Reads the group, the flags and the engine again (after any change of what plays).
    void refresh();
    /// One frame of the page's beat display at host time `now`: the heard preset and both progress bars.
    void tick(const QuilAudio::MetronomeDisplayState& d, double now);

    /// What the page does after the strip changed what plays (its own views follow).
    std::function<void()> onChanged;
    /// Opens the group editor on the current group, and on one of its presets; unset, the menu's entries stand
    /// disabled.
    std::function<void(int preset)> onEditPreset;
    std::function<void()> onEditGroup, onShowGroups;

    // The strip's commands, as the mouse, the keys and touch reach them.
    void tapPreset(int r);
    void swipePreset(int r);
    void setRangeStart(int i);
    void setRangeEnd(int i);
    void clearRange();
    void autoAdvancePressed();
    void loopPressed();
    void countInPressed();
    void dronePressed();
    /// Drone hold mode: a tap sounds the preset's drone notes as held tones, a second tap silences them.
    void setDroneHoldMode(bool on);
    bool droneHoldMode() const { return m_holdMode; }
    /// Makes the set list `step` before (negative) or after the current one current; past the first or the last,
    /// nothing. A vertical swipe on the menu button (up: before) and Page Up or Page Down reach it.
    void stepGroup(int step);
    /// Appends a copy of the current preset with the working values; its index.
    int addPreset();
    void stopHeldDrones();
    int heldDronePreset() const { return m_heldPreset; }
    const std::vector<int>& heldDroneVoices() const { return m_heldVoices; }

    QList<QuilButton*> buttons() const { return m_buttons; }
    QuilButton* autoAdvanceButton() const { return m_autoAdvance; }
    QuilButton* loopButton() const { return m_loop; }
    QuilButton* countInButton() const { return m_countIn; }
    QuilButton* droneButton() const { return m_drone; }
    QuilButton* menuButton() const { return m_menu; }
    /// Where cell `index` is drawn, in the strip (empty when scrolled out of view or outside the group).
    QRect cellRect(int index) const;
    /// The cells in view, in order.
    QList<QRect> cellRects() const;
    /// The room of the row of cells.
    QRect cellArea() const { return m_cellArea; }
    /// The cell's lines as drawn: name, then meter, tempo and bars, then the drone note.
    QString cellText(int index) const;
    /// The preset shown as playing (the one heard), its progress and the group's.
    int shownPreset() const { return m_shown; }
    double presetProgress() const { return m_itemProgress; }
    double groupProgress() const { return m_groupProgress; }
    QString groupText() const;
    QString nameText() const;
    QString keyText() const;
    void showMenu();
    void showCellMenu(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void layoutStrip();
    int cellAt(QPoint p) const;
    void scrollTo(int offset);
    void centreOn(int index);
    void holdDrone(int r);
    bool running() const;
    bool autoAdvance() const;
    void changed();

    const MetronomePageContext& m_context;
    FitLabel* m_groupLabel = nullptr;
    FitLabel* m_nameLabel = nullptr;
    FitLabel* m_keyLabel = nullptr;
    QuilButton *m_autoAdvance = nullptr, *m_loop = nullptr, *m_countIn = nullptr, *m_drone = nullptr,
               *m_assistant = nullptr, *m_menu = nullptr;
    QList<QuilButton*> m_buttons;
    QRect m_cellArea;
    int m_cellW = 0, m_cellH = 0, m_inset = 0, m_scroll = 0;
    // The heard preset: the engine's index is shown once its first bar is heard.
    int m_shown = 0, m_engineIndex = -1, m_next = 0;
    bool m_pending = false;
    double m_shownDue = 0.0;
    double m_itemProgress = 0.0, m_groupProgress = 0.0;
    bool m_flashOn = true;
    // The drone hold and the group it belongs to (groups keep their addresses; indexes move).
    bool m_holdMode = false;
    int m_heldPreset = -1;
    const MetronomePresetGroup* m_heldGroup = nullptr;
    std::vector<int> m_heldVoices;
    // The press under way on the row.
    QPoint m_pressAt;
    int m_pressCell = -1, m_pressScroll = 0;
    bool m_dragging = false, m_swiping = false, m_pressed = false;
    QPointF m_menuPressAt;  ///< where a press on the menu button began
    bool m_menuSwiped = false;
    QList<int> m_swiped;
    // Another set list made current anywhere.
    SettingConnection m_groupWatch, m_basicWatch;
};

}  // namespace ov::ui
