/*
 * Turns plot types, clefs and sound levels into the texts and icons that the analysis page shows.
 * The functions hold no state and depend only on their arguments and the installed translation.
 */
#include "ui/analysis/AnalysisTexts.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
// The context is fixed, so translations for these texts must be filed under "AnalysisPage".
QString tr(const char* text) { return QCoreApplication::translate("AnalysisPage", text); }

// Full scale, a level of 1, reads 100, or 102 in measurement mode. A level of 0.01 is -40 dB and
// reads 60 or 62. The floor of -90 makes the lowest reading 10 or 12, which zero and negative
// levels get too.
int decibels(float linear, bool measurementMode) {
    const double offset = measurementMode ? 102.0 : 100.0;
    // Silence reads the floor, also when what is left of the level is a denormal rather than 0.
    const double db = linear > 0 ? std::max(20.0 * std::log10(double(linear)), -90.0) : -90.0;
    return int(std::nearbyint(offset + db));
}
}  // namespace

QString plotTitle(PlotType type) {
    switch (type) {
        case PlotType::Waveform:
            return tr("Waveform/Pitch");
        case PlotType::Spectrum:
            return tr("Spectral");
        case PlotType::Partials:
            return tr("Harmonic");
        case PlotType::NoteStaff:
            return tr("Note Staff");
        case PlotType::Intervals:
            return tr("Interval Trainer");
    }
    // A value outside the enumerators gives an empty title.
    return {};
}

Icon plotIcon(PlotType type) {
    switch (type) {
        case PlotType::Waveform:
            return Icon::Waveform;
        case PlotType::Spectrum:
            return Icon::Equalizer;
        case PlotType::Partials:
            return Icon::Grid;
        case PlotType::NoteStaff:
            return Icon::MusicNote;
        case PlotType::Intervals:
            return Icon::List;
    }
    return Icon::None;
}

QString clefTitle(StaffClef clef) {
    switch (clef) {
        case StaffClef::Grand:
            return tr("Grand");
        case StaffClef::Treble:
            return tr("Treble");
        case StaffClef::Bass:
            return tr("Bass");
        case StaffClef::Alto:
            return tr("Alto");
        case StaffClef::Tenor:
            return tr("Tenor");
    }
    return {};
}

AnalysisLevelText analysisLevelText(float level, const LevelAverage& average, bool measurementMode, bool narrow,
                                    bool roomForAverage) {
    const QString base = QStringLiteral("%1 %2").arg(decibels(level, measurementMode)).arg(tr("dB"));
    // The number beside the text is its count of lines.
    if (!(average.available && roomForAverage)) return {base, 1};
    const int a = decibels(average.mean, measurementMode);
    // A running average is marked with asterisks, in the wide form only. With level 0.01 and mean
    // 0.1 outside measurement mode, the text is "60 dB  *(80 avg)*" while it runs and "60 dB  (80
    // avg)" afterwards; narrow puts the average on a second line.
    if (!narrow && average.running) return {base + QStringLiteral("  *(%1 %2)*").arg(a).arg(tr("avg")), 1};
    const QString avg = QStringLiteral("(%1 %2)").arg(a).arg(tr("avg"));
    return narrow ? AnalysisLevelText{base + u'\n' + avg, 2} : AnalysisLevelText{base + QStringLiteral("  ") + avg, 1};
}

}  // namespace ov::ui
