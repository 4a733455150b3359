#pragma once

#include <vector>

#include "model/Setting.h"

namespace ov {

class OVConfig;
class TuningController;

/// The stored tuning settings reach the detectors, the reference, the temperament and the sounding notes through
/// here, as they change: whoever writes one (an option screen, a page, a drone preset) writes only the setting.
/// The reference and its lock to the tempered A, the key and the temperament switch, the family's damping and skill,
/// the tuning group's reset, and the calibration (held while a calibration measures). The launch sets the whole
/// state up once by itself. Main thread.
class TuningApplier {
public:
    TuningApplier(OVConfig& config, TuningController& tuning);

private:
    std::vector<SettingWatch> m_watches;
};

}  // namespace ov
