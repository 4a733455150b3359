/*
 * Builds random test documents as strings: set lists, exercises and MusicXML scores in XML, and
 * PDFs, mixing plausible values with out-of-range numbers, awkward names and broken structure.
 * Small makers for numbers, names, counts and attributes feed element builders, which return bare
 * fragments. setList, exerciseGroup, exercise and musicXml put an XML declaration in front and
 * pass the finished text once through damage. pdf goes its own way: most of its choices lay out a
 * file with pdfDocument, and some then cut or overwrite it. The members share the generator m_rng,
 * so what a call returns depends on the draws made before it.
 */
#include "support/HostileDocuments.h"

#include <array>
#include <cstdio>
#include <vector>

namespace ov::test {
namespace {

// Makes text fit for a double-quoted attribute or element content, so a strange value doesn't end
// its attribute early. Other bytes pass through as they are, including control characters and the
// invalid UTF-8 from name(), so a document can be unreadable as XML even when damage leaves it
// alone.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Returns text for a place where a number is expected: an entry from the odd list, a plain integer
// or a random real. The result may be empty or not a number at all, so callers must treat it as
// text.
std::string HostileDocuments::number() {
    // Several entries sit just past a type's range: 2147483648 is one above the largest 32-bit
    // int, -2147483649 one below the smallest, and 9223372036854775808 one above the largest
    // signed 64-bit value. Others parse only in part, such as "12 bpm" or "1.5.5".
    static const std::array<const char*, 24> odd = {
        "nan",    "NaN",      "inf",    "-inf",       "-1",          "1e308",
        "-1e308", "4.9e-324", "1e-320", "2147483648", "-2147483649", "9223372036854775808",
        "0",      "1.5",      "abc",    "",           " 3 ",         "0x10",
        "12 bpm", "1.5.5",    "true",   "-0",         "99999999999", "1e9"};
    if (chance(60)) return odd[static_cast<std::size_t>(pick(0, int(odd.size()) - 1))];
    if (chance(50)) return std::to_string(pick(-1000, 100000));
    char text[32];
    // Seventeen significant digits are enough to read the same double back. The longest form, with
    // sign, point and exponent, stays under the 32 bytes of the buffer.
    std::snprintf(text, sizeof text, "%.17g", std::uniform_real_distribution<double>(-1e6, 1e6)(m_rng));
    return text;
}

// Returns a name that is awkward as a file name, a path or a label. The result is raw, so XML
// builders have to pass it through escaped. Of the 14 picks, 0 to 12 are special and 13 gives an
// ordinary "Scale 42" kind of name.
std::string HostileDocuments::name() {
    switch (pick(0, 13)) {
        case 0:
            return "../../escape";
        case 1:
            return "a/b/c";
        case 2:
            return "/etc/passwd";
        case 3:
            return "..";
        case 4:
            return ".";
        case 5:
            return "";
        case 6:
            return "back\\slash";
        case 7:
            // Starts at 256 because common file systems allow at most 255 bytes or characters in
            // one file name.
            return std::string(std::size_t(pick(256, 5000)), 'n');
        case 8:
            return "tab\tnew\nline\x7f";
        case 9:
            return "\xff\xfe not UTF-8 \xc3";
        // The literal is split because a hex escape takes in every hex digit that follows: joined
        // up, the "fd" of "fdp" would become part of \xae.
        case 10:
            return "\xe2\x80\xae"
                   "fdp.exe";  // a right-to-left override
        case 11:
            return "\xf0\x9f\x8e\xb5 \xe9\x9f\xb3\xe9\x9a\x8e";
        case 12:
            return "  ";
        default:
            return "Scale " + std::to_string(pick(0, 99));
    }
}

// Draws how many children a list gets, from a roll of 0 to 99: 10 rolls give none, 70 give 1 to 6,
// 15 give 20 to 300 and 5 give 1000 to 3000. Nested lists multiply these numbers, so raising the
// top band can make documents grow very quickly.
int HostileDocuments::count() {
    const int roll = pick(0, 99);
    if (roll < 10) return 0;
    if (roll < 80) return pick(1, 6);
    if (roll < 95) return pick(20, 300);
    return pick(1000, 3000);
}

// Writes one attribute with a leading space, so calls can be chained straight after an element
// name. The value is either an integer from the given range or whatever number() returns: "val"
// with -24 to 24 may come out as val="7" or as val="1e308". The key is written unescaped and must
// already be a valid XML name.
std::string HostileDocuments::attribute(const char* key, int from, int to) {
    const std::string value = chance(55) ? std::to_string(pick(from, to)) : number();
    return std::string(" ") + key + "=\"" + escaped(value) + "\"";
}

// Builds one exercise under the given element name, without an XML declaration, so that it can be
// the root in exercise() or a child in metroPreset() and exerciseGroup(). The optional lists are
// left out at random, so readers also meet exercises without them.
std::string HostileDocuments::exerciseElement(const char* element) {
    std::string x = std::string("<") + element + " name=\"" + escaped(name()) + "\"";
    x += attribute("manual_mode", 0, 1) + attribute("default_tempo", 1, 400) + attribute("root_key", -1, 12) +
         attribute("root_octave", -2, 9) + attribute("incr_octlimit", -1, 8) + attribute("enable_drones", 0, 1) +
         attribute("drone_main_level", -60, 6) + attribute("auto_trans_every_bar", 0, 1) + ">";
    if (chance(50)) {
        x += "<DroneIntervalList>";
        for (int i = count(); i > 0; --i)
            x += "<Interval" + attribute("val", -24, 24) + "/>";
        x += "</DroneIntervalList>";
    }
    x += "<AutoScale scale_name=\"" + escaped(name()) + "\"" + attribute("pattern_id", -1, 4) +
         attribute("octaves", -13, 8) + attribute("incr_degree", -2, 2) + attribute("use_harmonic_series", 0, 1) +
         attribute("note_length_id", -2, 40) + attribute("first_note_length_id", -2, 40) +
         attribute("last_note_length_id", -2, 40) + attribute("end_rest_beats", -1, 16) +
         attribute("repeat_note", -1, 8) + attribute("brass_family", -1, 6) + attribute("brass_inst", -1, 30) +
         attribute("return_to_root", 0, 1) + attribute("double_len_tonic", 0, 1) + ">";
    if (chance(60)) {
        std::string cents;
        // Joins the values with spaces, but number() may add an empty entry or one with spaces
        // inside, so the list can hold more or fewer tokens than were counted. For example 0, ""
        // and 200 give "0  200", which is two tokens.
        for (int i = count(); i > 0; --i)
            cents += (cents.empty() ? "" : " ") + (chance(80) ? std::to_string(pick(-2400, 4800)) : number());
        // A descending scale, when present, repeats the ascending text unchanged, so the two lists
        // have the same entries in the same order.
        x += "<Scale name=\"" + escaped(name()) + "\" ascending=\"" + escaped(cents) + "\"" +
             (chance(30) ? " descending=\"" + escaped(cents) + "\"" : std::string()) + "/>";
    }
    if (chance(30)) {
        x += "<HarmonicSeriesList>";
        for (int i = count(); i > 0; --i)
            x += "<harm" + attribute("val", -2, 64) + "/>";
        x += "</HarmonicSeriesList><HarmonicSeriesStartKeys>";
        for (int i = count(); i > 0; --i)
            x += "<key" + attribute("val", -12, 140) + "/>";
        x += "</HarmonicSeriesStartKeys>";
    }
    if (chance(40)) {
        x += "<NoteLengthList>";
        for (int i = count(); i > 0; --i)
            x += "<NL" + attribute("val", -2, 40) + "/>";
        x += "</NoteLengthList>";
    }
    x += "</AutoScale><DroneSequence" + attribute("pos_mode", 0, 1) + attribute("repeat_forever", 0, 1) +
         attribute("repeat_count", -1, 1000) + attribute("auto_trans_mode", -1, 4) +
         attribute("auto_trans_value", -24, 24) + attribute("auto_trans_octlimit", -1, 8) +
         attribute("auto_trans_countlimit", -1, 500) + attribute("auto_trans_repeat", -1, 50) + ">";
    // Bars far out, beats past their bar, lengths of nothing or of years.
    const int notes = count();
    for (int i = 0; i < notes; ++i) {
        // Usually puts four notes in a bar: notes 0 to 3 go to bar 0 and notes 4 to 7 to bar 1.
        // The far-out bars stop at 2000000000, which still fits a 32-bit int.
        const int bar = chance(90) ? i / 4 : pick(0, 2000000000);
        // The note's bar may be replaced by odd text, while the Key and Dynamics elements below
        // always write the integer, so they can name a different bar from their note.
        x += "<Note bar=\"" + (chance(90) ? std::to_string(bar) : number()) + "\"" + attribute("beat", 0, 7) +
             attribute("note", -1, 127) + attribute("lenBeat", 0, 8) + attribute("lenBar", 0, 4) +
             attribute("velocity", 0, 127) + attribute("fermata", 0, 1) + attribute("muted", 0, 1) + "/>";
        if (chance(10))
            x += "<Key bar=\"" + std::to_string(bar) + "\"" + attribute("beat", 0, 3) + attribute("key", -1, 12) +
                 attribute("sharp", 0, 1) + attribute("minor", 0, 1) + attribute("temp_over", -1, 3) + "/>";
        if (chance(5))
            x += "<Dynamics bar=\"" + std::to_string(bar) + "\"" + attribute("beat", 0, 3) + attribute("value", 0, 1) +
                 attribute("endvalue", 0, 1) + attribute("duration", -1, 64) + "/>";
    }
    // The end tag is finished on the next line with the caller's element name, which has to match
    // the start tag.
    x += "</DroneSequence></";
    return x + element + ">";
}

// Builds one preset as a fragment for setList: a tempo map, a meter map and, at times, embedded
// exercises. Limits and transitions are drawn independently, so a minimum can exceed its maximum
// and a transition can end before it starts.
std::string HostileDocuments::metroPreset() {
    std::string x = "<MetroPreset name=\"" + escaped(name()) + "\"" + attribute("usetempo", 0, 1) +
                    attribute("tempo_adjust_ratio", 0, 4) + attribute("minTempoLimit", -1, 1000) +
                    attribute("maxTempoLimit", -1, 1000) + attribute("usetimelimit", 0, 1) +
                    attribute("timelimit", -1, 100000) + attribute("overallBarLimit", -1, 100000) +
                    attribute("bar_silence_enabled", 0, 1) + attribute("bar_silence_mode", -1, 3) +
                    attribute("bar_silence_audible_bars", -1, 64) + attribute("bar_silence_silent_bars", -1, 64) +
                    attribute("random_beat_silence_ratio", -1, 2) + attribute("usedrone", 0, 1) +
                    attribute("usePolybeat", 0, 1) + attribute("poly_beat_mixmod", -2, 2) + attribute("linked", 0, 1) +
                    ">";
    x += "<TempoMap>";
    for (int i = count(); i > 0; --i)
        x += "<MetroTempoMapInfo" + attribute("tempo", 1, 1000) + attribute("starting_tempo", 0, 1000) +
             attribute("tempo_adj", -100, 100) + attribute("tempo_style", 0, 3) + attribute("transition", -1, 6) +
             attribute("transition_anchor", -1, 2) + attribute("transition_start", -10, 10000) +
             attribute("transition_len", -10, 10000) + attribute("transition_end_bar", -10, 10000) +
             attribute("transition_end_beat", -10, 10000) + "/>";
    x += "</TempoMap><MeterMap>";
    for (int i = count(); i > 0; --i) {
        static const std::array<int, 10> meters = {0, 101, 203, 204, 301, 302, 605, 1107, 999999, -1};
        // The two mask attributes draw up to 1 << 30 because attribute takes int bounds and 1 <<
        // 31 would not fit. Larger masks come through number().
        x += "<MetroMeterMapInfo meter=\"" +
             (chance(80) ? std::to_string(meters[std::size_t(pick(0, int(meters.size()) - 1))]) : number()) + "\"" +
             attribute("subdiv", 100, 120) + attribute("topcount", -1, 64) + attribute("notebase", 0, 32) +
             attribute("barcount", -1, 1000) + attribute("beatsonly", 0, 1) + attribute("beatscale", 0, 16) +
             attribute("bardur", -1, 64) + attribute("beatmask64", -1, 1 << 30) +
             attribute("accentmask64", -1, 1 << 30) + ">";
        if (chance(30)) {
            x += "<VoiceElements>";
            for (int v = count(); v > 0; --v)
                x += "<VE" + attribute("val", -1, 520) + "/>";
            x += "</VoiceElements>";
        }
        x += "</MetroMeterMapInfo>";
    }
    x += "</MeterMap>";
    if (chance(30)) x += exerciseElement("DroneSequencePreset");
    if (chance(10)) x += exerciseElement("CountInDroneSequencePreset");
    return x + "</MetroPreset>";
}

// Applies at most one kind of breakage to a finished document. Of the ten picks, 0 to 6 each
// change the text in their own way and 7 to 9 return it untouched, so readers also get past the
// parser to the odd values inside. The text is a copy, so it can be edited in place.
std::string HostileDocuments::damage(std::string text) {
    switch (pick(0, 9)) {
        case 0:
            return text.substr(0, std::size_t(pick(0, int(text.size()))));  // cut short
        case 1:
            // The length stays the same. The check for empty text keeps pick from being given an
            // upper bound of -1.
            for (int i = pick(1, 8); i > 0 && !text.empty(); --i)
                text[std::size_t(pick(0, int(text.size()) - 1))] = static_cast<char>(m_rng());
            return text;
        case 2: {
            // Thousands of unknown elements, one inside the other, just inside the root.
            const std::size_t at = text.find('>', text.find("?>") + 2);
            // The search starts after the declaration, so the '>' found is the one ending the
            // root's start tag. This relies on attribute values without a '>', which escaped would
            // not replace.
            if (at == std::string::npos) return text;
            const int depth = pick(100, 20000);
            std::string open, close;
            for (int i = 0; i < depth; ++i)
                open += "<n>", close += "</n>";
            // The tags balance, so the document stays well-formed and only its depth is unusual.
            // At 20000 levels this adds 140000 bytes.
            return text.insert(at + 1, open + close);
        }
        case 3: {
            // UTF-16 with its byte-order mark, as another editor might save it.
            std::string wide = "\xff\xfe";
            // Widening byte by byte is right for ASCII alone. A multi-byte UTF-8 character turns
            // into several characters, one for each of its bytes.
            for (const char c : text)
                wide += c, wide += '\0';
            return wide;
        }
        case 4:
            return "\xef\xbb\xbf" + text;  // a UTF-8 byte-order mark
        case 5: {
            // Declared as Latin-1 but holding bytes of anything.
            const std::size_t at = text.find("?>");
            if (at == std::string::npos) return text;
            // The old declaration is cut off first, as XML allows just one, at the very start. The
            // last byte lands after the root's end tag, where XML permits no text.
            return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + text.substr(at + 2) + "\xe9";
        }
        case 6:
            // The NUL is passed as a std::string of length 1, since a "\0" literal would be read
            // as an empty C string and insert nothing.
            return text.insert(std::size_t(pick(0, int(text.size()))), std::string(1, '\0'));
        default:
            return text;
    }
}

std::string HostileDocuments::setList() {
    std::string x = "<?xml version=\"1.0\"?><MetroPresetGroup name=\"" + escaped(name()) + "\"" +
                    attribute("do_countin", 0, 1) + attribute("countin_type", -1, 6) +
                    attribute("metro_countin_level", -60, 6) + attribute("metro_count_unit", -1, 3) +
                    attribute("loop_presets", 0, 1) + attribute("_timestamp", -1, 2000000000) + " samplesetName=\"" +
                    escaped(name()) + "\">";
    if (chance(30)) {
        x += "<RandomSamplesets>";
        for (int i = count(); i > 0; --i)
            x += "<SampleSet name=\"" + escaped(name()) + "\"/>";
        x += "</RandomSamplesets>";
    }
    if (chance(40))
        x += "<MetroCountIn" + attribute("unit", -1, 3) + attribute("barcount", -1, 64) +
             attribute("beatcount", -1, 64) + attribute("eighthcount", -1, 128) + attribute("beatmask64", -1, 255) +
             " sampleset_name=\"" + escaped(name()) + "\"/>";
    for (int i = count(); i > 0; --i)
        x += metroPreset();
    return damage(x + "</MetroPresetGroup>");
}

std::string HostileDocuments::exerciseGroup() {
    std::string x = "<?xml version=\"1.0\"?><DroneSequencePresetGroup name=\"" + escaped(name()) + "\"" +
                    attribute("_timestamp", -1, 2000000000) + ">";
    // At most 40 exercises go into a group, so a count of 1000 becomes 40. Each exercise draws
    // several counts of its own and can be large by itself.
    for (int i = std::min(count(), 40); i > 0; --i)
        x += exerciseElement("DroneSequencePreset");
    if (chance(30)) x += exerciseElement("FallbackDroneSequencePreset");
    return damage(x + "</DroneSequencePresetGroup>");
}

std::string HostileDocuments::exercise() {
    return damage("<?xml version=\"1.0\"?>" + exerciseElement("DroneSequencePreset"));
}

// Builds a one-part score in which the fixed structure is valid and the numbers are odd text. Each
// measure states its own divisions, key and time, so these can change or turn unreadable from bar
// to bar.
std::string HostileDocuments::musicXml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"" + escaped(number()) +
                    "\"><movement-title>" + escaped(name()) +
                    "</movement-title><part-list><score-part id=\"P1\"><part-name>" + escaped(name()) +
                    "</part-name></score-part></part-list><part id=\"P1\">";
    for (int m = count(); m > 0; --m) {
        x += "<measure number=\"" + escaped(number()) + "\"><attributes><divisions>" + escaped(number()) +
             "</divisions><key><fifths>" + escaped(number()) + "</fifths></key><time><beats>" + escaped(number()) +
             "</beats><beat-type>" + escaped(number()) + "</beat-type></time></attributes>";
        // The step is one of eight letters, the last of which, X, is not a note name. The type is
        // always a quarter, whatever the duration says.
        for (int n = count(); n > 0; --n)
            x += "<note><pitch><step>" + std::string(1, "CDEFGABX"[pick(0, 7)]) + "</step><alter>" + escaped(number()) +
                 "</alter><octave>" + escaped(number()) + "</octave></pitch><duration>" + escaped(number()) +
                 "</duration><type>quarter</type></note>";
        x += "</measure>";
    }
    return damage(x + "</part></score-partwise>");
}

// Lays out a small PDF with a cross-reference table that matches its objects. The page count
// written in the file is separate from the number of page objects, so callers can make them
// disagree. mediaBox and extra are inserted as given, extra into the catalogue.
std::string HostileDocuments::pdfDocument(const std::string& mediaBox, int pages, int claimedPages,
                                          const std::string& extra) {
    std::vector<std::string> objects;
    std::string kids;
    // Page objects start at number 4, after the catalogue (1), the page tree (2) and the content
    // stream shared by the pages (3). Two pages give "4 0 R 5 0 R ". Adding an object before the
    // pages means changing this number and the fixed references below.
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + extra + ">>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(claimedPages) + " >>");
    objects.push_back("<< /Length 22 >>\nstream\n0 0 m 100 100 l S\n\nendstream");
    for (int i = 0; i < pages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents 3 0 R >>");
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The header is
        // 9 bytes long, so object 1 is at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table counts one more than the objects because entry 0 is the head of the free list,
    // which PDF requires.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        // A PDF table entry must be exactly 20 bytes, which is why there is a space before the
        // newline. Object 1 gives "0000000009 00000 n " and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// Picks a page box, then one of eight ways to build the file: picks 0 to 5 have their own case,
// and 6 and 7 share the default.
std::string HostileDocuments::pdf() {
    // Pages of no size, of a negative size, a needle's width or a mile high, boxes of the wrong type.
    static const std::array<const char*, 10> boxes = {
        "[0 0 612 792]",   "[0 0 0 0]",     "[0 0 -612 -792]", "[0 0 1 100000]", "[0 0 100000 1]",
        "[0 0 1e30 1e30]", "[0 0 nan inf]", "(box)",           "[0 0 612]",      "[0 0 14400 14400]"};
    const std::string box = boxes[std::size_t(pick(0, int(boxes.size()) - 1))];
    switch (pick(0, 7)) {
        case 0:
            return "%PDF-1.4\n";
        case 1: {
            std::string noise = "%PDF-1.7\n";
            for (int i = pick(0, 8192); i > 0; --i)
                noise += static_cast<char>(m_rng());
            return noise;
        }
        case 2: {
            // Arrays inside arrays, thousands deep, in the catalogue.
            const int depth = pick(100, 100000);
            // The brackets balance and are in place before offsets are measured, so the table
            // stays correct and the depth is what a reader has to cope with.
            return pdfDocument(
                box, 1, 1,
                "/Deep " + std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']') + " ");
        }
        case 3:
            return pdfDocument(box, 1, pick(0, 1) ? 1000000000 : -5, "");  // a page count that lies
        case 4: {
            // The cut can fall anywhere from an empty file to the whole one. Since the table and
            // trailer come last, nearly every cut loses some of them.
            const std::string whole = pdfDocument(box, pick(1, 3), 3, "");
            return whole.substr(0, std::size_t(pick(0, int(whole.size()))));
        }
        case 5:
            // The file claims 2000 pages but usually holds fewer.
            return pdfDocument(box, pick(200, 2000), 2000, "");
        default: {
            std::string whole = pdfDocument(box, pick(1, 4), 4, "");
            // Starts at byte 9 to leave the "%PDF-1.4" header line intact. Overwriting keeps the
            // length, so the objects stay at their recorded offsets.
            for (int i = pick(0, 6); i > 0; --i)
                whole[std::size_t(pick(9, int(whole.size()) - 1))] = static_cast<char>(m_rng());
            return whole;
        }
    }
}

}  // namespace ov::test
