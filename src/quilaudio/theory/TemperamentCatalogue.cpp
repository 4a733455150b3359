// The temperament catalogue of QuilUtility: selection, user temperaments and their files.

#include <plist/plist.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/FileIO.h"
#include "base/XmlDocument.h"
#include "quilaudio/theory/QuilUtility.h"

namespace QuilAudio {

namespace {

// Offsets beyond an octave either way are no temperament; a file holding them is refused.
constexpr double kMaxOffsetSemitones = 12.0;
// A user list larger than this is no hand-made catalogue either.
constexpr size_t kMaxUserTemperaments = 10000;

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

bool checkEntries(const std::vector<Entry>& entries, std::vector<PitchTemperament>& out, std::string* error) {
    if (entries.size() > kMaxUserTemperaments) return fail(error, "too many temperaments");
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::string where = "temperament " + std::to_string(i + 1);
        if (e.name.empty()) return fail(error, where + " has no name");
        if (e.intervals.size() != 12) return fail(error, where + " does not have 12 intervals");
        PitchTemperament t;
        t.name = e.name;
        t.shortname = e.shortname.empty() ? e.name.substr(0, 4) : e.shortname;
        for (size_t k = 0; k < 12; ++k) {
            const double v = e.intervals[k];
            if (!std::isfinite(v) || std::fabs(v) > kMaxOffsetSemitones) {
                return fail(error, where + " has an interval out of range");
            }
            t.intervals[k] = static_cast<float>(v);
        }
        out.push_back(std::move(t));
    }
    return true;
}

bool parseJson(std::string_view text, std::vector<Entry>& entries, std::string* error) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return fail(error, "not a JSON document");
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
            e.intervals.push_back(v.get<double>());
        }
        entries.push_back(std::move(e));
    }
    return true;
}

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<std::string> plistString(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* s = nullptr;
    plist_get_string_val(node, &s);
    if (!s) return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
}

std::optional<double> plistNumber(plist_t node) {
    if (!node) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        case PLIST_UINT: {
            // Integers are stored unsigned; a negative one comes back as its two's complement.
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return static_cast<double>(static_cast<int64_t>(v));
        }
        default:
            return std::nullopt;
    }
}

