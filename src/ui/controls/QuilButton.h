#pragma once

#include <QAbstractButton>
#include <QPainterPath>

namespace ov::ui {

/// The outline of a button style: the filled shape and the stroked edge. Styles 1–12 are quarter shapes,
/// half-domes, caps, a bowl and an arch; anything else is the rounded rectangle of style 0.
struct ButtonShape {
    QPainterPath fill;
    QPainterPath border;
};
ButtonShape buttonShape(int style, double width, double height, double cornerRadius);

/// The button of nearly every screen: its own fill, pressed fill and outline in one of the shapes, a title and
/// an icon. Colours, width and radius take effect at the next paint.
class QuilButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QuilButton(QWidget* parent = nullptr);
    QuilButton(const QString& text, QWidget* parent = nullptr);

    int buttonStyle = 0;
    double cornerRadius = 8;
    int borderWidth = 1;
    QColor borderColor = QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.5f);
    QColor normalBackgroundColor = QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.7f);
    QColor selectedBackgroundColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.7f);
    QColor highlightedBackgroundColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.7f);
    void setButtonStyle(int style) {
        buttonStyle = style;
        update();
    }
    /// The selected state drives the background. A click does not change it: the owner sets it.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    /// Enter presses the button, as Space does.
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool m_hovered = false;
    bool m_selected = false;
};

}  // namespace ov::ui
