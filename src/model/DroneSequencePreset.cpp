/*
 * Converts exercises and groups of exercises to and from XML, and gives the note patterns and
 * harmonic offsets used with them. Plain values go through constant field tables, while lists,
 * scales and timelines have their own writer and reader, which must agree on element and attribute
 * names. Saving builds a node tree under a temporary holder and hands its only child to modelxml;
 * loading checks the root first and then replaces the whole object. Values equal to their defaults
 * are left out, so each reader starts from a default record.
 */
#include "model/DroneSequencePreset.h"

#include <cmath>

#include "base/NumberText.h"
#include "model/FieldTable.h"
#include "model/MeterSubdivInfo.h"
#include "model/ModelXml.h"

namespace ov {
namespace {

using QuilAudio::DroneDynamics;
using QuilAudio::DroneKey;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;

// The field lists in the .inc files are expanded here into table entries and in the header into
// members, so a field added there is both declared and stored. __VA_OPT__ adds the comma only when
// a field has extra arguments such as a range.
#define OV_FIELD(type, name, def, ...) field<&DroneSequencePreset::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<DroneSequencePreset> kPresetFields[] = {
#include "model/DroneSequencePreset.inc"
};
#undef OV_FIELD

#define OV_FIELD(type, name, def, ...) field<&AutoScaleSettings::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<AutoScaleSettings> kAutoScaleFields[] = {
#include "model/AutoScale.inc"
};
#undef OV_FIELD

// The stored parts of a drone sequence and its events. Positions are written as `bar` and `beat`.
constexpr Field<DroneSequence> kSequenceFields[] = {
    field<&DroneSequence::pos_mode>("pos_mode", 0, 1),
    field<&DroneSequence::repeat_forever>("repeat_forever"),
    field<&DroneSequence::repeat_count>("repeat_count", 1, 100000),
    field<&DroneSequence::auto_trans_mode>("auto_trans_mode", 0, 3),
    field<&DroneSequence::auto_trans_value>("auto_trans_value", -12, 12),
    field<&DroneSequence::auto_trans_octlimit>("auto_trans_octlimit", 1, 4),
    field<&DroneSequence::auto_trans_countlimit>("auto_trans_countlimit", 0, 100),
    field<&DroneSequence::auto_trans_repeat>("auto_trans_repeat", 1, 100),
    field<&DroneSequence::auto_trans_lock_key>("auto_trans_lock_key"),
    field<&DroneSequence::auto_trans_ignore_fermata>("auto_trans_ignore_fermata"),
};
// The numbers after a name are the field's lowest and highest stored value. Widening the range of
// a member in code needs the same change here.
constexpr Field<DroneNote> kNoteFields[] = {
    field<&DroneNote::note>("note", -1000.0, 200.0),
    field<&DroneNote::lenBeat>("lenBeat", 0.0, 1e6),
    field<&DroneNote::lenBar>("lenBar", 0, 1000000),
    field<&DroneNote::velocity>("velocity", -1.0, 1.0),
    field<&DroneNote::midVelocity>("midVelocity", -1.0, 1.0),
    field<&DroneNote::endVelocity>("endVelocity", -1.0, 1.0),
    field<&DroneNote::muted>("muted"),
    field<&DroneNote::fermata>("fermata"),
};
constexpr Field<DroneKey> kKeyFields[] = {
    field<&DroneKey::key>("key", -127, 127),
    field<&DroneKey::sharp>("sharp"),
    field<&DroneKey::minor>("minor"),
    field<&DroneKey::temp_over>("temp_over", 0, 2),
};
constexpr Field<DroneDynamics> kDynamicsFields[] = {
    field<&DroneDynamics::value>("value", 0.0, 16.0),
    field<&DroneDynamics::endvalue>("endvalue", 0.0, 16.0),
    field<&DroneDynamics::duration>("duration", 0.0, 1e6),
};

// The static table belongs to the pair of record type and array length, not to the array passed
// in. Two arrays with the same type and length would share the table built first, so keep one
// array for each record type.
template <class T, std::size_t N>
const FieldTable<T>& tableOf(const Field<T> (&fields)[N]) {
    static const FieldTable<T> table(fields);
    return table;
}