/// One value of an XML property list as the entries need it.
std::optional<double> xmlPlistNumber(const ov::XmlNode& node) {
    if (node.name() != "real" && node.name() != "integer") return std::nullopt;
    // The whole text must be the number, read in the C locale (the library's own reader follows the process
    // locale and reads "0.25" as 0 under a decimal comma).
    std::string_view t = node.text();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    double v = 0;
    const char* first = t.data();
    if (!t.empty() && t.front() == '+') ++first;
    const auto res = std::from_chars(first, t.data() + t.size(), v);
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

/// The value that follows <key>name</key> in a <dict>, or null.
const ov::XmlNode* xmlPlistValue(const ov::XmlNode& dict, std::string_view key) {
    const auto& kids = dict.children();
    for (auto it = kids.begin(); it != kids.end(); ++it) {
        if (it->name() == "key" && it->text() == key) {
            auto next = std::next(it);
            return next == kids.end() ? nullptr : &*next;
        }
    }
    return nullptr;
}

bool parseXmlPlist(std::string_view text, std::vector<Entry>& entries, std::string* error) {
    ov::XmlDocument doc;
    if (!doc.parseMemory(text)) return fail(error, "not a property list: " + doc.error());
    const ov::XmlNode* root = doc.rootNamed("plist");
    const ov::XmlNode* dict = root ? root->findChild("dict") : nullptr;
    const ov::XmlNode* list = dict ? xmlPlistValue(*dict, "temperaments") : nullptr;
    if (!list || list->name() != "array") return fail(error, "no \"temperaments\" list");
    for (const ov::XmlNode& item : list->children()) {
        if (item.name() != "dict") return fail(error, "a temperament is not a dictionary");
        Entry e;
        const ov::XmlNode* name = xmlPlistValue(item, "name");
        if (!name || name->name() != "string") return fail(error, "a temperament has no name");
        e.name = name->text();
        if (const ov::XmlNode* sn = xmlPlistValue(item, "shortname")) {
            if (sn->name() != "string") return fail(error, "a short name is not text");
            e.shortname = sn->text();
        }
        const ov::XmlNode* iv = xmlPlistValue(item, "intervals");
        if (!iv || iv->name() != "array") return fail(error, "a temperament has no intervals");
        for (const ov::XmlNode& v : iv->children()) {
            auto number = xmlPlistNumber(v);
            if (!number) return fail(error, "an interval is not a number");
            e.intervals.push_back(*number);
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool parseBinaryPlist(std::string_view text, std::vector<Entry>& entries, std::string* error) {
    if (text.size() > UINT32_MAX) return fail(error, "file too large");
    plist_t raw = nullptr;
    plist_from_bin(text.data(), static_cast<uint32_t>(text.size()), &raw);
    PlistPtr root(raw);
    if (!raw) return fail(error, "not a property list");
    plist_t list = nullptr;
    if (plist_get_node_type(raw) == PLIST_DICT) list = plist_dict_get_item(raw, "temperaments");
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return fail(error, "no \"temperaments\" list");
    const uint32_t n = plist_array_get_size(list);
    for (uint32_t i = 0; i < n; ++i) {
        plist_t item = plist_array_get_item(list, i);
        if (!item || plist_get_node_type(item) != PLIST_DICT) return fail(error, "a temperament is not a dictionary");
        Entry e;
        auto name = plistString(plist_dict_get_item(item, "name"));
        if (!name) return fail(error, "a temperament has no name");
        e.name = *name;
        if (plist_t sn = plist_dict_get_item(item, "shortname")) {
            auto s = plistString(sn);
            if (!s) return fail(error, "a short name is not text");
            e.shortname = *s;
        }
        plist_t iv = plist_dict_get_item(item, "intervals");
        if (!iv || plist_get_node_type(iv) != PLIST_ARRAY) return fail(error, "a temperament has no intervals");
        const uint32_t m = plist_array_get_size(iv);
        for (uint32_t k = 0; k < m; ++k) {
            auto v = plistNumber(plist_array_get_item(iv, k));
            if (!v) return fail(error, "an interval is not a number");
            e.intervals.push_back(*v);
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool parsePlist(std::string_view text, std::vector<Entry>& entries, std::string* error) {
    static constexpr std::string_view kBinaryMagic = "bplist00";
    if (text.substr(0, kBinaryMagic.size()) == kBinaryMagic) return parseBinaryPlist(text, entries, error);
    return parseXmlPlist(text, entries, error);
}

bool looksLikeJson(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{' || c == '[';
    }
    return false;
}

nlohmann::ordered_json toJson(const std::vector<const PitchTemperament*>& list) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const PitchTemperament* t : list) {
        nlohmann::ordered_json item;
        item["name"] = t->name;
        item["shortname"] = t->shortname;
        nlohmann::ordered_json iv = nlohmann::ordered_json::array();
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

void QuilUtility::publishCurrent() {
    Current c;
    c.active = m_hasCurrent;
    for (int i = 0; i < 12; ++i)
        c.intervals[i] = m_hasCurrent ? m_current.intervals[size_t(i)] : 0.0f;
    // A temperament with an anchor of its own lies on that note whatever root the caller passes.
    c.anchor = m_hasCurrent ? m_current.anchor : -1;
    m_published.publish(c);
}

float QuilUtility::applyTemperament(float note, float root) const {
    const Current c = m_published.read();
    if (!c.active || !std::isfinite(note)) return note;
    const long rounded = std::lround(note);
    const long base = c.anchor >= 0 ? c.anchor : (std::isfinite(root) ? std::lround(root) : 0);
    const int pc = pitchClass(static_cast<int>((rounded - base) % 12));
    return static_cast<float>(rounded) + c.intervals[pc];
}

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

bool QuilUtility::removeUserTemperament(std::string_view name) {
    for (auto it = m_user.begin(); it != m_user.end(); ++it) {
        if (it->name == name) {
            m_user.erase(it);
            return true;
        }
    }
    return false;
}

void QuilUtility::removeUserTemperaments(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions) {
        if (p >= 0 && p < static_cast<int>(m_user.size())) m_user.erase(m_user.begin() + p);
    }
}

bool QuilUtility::loadUserTemperaments(const std::filesystem::path& path, bool append, std::string* error) {
    std::string text;
    if (!ov::readFile(path, text, error)) return false;
    std::vector<Entry> entries;
    const bool parsed = looksLikeJson(text) ? parseJson(text, entries, error) : parsePlist(text, entries, error);
    if (!parsed) return false;
    std::vector<PitchTemperament> read;
    if (!checkEntries(entries, read, error)) return false;

    std::vector<PitchTemperament> result = append ? m_user : std::vector<PitchTemperament>{};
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
    return true;
}

bool QuilUtility::storeUserTemperaments(const std::filesystem::path& path, std::string* error) const {
    PlistPtr root(plist_new_dict());
    plist_t list = plist_new_array();
    for (const auto& t : m_user) {
        plist_t item = plist_new_dict();
        plist_dict_set_item(item, "name", plist_new_string(t.name.c_str()));
        plist_dict_set_item(item, "shortname", plist_new_string(t.shortname.c_str()));
        plist_t iv = plist_new_array();
        for (float v : t.intervals)
            plist_array_append_item(iv, plist_new_real(static_cast<double>(v)));
        plist_dict_set_item(item, "intervals", iv);
        plist_array_append_item(list, item);
    }
    plist_dict_set_item(root.get(), "temperaments", list);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return fail(error, "could not write the property list");
    const std::string text(xml, length);
    plist_to_xml_free(xml);
    return ov::writeFileAtomically(path, text, error);
}

bool QuilUtility::exportUserTemperaments(const std::vector<int>& positions, const std::filesystem::path& path,
                                         std::string* error) const {
    std::vector<const PitchTemperament*> chosen;
    for (int p : positions) {
        if (p >= 0 && p < static_cast<int>(m_user.size())) chosen.push_back(&m_user[size_t(p)]);
    }
    if (chosen.empty()) return fail(error, "no temperament to export");
    return ov::writeFileAtomically(path, toJson(chosen).dump(2) + "\n", error);
}

}  // namespace QuilAudio
