/*
 * Translates between Qt key codes, USB HID keyboard usage numbers and readable names by scanning
 * one constant table. The lookup from Qt considers all rows, including the nameless ones for
 * shifted symbols, while the two lookups from a usage pass over nameless rows and so settle on the
 * unshifted key. The trip is therefore not reversible: Qt::Key_Exclam gives 30, and 30 gives
 * Qt::Key_1. There is no mutable state, so the functions can be called in any order.
 */
#include "midi/HidKeys.h"

#include <Qt>

namespace ov {
namespace {

// Pairs one usage with one Qt key. A usage may fill two rows, but only one of them has a name, and
// that named row is the one the lookups by usage return. No two rows share both qtKey and keypad,
// so the lookup from Qt has at most one answer in each scan.
struct KeyRow {
    // Widens to 64 bits when compared with a caller's usage, so a stored number such as 65540
    // matches nothing instead of wrapping round to 4.
    std::int16_t usage;
    int qtKey;
    const char* name;  ///< null: a second Qt key of the usage above it (a shifted symbol)
    bool keypad = false;
};

// One row for each usage, in usage order, then the shifted symbols that share a key with a row above.
constexpr KeyRow kKeys[] = {
    {4, Qt::Key_A, "A"},
    {5, Qt::Key_B, "B"},
    {6, Qt::Key_C, "C"},
    {7, Qt::Key_D, "D"},
    {8, Qt::Key_E, "E"},
    {9, Qt::Key_F, "F"},
    {10, Qt::Key_G, "G"},
    {11, Qt::Key_H, "H"},
    {12, Qt::Key_I, "I"},
    {13, Qt::Key_J, "J"},
    {14, Qt::Key_K, "K"},
    {15, Qt::Key_L, "L"},
    {16, Qt::Key_M, "M"},
    {17, Qt::Key_N, "N"},
    {18, Qt::Key_O, "O"},
    {19, Qt::Key_P, "P"},
    {20, Qt::Key_Q, "Q"},
    {21, Qt::Key_R, "R"},
    {22, Qt::Key_S, "S"},
    {23, Qt::Key_T, "T"},
    {24, Qt::Key_U, "U"},
    {25, Qt::Key_V, "V"},
    {26, Qt::Key_W, "W"},
    {27, Qt::Key_X, "X"},
    {28, Qt::Key_Y, "Y"},
    {29, Qt::Key_Z, "Z"},
    {30, Qt::Key_1, "1"},
    {31, Qt::Key_2, "2"},
    {32, Qt::Key_3, "3"},
    {33, Qt::Key_4, "4"},
    {34, Qt::Key_5, "5"},
    {35, Qt::Key_6, "6"},
    {36, Qt::Key_7, "7"},
    {37, Qt::Key_8, "8"},
    {38, Qt::Key_9, "9"},
    {39, Qt::Key_0, "0"},
    {40, Qt::Key_Return, "Return"},
    {41, Qt::Key_Escape, "Escape"},
    {42, Qt::Key_Backspace, "Backspace"},
    {43, Qt::Key_Tab, "Tab"},
    {44, Qt::Key_Space, "Space"},
    {45, Qt::Key_Minus, "-"},
    {46, Qt::Key_Equal, "="},
    {47, Qt::Key_BracketLeft, "["},
    {48, Qt::Key_BracketRight, "]"},
    {49, Qt::Key_Backslash, "\\"},
    {51, Qt::Key_Semicolon, ";"},
    {52, Qt::Key_Apostrophe, "'"},
    {53, Qt::Key_QuoteLeft, "`"},
    {54, Qt::Key_Comma, ","},
    {55, Qt::Key_Period, "."},
    {56, Qt::Key_Slash, "/"},
    {57, Qt::Key_CapsLock, "Caps Lock"},
    {58, Qt::Key_F1, "F1"},
    {59, Qt::Key_F2, "F2"},
    {60, Qt::Key_F3, "F3"},
    {61, Qt::Key_F4, "F4"},
    {62, Qt::Key_F5, "F5"},
    {63, Qt::Key_F6, "F6"},
    {64, Qt::Key_F7, "F7"},
    {65, Qt::Key_F8, "F8"},
    {66, Qt::Key_F9, "F9"},
    {67, Qt::Key_F10, "F10"},
    {68, Qt::Key_F11, "F11"},
    {69, Qt::Key_F12, "F12"},
    {70, Qt::Key_Print, "Print Screen"},
    {71, Qt::Key_ScrollLock, "Scroll Lock"},
    {72, Qt::Key_Pause, "Pause"},
    {73, Qt::Key_Insert, "Insert"},
    {74, Qt::Key_Home, "Home"},
    {75, Qt::Key_PageUp, "Page Up"},
    {76, Qt::Key_Delete, "Delete"},
    {77, Qt::Key_End, "End"},
    {78, Qt::Key_PageDown, "Page Down"},
    {79, Qt::Key_Right, "Right Arrow"},
    {80, Qt::Key_Left, "Left Arrow"},
    {81, Qt::Key_Down, "Down Arrow"},
    {82, Qt::Key_Up, "Up Arrow"},
    {83, Qt::Key_NumLock, "Num Lock"},
    {84, Qt::Key_Slash, "Keypad /", true},
    {85, Qt::Key_Asterisk, "Keypad *", true},
    {86, Qt::Key_Minus, "Keypad -", true},
    {87, Qt::Key_Plus, "Keypad +", true},
    {88, Qt::Key_Enter, "Enter", true},
    {89, Qt::Key_1, "Keypad 1", true},
    {90, Qt::Key_2, "Keypad 2", true},
    {91, Qt::Key_3, "Keypad 3", true},
    {92, Qt::Key_4, "Keypad 4", true},
    {93, Qt::Key_5, "Keypad 5", true},
    {94, Qt::Key_6, "Keypad 6", true},
    {95, Qt::Key_7, "Keypad 7", true},
    {96, Qt::Key_8, "Keypad 8", true},
    {97, Qt::Key_9, "Keypad 9", true},
    {98, Qt::Key_0, "Keypad 0", true},
    {99, Qt::Key_Period, "Keypad .", true},
    {101, Qt::Key_Menu, "Menu"},
    {103, Qt::Key_Equal, "Keypad =", true},
    {104, Qt::Key_F13, "F13"},
    {105, Qt::Key_F14, "F14"},
    {106, Qt::Key_F15, "F15"},
    {107, Qt::Key_F16, "F16"},
    {108, Qt::Key_F17, "F17"},
    {109, Qt::Key_F18, "F18"},
    {110, Qt::Key_F19, "F19"},
    {111, Qt::Key_F20, "F20"},
    {112, Qt::Key_F21, "F21"},
    {113, Qt::Key_F22, "F22"},
    {114, Qt::Key_F23, "F23"},
    {115, Qt::Key_F24, "F24"},
    {117, Qt::Key_Help, "Help"},
    {120, Qt::Key_Stop, "Stop"},
    {122, Qt::Key_Undo, "Undo"},
    {123, Qt::Key_Cut, "Cut"},
    {124, Qt::Key_Copy, "Copy"},
    {125, Qt::Key_Paste, "Paste"},
    {126, Qt::Key_Find, "Find"},
    {127, Qt::Key_VolumeMute, "Mute"},
    {128, Qt::Key_VolumeUp, "Volume Up"},
    {129, Qt::Key_VolumeDown, "Volume Down"},
    {224, Qt::Key_Control, "Control"},
    {225, Qt::Key_Shift, "Shift"},
    {226, Qt::Key_Alt, "Option"},
    {227, Qt::Key_Meta, "Command"},
    // Symbols that come with Shift held: the usage of their key (a US layout's).
    {30, Qt::Key_Exclam, nullptr},
    {31, Qt::Key_At, nullptr},
    {32, Qt::Key_NumberSign, nullptr},
    {33, Qt::Key_Dollar, nullptr},
    {34, Qt::Key_Percent, nullptr},
    {35, Qt::Key_AsciiCircum, nullptr},
    {36, Qt::Key_Ampersand, nullptr},
    {37, Qt::Key_Asterisk, nullptr},
    {38, Qt::Key_ParenLeft, nullptr},
    {39, Qt::Key_ParenRight, nullptr},
    {43, Qt::Key_Backtab, nullptr},
    {45, Qt::Key_Underscore, nullptr},
    {46, Qt::Key_Plus, nullptr},
    {47, Qt::Key_BraceLeft, nullptr},
    {48, Qt::Key_BraceRight, nullptr},
    {49, Qt::Key_Bar, nullptr},
    {51, Qt::Key_Colon, nullptr},
    {52, Qt::Key_QuoteDbl, nullptr},
    {53, Qt::Key_AsciiTilde, nullptr},
    {54, Qt::Key_Less, nullptr},
    {55, Qt::Key_Greater, nullptr},
    {56, Qt::Key_Question, nullptr},
};

}  // namespace

// Scans the table twice, first for rows whose keypad flag equals the argument, then for the rest.
// Qt::Key_1 gives 89 with keypad set and 30 without it. Qt::Key_Home with keypad set finds no pad
// row in the first scan and gets 74 in the second. Swapping the scans would turn pad digits into
// those of the main keys.
std::int64_t hidUsageFromQtKey(int qtKey, bool keypad) {
    // The rows of the pad or of the main keys first; then the others, for a number-pad key without a usage of its
    // own (Home and the arrows with Num Lock off) and for Enter without the pad's flag.
    for (const bool padRows : {keypad, !keypad})
        for (const KeyRow& row : kKeys)
            if (row.qtKey == qtKey && row.keypad == padRows) return row.usage;
    return kNoHidUsage;
}

// The number-pad flag is lost on the way: 30 and 89 both give Qt::Key_1, so a caller that needs to
// tell them apart has to keep the usage.
int qtKeyFromHidUsage(std::int64_t usage) {
    for (const KeyRow& row : kKeys)
        if (row.usage == usage && row.name) return row.qtKey;
    return 0;
}

// Unlike the Qt key, the name does tell the pad from the main keys: 30 is "1" and 89 is "Keypad
// 1", 40 is "Return" and 88 is "Enter".
QString hidUsageName(std::int64_t usage) {
    // A nameless row must not match here, since it would give an empty string; kNoHidUsage is in
    // no row and so ends as "Unknown".
    for (const KeyRow& row : kKeys)
        if (row.usage == usage && row.name) return QString::fromLatin1(row.name);
    return QStringLiteral("Unknown");
}

}  // namespace ov
