#pragma once

#include "ui/controls/DisplayFades.h"

#include <QWidget>

namespace ov::ui {

/// A bar split into halves that flash: the left for a flat pitch, the right for a sharp one, faster the further
/// off the pitch is, and both lit steadily within a cent. Its owner calls refresh() from its own timer. Main
/// thread only.
class PitchOffsetIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PitchOffsetIndicator(QWidget* parent = nullptr);

    void setOffsetCents(float cents);
    void refresh();
    void setIdle(bool idle);

    /// Brightness of each half now, 0 to 1.
    double leftAlpha() const { return m_left.at(displayNow()); }
    double rightAlpha() const { return m_right.at(displayNow()); }
    double nextFlashTime() const { return m_nextFlash; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float m_offsetCents = 0;
    double m_lastFlash = 0, m_nextFlash = 0;
    bool m_idle = false;
    FadingValue m_left{0}, m_right{0};
    RepaintWhileBusy m_repaint;
};

}  // namespace ov::ui
