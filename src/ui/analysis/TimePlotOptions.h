#pragma once

#include "model/ConfigEnums.h"

namespace ov {
class OVConfig;
}

namespace ov::ui {

/// The switches of one of the analysis page's time plots ("Waveform/Pitch" or "Note Staff"), which its toggle
/// row and its pitch menu both offer: what each shows, and what choosing it writes. Each plot has its own wave,
/// tone and pitch settings; beats, the race track, the staff's colours and clef are shared or the staff's own.
/// Something always shows: on the waveform plot, while the pitch line is off, the last of the wave and the tone
/// can't be switched off, and the pitch line can't go while neither shows; the staff keeps its notes, and its wave
/// can't go while its trace is hidden. Main thread only.
class TimePlotOptions {
public:
    TimePlotOptions(OVConfig& config, bool staff) : m_config(config), m_staff(staff) {}

    bool wave() const;
    bool tone() const;
    bool beats() const;
    bool raceTrack() const;
    bool lightStaff() const;
    /// The waveform plot's pitch box scales itself; while off, a vertical drag on the external display's waveform
    /// sets its scale.
    bool autoBox() const;
    /// The waveform plot's pitch line, and its size.
    bool pitchLine() const;
    PitchPlotSize pitchSize() const;

    void toggleWave();
    void toggleTone();
    void toggleBeats();
    void toggleRaceTrack();
    void toggleStaffColours();
    void toggleAutoBox();
    /// The waveform plot without its pitch line, when the wave or the tone still shows.
    void hidePitchLine();
    /// The waveform plot's pitch line at `size`.
    void showPitchLine(PitchPlotSize size);
    void setClef(StaffClef clef);

private:
    OVConfig& m_config;
    bool m_staff;
};

}  // namespace ov::ui
