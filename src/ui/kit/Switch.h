#pragma once

#include <QAbstractButton>

#include <memory>

namespace ov::ui {

/// An on/off switch: click, Space or the arrow keys toggle it. `toggled` reports the user's and the caller's changes.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    ~Switch() override;
    QSize sizeHint() const override { return {60, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void nextCheckState() override;

private:
    double m_knob = 0;  // 0 off … 1 on, follows the state with a short slide
    std::unique_ptr<class Tween> m_tween;
};

}  // namespace ov::ui
