#include "app/TuningApplier.h"

#include "app/TuningController.h"
#include "model/OVConfig.h"

namespace ov {

TuningApplier::TuningApplier(OVConfig& c, TuningController& tuning) {
    m_watches.emplace_back([&tuning] { tuning.updatedReferenceFreq(); }, c.reference_freq, c.lock_temperament_to_aref);
    m_watches.emplace_back(
        [&tuning, &c] {
            tuning.keyChanged();
            // Notes played in the temperament move with its root.
            if (c.use_custom_temperament) tuning.retuneSoundingNotes();
        },
        c.key_note);
    m_watches.emplace_back([&tuning] { tuning.temperamentSwitched(); }, c.use_custom_temperament);
    m_watches.emplace_back([&tuning] { tuning.applyFamilySettings(); }, c.damp_mode, c.wind_damp_mode,
                           c.string_damp_mode, c.voice_damp_mode, c.wind_damp_avg, c.string_damp_avg, c.voice_damp_avg,
                           c.skill_mode, c.skill_mode_string, c.skill_mode_voice);
    m_watches.emplace_back([&tuning] { tuning.applyGroupGap(); }, c.pitch_stats_reset_mode, c.pitch_stats_fastreset,
                           c.pitch_stats_slowreset);
    m_watches.emplace_back(
        [&tuning] {
            if (!tuning.calibrating()) tuning.configureDetectors(tuning.deviceSampleRate());
        },
        c.calibration_ratio);
}

}  // namespace ov
