// The temperament catalogue of QuilUtility: selection, user temperaments and their files.

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/FileIO.h"
#include "base/PropertyList.h"
#include "quilaudio/theory/QuilUtility.h"

namespace QuilAudio {

namespace {

// Offsets beyond an octave either way are no temperament; a file holding them is refused.
constexpr double kMaxOffsetSemitones = 12.0;
// Notes beyond this are no notes; they pass through untempered.
constexpr float kMaxTemperedNote = 1.0e6f;
// A user list larger than this is no hand-made catalogue either.
constexpr size_t kMaxUserTemperaments = 10000;

// Answers false so that a check can report its reason and leave in one statement. A null error is
// allowed; the reason is then dropped.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

/// One entry as read from a file, before it is checked.
struct Entry {
    std::string name;
    std::string shortname;
    std::vector<double> intervals;
};

// Appends to out as it goes, so after a failure out still holds the entries before the bad one.
// parseUserTemperaments therefore passes a vector of its own and throws it away on false. The
// messages count from 1: the entry at index 0 is "temperament 1".
bool checkEntries(const std::vector<Entry>& entries, std::vector<PitchTemperament>& out, std::string* error) {
    if (entries.size() > kMaxUserTemperaments) return fail(error, "too many temperaments");
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::string where = "temperament " + std::to_string(i + 1);
        if (e.name.empty()) return fail(error, where + " has no name");
        if (e.intervals.size() != 12) return fail(error, where + " does not have 12 intervals");
        PitchTemperament t;
        t.name = e.name;
        // Without a short name the first four bytes of the name serve: "Meantone" gives "Mean",
        // and a name of four bytes or fewer is taken whole.
        t.shortname = e.shortname.empty() ? e.name.substr(0, 4) : e.shortname;
        for (size_t k = 0; k < 12; ++k) {
            const double v = e.intervals[k];
            // The finite test is needed as well as the range test, because a NaN compares false
            // with everything and would pass the second one. An offset of exactly 12 either way is
            // accepted.
            if (!std::isfinite(v) || std::fabs(v) > kMaxOffsetSemitones) {
                return fail(error, where + " has an interval out of range");
            }
            t.intervals[k] = static_cast<float>(v);
        }
        out.push_back(std::move(t));
    }
    return true;
}

// Checks only the shape of the document and the types of its values; checkEntries tests the number
// of intervals, their range and empty names afterwards. Keys it doesn't know are ignored. On
// false, entries may already hold the items read before the bad one.
bool parseJson(std::string_view text, std::vector<Entry>& entries, std::string* error) {
    // The false turns exceptions off: text that can't be parsed gives a discarded value, which the
    // next line tests.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return fail(error, "not a JSON document");
    // The order of the tests matters: doc is const, and looking up a missing key with [] in a
    // const document is undefined, so contains has to come first. A document whose top level is a
    // list is refused here although looksLikeJson lets it in.
    if (!doc.is_object() || !doc.contains("temperaments") || !doc["temperaments"].is_array()) {
        return fail(error, "no \"temperaments\" list");
    }
    for (const auto& item : doc["temperaments"]) {
        if (!item.is_object()) return fail(error, "a temperament is not an object");
        Entry e;
        if (!item.contains("name") || !item["name"].is_string()) return fail(error, "a temperament has no name");
        e.name = item["name"].get<std::string>();
        if (item.contains("shortname")) {
            if (!item["shortname"].is_string()) return fail(error, "a short name is not text");
            e.shortname = item["shortname"].get<std::string>();
        }
        if (!item.contains("intervals") || !item["intervals"].is_array()) {
            return fail(error, "a temperament has no intervals");
        }
        for (const auto& v : item["intervals"]) {
            if (!v.is_number()) return fail(error, "an interval is not a number");
            // Whole numbers pass is_number too, so 0 and 0.0 both arrive as a double.
            e.intervals.push_back(v.get<double>());
        }
        entries.push_back(std::move(e));
    }
    return true;
}

// The plist twin of parseJson: the same keys, the same messages and the same division of work with
// checkEntries. parsePlist writes its own reason to error, so that failure is passed on without a
// call to fail.
bool parsePlistEntries(std::string_view text, std::vector<Entry>& entries, std::string* error) {
    ov::PlistValue root;
    if (!ov::parsePlist(text, root, error)) return false;
    const ov::PlistValue* list = root.find("temperaments");
    if (!list || !list->array()) return fail(error, "no \"temperaments\" list");
    for (const ov::PlistValue& item : *list->array()) {
        if (!item.dictionary()) return fail(error, "a temperament is not a dictionary");
        Entry e;
        const ov::PlistValue* name = item.find("name");
        if (!name || !name->string()) return fail(error, "a temperament has no name");
        e.name = *name->string();
        if (const ov::PlistValue* sn = item.find("shortname")) {
            if (!sn->string()) return fail(error, "a short name is not text");
            e.shortname = *sn->string();
        }
        const ov::PlistValue* iv = item.find("intervals");
        if (!iv || !iv->array()) return fail(error, "a temperament has no intervals");
        for (const ov::PlistValue& v : *iv->array()) {
            const auto number = v.real();
            // The explicit test of the type keeps a true or false in the list from counting as an
            // interval, whatever real() answers for it.
            if (!number || v.type() == ov::PlistValue::Type::Bool) return fail(error, "an interval is not a number");
            e.intervals.push_back(*number);
        }
        entries.push_back(std::move(e));
    }
    return true;
}

// The first character that isn't blank decides. "  {" goes to the JSON parser, while "<" or any
// other character goes to the plist parser. Empty or blank text also goes there, so the user sees
// the plist parser's message for it.
bool looksLikeJson(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{' || c == '[';
    }
    return false;
}

// Takes pointers so that an export can pick entries without copying them; they must not be null
// and must outlive the call. The ordered type writes the keys in the order they are set here,
// where the plain one would sort them.
nlohmann::ordered_json toJson(const std::vector<const PitchTemperament*>& list) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const PitchTemperament* t : list) {
        nlohmann::ordered_json item;
        item["name"] = t->name;
        item["shortname"] = t->shortname;
        nlohmann::ordered_json iv = nlohmann::ordered_json::array();
        // Widening a float to double is exact, so narrowing it again in checkEntries gives back
        // the same float.
        for (float v : t->intervals)
            iv.push_back(static_cast<double>(v));
        item["intervals"] = std::move(iv);
        arr.push_back(std::move(item));
    }
    nlohmann::ordered_json doc;
    doc["temperaments"] = std::move(arr);
    return doc;
}

}  // namespace

