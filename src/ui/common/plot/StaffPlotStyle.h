#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>

namespace ov::ui {

/// Colours and text styles of the staff pitch plot, for both themes. Every themed colour has a dark value and a
/// light twin; `pick` chooses by theme. Rebuilt whole by `build`, so the result never depends on how often.
struct StaffPlotStyle {
    struct Themed {
        QColor dark, light;
        const QColor& pick(bool lightTheme) const { return lightTheme ? light : dark; }
    };
    /// Two stops, at 0 and 0.7 of the way.
    struct Stops {
        QColor from, to;
    };
    struct ThemedStops {
        Stops dark, light;
        const Stops& pick(bool lightTheme) const { return lightTheme ? light : dark; }
    };

    Themed inTune, other, outTune, otherSharp, outTuneSharp, noPitch, waveform;
    QColor waveformWithTimbre, inTuneBg, inTuneBar, text;
    ThemedStops staffOutTune, staffOutTuneSharp, staffFarOutTune, staffFarOutTuneSharp;

    /// Text styles of the current mode, theme and metrics.
    struct Text {
        QFont font;
        QColor colour;
        bool centred = false;
        bool shadow = false;  ///< a soft shadow under the text
        QColor shadowColour;
    };
    Text scrollNote, scrollNoteSmall, note, label, cents, keyBar;

    /// The pitch and waveform colours: the multi-colour set (sharp and flat told apart) with `multiColour` or in
    /// staff mode, else the single set; the thick bar dims the in-tune colour.
    void build(bool multiColour, bool staffMode, bool thickBar);
    /// The text styles for the mode, the theme and the layout's font sizes.
    void buildText(bool staffMode, bool lightTheme, double scrollFontsize, double noteFontsize);

    /// Red, green and blue scaled by max(factor, 0) (no upper limit), alpha kept.
    static QColor adjusted(const QColor& colour, double factor);
    /// A vertical gradient of two stops from y0 to y1.
    static QLinearGradient gradient(const Stops& stops, double y0, double y1);
};

}  // namespace ov::ui