// Writes the fields that differ from a default record; the reader starts from the default.
template <class T, std::size_t N>
void writeRecord(const Field<T> (&fields)[N], const T& value, XmlNode& node) {
    // A default is part of the format: a value equal to it is absent from the file, so changing
    // the default changes what existing files load as.
    static const T defaults{};
    tableOf(fields).write(value, node, &defaults);
}

template <class T, std::size_t N>
T readRecord(const Field<T> (&fields)[N], const XmlNode& node) {
    static const T defaults{};
    T value = defaults;
    tableOf(fields).read(value, node, defaults);
    return value;
}

// Written directly rather than through a field table, which would leave out default values:
// readPos needs both attributes, even for bar 0, beat 0.
void writePos(XmlNode& node, const DroneNotePos& pos) {
    node.setInt("bar", pos.bar);
    node.setDouble("beat", pos.beat);
}

// A position that can't be placed on the timeline (missing, negative, not finite) drops its event.
bool readPos(const XmlNode& node, DroneNotePos& pos) {
    const auto* bar = node.attribute("bar");
    const auto* beat = node.attribute("beat");
    if (!bar || !beat) return false;
    std::int32_t b = 0;
    double t = 0.0;
    if (!parseFieldText(*bar, b) || !parseFieldText(*beat, t)) return false;
    // The finite test comes in addition to the range test because a NaN passes both comparisons.
    // The caller's pos is assigned only once everything has been accepted.
    if (b < 0 || b > 1000000 || !std::isfinite(t) || t < 0.0 || t > 1e7) return false;
    pos = {b, t};
    return true;
}

std::string doublesText(const std::vector<double>& values) {
    std::string text;
    for (const double v : values) {
        if (!text.empty()) text += ' ';
        text += numberText(v);
    }
    return text;
}

// Splits at spaces, commas and the control characters from tab to carriage return, so "0 200,400"
// gives three values. One bad or non-finite entry empties the whole result: "0 x 400" gives none,
// rather than a list with its later values shifted.
std::vector<double> parseDoubles(std::string_view text) {
    std::vector<double> values;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == ',' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        // Reached when only separators were left at the end of the text.
        if (i == start) break;
        double v = 0.0;
        if (!parseFieldText(text.substr(start, i - start), v) || !std::isfinite(v)) return {};
        values.push_back(v);
    }
    return values;
}

void writeSequence(XmlNode& parent, const DroneSequence& seq) {
    auto& node = parent.appendChild("DroneSequence");
    writeRecord(kSequenceFields, seq, node);
    // Cents without a name, or a name without cents, are still worth an element; only a scale with
    // neither is skipped.
    if (!seq.scale.name.empty() || !seq.scale.cents.empty()) {
        auto& scale = node.appendChild("Scale");
        scale.setString("name", seq.scale.name);
        scale.setString("cents", doublesText(seq.scale.cents));
    }
    for (const auto& [pos, note] : seq.events) {
        auto& n = node.appendChild("Note");
        writePos(n, pos);
        writeRecord(kNoteFields, note, n);
    }
    for (const auto& [pos, key] : seq.keys) {
        auto& k = node.appendChild("Key");
        writePos(k, pos);
        writeRecord(kKeyFields, key, k);
    }
    for (const auto& [pos, dyn] : seq.dynamics) {
        auto& d = node.appendChild("Dynamics");
        writePos(d, pos);
        writeRecord(kDynamicsFields, dyn, d);
    }
}

DroneSequence readSequence(const XmlNode& node) {
    DroneSequence seq = readRecord(kSequenceFields, node);
    for (const auto& child : node.children()) {
        DroneNotePos pos;
        if (child.name() == "Scale") {
            seq.scale.name = child.getString("name");
            seq.scale.cents = parseDoubles(child.getString("cents"));
        } else if (child.name() == "Note") {
            // Notes are added with emplace because a chord has several at one position. Keys and
            // dynamics are assigned by position instead, so of two at the same place the later one
            // in the file wins.
            if (readPos(child, pos)) seq.events.emplace(pos, readRecord(kNoteFields, child));
        } else if (child.name() == "Key") {
            if (readPos(child, pos)) seq.keys[pos] = readRecord(kKeyFields, child);
        } else if (child.name() == "Dynamics") {
            if (readPos(child, pos)) seq.dynamics[pos] = readRecord(kDynamicsFields, child);
        }
    }
    return seq;
}

