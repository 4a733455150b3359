#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace ov::ui {

/// One note name around the tone wheel: where it is centred, its box, and its lines with their faces.
struct ToneWheelLabel {
    enum class Face { SmallBold, Regular, LargeBold };
    struct Line {
        QString text;
        Face face;
        friend bool operator==(const Line&, const Line&) = default;
    };
    QPointF centre;
    QSizeF size;
    QList<Line> lines;
};

/// Font sizes of the three faces for a wheel `height` high.
struct ToneWheelFonts {
    int smallBold, regular, largeBold;
};
ToneWheelFonts toneWheelFonts(double height);

/// The twelve labels (index = pitch class, C at the top, then clockwise) of a wheel of `size`, named in the
/// convention `notation`: black keys with both spellings, the others in one, large, unless the convention
/// spells them otherwise. Empty for an empty size.
QList<ToneWheelLabel> toneWheelLabels(QSizeF size, int notation);

/// The note names around the tone wheel, in the current naming convention. Takes no touches and keeps no note
/// state. Its host calls update() after the convention changes; a new size lays it out again by itself.
class ToneWheelView : public QWidget {
    Q_OBJECT
public:
    explicit ToneWheelView(QWidget* parent = nullptr);

    /// Names and places the labels again.
    void update();
    /// Whether each label is offered to the screen reader (the wheel's own names are read out otherwise).
    void setLabelsAccessible(bool on);
    bool labelsAccessible() const { return m_accessible; }
    void setTextColor(const QColor& color);
    const QList<ToneWheelLabel>& labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<ToneWheelLabel> m_labels;
    QSize m_lastSize;
    QColor m_color;
    bool m_accessible = true;
};

}  // namespace ov::ui
