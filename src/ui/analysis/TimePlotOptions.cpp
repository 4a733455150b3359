/*
 * Maps one plot's switches onto the config: getters read the settings at each call and toggles
 * write them back, so no state beyond m_staff is kept here. m_staff picks between two settings for
 * wave and tone only; the other switches ignore it. A toggle that could empty its plot looks at
 * the companion settings first and writes true instead of flipping.
 */
#include "ui/analysis/TimePlotOptions.h"

#include "model/OVConfig.h"

namespace ov::ui {

bool TimePlotOptions::wave() const { return m_staff ? m_config.plot_wave_staff : m_config.plot_wave; }

bool TimePlotOptions::tone() const { return m_staff ? m_config.plot_timbre_staff : m_config.plot_timbre_wave; }

bool TimePlotOptions::beats() const { return m_config.plot_beats; }

bool TimePlotOptions::raceTrack() const { return m_config.plot_racetrack; }
bool TimePlotOptions::autoBox() const { return m_config.auto_box; }

bool TimePlotOptions::lightStaff() const { return m_config.staff_color_mode != 0; }

bool TimePlotOptions::pitchLine() const { return m_config.plot_pitch_new; }

PitchPlotSize TimePlotOptions::pitchSize() const { return m_config.pitch_plot_size; }

void TimePlotOptions::toggleWave() {
    // Either companion is enough to allow the waveform plot's flip, as || binds tighter than ?:.
    // With the pitch line and the tone both off, a wave that is on is written true again and
    // stays.
    if (m_staff)
        m_config.plot_wave_staff.set(m_config.plot_pitch_staff ? !m_config.plot_wave_staff : true);
    else
        m_config.plot_wave.set(m_config.plot_pitch_new || m_config.plot_timbre_wave ? !m_config.plot_wave : true);
}

void TimePlotOptions::toggleTone() {
    // The staff always shows its notes: its tone may go.
    if (m_staff)
        m_config.plot_timbre_staff.set(!m_config.plot_timbre_staff);
    else
        m_config.plot_timbre_wave.set(m_config.plot_pitch_new || m_config.plot_wave ? !m_config.plot_timbre_wave
                                                                                    : true);
}

void TimePlotOptions::toggleBeats() { m_config.plot_beats.set(!m_config.plot_beats); }

void TimePlotOptions::toggleRaceTrack() { m_config.plot_racetrack.set(!m_config.plot_racetrack); }
void TimePlotOptions::toggleAutoBox() { m_config.auto_box.set(!m_config.auto_box); }

void TimePlotOptions::toggleStaffColours() { m_config.staff_color_mode.set((m_config.staff_color_mode + 1) % 2); }

void TimePlotOptions::hidePitchLine() {
    // Writes the condition rather than false: with wave and tone both off it is true, so the line
    // is left on.
    m_config.plot_pitch_new.set(!m_config.plot_wave && !m_config.plot_timbre_wave);
}

void TimePlotOptions::showPitchLine(PitchPlotSize size) {
    m_config.pitch_plot_size.set(size);
    m_config.plot_pitch_new.set(true);
}

void TimePlotOptions::setClef(StaffClef clef) { m_config.clef_mode.set(clef); }

}  // namespace ov::ui
