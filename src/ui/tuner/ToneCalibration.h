#pragma once

#include <optional>

namespace ov::ui {

/// Calibrates the tone meter's sensitivity from the player's own loudest low note: the first steady note is
/// caught, and while it lasts the highest timbre value (rounded up) becomes the limit; once the caught note has
/// ended, at least 2 s after it was caught, the calibration is over. The limit only grows. Plain logic; the
/// screen feeds it every 0.1 s. Main thread only.
class ToneCalibration {
public:
    static constexpr double kTickSeconds = 0.1;
    static constexpr double kMinSeconds = 2.0;

    void start();
    void stop() { m_running = false; }
    bool running() const { return m_running; }

    /// One reading of the main detector: its timbre, whether its note is steady and its note number (0: none).
    /// Returns the new limit when it grew. The run may end here (running() turns false).
    std::optional<float> step(float timbre, bool steady, int note, double now);

private:
    bool m_running = false;
    int m_activeNote = -1;
    double m_startTime = 0;
    float m_maxTimbre = 0;
};

}  // namespace ov::ui
