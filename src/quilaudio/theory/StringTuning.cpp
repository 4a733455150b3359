/*
 * Builds the fixed catalogue of string tunings from note names and answers range-checked questions
 * about the segments and gauges of one tuning. `stringTuningCatalogue()` runs `buildCatalogue()`
 * on first use, which passes tables of rows to `group()`; there `tuning()` turns each row into
 * notes with `parseNote()` and then picks a gauge per string with `gaugeFor()`. The gauges wait
 * until all notes are read, because the double bass rule needs the number of strings.
 * Twelve-string guitars take their own way, since their pads are also split into segments.
 */
#include "quilaudio/theory/StringTuning.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace QuilAudio {

int StringTuning::getSegmentSize(int i) const {
    return i >= 0 && i < getNumSegments() ? segmentSizes[static_cast<size_t>(i)] : 0;
}

// Adds up the segments before `i`: with sizes 6 and 6, segment 1 starts at item 6. An index past
// the end gives the total, 12, and a negative one gives 0.
int StringTuning::getItemStartForSegment(int i) const {
    int start = 0;
    for (int s = 0; s < i && s < getNumSegments(); ++s)
        start += segmentSizes[static_cast<size_t>(s)];
    return start;
}

// Checked against the list of names itself, so a segment that has a size but no name gives an
// empty string.
std::string StringTuning::getSegmentName(int i) const {
    return i >= 0 && i < static_cast<int>(segmentNames.size()) ? segmentNames[static_cast<size_t>(i)] : std::string();
}

// A string without a gauge entry counts as plain.
int StringTuning::getStringSize(int i) const {
    return i >= 0 && i < static_cast<int>(gauges.size()) ? gauges[static_cast<size_t>(i)] : kGaugePlain;
}