void writeScale(XmlNode& parent, const QuilAudio::ScaleInfo& scale) {
    auto& node = parent.appendChild("Scale");
    node.setString("name", scale.m_name);
    if (!scale.m_category.empty()) node.setString("category", scale.m_category);
    node.setString("ascending", QuilAudio::centsListText(scale.m_ascending));
    // The attribute exists only for a scale with its own descending list; without it readScale
    // never calls setDescending.
    if (scale.m_ownDescending) node.setString("descending", QuilAudio::centsListText(scale.m_descending));
}

QuilAudio::ScaleInfo readScale(const XmlNode& node) {
    QuilAudio::ScaleInfo scale;
    scale.m_name = node.getString("name");
    scale.m_category = node.getString("category");
    // Lists the scale refuses leave it empty: the library's scale of that name is then used.
    if (auto ascending = QuilAudio::parseCentsList(node.getString("ascending"))) {
        // The ascending list has to be accepted first; a descending list is not even looked at
        // without it.
        if (scale.setAscending(std::move(*ascending))) {
            if (const auto* d = node.attribute("descending")) {
                if (auto descending = QuilAudio::parseCentsList(*d)) scale.setDescending(std::move(*descending));
            }
        }
    }
    return scale;
}

// These names serve both saving and loading, so changing one makes documents saved under the old
// name fail to load.
constexpr const char* kExerciseRoot = "DroneSequencePreset";
constexpr const char* kGroupRoot = "DroneSequencePresetGroup";

}  // namespace

std::string DroneSequencePreset::displayName() const { return name.empty() ? "Exercise" : name; }

// Codes below 0 and from 7 to 99 give an empty pattern, as does a higher code the catalogue
// doesn't know, so callers must be ready for no notes.
std::vector<PatternNote> DroneSequencePreset::noteLengthPattern(int code) {
    static constexpr double kSingle[] = {4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0};
    if (code >= 0 && code <= 6) return {{kSingle[code], false}};
    static const MeterSubdivInfo catalogue;
    const SubdivRhythm* r = code >= 100 ? catalogue.rhythmForSubdiv(code, 203) : nullptr;
    if (!r) return {};
    // Dividing as double keeps the fraction: a span of 1 beat with 3 pulses gives 1/3 beat each.
    const double pulse = static_cast<double>(r->spanBeats) / r->pulses();
    std::vector<PatternNote> notes;
    for (const char c : r->pattern) {
        const bool rest = c == 'r';
        // A '-' lengthens whatever came before, note or rest, and a run of 'r' merges into one
        // rest. With a pulse of 0.25, the pattern "r r - r" read without its spaces is one rest of
        // 1 beat. A '-' with nothing before it falls through to the last branch and starts a
        // sounding note.
        if (c == '-' && !notes.empty()) {
            notes.back().beats += pulse;
        } else if (rest && !notes.empty() && notes.back().rest) {
            notes.back().beats += pulse;
        } else {
            notes.push_back({pulse, rest});
        }
    }
    return notes;
}

void DroneSequencePreset::writeXml(XmlNode& parent, const char* elementName) const {
    auto& node = parent.appendChild(elementName);
    writeRecord(kPresetFields, *this, node);
    modelxml::writeIntList(node, "DroneIntervalList", "Interval", DroneIntervalList);
    static const AutoScaleSettings kDefaultAutoScale;
    // A wholly default AutoScale gets no element, and fromXml then keeps the default settings.
    // Inside the element the scale is again written only when it differs.
    if (!(autoScale == kDefaultAutoScale)) {
        auto& as = node.appendChild("AutoScale");
        writeRecord(kAutoScaleFields, autoScale, as);
        if (!(autoScale.scale == kDefaultAutoScale.scale)) writeScale(as, autoScale.scale);
        modelxml::writeIntList(as, "HarmonicSeriesList", "harm", autoScale.HarmonicSeriesList);
        modelxml::writeIntList(as, "HarmonicSeriesStartKeys", "key", autoScale.HarmonicSeriesStartKeys);
        modelxml::writeIntList(as, "NoteLengthList", "NL", autoScale.NoteLengthList);
    }
    static const QuilAudio::DroneSequence kEmptySequence;
    if (!(sequence == kEmptySequence)) writeSequence(node, sequence);
}

