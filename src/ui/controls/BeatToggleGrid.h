#pragma once

#include "base/Scheduler.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QWidget>

namespace ov::ui {

class TouchTracker;

/// One pad of the grid: drawn from the flags its host sets.
class BeatPad : public QWidget {
    Q_OBJECT
public:
    explicit BeatPad(QWidget* parent);
    bool active = false, activeAlt = false, selected = false, accented = false, enabled = true, borderActive = false;
    QString label;
    QPointer<QWidget> customView;
    double activeBorder = 4;
    bool hideLabel = false;
    QRect labelRect, customRect;
    QFont labelFont;

protected:
    void paintEvent(QPaintEvent*) override;
};

/// A grid of numbered pads in rows ("segments"), one a beat or note. The host sets each pad's flags and hears
/// about presses, drags, releases and long presses; the grid never changes a pad's flags itself. Three modes:
/// immediate (press reported at touch-down), deferred (reported on release, long press active) and
/// long-press-to-drag. Each finger is tracked on its own. A right click is the long press.
/// From the keyboard, the arrows move a focused pad, Space or Return taps it (held, it is held) and the menu key
/// long-presses it.
class BeatToggleGrid : public QWidget {
    Q_OBJECT
public:
    explicit BeatToggleGrid(QWidget* parent = nullptr);

    void setItems(int items);
    int items() const { return m_items; }
    void refreshGrid(bool rebuild);
    void setSegments(int count);
    int segments() const { return int(m_sizes.size()); }
    void setSegmentSize(int size, int segment);
    void setSegmentName(const QString& name, int segment);
    /// Rows for a meter code of the metronome's meter table and a beat count.
    void setupSegmentsForMeter(int meterCode, int beats);
    QList<int> segmentSizes() const { return m_sizes; }
    int selectedSegment() const { return m_selectedSegment; }
    void chooseSegment(int segment);  ///< as a row button would
    void setLandscape(bool landscape);
    void setTopLabelLayout(bool on);
    void setLongPressToDrag(bool on) { m_longPressToDrag = on; }
    void setPressImmediate(bool on) { m_pressImmediate = on; }
    bool longPressEnabled() const { return !m_longPressToDrag && !m_pressImmediate; }

    void setSelected(bool on, int item);
    void setAccented(bool on, int item);
    void setEnabled(bool on, int item);
    void setBorderActive(bool on, int item);
    void setActive(bool on, int item, bool alt = false);
    void setLabel(const QString& label, int item);
    void setCustomView(QWidget* view, int item);
    QWidget* customViewForItem(int item) const;
    QRect itemRect(int item) const;
    void updateAllPadItems();
    int value() const { return m_value; }
    BeatPad* pad(int item) const;
    /// The pad that the keyboard works on.
    int keyPad() const { return m_keyPad; }
    /// The finger that the keyboard's taps are reported with, apart from every touch's and the mouse's (-1).
    static constexpr int kKeyFinger = -2;
    /// How many times pads have been repainted because a flag changed (the host sets flags at 60 Hz).
    int padRedraws() const { return m_redraws; }

    QColor offColor = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.6f);
    QColor onColor = QColor::fromRgbF(0.1f, 0.4f, 0.6f, 0.9f);
    QColor accentedColor = QColor::fromRgbF(0.5f, 0.4f, 0.6f, 0.9f);
    QColor dimAccentedColor = QColor::fromRgbF(0.55f, 0.48f, 0.6f, 0.6f);
    QColor activeColor = QColor::fromRgbF(0.1f, 0.7f, 0.5f, 1.0f);
    QColor activeAltColor = QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.7f);
    QColor activeBorderColor = QColor::fromRgbF(0.3f, 0.8f, 1.0f, 1.0f);
    double itemCornerRadius = 12;
    double minFontSize = 10, maxFontSize = 52;
    double itemGap = 2;
    bool useNoteFont = false;
    bool hideLabels = false;
    bool dimAccents = false;

    static constexpr double kDragStart = 30;     // points from the touch-down before a drag counts
    static constexpr double kLateSeconds = 0.8;  // long-press-to-drag reports only after this
    static constexpr double kLongPressSeconds = 0.5;

signals:
    void itemPressed(int item, int touch);
    void itemMoved(int from, int to, int touch);
    void itemReleased(int item, int touch);
    void itemLongPressed(int item);
    void segmentChanged(int segment);
    void valueChanged(int item);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    friend class BeatPad;
    void layoutPads();
    int padAt(QPointF p) const;
    bool valid(int item) const { return item >= 0 && item < m_items && item < m_pads.size(); }
    void redraw(int item);
    void touchDown(int id, QPointF p);
    void touchMoved(const QList<std::pair<int, QPointF>>& moves);
    void touchUp(int id, QPointF p, bool cancelled);
    void longPress(QPointF p);

    int m_items = 0;
    int m_value = -1;
    int m_keyPad = 0;
    bool m_keyHeld = false;
    QList<BeatPad*> m_pads;
    QList<int> m_sizes{0};
    QStringList m_names{QString()};
    int m_selectedSegment = 0;
    bool m_landscape = false, m_topLabelLayout = false, m_pressImmediate = true, m_longPressToDrag = false;
    QMap<int, int> m_records;  // finger → pad
    QPointF m_downPoint;
    double m_downTime = 0;
    bool m_dragging = false, m_longPressed = false, m_pressSent = false;
    int m_redraws = 0;
    TimerHandle m_longPressTimer;
    TouchTracker* m_touches;
};

}  // namespace ov::ui
