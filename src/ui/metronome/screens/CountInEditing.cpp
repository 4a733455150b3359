/*
 * Holds the count-in rules that need no widget: the menu rows of the types, pad counts and rows,
 * length limits and texts, and the stepping of a pad's bits. CountInOverlayState keeps what the
 * overlay shows between polls and reports whether a poll changed it. A pad is one bit of a 64-bit
 * mask, which bounds the grids.
 */
#include "ui/metronome/screens/CountInEditing.h"

#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

namespace ov::ui {

namespace {
// Free functions have no class to translate through, so their texts share the context "CountIn".
QString tr(const char* text) { return QCoreApplication::translate("CountIn", text); }
// One pad for each bit of the masks; a further pad would share a bit with an earlier one.
constexpr int kMaxGridPads = 64;
}  // namespace

CountInType countInTypeForRow(int row) {
    return row >= 1 && row < int(std::size(kCountInTypeOrder)) ? kCountInTypeOrder[row] : CountInType::Start;
}

// The search starts at 1 because row 0 is the answer both for Start and for a type not found. Use
// countInMenuRow where the two must be told apart.
int countInRowForType(CountInType type) {
    for (int row = 1; row < int(std::size(kCountInTypeOrder)); ++row)
        if (kCountInTypeOrder[row] == type) return row;
    return 0;
}

QStringList countInTypeTexts() {
    QStringList texts;
    for (CountInType type : kCountInTypeOrder)
        texts << countInTypeText(type);
    return texts;
}

int countInMenuRow(CountInType type) {
    const auto* at = std::find(std::begin(kCountInTypeOrder), std::end(kCountInTypeOrder), type);
    return at == std::end(kCountInTypeOrder) ? -1 : int(at - std::begin(kCountInTypeOrder));
}

QString countInTypeText(CountInType type) {
    switch (type) {
        case CountInType::Start:
            return tr("Start");
        case CountInType::RangeStart:
            return tr("Range Start");
        case CountInType::EachPreset:
            return tr("Each Preset");
        case CountInType::EachBar:
            return tr("Each Bar");
        case CountInType::CountOnly:
            return tr("Count Only");
        case CountInType::None:
            break;
    }
    return tr("None");
}

QString cueWordTitle(int cue) {
    std::string word;
    // The empty check also guards text[0] below, which needs a first character.
    if (!QuilAudio::Metronome::getCueWordName(cue, word) || word.empty()) return {};
    QString text = tr(word.c_str());
    text[0] = text[0].toUpper();
    return text;
}

// Fewer pads than counts are possible: 100 eighths give 64 pads. A meter of 0 beats still gives
// one pad.
int countInPadCount(const MetroCountIn& c, int beatsPerBar) {
    int n = beatsPerBar;
    if (c.unit == CountUnit::Beats) n = c.beatcount;
    if (c.unit == CountUnit::Eighths) n = c.eighthcount;
    return std::clamp(n, 1, kMaxGridPads);
}

// The row sizes add up to n: 7 gives 4 and 3, 13 gives 4, 4 and 5, 14 gives 4, 4, 4 and 2, and 20
// gives 8, 8 and 4.
QList<int> countInPadRows(int n) {
    n = std::max(1, n);
    if (n <= 5) return {n};
    if (n <= 8) return {4, n - 4};
    if (n <= 10) return {5, n - 5};
    if (n <= 13) return {4, 4, n - 8};
    if (n <= 16) return {4, 4, 4, n - 12};
    QList<int> rows;
    for (int left = n; left > 0; left -= 8)
        rows << std::min(8, left);
    return rows;
}

int countInLength(const MetroCountIn& c) {
    switch (c.unit) {
        case CountUnit::Beats:
            return c.beatcount;
        case CountUnit::Eighths:
            return c.eighthcount;
        case CountUnit::Bars:
            break;
    }
    return c.barcount;
}

// The unit picks the field, so the lengths of the other two units are kept. The limits here match
// those of the editor's length stepper.
void setCountInLength(MetroCountIn& c, int length) {
    switch (c.unit) {
        case CountUnit::Beats:
            c.beatcount = std::clamp(length, 1, 64);
            return;
        case CountUnit::Eighths:
            c.eighthcount = std::clamp(length, 1, 128);
            return;
        case CountUnit::Bars:
            c.barcount = std::clamp(length, 1, 64);
            return;
    }
}

QString countInLengthText(const MetroCountIn& c) {
    const int n = countInLength(c);
    const bool one = n < 2;
    switch (c.unit) {
        case CountUnit::Beats:
            return QString("%1 %2").arg(n).arg(one ? tr("beat") : tr("beats"));
        case CountUnit::Eighths:
            return QString("%1 %2").arg(n).arg(one ? tr("eighth") : tr("eighths"));
        case CountUnit::Bars:
            break;
    }
    return QString("%1 %2").arg(n).arg(one ? tr("bar") : tr("bars"));
}

// Both new bits are worked out from the old pair before either mask is written. Starting from off,
// the pair on/accent runs 1/0, 1/1, 0/0. Pad numbers wrap at 64, so the caller has to check the
// range.
void stepPad(std::uint64_t& on, std::uint64_t& accent, int pad) {
    const std::uint64_t bit = std::uint64_t{1} << (unsigned(pad) % 64u);
    const bool wasOn = on & bit, wasAccent = accent & bit;
    const bool nowOn = !(wasOn && wasAccent);
    const bool nowAccent = wasOn && !wasAccent;
    on = nowOn ? on | bit : on & ~bit;
    accent = nowAccent ? accent | bit : accent & ~bit;
}

// For pad 4, a stored 7 reads "7", 503 reads as cue word 3, and 0 or a missing entry reads "5",
// the pad's own number.
QString countInVoiceLabel(const std::vector<std::int32_t>& elements, int pad) {
    const int e = pad >= 0 && pad < int(elements.size()) ? elements[std::size_t(pad)] : 0;
    if (e >= 500) return cueWordTitle(e - 500);
    if (e >= 1) return QString::number(e);
    return QString::number(pad + 1);
}

bool isPlayingMetroGroup(const OVConfig& config, int groupIndex) {
    return config.use_basic_met || groupIndex == config.current_met_group;
}

bool CountInOverlayState::poll(const CountInPoll& in) {
    const bool active = in.visualCountIn && in.running && in.countInEnabled && in.countingIn;
    if (!active) {
        // The end of the count-in lifts the tap's hiding, so the next one shows again.
        m_touchHidden = false;
        if (!m_shown) return false;
        m_shown = false;
        return true;
    }
    bool changed = false;
    const int h = in.beat;
    if (h != m_lastBeat) {
        const int bar = std::max(1, in.beatsPerBar);
        int index = -1;
        if (in.unit == CountUnit::Bars)
            index = h >= 1 ? (h - 1) % bar : -1;
        else
            index = h - 1;
        if (index >= 0 && index < int(in.codes.size())) {
            int t = std::abs(in.codes[std::size_t(index)]);
            // Keeps the last two digits: 203 becomes 3, while 200 becomes 0 and leaves the label
            // unchanged.
            if (t >= 101 && t <= 399) t %= 100;
            if (t >= 1 && t < 500) {
                m_label = QString::number(t);
            } else if (t >= 500) {
                m_label = cueWordTitle(t - 500);
            }
        }
        m_lastBeat = h;
        auto ratio = [](double a, int b) { return b > 0 ? a / b : 0.0; };
        switch (in.unit) {
            case CountUnit::Eighths:
                m_progress = ratio(h, in.lengthEighths);
                break;
            case CountUnit::Beats:
                m_progress = ratio(h, in.lengthBeats);
                break;
            case CountUnit::Bars:
                // Beats to bars, then bars to a share of the length: beat 6 of two 4-beat bars
                // gives 6 / 4 / 2 = 0.75.
                m_progress = ratio(ratio(h, bar), in.lengthBars);
                break;
        }
        changed = true;
    }
    if (!m_shown && !m_touchHidden) {
        m_shown = true;
        changed = true;
    }
    return changed;
}

void CountInOverlayState::touchHide() {
    // Without this flag the next poll would show the overlay again.
    m_touchHidden = true;
    m_shown = false;
}

}  // namespace ov::ui