DroneSequencePreset DroneSequencePreset::fromXml(const XmlNode& node) {
    DroneSequencePreset p = readRecord(kPresetFields, node);
    p.DroneIntervalList = modelxml::readIntList(node, "DroneIntervalList", "Interval");
    // Without the element the nested lists are not read either, so they stay as the default record
    // has them.
    if (const auto* as = node.findChild("AutoScale")) {
        p.autoScale = readRecord(kAutoScaleFields, *as);
        if (const auto* scale = as->findChild("Scale")) p.autoScale.scale = readScale(*scale);
        p.autoScale.HarmonicSeriesList = modelxml::readIntList(*as, "HarmonicSeriesList", "harm");
        p.autoScale.HarmonicSeriesStartKeys = modelxml::readIntList(*as, "HarmonicSeriesStartKeys", "key");
        p.autoScale.NoteLengthList = modelxml::readIntList(*as, "NoteLengthList", "NL");
    }
    if (const auto* seq = node.findChild("DroneSequence")) p.sequence = readSequence(*seq);
    return p;
}

bool DroneSequencePreset::sameStoredValues(const DroneSequencePreset& other) const {
    // The comparison works on a copy whose unstored length is made equal to ours, so that the
    // sequence's own == can be used for the rest without touching the other exercise.
    QuilAudio::DroneSequence theirs = other.sequence;
    theirs.fixed_length = sequence.fixed_length;  // not stored
    return tableOf(kPresetFields).same(*this, other) && DroneIntervalList == other.DroneIntervalList &&
           autoScale == other.autoScale && sequence == theirs;
}

std::string DroneSequencePreset::toText() const {
    XmlNode holder("holder");
    writeXml(holder, kExerciseRoot);
    // The written exercise is the holder's only child, so it can be moved out as the root; the
    // emptied holder is then dropped.
    return modelxml::rootText(std::move(holder.children().front()));
}

bool DroneSequencePreset::saveToFile(const std::filesystem::path& path) const {
    if (path.empty()) return false;
    XmlNode holder("holder");
    writeXml(holder, kExerciseRoot);
    return modelxml::saveRoot(std::move(holder.children().front()), path);
}

bool DroneSequencePreset::loadFromText(std::string_view xml) {
    XmlDocument doc;
    // The root points into doc, which must therefore outlive the fromXml call. The assignment
    // comes only after the root is accepted, and it also resets the run-time members, such as
    // modified and marked_bars, to their defaults.
    const auto* root = modelxml::parseRoot(doc, xml, kExerciseRoot);
    if (!root) return false;
    *this = fromXml(*root);
    return true;
}

bool DroneSequencePreset::loadFromFile(const std::filesystem::path& path) {
    XmlDocument doc;
    const auto* root = modelxml::loadRoot(doc, path, kExerciseRoot);
    if (!root) return false;
    *this = fromXml(*root);
    return true;
}

// The reference for a bad index is to the group's real fallback: edits made through it persist and
// are saved with the group. Check the index first where that is not wanted.
DroneSequencePreset& DroneSequencePresetGroup::getPreset(int index) {
    return presets.validIndex(index) ? presets[static_cast<std::size_t>(index)] : fallback;
}

const DroneSequencePreset& DroneSequencePresetGroup::getPreset(int index) const {
    return presets.validIndex(index) ? presets[static_cast<std::size_t>(index)] : fallback;
}

void DroneSequencePresetGroup::appendPresets(const DroneSequencePresetGroup& other) {
    // Copies first, so that a group may append itself.
    const std::vector<DroneSequencePreset> copies(other.presets.begin(), other.presets.end());
    for (const auto& p : copies)
        presets.append(p);
}

int DroneSequencePresetGroup::insertPreset(int index, const DroneSequencePreset& preset) {
    // The argument may be an exercise of this very list, so it is copied before the list changes.
    const DroneSequencePreset copy = preset;
    // An index equal to the count is not valid either and so appends: with 3 exercises, both 3 and
    // -1 insert at 3 and return 3.
    if (!presets.validIndex(index)) index = presets.count();
    presets.insert(index, copy);
    return index;
}