// Publishes once at the start, so that applyTemperament has a filled-in state to read before the
// first setTemperament.
QuilUtility::QuilUtility() { publishCurrent(); }

std::vector<std::string> QuilUtility::getTemperaments() const {
    std::vector<std::string> out;
    for (const auto& t : factoryTemperaments())
        out.push_back(t.name);
    return out;
}

std::vector<std::string> QuilUtility::getUserTemperaments() const {
    std::vector<std::string> out;
    for (const auto& t : m_user)
        out.push_back(t.name);
    return out;
}

// The result points into m_user and is void as soon as that list is changed; null means that no
// entry has exactly this name.
const PitchTemperament* QuilUtility::getUserTemperament(std::string_view name) const {
    for (const auto& t : m_user) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

const PitchTemperament* QuilUtility::getDefaultTemperament(std::string_view name) const {
    for (const auto& t : factoryTemperaments()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

// User temperaments are searched first, so one that shares its name with a factory temperament
// hides it. The choice is copied into m_current, so removing the list entry later doesn't change
// what sounds. An unknown name leaves the present choice as it was.
bool QuilUtility::setTemperament(std::string_view name) {
    const PitchTemperament* t = getUserTemperament(name);
    const bool isUser = t != nullptr;
    if (!t) t = getDefaultTemperament(name);
    if (!t) return false;
    m_current = *t;
    m_currentName = t->name;
    m_currentIsUser = isUser;
    m_hasCurrent = true;
    publishCurrent();
    return true;
}

std::string QuilUtility::getTemperament() const { return m_hasCurrent ? m_current.name : std::string(); }

std::string QuilUtility::getTemperamentShortName() const { return m_hasCurrent ? m_current.shortname : std::string(); }

int QuilUtility::getTemperamentDefaultAnchor() const { return m_hasCurrent ? m_current.anchor : -1; }

// applyTemperament reads this published copy and not m_current, so a change to m_current or
// m_hasCurrent takes effect only once this has been called.
void QuilUtility::publishCurrent() {
    Current c;
    c.active = m_hasCurrent;
    for (int i = 0; i < 12; ++i)
        c.intervals[i] = m_hasCurrent ? m_current.intervals[size_t(i)] : 0.0f;
    // A temperament with an anchor of its own lies on that note whatever root the caller passes.
    c.anchor = m_hasCurrent ? m_current.anchor : -1;
    m_published.publish(c);
}

// Rounds the note to the nearest whole number and adds the offset of its place in the octave above
// the base, so a fraction in the input is dropped. Note 64.3 with root 60 and no anchor gives 64 +
// intervals[4]; with an anchor of 2 the root is ignored, 62 % 12 is 2, and the result is 64 +
// intervals[2].
float QuilUtility::applyTemperament(float note, float root) const {
    const Current c = m_published.read();
    // Beyond any playable range there is nothing to temper (and the whole-number arithmetic below could overflow).
    if (!c.active || !(std::fabs(note) < kMaxTemperedNote)) return note;
    const long rounded = std::lround(note);
    // A NaN or enormous root fails the comparison and counts as 0, so lround gets only values it
    // can represent.
    const long base = c.anchor >= 0 ? c.anchor : (std::fabs(root) < kMaxTemperedNote ? std::lround(root) : 0);
    // The remainder keeps the sign of the difference: note 57 over root 60 gives -3. The index
    // below needs a value from 0 to 11, and pitchClass has to supply it.
    const int pc = pitchClass(static_cast<int>((rounded - base) % 12));
    return static_cast<float>(rounded) + c.intervals[pc];
}

// An entry of the same name is replaced where it stands, so positions in the list stay valid;
// addUserTemperaments renames the newcomer instead. Intervals past the twelfth are ignored, and
// missing ones keep the default value of PitchTemperament.
void QuilUtility::addUserTemperament(std::string name, std::string shortname, const std::vector<float>& intervals) {
    PitchTemperament t;
    t.name = std::move(name);
    t.shortname = std::move(shortname);
    for (size_t i = 0; i < 12 && i < intervals.size(); ++i)
        t.intervals[i] = intervals[i];
    t.anchor = -1;
    bool replaced = false;
    for (auto& u : m_user) {
        if (u.name == t.name) {
            u = t;
            replaced = true;
            break;
        }
    }
    if (!replaced) m_user.push_back(t);
    // Editing the current user temperament retunes it at once.
    if (m_hasCurrent && m_currentIsUser && m_currentName == t.name) {
        m_current = t;
        publishCurrent();
    }
}

// Takes out the first entry of that name. It returns straight after the erase because the iterator
// is no longer valid then.
bool QuilUtility::removeUserTemperament(std::string_view name) {
    for (auto it = m_user.begin(); it != m_user.end(); ++it) {
        if (it->name == name) {
            m_user.erase(it);
            return true;
        }
    }
    return false;
}

// Erases from the highest position down, so that no erase shifts a position still to come. For {1,
// 3, 1} the list becomes {3, 1}; going upward, removing 1 first would have moved entry 3 to place
// 2. Dropping repeats keeps the second 1 from removing a neighbour, and positions outside the list
// are skipped.
void QuilUtility::removeUserTemperaments(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions) {
        if (p >= 0 && p < static_cast<int>(m_user.size())) m_user.erase(m_user.begin() + p);
    }
}

// Changes neither the user list nor the current choice. read is assigned only when every entry has
// passed, so on false the caller's vector is as it was.
bool QuilUtility::parseUserTemperaments(std::string_view text, std::vector<PitchTemperament>& read,
                                        std::string* error) {
    std::vector<Entry> entries;
    const bool parsed = looksLikeJson(text) ? parseJson(text, entries, error) : parsePlistEntries(text, entries, error);
    if (!parsed) return false;
    std::vector<PitchTemperament> checked;
    if (!checkEntries(entries, checked, error)) return false;
    read = std::move(checked);
    return true;
}

// Builds the new list aside and swaps it in at the end. With "Mine" in the list, appending two
// more entries called "Mine" gives "Mine (2)" and "Mine (3)". Without append the old list is
// dropped, but names repeated within read are still made distinct.
void QuilUtility::addUserTemperaments(std::vector<PitchTemperament> read, bool append) {
    std::vector<PitchTemperament> result = append ? m_user : std::vector<PitchTemperament>{};
    // Looks at result as it grows, so it also finds names that came from read a moment ago.
    auto taken = [&](const std::string& n) {
        for (const auto& t : result) {
            if (t.name == n) return true;
        }
        return false;
    };
    for (auto& t : read) {
        if (taken(t.name)) {
            for (int k = 2;; ++k) {
                std::string candidate = t.name + " (" + std::to_string(k) + ")";
                if (!taken(candidate)) {
                    t.name = std::move(candidate);
                    break;
                }
            }
        }
        result.push_back(std::move(t));
    }
    m_user = std::move(result);
}

// The user list is touched only after the file has been read and every entry checked; a bad file
// leaves it alone even when append is false.
bool QuilUtility::loadUserTemperaments(const std::filesystem::path& path, bool append, std::string* error) {
    std::string text;
    if (!ov::readFile(path, text, error)) return false;
    std::vector<PitchTemperament> read;
    if (!parseUserTemperaments(text, read, error)) return false;
    addUserTemperaments(std::move(read), append);
    return true;
}

// Writes the keys that parsePlistEntries looks for, so loadUserTemperaments can read the file
// back.
bool QuilUtility::storeUserTemperaments(const std::filesystem::path& path, std::string* error) const {
    ov::PlistValue::Array list;
    for (const auto& t : m_user) {
        ov::PlistValue item;
        item.set("name", t.name);
        item.set("shortname", t.shortname);
        ov::PlistValue::Array intervals;
        for (float v : t.intervals)
            intervals.emplace_back(static_cast<double>(v));
        item.set("intervals", std::move(intervals));
        list.push_back(std::move(item));
    }
    ov::PlistValue root;
    root.set("temperaments", std::move(list));
    return ov::savePlist(path, root, ov::PlistFormat::Xml, error);
}

// Writes JSON, which loadUserTemperaments also accepts. Positions outside the list are skipped,
// the others keep the order given, and when none is left no file is written.
bool QuilUtility::exportUserTemperaments(const std::vector<int>& positions, const std::filesystem::path& path,
                                         std::string* error) const {
    std::vector<const PitchTemperament*> chosen;
    for (int p : positions) {
        if (p >= 0 && p < static_cast<int>(m_user.size())) chosen.push_back(&m_user[size_t(p)]);
    }
    if (chosen.empty()) return fail(error, "no temperament to export");
    return ov::writeExportedFile(path, toJson(chosen).dump(2) + "\n", error);
}

}  // namespace QuilAudio
