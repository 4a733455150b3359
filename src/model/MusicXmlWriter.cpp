/*
 * Turns a score into MusicXML text by building an element tree from top to bottom and printing it
 * at the end. Each measure gets its attributes first, then its notes, then a closing barline if it
 * has a special one. Children are appended in the order the DTD demands, so moving a statement can
 * make the output invalid even though it holds the same data.
 */
#include "model/MusicXmlWriter.h"

#include <array>

#include "base/XmlDocument.h"

namespace ov::score {

namespace {

void textChild(XmlNode& parent, const char* name, std::string text) {
    parent.appendChild(name).setText(std::move(text));
}
void intChild(XmlNode& parent, const char* name, int value) { textChild(parent, name, std::to_string(value)); }

// These are MusicXML's own type names, so the short values are "16th" and "32nd". The final return
// serves a value outside the enumerators.
const char* typeName(NoteType t) {
    switch (t) {
        case NoteType::Whole:
            return "whole";
        case NoteType::Half:
            return "half";
        case NoteType::Quarter:
            return "quarter";
        case NoteType::Eighth:
            return "eighth";
        case NoteType::Sixteenth:
            return "16th";
        case NoteType::ThirtySecond:
            return "32nd";
    }
    return "quarter";
}

// BeamMark::None would come out as "end", so the caller has to rule it out first, as `writeNote`
// does.
const char* beamName(BeamMark b) {
    return b == BeamMark::Begin ? "begin" : b == BeamMark::Continue ? "continue" : "end";
}

void writeKey(XmlNode& attributes, const KeySignature& k) {
    auto& key = attributes.appendChild("key");
    // `cancel` must stand before `fifths`. Negative fifths are flats, so -2 is B flat major or G
    // minor.
    if (k.cancel) intChild(key, "cancel", *k.cancel);
    intChild(key, "fifths", k.fifths);
}

void writeAttributes(XmlNode& measure, const ScoreMeasure& m) {
    // A measure inside a repetition gets an attributes element only when its key is set; its clef
    // and time signature are not looked at.
    if (!m.startsRepetition) {
        if (m.key) writeKey(measure.appendChild("attributes"), *m.key);
        return;
    }
    auto& a = measure.appendChild("attributes");
    // The unit for every duration that follows: with 24 divisions to a quarter, an eighth lasts
    // 12.
    intChild(a, "divisions", kDivisionsPerQuarter);
    if (m.key) writeKey(a, *m.key);
    if (m.timeSignature) {
        auto& time = a.appendChild("time");
        textChild(time, "beats", "4");
        textChild(time, "beat-type", "4");
    }
    intChild(a, "staves", 1);
    if (m.clef) {
        auto& clef = a.appendChild("clef");
        clef.setString("number", "1");
        static constexpr std::array<const char*, 5> sign{"G", "G", "F", "C", "C"};
        static constexpr std::array<int, 5> line{2, 2, 4, 3, 4};
        const auto c = std::size_t(*m.clef);
        textChild(clef, "sign", sign[c]);
        intChild(clef, "line", line[c]);
    }
}

void writeTuplet(XmlNode& notations, const ScoreNote& n, const char* type) {
    auto& t = notations.appendChild("tuplet");
    t.setInt("number", n.tupletNumber);
    t.setString("type", type);
    // Compared as a string_view because == on two char pointers would compare addresses. Only the
    // start carries the bracket attribute.
    if (std::string_view(type) == "start") t.setString("bracket", "yes");
}

void writeNote(XmlNode& measure, const ScoreNote& n) {
    // The sign picks the element, as MusicXML durations are positive: 24 moves the position back
    // by a quarter, -12 moves it forward by an eighth, and 0 writes nothing.
    if (n.backup > 0) intChild(measure.appendChild("backup"), "duration", n.backup);
    if (n.backup < 0) intChild(measure.appendChild("forward"), "duration", -n.backup);
    auto& note = measure.appendChild("note");
    // Marks the note as sounding with the one before it, and has to precede the pitch.
    if (n.chord) note.appendChild("chord");
    if (n.pitch) {
        auto& pitch = note.appendChild("pitch");
        static constexpr std::array<const char*, 7> steps{"C", "D", "E", "F", "G", "A", "B"};
        textChild(pitch, "step", steps[std::size_t(n.pitch->step)]);
        intChild(pitch, "alter", n.pitch->alter);
        intChild(pitch, "octave", n.pitch->octave);
    } else {
        note.appendChild("rest");
    }
    intChild(note, "duration", n.duration);
    // `tie` concerns the sound, and the `tied` elements further down the drawn curve, so both are
    // written. A note in the middle of a chain has a stop and a start.
    if (n.tieStop) note.appendChild("tie").setString("type", "stop");
    if (n.tieStart) note.appendChild("tie").setString("type", "start");
    intChild(note, "voice", 1);
    textChild(note, "type", typeName(n.type));
    if (n.dotted) note.appendChild("dot");
    // Other accidentals are left to the reading program, which has `alter` for each pitch. A
    // cautionary mark on an unaltered note writes nothing.
    if (n.cautionary && n.pitch && n.pitch->alter != 0) {
        auto& acc = note.appendChild("accidental");
        acc.setString("cautionary", "yes");
        acc.setText(n.pitch->alter > 0 ? "sharp" : "flat");
    }
    // Zero means no tuplet. The ratio explains the written type and doesn't scale the duration,
    // which is written as given: a triplet eighth, 3 in the time of 2, lasts 8 divisions rather
    // than 12.
    if (n.tupletActual > 0) {
        auto& tm = note.appendChild("time-modification");
        intChild(tm, "actual-notes", n.tupletActual);
        intChild(tm, "normal-notes", n.tupletNormal);
    }
    intChild(note, "staff", 1);
    if (n.beam != BeamMark::None) {
        auto& beam = note.appendChild("beam");
        beam.setInt("number", n.beamNumber);
        beam.setText(beamName(n.beam));
    }
    const bool notations = n.tieStart || n.tieStop || n.slurStart || n.slurStop || n.tuplet != TupletMark::None;
    // Leaves early so that no empty notations element is written. A new kind of notation must also
    // be added to the condition above.
    if (!notations) return;
    auto& nt = note.appendChild("notations");
    if (n.tieStop) nt.appendChild("tied").setString("type", "stop");
    if (n.tieStart) nt.appendChild("tied").setString("type", "start");
    if (n.slurStart) nt.appendChild("slur").setString("type", "start");
    if (n.slurStop) nt.appendChild("slur").setString("type", "stop");
    // StartStop passes both tests, so such a note opens and closes its bracket, in that order.
    if (n.tuplet == TupletMark::Start || n.tuplet == TupletMark::StartStop) writeTuplet(nt, n, "start");
    if (n.tuplet == TupletMark::Stop || n.tuplet == TupletMark::StartStop) writeTuplet(nt, n, "stop");
}

}  // namespace

std::string writeMusicXml(const Score& score) {
    XmlDocument doc;
    doc.setStandalone(false);
    doc.setDocumentType(XmlDocument::DocumentType{"-//Recordare//DTD MusicXML 2.0 Partwise//EN",
                                                  "http://www.musicxml.org/dtds/partwise.dtd"});
    auto& root = doc.setRoot("score-partwise");
    textChild(root, "movement-title", "Random Music");
    auto& id = root.appendChild("identification");
    auto& creator = id.appendChild("creator");
    creator.setString("type", "Composer");
    creator.setText("Orvalta");
    textChild(id.appendChild("encoding"), "software", "MusicXML Library v2");
    auto& scorePart = root.appendChild("part-list").appendChild("score-part");
    // The part element below must carry the same id, since the DTD links the two by it.
    scorePart.setString("id", "P1");
    textChild(scorePart, "part-name", score.title);
    auto& part = root.appendChild("part");
    part.setString("id", "P1");
    for (const auto& m : score.measures) {
        auto& measure = part.appendChild("measure");
        measure.setInt("number", m.number);
        // Comes before the notes because their durations can't be read until the divisions are
        // known.
        writeAttributes(measure, m);
        for (const auto& n : m.notes)
            writeNote(measure, n);
        // A regular barline is implied by the end of the measure. Any other style than LightHeavy
        // is written as a double light line.
        if (m.right != Barline::Regular) {
            auto& bar = measure.appendChild("barline");
            bar.setString("location", "right");
            textChild(bar, "bar-style", m.right == Barline::LightHeavy ? "light-heavy" : "light-light");
        }
    }
    return doc.toString();
}

}  // namespace ov::score
