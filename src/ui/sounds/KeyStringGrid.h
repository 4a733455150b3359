#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

namespace ov::ui {

class Button;
class PlayTouches;

/// The string play area of the string tuner: one pad per string with the string drawn at its gauge, its name,
/// and indicators above and below it while the host tunes it. Strings may be grouped into segments, one shown
/// at a time and chosen by a row of buttons. It follows each finger and reports presses, slides and releases by
/// item index; it plays nothing itself. Main thread only.
class KeyStringGrid : public QWidget {
    Q_OBJECT
public:
    /// Indicator states: none, sharp near / far (above the string), flat near / far (below it), in tune.
    enum Indicator { kNone = 0, kSharpNear = 1, kSharpFar = 2, kFlatNear = 3, kFlatFar = 4, kInTune = 5 };

    explicit KeyStringGrid(QWidget* parent = nullptr);

    void setItems(int items);
    int items() const { return int(m_pads.size()); }
    /// Segments with their sizes and names; the last one is selected. Fewer than two shows every pad.
    void setSegments(const QList<int>& sizes, const QStringList& names);
    int segments() const { return int(m_sizes.size()); }
    int selectedSegment() const { return m_selectedSegment; }
    void chooseSegment(int segment);  ///< as its button does
    void setLabel(const QString& text, int item);
    void setStringSize(int gauge, int item);
    void setSelected(bool on, int item);
    void setActive(int indicator, int item);
    bool isSelected(int item) const { return valid(item) && m_pads[item].selected; }
    int active(int item) const { return valid(item) ? m_pads[item].active : 0; }
    QRectF padRect(int item) const;  ///< empty when the pad is not shown
    int padAt(QPointF pos) const;

    /// The line width a gauge is drawn with (thicker for wound and bass strings).
    static double gaugeWidth(int gauge);

signals:
    void itemPressed(int item, int finger);
    void itemMoved(int from, int to, int finger);
    void itemReleased(int item, int finger);
    void segmentChanged(int segment);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Pad {
        QString label;
        int gauge = 3;
        bool selected = false;
        int active = 0;
    };
    bool valid(int item) const { return item >= 0 && item < m_pads.size(); }
    bool segmented() const;
    void layoutButtons();

    QList<Pad> m_pads;
    QList<int> m_sizes;
    QStringList m_names;
    int m_selectedSegment = 0;
    QList<Button*> m_buttons;
    QMap<int, int> m_fingers;
    PlayTouches* m_touches;
};

}  // namespace ov::ui
