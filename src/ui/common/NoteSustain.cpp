/*
 * Answers presses and releases with what to play or stop; a start time above 0 is the only mark of
 * a running note.
 */
#include "ui/common/NoteSustain.h"

#include <cmath>

namespace ov::ui {

NoteSustain::Action NoteSustain::press(double now, double lowest, double highest) {
    if (active()) {
        m_start = 0;
        m_sustained = false;
        return Action::Stop;
    }
    if (!(m_lastNote > 0)) return Action::None;
    int n = int(std::lround(m_lastNote));
    if (highest - lowest >= 12) {
        while (n < lowest)
            n += 12;
        while (n > highest)
            n -= 12;
    }
    m_note = n;
    // active() tests for a start above 0, so a press at time 0 is stored as 1e-9.
    m_start = now > 0 ? now : 1e-9;
    m_sustained = false;
    return Action::Play;
}

NoteSustain::Action NoteSustain::release(double now) {
    if (!active() || m_sustained) return Action::None;
    if (now - m_start > kHoldSeconds) {
        m_sustained = true;
        return Action::None;
    }
    m_start = 0;
    return Action::Stop;
}

}  // namespace ov::ui
