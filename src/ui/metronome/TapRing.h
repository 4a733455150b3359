#pragma once

#include "ui/metronome/TapTempo.h"

#include <QWidget>

namespace ov::ui {

/// The tap tempo's ring: the share of steady, out and far-out taps. Main thread only.
class TapRing : public QWidget {
public:
    explicit TapRing(QWidget* parent);
    void setRing(const TapTempo::Ring& r);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TapTempo::Ring m_ring;
};

}  // namespace ov::ui