// Later exercises move down by one index. The current_index member is not adjusted here, so a
// caller that uses it must do so.
bool DroneSequencePresetGroup::removePreset(int index) {
    if (!presets.validIndex(index)) return false;
    presets.erase(index);
    return true;
}

void DroneSequencePresetGroup::writeXml(XmlNode& parent, const char* elementName) const {
    auto& node = parent.appendChild(elementName);
    node.setString("name", name);
    node.setString("_id", _id);
    node.setString("_collid", _collid);
    node.setString("_ownerid", _ownerid);
    node.setString("_ownername", _ownername);
    node.setInt64("_timestamp", _timestamp);
    for (const auto& p : presets)
        p.writeXml(node, "DroneSequencePreset");
    // The fallback has its own element name, which keeps fromXml from adding it to the list.
    fallback.writeXml(node, "FallbackDroneSequencePreset");
}

DroneSequencePresetGroup DroneSequencePresetGroup::fromXml(const XmlNode& node) {
    DroneSequencePresetGroup g;
    g.name = node.getString("name");
    g._id = node.getString("_id");
    g._collid = node.getString("_collid");
    g._ownerid = node.getString("_ownerid");
    g._ownername = node.getString("_ownername");
    g._timestamp = 0;
    // A group without a stamp loads with 0.
    if (const auto* stamp = node.attribute("_timestamp")) parseFieldText(*stamp, g._timestamp);
    // Exercises are appended in document order, so indexes survive a round trip; children with
    // other names are passed over.
    for (const auto& child : node.children()) {
        if (child.name() == "DroneSequencePreset") g.presets.append(DroneSequencePreset::fromXml(child));
    }
    if (const auto* f = node.findChild("FallbackDroneSequencePreset")) g.fallback = DroneSequencePreset::fromXml(*f);
    return g;
}

bool DroneSequencePresetGroup::sameStoredValues(const DroneSequencePresetGroup& other) const {
    // Comparing the counts first matters for the loop below, where getPreset would otherwise
    // quietly supply the fallback for an exercise the other group lacks. The run-time
    // current_index is left out.
    if (name != other.name || _id != other._id || _collid != other._collid || _ownerid != other._ownerid ||
        _ownername != other._ownername || _timestamp != other._timestamp || count() != other.count() ||
        !fallback.sameStoredValues(other.fallback))
        return false;
    for (int i = 0; i < count(); ++i) {
        if (!getPreset(i).sameStoredValues(other.getPreset(i))) return false;
    }
    return true;
}

std::string DroneSequencePresetGroup::toText() const {
    XmlNode holder("holder");
    writeXml(holder, kGroupRoot);
    return modelxml::rootText(std::move(holder.children().front()));
}

bool DroneSequencePresetGroup::saveToFile(const std::filesystem::path& path) const {
    if (path.empty()) return false;
    XmlNode holder("holder");
    writeXml(holder, kGroupRoot);
    return modelxml::saveRoot(std::move(holder.children().front()), path);
}

bool DroneSequencePresetGroup::loadFromText(std::string_view xml) {
    XmlDocument doc;
    const auto* root = modelxml::parseRoot(doc, xml, kGroupRoot);
    // As for a single exercise, a refused document changes nothing, while an accepted one replaces
    // the whole group, including current_index, which returns to -1.
    if (!root) return false;
    *this = fromXml(*root);
    return true;
}

bool DroneSequencePresetGroup::loadFromFile(const std::filesystem::path& path) {
    XmlDocument doc;
    const auto* root = modelxml::loadRoot(doc, path, kGroupRoot);
    if (!root) return false;
    *this = fromXml(*root);
    return true;
}

float harmonicPartialOffset(int index, float baseNote) {
    // Each entry is 12 * log2(index + 1) rounded to a whole semitone. Index 2, the third partial,
    // is 19.02 and becomes 19, so on base note 60 it gives 79.
    static constexpr int kSemitones[16] = {0, 12, 19, 24, 28, 31, 34, 36, 38, 40, 42, 43, 44, 46, 47, 48};
    if (index < 0 || index >= 16) return baseNote;
    return baseNote + static_cast<float>(kSemitones[index]);
}

}  // namespace ov
