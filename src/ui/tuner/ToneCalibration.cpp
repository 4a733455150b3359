/*
 * Runs the calibration as a small state machine: start() resets it, and each step() may catch a
 * note, raise the limit or end the run.
 */
#include "ui/tuner/ToneCalibration.h"

#include <cmath>

namespace ov::ui {

void ToneCalibration::start() {
    m_running = true;
    m_activeNote = -1;
    m_maxTimbre = 0;
    m_startTime = 0;
}

std::optional<float> ToneCalibration::step(float timbre, bool steady, int note, double now) {
    if (!m_running) return std::nullopt;
    if (steady && note != 0) {
        if (m_activeNote < 0) {
            m_activeNote = note;
            m_startTime = now;
        }
    } else if (m_activeNote >= 0 && now - m_startTime > kMinSeconds) {
        m_running = false;
        return std::nullopt;
    }
    if (m_activeNote > 0 && std::isfinite(timbre)) {
        // From a maximum of 3, a timbre of 3.2 gives 4 and is returned; a later 3.9 also gives 4
        // and returns nothing.
        const float t = std::ceil(timbre);
        if (t > m_maxTimbre) {
            m_maxTimbre = t;
            return t;
        }
    }
    return std::nullopt;
}

}  // namespace ov::ui
