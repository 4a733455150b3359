#pragma once

#include "model/ConfigEnums.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace ov {
class OVConfig;
struct MetroCountIn;
}  // namespace ov

namespace ov::ui {

/// The count-in types in the order their menu lists them.
inline constexpr CountInType kCountInTypeOrder[] = {
    CountInType::Start, CountInType::RangeStart, CountInType::EachPreset, CountInType::EachBar, CountInType::CountOnly};
/// A menu row's type; rows outside the menu give Start.
CountInType countInTypeForRow(int row);
/// A type's menu row; types the menu does not hold give row 0.
int countInRowForType(CountInType type);
/// "Start", "Range Start", ...; "None" for a type the menu does not hold.
QString countInTypeText(CountInType type);
/// The menu's rows, in order.
QStringList countInTypeTexts();
/// A type's menu row; −1 for a type the menu does not hold.
int countInMenuRow(CountInType type);

/// The cue word `cue` (0..12) as a pad shows it, capitalised; empty for any other number.
QString cueWordTitle(int cue);

/// Pads of the count-in grids: the count in beats or eighths, or one bar of the meter playing.
int countInPadCount(const MetroCountIn& countIn, int beatsPerBar);
/// How the pads are grouped in rows: up to 16 pads in the rows of the count-in screen, more in rows of 8.
QList<int> countInPadRows(int pads);
/// The length as the screens read it: "1 bar", "4 beats", "8 eighths".
QString countInLengthText(const MetroCountIn& countIn);
/// The length in the count-in's own unit, and setting it.
int countInLength(const MetroCountIn& countIn);
void setCountInLength(MetroCountIn& countIn, int length);

/// Steps pad `pad` of a pair of masks through off → on → accented → off (an accent without its beat becomes on).
void stepPad(std::uint64_t& on, std::uint64_t& accent, int pad);
/// The voice pad's label: its own number, the number or word it was given.
QString countInVoiceLabel(const std::vector<std::int32_t>& elements, int pad);

/// Whether group `groupIndex` of the set lists is the one the metronome plays (−1 is the basic group).
bool isPlayingMetroGroup(const OVConfig& config, int groupIndex);

/// What the count-in overlay reads of the metronome on each poll.
struct CountInPoll {
    bool visualCountIn = true;  ///< the option to show the count-in
    bool running = false;
    bool countInEnabled = false;
    bool countingIn = false;
    int beat = 0;  ///< 1-based beat of the count-in
    CountUnit unit = CountUnit::Bars;
    int lengthBeats = 0, lengthBars = 0, lengthEighths = 0;
    int beatsPerBar = 0;  ///< of the count-in bar
    std::vector<std::int32_t> codes;
};

/// The count-in overlay's state: shown or not, its label and progress. Plain values, main thread.
class CountInOverlayState {
public:
    /// One poll; returns true when what is shown changed.
    bool poll(const CountInPoll& in);
    /// A tap: hidden for the rest of this count-in.
    void touchHide();

    bool shown() const { return m_shown; }
    QString label() const { return m_label; }
    double progress() const { return m_progress; }

private:
    int m_lastBeat = -1;
    bool m_touchHidden = false;
    bool m_shown = false;
    QString m_label;
    double m_progress = 0.0;
};

}  // namespace ov::ui
