#pragma once

#include "model/ConfigEnums.h"
#include "ui/kit/Icons.h"

#include <QString>

namespace ov::ui {

/// The words of the analysis page, as plain functions.

/// "Waveform/Pitch", "Spectral", "Harmonic", "Note Staff", "Interval Trainer".
QString plotTitle(PlotType type);
Icon plotIcon(PlotType type);
/// "Grand", "Treble", "Bass", "Alto", "Tenor".
QString clefTitle(StaffClef clef);

/// A loudness average of the detector's level, as the level label shows it.
struct LevelAverage {
    bool available = false;  ///< an average has been taken (its weight is above 0)
    float mean = 0;          ///< linear, a share of full scale
    bool running = false;
};
struct AnalysisLevelText {
    QString text;
    int lines = 1;
};
/// "−18 dB" (decibels of full scale + 100, or + 102 in measurement mode; silence reads 10 dB), followed while
/// an average is shown by it: "*(−20 avg)*" while averaging on a wide label, else "(−20 avg)", on a second line
/// when the label is narrow. `roomForAverage`: the read-out is tall enough, or the run is on.
AnalysisLevelText analysisLevelText(float level, const LevelAverage& average, bool measurementMode, bool narrow,
                                    bool roomForAverage);

}  // namespace ov::ui
