#pragma once

#include <array>
#include <cstdint>

namespace ov::score {

/// The notation glyphs the engraver draws, from the Emmentaler font (its 2.24 code points). Boxes are in staff
/// spaces, y up, from the glyph's reference point: a notehead's left edge on the centre of its line or space, a
/// clef on its line, an accidental on its note, a rest on the line given below, a flag at the stem tip.
enum class Glyph : std::uint8_t {
    WholeHead,
    HalfHead,
    BlackHead,
    GClef,
    FClef,
    CClef,
    GClefChange,
    FClefChange,
    CClefChange,
    WholeRest,  ///< hangs from p = 6
    HalfRest,   ///< sits on p = 4
    QuarterRest,
    EighthRest,
    SixteenthRest,
    ThirtySecondRest,  ///< these four on p = 4
    Sharp,
    Natural,
    Flat,
    DoubleSharp,
    DoubleFlat,
    FlagUp8,
    FlagUp16,
    FlagUp32,
    FlagDown8,
    FlagDown16,
    FlagDown32,
    Dot,
    Digit0,  ///< Digit0 + n: the digit n, baseline at its bottom, 2 spaces tall
    Count = Digit0 + 10,
};

struct GlyphBox {
    double x0, x1, y0, y1;
    double width() const { return x1 - x0; }
};

struct GlyphInfo {
    char32_t codePoint;
    GlyphBox box;
};

/// The table of the font's glyphs that the layout measures with and the painters draw.
inline constexpr std::array<GlyphInfo, std::size_t(Glyph::Count)> kGlyphs{{
    {0xE0E8, {0, 1.964, -0.544, 0.544}},
    {0xE0E9, {0, 1.376, -0.544, 0.544}},
    {0xE0EA, {0, 1.304, -0.544, 0.544}},
    {0xE085, {0.008, 2.580, -2.54, 4.779}},
    {0xE083, {-0.052, 2.636, -2.052, 1.052}},
    {0xE07F, {0, 2.720, -2.0, 2.0}},
    {0xE086, {0.008, 2.072, -2.048, 3.949}},
    {0xE084, {-0.052, 2.112, -1.652, 0.852}},
    {0xE080, {0, 2.196, -1.6, 1.6}},
    {0xE000, {0, 1.5, -0.624, 0}},
    {0xE001, {0, 1.5, 0, 0.624}},
    {0xE008, {-0.092, 0.972, -1.283, 1.584}},
    {0xE00B, {-0.012, 1.0, -1.04, 0.82}},
    {0xE00C, {-0.104, 1.2, -2.04, 0.82}},
    {0xE00D, {-0.22, 1.3, -2.04, 1.82}},
    {0xE013, {0, 1.1, -1.5, 1.5}},
    {0xE01D, {-0.028, 0.696, -1.528, 1.528}},
    {0xE021, {-0.108, 0.8, -0.652, 1.86}},
    {0xE01C, {-0.041, 1.041, -0.541, 0.541}},
    {0xE02A, {-0.108, 1.448, -0.652, 1.86}},
    {0xE0D2, {-0.064, 0.828, -3.008, 0}},
    {0xE0D3, {-0.064, 0.828, -3.508, 0}},
    {0xE0D4, {-0.064, 0.828, -4.256, 0}},
    {0xE0DA, {-0.064, 1.068, 0, 2.796}},
    {0xE0DB, {-0.064, 1.068, 0, 3.008}},
    {0xE0DC, {-0.064, 1.068, 0, 3.756}},
    {0xE038, {0, 0.448, -0.224, 0.224}},
    {0x30, {0, 1.48, 0, 2.0}},
    {0x31, {0, 1.272, 0, 2.0}},
    {0x32, {0, 1.468, 0, 2.0}},
    {0x33, {0, 1.332, 0, 2.0}},
    {0x34, {-0.008, 1.6, 0, 2.0}},
    {0x35, {0, 1.396, 0, 2.0}},
    {0x36, {0, 1.36, 0, 2.0}},
    {0x37, {0, 1.44, 0, 2.0}},
    {0x38, {0, 1.488, 0, 2.0}},
    {0x39, {0, 1.36, 0, 2.0}},
}};

inline const GlyphBox& glyphBox(Glyph g) { return kGlyphs[std::size_t(g)].box; }

/// Engraving constants, in staff spaces.
namespace engraving {
inline constexpr double kStaffLine = 0.13;
inline constexpr double kStem = 0.12;
inline constexpr double kLedger = 0.16;
inline constexpr double kLedgerExtension = 0.4;
inline constexpr double kThinBarline = 0.16;
inline constexpr double kThickBarline = 0.5;
inline constexpr double kBarlineSeparation = 0.4;
inline constexpr double kBeam = 0.5;
inline constexpr double kBeamDistance = 0.75;
inline constexpr double kTieMiddle = 0.22;
inline constexpr double kTieEnd = 0.1;
inline constexpr double kBracket = 0.16;
inline constexpr double kBracketHook = 0.6;
inline constexpr double kStemLength = 3.5;
}  // namespace engraving

}  // namespace ov::score
