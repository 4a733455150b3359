#include "ui/common/plot/StaffNotation.h"

#include "ui/kit/Theme.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <string_view>

namespace ov::ui {

namespace {

// Letter index (C 0 .. B 6) and accidental of each pitch class in the three spellings.
struct Spelled {
    int letter;
    int accidental;  // 0 none, 1 flat, 2 sharp
};
constexpr std::array<std::array<Spelled, 12>, 3> kSpelled{{
    // mixed: F sharp as a sharp, the other black keys as flats
    {{{0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {4, 0}, {5, 1}, {5, 0}, {6, 1}, {6, 0}}},
    // flats
    {{{0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 0}, {4, 1}, {4, 0}, {5, 1}, {5, 0}, {6, 1}, {6, 0}}},
    // sharps
    {{{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {3, 0}, {3, 2}, {4, 0}, {4, 2}, {5, 0}, {5, 2}, {6, 0}}},
}};

struct Range {
    int lo, hi;
    bool has(int n) const { return n >= lo && n <= hi; }
};
struct ClefRow {
    int lines;      // line spacings of the staff area
    int reference;  // note at step 0
    int d;          // steps added to the position
    int lowBelow;   // special 1 below it
    Range up, upSharps, in, inSharps, down;
    int highAbove;  // special 2 above it
};
constexpr std::array<ClefRow, 5> kClefs{{
    {21, 26, 1, 25, {13, 24}, {14, 24}, {25, 95}, {26, 95}, {96, 108}, 95},  // grand staff
    {15, 47, 1, 47, {35, 46}, {35, 46}, {47, 95}, {47, 95}, {96, 108}, 95},  // treble
    {15, 26, 1, 25, {13, 24}, {14, 24}, {25, 73}, {26, 73}, {74, 88}, 73},   // bass
    {15, 35, 0, 35, {23, 34}, {23, 34}, {35, 84}, {35, 84}, {96, 108}, 95},  // alto
    {15, 35, 2, 31, {23, 30}, {23, 30}, {35, 84}, {35, 84}, {96, 108}, 95},  // tenor
}};

int floorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }
int pitchClass(int n) { return ((n % 12) + 12) % 12; }

int step(int note, Spelling spelling) {
    return 7 * floorDiv(note, 12) +
           kSpelled[static_cast<std::size_t>(spelling)][static_cast<std::size_t>(pitchClass(note))].letter;
}

struct GlyphTable {
    int base;
    std::u16string_view chars;
};
// Treble flats, sharps, mixed; bass flats, sharps, mixed. Index i is the note i semitones above the base.
constexpr std::array<GlyphTable, 6> kGlyphs{{
    {48,
     u"\x7A\x2248\x78\xE7\x63\x76\x222B\x62\x02DC\x6E\xB5\x6D\x61\xDF\x73\x2202\x64\x66\xA9\x67\x02D9\x68\x2206"
     u"\x6A\x71\x2211\x77\xB4\x65\x72\x2020\x74\xA5\x79\xA8\x75\x31\x2122\x32\xA3\x33\x34\x221E\x35\xA7\x36\xB6"
     u"\x37"},  // treble, flats
    {48,
     u"\x7A\x5A\x78\x58\x63\x76\x56\x62\x42\x6E\x4E\x6D\x61\x41\x73\x53\x64\x66\x46\x67\x47\x68\x48\x6A\x71\x51"
     u"\x77\x57\x65\x72\x52\x74\x54\x79\x59\x75\x31\x21\x32\x40\x33\x34\x24\x35\x25\x36\x5E\x37"},  // treble,
                                                                                                    // sharps
    {48,
     u"\x7A\x2248\x78\xE7\x63\x76\x56\x62\x02DC\x6E\xB5\x6D\x61\xDF\x73\x2202\x64\x66\x46\x67\x02D9\x68\x2206"
     u"\x6A\x71\x2211\x77\xB4\x65\x72\x52\x74\xA5\x79\xA8\x75\x31\x2122\x32\xA3\x33\x34\x24\x35\xA7\x36\xB6"
     u"\x37"},  // treble, mixed
    {27,
     u"\x03A9\x7A\x78\xE7\x63\x221A\x76\x222B\x62\x6E\xB5\x6D\xE5\x61\x73\x2202\x64\x0192\x66\xA9\x67\x68\x2206"
     u"\x6A\x0153\x71\x77\xB4\x65\xAE\x72\x2020\x74\x79\xA8\x75\xA1\x31\x32\xA3\x33\xA2\x34\x221E\x35\x36\xB6"
     u"\x37"},  // bass, flats
    {28,
     u"\x7A\x78\x58\x63\x43\x76\x56\x62\x6E\x4E\x6D\x4D\x61\x73\x53\x64\x44\x66\x46\x67\x68\x48\x6A\x4A\x71\x77"
     u"\x57\x65\x45\x72\x52\x74\x79\x59\x75\x55\x31\x32\x40\x33\x23\x34\x24\x35\x36\x5E\x37"},  // bass, sharps
    {27,
     u"\x03A9\x7A\x78\x58\x63\x221A\x76\x222B\x62\x6E\xB5\x6D\xE5\x61\x73\x53\x64\x0192\x66\xA9\x67\x68\x2206"
     u"\x6A\x0153\x71\x77\x57\x65\xAE\x72\x2020\x74\x79\xA8\x75\xA1\x31\x32\x40\x33\xA2\x34\x221E\x35\x36\xB6"
     u"\x37"},  // bass, mixed
}};

const GlyphTable& glyphTable(bool treble, Spelling spelling) {
    const std::size_t style = spelling == Spelling::Flats ? 0 : spelling == Spelling::Sharps ? 1 : 2;
    return kGlyphs[(treble ? 0 : 3) + style];
}

}  // namespace

StaffPlace staffPlaceForNote(float note, int clef, Spelling spelling) {
    StaffPlace place;
    const int n = static_cast<int>(std::nearbyint(note));
    if (clef < 0 || clef >= static_cast<int>(kClefs.size())) {
        place.special = n < 28 ? 1 : n > 95 ? 2 : 0;
        return place;
    }
    const ClefRow& row = kClefs[static_cast<std::size_t>(clef)];
    place.special = n < row.lowBelow ? 1 : n > row.highAbove ? 2 : 0;
    const bool sharps = spelling == Spelling::Sharps;
    int m = 0;
    if ((sharps ? row.upSharps : row.up).has(n))
        m = n + 12;
    else if ((sharps ? row.inSharps : row.in).has(n))
        m = n;
    else if (row.down.has(n))
        m = n - 24;
    else
        return place;
    const int p = step(m, spelling) - step(row.reference, spelling);
    place.offset = static_cast<float>(p + row.d) / static_cast<float>(2 * row.lines);
    place.accidental = kSpelled[static_cast<std::size_t>(spelling)][static_cast<std::size_t>(pitchClass(m))].accidental;
    return place;
}

std::optional<QString> staffGlyphsForNote(int note, GlyphClef* lastClef, GlyphClefMode mode, Spelling spelling) {
    bool treble = (note > 57 && mode != GlyphClefMode::Bass) || mode == GlyphClefMode::Treble;
    if (mode == GlyphClefMode::Automatic && lastClef && *lastClef != GlyphClef::None &&
        (*lastClef == GlyphClef::Treble) != treble && note >= 55 && note <= 65)
        treble = *lastClef == GlyphClef::Treble;
    if (lastClef) *lastClef = treble ? GlyphClef::Treble : GlyphClef::Bass;
    const GlyphTable& table = glyphTable(treble, spelling);
    int base = table.base;
    enum { None, OctaveUp, TwoOctavesDown } mark = None;
    if (treble) {
        if (note < 48)
            base = 36, mark = OctaveUp;
        else if (note > 95)
            base = 72, mark = TwoOctavesDown;
    } else {
        if (note <= 27)
            base = table.base - 12, mark = OctaveUp;
        else if (note > 73)
            base = table.base + 24, mark = TwoOctavesDown;
    }
    const int index = note - base;
    if (index < 0 || index >= static_cast<int>(table.chars.size()) || note > 108 || (!treble && note >= 89))
        return std::nullopt;
    const QString glyph = QString(QChar(table.chars[static_cast<std::size_t>(index)]));
    switch (mark) {
        case OctaveUp:
            return QStringLiteral("*") + glyph;
        case TwoOctavesDown:
            return QStringLiteral("9") + glyph + QStringLiteral("=");
        default:
            return glyph;
    }
}

}  // namespace ov::ui

namespace ov::ui {

namespace {
/// The glyph set is laid out on a keyboard: the keys of one row after another, from the lowest staff place up,
/// each plain for the natural note; the same key shifted writes it with a sharp, with the option key with a flat.
constexpr char16_t kPlaces[] = u"zxcvbnmasdfghjqwertyu1234567";
constexpr char16_t kSharps[] = u"ZXCVBNMASDFGHJQWERTYU!@#$%^&";
constexpr char16_t kFlats[] =
    u"\u03A9\u2248\u00E7\u221A\u222B\u02DC\u00B5\u00E5\u00DF\u2202\u0192\u00A9\u02D9\u2206"
    u"\u0153\u2211\u00B4\u00AE\u2020\u00A5\u00A8\u00A1\u2122\u00A3\u00A2\u221E\u00A7\u00B6";
constexpr int kBottomLine = 9, kTopLine = 17;
// In units of the label's font size.
constexpr double kSpace = 0.2;  ///< between two staff lines
constexpr double kStaffWidth = 1.6, kHeadWidth = 0.3, kLedgerWidth = 0.5, kStaffTop = 0.9;
}  // namespace

StaffGlyph readStaffGlyphs(const QString& glyphs) {
    StaffGlyph g;
    QString s = glyphs;
    if (s.startsWith(QLatin1Char('9')) && s.endsWith(QLatin1Char('='))) {
        g.octaveMark = 2;
        s = s.mid(1, s.size() - 2);
    } else if (s.startsWith(QLatin1Char('*'))) {
        g.octaveMark = 1;
        s = s.mid(1);
    }
    if (s.size() != 1) return {};
    const char16_t c = s.at(0).unicode();
    for (int i = 0; i < int(std::size(kPlaces)) - 1; ++i) {
        if (c == kPlaces[i]) g.position = i;
        if (c == kSharps[i]) g.position = i, g.accidental = 2;
        if (c == kFlats[i]) g.position = i, g.accidental = 1;
    }
    if (g.position < 0) return {};
    return g;
}

QSizeF staffGlyphsSize(double size) { return {kStaffWidth * size, (kStaffTop + 4 * kSpace + 1.1) * size}; }

void drawStaffGlyphs(QPainter& p, QPointF topLeft, const QString& glyphs, double size, const QColor& colour) {
    const StaffGlyph g = readStaffGlyphs(glyphs);
    if (g.position < 0 || !(size > 0)) return;
    const double space = kSpace * size, x0 = topLeft.x(), w = kStaffWidth * size;
    const double bottom = topLeft.y() + (kStaffTop + 4 * kSpace) * size;  // the bottom line
    auto yOf = [&](int position) { return bottom - (position - kBottomLine) * space / 2; };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor faint = colour;
    faint.setAlphaF(colour.alphaF() * 0.6f);
    const double line = std::max(0.75, 0.04 * size);
    for (int k = 0; k < 5; ++k)
        p.fillRect(QRectF(x0, bottom - k * space - line / 2, w, line), faint);
    const double headX = x0 + 0.55 * w;
    // Ledger lines from the staff out to the note.
    for (int pos = kBottomLine - 2; pos >= g.position; pos -= 2)
        p.fillRect(QRectF(headX - kLedgerWidth * size / 2, yOf(pos) - line / 2, kLedgerWidth * size, line), colour);
    for (int pos = kTopLine + 2; pos <= g.position; pos += 2)
        p.fillRect(QRectF(headX - kLedgerWidth * size / 2, yOf(pos) - line / 2, kLedgerWidth * size, line), colour);
    // The head: a slanted oval a space high.
    const double y = yOf(g.position);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.save();
    p.translate(headX, y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), kHeadWidth * size / 2, space * 0.55);
    p.restore();
    if (g.accidental != 0) {
        p.setFont(Theme::font(FontRole::Music, 3.4 * space));
        p.setPen(colour);
        const QString sign = g.accidental == 2 ? QStringLiteral("\u266F") : QStringLiteral("\u266D");
        const QRectF box(headX - kHeadWidth * size / 2 - 2.2 * space, y - 2 * space, 2 * space, 4 * space);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, sign);
    }
    if (g.octaveMark != 0) {
        // Written an octave higher than it sounds: played an octave down, marked under the staff; written two
        // octaves lower: played two up, marked over it.
        p.setFont(Theme::font(FontRole::Caption, 0.3 * size));
        p.setPen(colour);
        const bool below = g.octaveMark == 1;
        const QRectF box(x0, below ? bottom + 0.25 * size : topLeft.y(), w, 0.4 * size);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, below ? QStringLiteral("8vb") : QStringLiteral("15ma"));
    }
    p.restore();
}

}  // namespace ov::ui
