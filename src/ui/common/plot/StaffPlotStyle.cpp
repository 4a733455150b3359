/*
 * Fills a style object with the plot's colours, gradient stops and text styles, so that painting
 * can read finished values. `build` sets the colours from the colour and bar options, and
 * `buildText` sets the fonts and text colours from the mode, theme and sizes. `buildText` reuses
 * the `text` colour that `build` assigns, so `build` has to run first.
 */
#include "ui/common/plot/StaffPlotStyle.h"

#include <algorithm>

#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

constexpr double kLeastCentsSize = 10;  ///< px: the cents under the note names, at the least

QColor rgba(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
QColor grey(double w, double a = 1.0) { return rgba(w, w, w, a); }

}  // namespace

// Scales red, green and blue by `factor` and keeps the alpha, so a translucent colour stays
// equally translucent. A negative factor counts as 0 and gives black.
QColor StaffPlotStyle::adjusted(const QColor& c, double factor) {
    const double f = std::max(factor, 0.0);
    QColor out;
    out.setRgbF(float(std::max(0.0, c.redF() * f)), float(std::max(0.0, c.greenF() * f)),
                float(std::max(0.0, c.blueF() * f)), c.alphaF());
    return out;
}

// Vertical gradient that reaches `stops.to` at 70 % of the way and holds it to the end: from y0 =
// 0 to y1 = 100 the blend is over at y = 70.
QLinearGradient StaffPlotStyle::gradient(const Stops& stops, double y0, double y1) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0.0, stops.from);
    g.setColorAt(0.7, stops.to);
    g.setColorAt(1.0, stops.to);
    return g;
}

void StaffPlotStyle::build(bool multiColour, bool staffMode, bool thickBar) {
    // The flat side and the far-flat side are the same in both sets; the sharp side differs.
    inTune.dark = rgba(0, 0.9, 0);
    other.dark = rgba(1, 0.65, 0.1);
    outTune.dark = rgba(1, 0.1, 0.1);
    other.light = rgba(0.8, 0.5, 0.1);
    outTune.light = rgba(0.6, 0, 0);
    // Staff mode takes the distinct sharp-side colours even with `multiColour` off; only a
    // single-coloured trace gets sharp colours close to the flat ones.
    if (multiColour || staffMode) {
        outTuneSharp = {rgba(1, 0, 175 / 255.0), rgba(0.7, 0, 150 / 255.0)};
        otherSharp = {rgba(181 / 255.0, 0.4, 196 / 255.0), rgba(150 / 255.0, 0.3, 165 / 255.0)};
    } else {
        outTuneSharp = {rgba(1, 0.1, 0.1), rgba(0.7, 0.2, 0.2)};
        otherSharp = {rgba(0.9, 0.6, 0), rgba(0.8, 0.5, 0.1)};
    }
    noPitch = {rgba(0.7, 0.7, 0.7, 0.4), rgba(0.1, 0.1, 0.1, 0.3)};
    inTune.light = rgba(0.1, 0.63, 0.1);
    // The darkening works on the literals assigned above, so calling `build` again does not darken
    // further: green is 0.9 * 0.75 = 0.675 each time. That fresh assignment also makes the colour
    // opaque again once `thickBar` is off.
    inTune.dark = adjusted(inTune.dark, 0.75);
    if (thickBar) inTune.dark.setAlphaF(0.75f);
    other.dark = adjusted(other.dark, 0.7);
    outTune.dark = adjusted(outTune.dark, 0.7);
    waveform = {rgba(0.2, 0.4, 0.6), rgba(0.16, 0.46, 0.68)};
    waveformWithTimbre = rgba(0.3, 0.3, 0.3);
    inTuneBg = rgba(0, 0.9, 0, 0.1);
    inTuneBar = rgba(0, 0.9, 0, 0.3);
    text = grey(0.8, 0.8);
    staffOutTune = {{rgba(1, 0.7, 0.1), rgba(1, 0.7, 0.1, 0.15)}, {rgba(0.75, 0.45, 0), rgba(0.75, 0.45, 0, 0.05)}};
    staffOutTuneSharp = {{rgba(191 / 255.0, 0.3, 206 / 255.0), rgba(181 / 255.0, 0.25, 196 / 255.0, 0.15)},
                         {rgba(0.6, 0.1, 0.9), rgba(0.6, 0.1, 0.9, 0.05)}};
    staffFarOutTune = {{rgba(1, 0.2, 0.2), rgba(1, 0.2, 0.2, 0.15)}, {rgba(0.7, 0.2, 0.2), rgba(0.7, 0.2, 0.2, 0.05)}};
    staffFarOutTuneSharp = {{rgba(1, 0, 175 / 255.0), rgba(1, 0, 175 / 255.0, 0.15)},
                            {rgba(0.7, 0, 150 / 255.0), rgba(0.7, 0, 150 / 255.0, 0.05)}};
}

void StaffPlotStyle::buildText(bool staffMode, bool light, double scrollFontsize, double noteFontsize) {
    const QColor shadowA = staffMode ? (light ? grey(1.0, 0.9) : grey(0.1, 0.8)) : grey(0, 0.8);
    if (staffMode) {
        scrollNote = {Theme::font(FontRole::Body, scrollFontsize), light ? grey(0) : grey(1), false, true, shadowA};
        scrollNoteSmall = {Theme::font(FontRole::Body, 0.5 * scrollFontsize), light ? grey(0.2) : grey(0.7), false,
                           true, shadowA};
        keyBar = {Theme::font(FontRole::Body, 12), light ? grey(0.9, 0.8) : grey(0.8, 0.8), true, true, grey(0, 0.8)};
    } else {
        // Outside staff mode these scrolling names and the key bar look the same in both themes;
        // `light` only changes the styles set after this branch.
        scrollNote = {Theme::font(FontRole::Body, scrollFontsize, QFont::DemiBold), grey(0.4), false, false, {}};
        // The cents under a note's name stay readable on a low plot, whose names shrink to 10 px.
        scrollNoteSmall = {
            Theme::font(FontRole::Body, std::max(0.8 * scrollFontsize, kLeastCentsSize), QFont::DemiBold),
            grey(0.4),
            false,
            false,
            {}};
        keyBar = {Theme::font(FontRole::Body, 12), grey(0.9, 0.8), true, true, grey(0, 0.8)};
    }
    note = {Theme::font(FontRole::Body, noteFontsize, QFont::DemiBold),
            light ? rgba(0.2, 0.2, 0, 0.8) : rgba(0.8, 0.8, 0.5, 0.8),
            false,
            false,
            {}};
    label = {Theme::font(FontRole::Body, 12, QFont::Light), light ? grey(0.2, 0.8) : text, false, false, {}};
    // 60 % of the note size, so 14 gives 8.4; the floor of 1 keeps the font size positive when the
    // layout shrinks the notes to almost nothing.
    cents = {Theme::font(FontRole::Body, std::max(1.0, 0.6 * noteFontsize)),
             light ? grey(0.2, 0.5) : text,
             false,
             false,
             {}};
}

}  // namespace ov::ui
