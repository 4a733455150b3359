// Our MusicXML read back by an independent reader: the notation program of Debian's musescore3 converts each
// reference exercise's document to its own MusicXML, and the notes it understood (pitch, length, ties, tuplets,
// measures) must be the ones we wrote. Runs only where that program is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/XmlDocument.h"
#include "model/ScoreCases.h"

#ifndef OV_MSCORE
// The value is pasted between string literals when the command line is built, so a definition
// given by the build has to be a quoted string too.
#define OV_MSCORE "mscore3"
#endif

namespace ov {
namespace {

// One note or rest in a form that does not depend on the writer's choice of divisions. The
// defaulted comparison takes in every field, so two lists are equal only when all notes agree in
// the same order.
struct ReadNote {
    int measure = 0;
    std::string pitch;      ///< "C#4", or "rest"
    long num = 0, den = 1;  ///< length in quarters, reduced
    bool chord = false, tieStart = false, tieStop = false;
    int tuplet = 0;
    friend bool operator==(const ReadNote&, const ReadNote&) = default;
};

std::ostream& operator<<(std::ostream& os, const ReadNote& n) {
    return os << "m" << n.measure << " " << n.pitch << " " << n.num << "/" << n.den << (n.chord ? " chord" : "")
              << (n.tieStart ? " tie-start" : "") << (n.tieStop ? " tie-stop" : "")
              << (n.tuplet ? " tuplet " + std::to_string(n.tuplet) : "");
}

int intOf(const XmlNode* n, int fallback = 0) { return n ? std::atoi(n->text().c_str()) : fallback; }

// Walks the first part in document order and turns each note element into a ReadNote. A document
// without a root or part gives an empty list, which the test has to rule out itself.
std::vector<ReadNote> readNotes(const std::string& text) {
    XmlDocument doc;
    EXPECT_TRUE(doc.parseMemory(text)) << doc.error();
    std::vector<ReadNote> out;
    if (!doc.root()) return out;
    const XmlNode* part = doc.root()->findChild("part");
    if (!part) return out;
    // Both live outside the measure loop: divisions stay in force until another attributes element
    // changes them, and measures are counted by place, not by their written number.
    int divisions = 1, index = 0;
    for (const XmlNode* m : part->findChildren("measure")) {
        ++index;
        for (const auto& c : m->children()) {
            if (c.name() == "attributes" && c.findChild("divisions")) divisions = intOf(c.findChild("divisions"));
            if (c.name() != "note") continue;
            ReadNote r;
            r.measure = index;
            if (const auto* p = c.findChild("pitch")) {
                // An alter of 1 on C in octave 4 gives "C#4", and -2 on B in octave 3 gives
                // "Bbb3"; a missing alter counts as 0 and adds nothing.
                const int alter = intOf(p->findChild("alter"));
                r.pitch = p->findChild("step")->text() +
                          (alter > 0 ? std::string(alter, '#') : std::string(-alter, 'b')) +
                          p->findChild("octave")->text();
            } else {
                r.pitch = "rest";
            }
            // Reducing makes lengths comparable between writers: 720 at 480 divisions has the
            // divisor 240 and becomes 3/2, just as 3 at 2 divisions does.
            const long d = intOf(c.findChild("duration")), g = std::gcd(d, long(divisions));
            r.num = d / g;
            r.den = divisions / g;
            r.chord = c.findChild("chord") != nullptr;
            for (const auto* t : c.findChildren("tie")) {
                if (t->getString("type") == "start") r.tieStart = true;
                if (t->getString("type") == "stop") r.tieStop = true;
            }
            if (const auto* tm = c.findChild("time-modification")) r.tuplet = intOf(tm->findChild("actual-notes"));
            out.push_back(r);
        }
    }
    // A chord's notes in one order (readers write them low to high or as given).
    for (std::size_t i = 0; i < out.size();) {
        std::size_t j = i + 1;
        while (j < out.size() && out[j].chord)
            ++j;
        // The order is that of the text, so "C5" comes before "E4"; it only has to be the same for
        // both documents. Ties and tuplets move with their note.
        std::sort(out.begin() + long(i), out.begin() + long(j),
                  [](const ReadNote& a, const ReadNote& b) { return a.pitch < b.pitch; });
        // Sorting may have moved the note that had no chord mark, so the marks are dealt out
        // again: the first has none, the rest have one.
        for (std::size_t k = i; k < j; ++k)
            out[k].chord = k > i;
        i = j;
    }
    return out;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(IndependentReader, ReadsBackThePitchesLengthsTiesAndTupletsWeWrote) {
    const auto dir = std::filesystem::temp_directory_path() / ("ov-musicxml-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    for (const auto& c : testing::scoreCases()) {
        const std::string ours = MusicXMLConversion::convertDroneSequence(c.source, c.options);
        const auto in = dir / "in.musicxml", out = dir / "out.musicxml";
        // Without this, a converter that wrote nothing would leave the previous case's result to
        // be read.
        std::filesystem::remove(out);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the converter opens it.
        std::ofstream(in, std::ios::binary) << ours;
        // The program gets its own home and runtime directories, apart from the user's settings,
        // and Qt's offscreen platform lets it run without a display.
        const std::string command = "HOME='" + (dir / "home").string() + "' XDG_RUNTIME_DIR='" +
                                    (dir / "run").string() + "' QT_QPA_PLATFORM=offscreen " OV_MSCORE " -o '" +
                                    out.string() + "' '" + in.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
        const auto theirs = readNotes(readFile(out));
        const auto mine = readNotes(ours);
        // Two empty lists would compare equal, so an unreadable document of ours must fail here.
        ASSERT_FALSE(mine.empty()) << c.name;
        EXPECT_EQ(theirs, mine) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ov
