#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cmath>
#include <cstdint>
#include <string>

#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/plot/PlotLayer.h"
#include "ui/common/plot/StaffLayers.h"
#include "ui/common/plot/StaffPlotStyle.h"

class QPainter;

/// What the staff pitch plot's layers share: the times and pitches of plotted points, the shapes and text they
/// draw alike. Main thread only.
namespace ov::ui::staffdraw {

constexpr double kRestToCentreSeconds = 0.5;  // a longer rest is drawn down to the centre line and along it
constexpr double kNewNoteSeconds = 0.1;       // a new note counts once it has lasted this long
/// Space between the legend's words and its colours.
constexpr double kLegendWordGap = 4;

QColor grey(double w, double a);
QColor rgba(double r, double g, double b, double a);
QString qs(const std::string& s);

/// The place of plotted point `i` on the source's grid of points, for the marks of a kept picture.
std::int64_t placeOf(const PlotFrame& f, double i);
/// A position of x in the kept picture's terms: device pixels from the source's start, to a 4096th.
std::int64_t absoluteX(const PlotFrame& f, double x, double dpr);
/// Time of plotted point i: the gathered time, the recording's bin time, or the live bin's stamp.
bool pointTime(const PlotFrame& f, const StaffSettings& s, int i, double& time);
/// Pitch and timbre at a point's time, from the recording's cache or the detector's track.
bool pitchAt(const PlotFrame& f, double time, float& pitch, float& timbre);

void drawText(QPainter& p, const StaffPlotStyle::Text& t, const QRectF& r, const QString& text);
QSizeF measure(const StaffPlotStyle::Text& t, const QString& text, QSizeF within);
/// Draws text centred on `centre`, turned by `angle` radians.
void drawTurned(QPainter& p, const StaffPlotStyle::Text& t, QPointF centre, double angle, const QString& text);
int nameOverride(const StaffSettings& s, int note, bool rose);

/// The waveform's shape from the gathered levels of points [from, to], mirrored unless one-sided.
QPainterPath waveShape(const PlotFrame& f, int from, int to, double mid, double scaleY, bool closeToZero);

// ---- timbre shading (shared by the waveform and the staff's note waveforms) ---------------------------------

/// Calls `fill(from, to, colour)` for each run of plotted points [from, to) whose timbre stays the same.
template <class Fill>
void forEachTimbreRun(const PlotFrame& f, const StaffSettings& s, int from, int to, bool everyRun, Fill fill) {
    double runTimbre = -2.0;
    int runStart = -1;
    auto endRun = [&](int i) {
        if (runStart < 0) return;
        if (s.showWave || runTimbre >= 0.0 || everyRun) {
            double rgb[3] = {0.4, 0.4, 0.4};
            QuilAudio::QuilUtility::getColorForTimbre(static_cast<float>(runTimbre), rgb, s.timbreLimit);
            fill(runStart, i, QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f));
        }
    };
    for (int i = from; i <= to; ++i) {
        double time = 0.0;
        float pitch = 0.0f, timbre = -1.0f;
        const bool data = pointTime(f, s, i, time) && pitchAt(f, time, pitch, timbre);
        const bool lastPoint = i == to;
        if (data && (std::fabs(timbre - runTimbre) > 0.01 || lastPoint)) {
            endRun(i);
            runStart = i;
            runTimbre = timbre;
        } else if (lastPoint) {
            endRun(i);
        }
    }
}

void paintTimbreRuns(QPainter& p, const PlotFrame& f, const StaffSettings& s, int from, int to, bool everyRun);

// ---- the pitch ------------------------------------------------------------------------------------------------

enum class Category { NoPitch, InTune, Out, Far };

double traceWidth(const PlotFrame& f, const StaffSettings& s, double* raw = nullptr);
/// Mode-0 value of a deviation in semitones: the band spans the plot range either way.
double bandValue(double d, const StaffSettings& s);

double legendWordWidth(const StaffPlotStyle& style, const QString& text);

}  // namespace ov::ui::staffdraw
