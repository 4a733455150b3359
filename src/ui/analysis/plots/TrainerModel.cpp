/*
 * Decides how the strip of cells follows the note history and works out the texts and tuning of a
 * cell. planRefresh compares what was last shown with the held notes and picks the smallest change
 * that fits; cellFor then describes one note, measured against the one before it. All functions
 * work only from their arguments, so the caller has to update Remembered after a refresh.
 */
#include "ui/analysis/plots/TrainerModel.h"

#include "quilaudio/theory/QuilUtility.h"

#include <algorithm>
#include <cmath>

namespace ov::ui::trainer {

namespace {
int nearest(double x) { return int(std::nearbyint(x)); }
constexpr double kSameStart = 1e-5;
constexpr double kUnison = 0.001;
}  // namespace

Change planRefresh(const Remembered& before, const std::vector<double>& starts, float newestNote, bool force) {
    const int count = int(starts.size());
    if (count == 0) return {};
    const double newest = starts.back();
    const bool seen = before.newestStart > 0;
    const bool newNote = seen && std::abs(before.newestStart - newest) > kSameStart;
    const bool valueChanged = seen && !newNote && newestNote != before.newestNote;
    const bool grewOrSame = before.count <= count;
    if (!force && !newNote && !valueChanged && seen && grewOrSame) return {};
    if (newNote && !force && grewOrSame) {
        int k = count;
        // Finds the first note newer than the last one shown. With 5 cells up to start 50 and
        // starts of 20, 30, 40, 50, 60 and 70, k ends at 4: one cell leaves at the front, two come
        // in from index 4, and 5 - 1 + 2 makes the 6 held.
        while (k > 0 && starts[std::size_t(k - 1)] > before.newestStart)
            --k;
        // Every held note is newer than the one last shown: nothing of the strip is still in the history.
        if (k == 0) return {Change::Kind::ReloadAll};
        // The cells shown were `before.count`; those of notes the history has let go (as many as arrived
        // beyond its room) leave at the start.
        const int dropped = before.count - k;
        if (dropped < 0) return {Change::Kind::ReloadAll};
        return {Change::Kind::Append, dropped, k};
    }
    if (valueChanged && !force && grewOrSame) return {Change::Kind::ReloadNewest};
    return {Change::Kind::ReloadAll};
}

Cell cellFor(const QuilAudio::NoteHistoryEntry& cur, const QuilAudio::NoteHistoryEntry* prev, const CellSettings& s) {
    auto tempered = [&](int n) { return s.temper ? double(s.temper(float(n))) : double(n); };
    Cell c;
    const double n0 = tempered(nearest(cur.startNote));
    const double n1 = tempered(nearest(cur.note));
    c.startCents = (cur.startNote - n0) * 100.0;
    c.settledCents = (cur.note - n1) * 100.0;
    c.shownNote = nearest(n1 - s.transposition);
    c.noteName = s.noteName ? s.noteName(c.shownNote) : QString::number(c.shownNote);
    c.noteInTune = std::abs(c.settledCents) < s.inTuneCents;
    if (!prev) return c;
    // The interval runs from where the previous note settled to this one's onset. From 60.02 to
    // 67.05 is 7.03 semitones; in equal temperament the nearest interval is 7, so the deviation is
    // +3 cents.
    const double played = double(cur.startNote) - double(prev->note);
    const double tempered_ =
        s.temper ? tempered(nearest(cur.startNote)) - tempered(nearest(prev->note)) : double(nearest(played));
    const double deviation = (played - tempered_) * 100.0;
    c.hasInterval = true;
    c.deltaCents = QString::asprintf("%+d ", nearest(deviation)) + QStringLiteral("¢");
    c.intervalInTune = std::abs(deviation) < s.inTuneCents;
    // Compared with a small tolerance, since tempered values are fractional.
    c.direction = std::abs(tempered_) < kUnison ? 0 : (played > 0 ? 1 : -1);
    // A unison goes neither up nor down, and is named without a direction.
    c.interval = c.direction == 0 ? QStringLiteral("P1")
                                  : QString::fromStdString(QuilAudio::intervalText(prev->note - float(s.transposition),
                                                                                   cur.note - float(s.transposition)));
    return c;
}

float writtenNoteToPlay(const QuilAudio::NoteHistoryEntry& entry, int transposition) {
    return float(nearest(entry.note) - transposition);
}

int cellsAcross(double width) {
    const int n = int(std::floor(width / (width > 700 ? 204.0 : 124.0)));
    return std::max(n, 2);
}

double cellWidth(double width) {
    const int n = cellsAcross(width);
    // The 4 px gaps also stand at both ends, hence n + 1 of them. At 800 px there are 3 cells of
    // (800 - 16) / 3 = 261.3 px.
    return (width - 4.0 * (n + 1)) / n;
}

}  // namespace ov::ui::trainer