namespace {

// Selects a gauge rule rather than an instrument: the viola shares Violin, the mandolins share
// Banjo and the ukuleles use Plain.
enum class Kind { Violin, Cello, DoubleBass, Guitar, Bass, Plain, Banjo };

/// "E2", "F#3", "Bb1": letter, optional sharp or flat, octave (60 is C4).
int parseNote(std::string_view s) {
    static constexpr int kLetter[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // The notes come from the tables below, so a bad letter is a programming error and throws.
    // Lower case letters and empty items, as two spaces in a row would give, are refused as well.
    if (s.empty() || s[0] < 'A' || s[0] > 'G') throw std::logic_error("bad note in string tuning table");
    int pc = kLetter[s[0] - 'A'];
    size_t i = 1;
    // The pitch class is not folded back into 0..11, so an accidental may cross the octave line:
    // "Cb4" would give 59, the same as "B3".
    if (i < s.size() && s[i] == '#')
        pc += 1, ++i;
    else if (i < s.size() && s[i] == 'b')
        pc -= 1, ++i;
    // Octaves start at C, and octave -1 starts at note 0: "E2" is 4 + 12 * 3 = 40, "F#3" is 6 + 48
    // = 54 and "Bb1" is 10 + 24 = 34.
    const int octave = std::atoi(std::string(s.substr(i)).c_str());
    return pc + 12 * (octave + 1);
}

int gaugeFor(Kind kind, int note, int index, int count) {
    switch (kind) {
        case Kind::Violin:
            return kGaugeViolin;
        case Kind::Cello:
            return kGaugeCello;
        case Kind::DoubleBass:
            // Goes by position, not pitch. With five strings 5 / 2 is 2, so the lowest two are low
            // and the other three high; with four it is two and two.
            return index < count / 2 ? kGaugeDoubleBassLow : kGaugeDoubleBassHigh;
        case Kind::Guitar:
            // Up to A2 (45) is low, up to F#3 (54) is mid, and from G3 (55) strings are plain.
            // Standard tuning E2 A2 D3 G3 B3 E4 gives two low, one mid and three plain.
            return note <= 45 ? kGaugeWoundLow : note < 55 ? kGaugeWoundMid : kGaugePlain;
        case Kind::Bass:
            // The line runs just below A1 (33): a standard bass has E1 (28) as low and A1, D2 and
            // G2 as mid.
            return note < 33 ? kGaugeBassRoundLow : kGaugeBassRoundMid;
        case Kind::Banjo:
            return note < 55 ? kGaugeWoundMid : kGaugePlain;
        case Kind::Plain:
            return kGaugePlain;
    }
    return kGaugePlain;
}

StringTuning tuning(Kind kind, std::string name, const std::string& category, std::string_view notes) {
    StringTuning t;
    t.name = std::move(name);
    t.category = category;
    size_t i = 0;
    while (i < notes.size()) {
        // Without a further space `find` gives `npos`, and the minimum turns that into the end of
        // the text, so the last note needs no space after it.
        const size_t j = std::min(notes.find(' ', i), notes.size());
        t.notes.push_back(static_cast<float>(parseNote(notes.substr(i, j - i))));
        i = j + 1;
    }
    const int n = t.getNumNotes();
    // One gauge per note in the same order, so that `getStringSize()` can use the string's index
    // directly.
    for (int k = 0; k < n; ++k)
        t.gauges.push_back(gaugeFor(kind, static_cast<int>(t.notes[k]), k, n));
    return t;
}

struct Row {
    const char* name;
    const char* notes;
};

StringTuningGroup group(std::string name, std::string category, Kind kind, std::initializer_list<Row> rows) {
    StringTuningGroup g{std::move(name), std::move(category), {}};
    // Reads the category from `g`, because the parameter has been moved from by now.
    for (const Row& r : rows)
        g.tunings.push_back(tuning(kind, r.name, g.category, r.notes));
    return g;
}

/// Twelve strings in six courses: each lower course doubled an octave up, the top two in unison. The pads are
/// split into the lower and the upper three courses.
StringTuningGroup twelveStringGuitar(const std::string& category) {
    StringTuningGroup g{"12-String Guitar", category, {}};
    for (auto [name, notes] : {std::pair{"12-String Standard", "E2 E3 A2 A3 D3 D4 G3 G4 B3 B3 E4 E4"},
                               std::pair{"12-String Drop D", "D2 D3 A2 A3 D3 D4 G3 G4 B3 B3 E4 E4"}}) {
        // The gauge follows each string's own pitch, so a pair can mix: E2 (40) is low and its
        // octave E3 (52) is mid, while A2 (45) is low and A3 (57) plain.
        StringTuning t = tuning(Kind::Guitar, name, category, notes);
        // The sizes have to add up to the twelve notes, and each needs its name at the same index
        // in the list below.
        t.segmentSizes = {6, 6};
        t.segmentNames = {"Courses 1-3", "Courses 4-6"};
        g.tunings.push_back(std::move(t));
    }
    return g;
}

std::vector<StringTuningGroup> buildCatalogue() {
    const std::string orch = "Orchestral";
    std::vector<StringTuningGroup> c;
    // Strings are listed from the lowest-pitched (thickest) to the highest, as the pads lie.
    c.push_back(group("Violin", orch, Kind::Violin,
                      {{"Violin", "G3 D4 A4 E5"},
                       {"Violin Cross (A E A E)", "A3 E4 A4 E5"},
                       {"Violin Open G (G D G D)", "G3 D4 G4 D5"},
                       {"Violin Calico (A E A C#)", "A3 E4 A4 C#5"},
                       {"Violin Cajun (F C G D)", "F3 C4 G4 D5"}}));
    // The flat signs are only part of the displayed name. The notes are spelled with '#', as
    // `parseNote()` knows no accidentals but '#' and 'b'.
    c.push_back(group("Viola", orch, Kind::Violin,
                      {{"Viola", "C3 G3 D4 A4"}, {"Viola Semitone Up (D♭ A♭ E♭ B♭)", "C#3 G#3 D#4 A#4"}}));
    c.push_back(group("Cello", orch, Kind::Cello,
                      {{"Cello", "C2 G2 D3 A3"},
                       {"Cello Scordatura (C G D G)", "C2 G2 D3 G3"},
                       {"Cello Scordatura (B F# D A)", "B1 F#2 D3 A3"}}));
    c.push_back(group("Double Bass", orch, Kind::DoubleBass,
                      {{"Double Bass", "E1 A1 D2 G2"},
                       {"Double Bass Solo (F# B E A)", "F#1 B1 E2 A2"},
                       {"Double Bass 5-String (B E A D G)", "B0 E1 A1 D2 G2"},
                       {"Double Bass 5-String (C E A D G)", "C1 E1 A1 D2 G2"},
                       {"Double Bass Fifths (C G D A)", "C1 G1 D2 A2"}}));

    const std::string guitar = "Guitar";
    // Nashville does not rise all the way: its four lower strings lie an octave up, so G4 comes
    // before B3. Its gauges follow those higher pitches, which leaves only E3 (52) wound.
    c.push_back(group("Guitar", guitar, Kind::Guitar,
                      {{"Standard", "E2 A2 D3 G3 B3 E4"},
                       {"Drop D", "D2 A2 D3 G3 B3 E4"},
                       {"Double Drop D", "D2 A2 D3 G3 B3 D4"},
                       {"DADGAD", "D2 A2 D3 G3 A3 D4"},
                       {"Open D", "D2 A2 D3 F#3 A3 D4"},
                       {"Open D Minor", "D2 A2 D3 F3 A3 D4"},
                       {"Open G", "D2 G2 D3 G3 B3 D4"},
                       {"Open E", "E2 B2 E3 G#3 B3 E4"},
                       {"Open A", "E2 A2 E3 A3 C#4 E4"},
                       {"Open C", "C2 G2 C3 G3 C4 E4"},
                       {"Half Step Down", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4"},
                       {"Whole Step Down", "D2 G2 C3 F3 A3 D4"},
                       {"Drop C", "C2 G2 C3 F3 A3 D4"},
                       {"Drop B", "B1 F#2 B2 E3 G#3 C#4"},
                       {"Nashville", "E3 A3 D4 G4 B3 E4"}}));
    // The extra low string needs no rule of its own: B1 (35) and A1 (33) fall under the low guitar
    // gauge.
    c.push_back(group("7-String Guitar", guitar, Kind::Guitar,
                      {{"7-String Standard", "B1 E2 A2 D3 G3 B3 E4"},
                       {"7-String Drop A", "A1 E2 A2 D3 G3 B3 E4"},
                       {"7-String Russian (D G B D G B D)", "D2 G2 B2 D3 G3 B3 D4"}}));
    c.push_back(twelveStringGuitar(guitar));

    const std::string bass = "Bass";
    // Names such as "Standard" and "Drop D" occur in the guitar group too, so a tuning's name
    // alone does not identify it; the category is needed as well.
    c.push_back(group("Bass", bass, Kind::Bass,
                      {{"Standard", "E1 A1 D2 G2"},
                       {"Drop D", "D1 A1 D2 G2"},
                       {"Half Step Down", "Eb1 Ab1 Db2 Gb2"},
                       {"Whole Step Down", "D1 G1 C2 F2"},
                       {"B E A D", "B0 E1 A1 D2"},
                       {"Tenor (A D G C)", "A1 D2 G2 C3"},
                       {"Fifths (C G D A)", "C1 G1 D2 A2"}}));
    c.push_back(group("5-String Bass", bass, Kind::Bass,
                      {{"5-String Standard", "B0 E1 A1 D2 G2"},
                       {"5-String High C", "E1 A1 D2 G2 C3"},
                       {"5-String Drop A", "A0 E1 A1 D2 G2"}}));
    c.push_back(group("6-String Bass", bass, Kind::Bass, {{"6-String Standard", "B0 E1 A1 D2 G2 C3"}}));

    const std::string uke = "Ukulele";
    // Plain gives one gauge to all strings, even the baritone's D3 (50), which the guitar rule
    // would make wound. A high G (67) comes first although C4 (60) is lower, so code must not take
    // the first note for the lowest.
    c.push_back(group("Ukulele", uke, Kind::Plain,
                      {{"Standard (High G)", "G4 C4 E4 A4"},
                       {"Low G", "G3 C4 E4 A4"},
                       {"D Tuning (A D F# B)", "A4 D4 F#4 B4"},
                       {"Slack Key (G C E G)", "G4 C4 E4 G4"},
                       {"Baritone (D G B E)", "D3 G3 B3 E4"}}));

    const std::string banjo = "Banjo";
    // The short fifth string comes first, where it lies beside the fourth.
    c.push_back(group("5-String Banjo", banjo, Kind::Banjo,
                      {{"Open G", "G4 D3 G3 B3 D4"},
                       {"Double C", "G4 C3 G3 C4 D4"},
                       {"Drop C", "G4 C3 G3 B3 D4"},
                       {"Open C", "G4 C3 G3 C4 E4"},
                       {"Sawmill (G D G C D)", "G4 D3 G3 C4 D4"},
                       {"Open D", "F#4 D3 F#3 A3 D4"},
                       {"Open A", "A4 E3 A3 C#4 E4"}}));
    // Under the banjo rule the standard tenor has one wound string, C3 (48), and the Irish tuning
    // two, G2 (43) and D3 (50).
    c.push_back(group("Tenor Banjo", banjo, Kind::Banjo,
                      {{"Tenor Standard (C G D A)", "C3 G3 D4 A4"},
                       {"Tenor Irish (G D A E)", "G2 D3 A3 E4"},
                       {"Plectrum (C G B D)", "C3 G3 B3 D4"}}));

    const std::string mando = "Mandolin";
    // G3 is 55, just outside the wound range of the banjo rule, so the standard mandolin is all
    // plain. The mandola's C3 and the octave mandolin's G2 and D3 fall below it and are wound.
    c.push_back(group("Mandolin", mando, Kind::Banjo,
                      {{"Standard", "G3 D4 A4 E5"},
                       {"Cross A (A E A E)", "A3 E4 A4 E5"},
                       {"Open G (G D G B)", "G3 D4 G4 B4"},
                       {"Mandola (C G D A)", "C3 G3 D4 A4"},
                       {"Octave Mandolin (G D A E)", "G2 D3 A3 E4"}}));
    return c;
}

}  // namespace

const std::vector<StringTuningGroup>& stringTuningCatalogue() {
    // A local static is built once, on the first call, even when several threads arrive together,
    // and the reference stays valid until the program ends. A bad note in a table throws out of
    // that call, and the next call would build again.
    static const std::vector<StringTuningGroup> catalogue = buildCatalogue();
    return catalogue;
}

}  // namespace QuilAudio
