#pragma once

#include <QWidget>

namespace ov::ui {

/// A row of dots, one a page, the current one bright. Clicking a dot or the arrow keys choose a page.
class PageDots : public QWidget {
    Q_OBJECT
public:
    explicit PageDots(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    void setCurrent(int index);  ///< no signal
    int current() const { return m_current; }
    QSize sizeHint() const override;

signals:
    void pageChosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    int m_count = 0, m_current = 0;
};

}  // namespace ov::ui
