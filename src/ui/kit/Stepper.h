#pragma once

#include <QWidget>

#include <functional>

namespace ov::ui {

class Button;

/// − value + : steps an integer in a range. Buttons, the wheel and the arrow keys step it; holding a button repeats.
class Stepper : public QWidget {
    Q_OBJECT
public:
    explicit Stepper(QWidget* parent = nullptr);
    void setRange(int minimum, int maximum);
    void setStep(int step) { m_step = std::max(1, step); }
    /// How the value is shown; the number itself by default.
    void setFormatter(std::function<QString(int)> format);
    int value() const { return m_value; }
    void setValue(int value);  ///< no signal

signals:
    void stepped(int value);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void stepBy(int n);
    void refresh();
    Button* m_minus;
    Button* m_plus;
    class FitLabel* m_label;
    int m_min = 0, m_max = 100, m_value = 0, m_step = 1;
    std::function<QString(int)> m_format;
};

}  // namespace ov::ui
