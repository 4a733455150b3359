/*
 * Holds a scale as a rising list of cents, snaps notes to it and converts it to and from XML
 * attributes. The setters check a list before storing it and keep the descending form in step:
 * derived from the ascending one unless the scale has its own. The ascending list has to be set
 * first, because a descending list is checked against its length and period. Reading goes through
 * the same setters, so a stored scale must meet the same rules.
 */
#include "quilaudio/theory/ScaleInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/XmlDocument.h"

namespace QuilAudio {

namespace {

// Accepts at least two values, the first exactly 0 and each later one finite and above the one
// before. Duplicates are refused, and the last value is therefore always above 0.
bool isValidAscending(const std::vector<float>& cents) {
    if (cents.size() < 2 || cents.front() != 0.0f) return false;
    for (size_t i = 1; i < cents.size(); ++i) {
        if (!std::isfinite(cents[i]) || cents[i] <= cents[i - 1]) return false;
    }
    return true;
}

// Mirrors the list, giving distances measured down from the top: 0 200 400 500 700 900 1100 1200
// becomes 0 100 300 500 700 800 1000 1200. The result has the same length, starts at 0 and ends on
// the same period. An empty list stays empty.
std::vector<float> derivedDescending(const std::vector<float>& up) {
    std::vector<float> down(up.size());
    const size_t n = up.size();
    for (size_t j = 0; j < n; ++j)
        down[j] = up[n - 1] - up[n - 1 - j];
    return down;
}

}  // namespace

bool ScaleInfo::setAscending(std::vector<float> cents) {
    if (!isValidAscending(cents)) return false;
    // The comparison must come before the list is moved away. Only length and period are compared,
    // so a descending form of its own survives when just the inner steps change.
    if (m_ownDescending && (m_descending.size() != cents.size() || m_descending.back() != cents.back())) {
        // A descending form of its own no longer fits the new list: fall back to the derived one.
        m_ownDescending = false;
    }
    m_ascending = std::move(cents);
    if (!m_ownDescending) m_descending = derivedDescending(m_ascending);
    return true;
}

// An empty list is a request for the derived form, not an error. Anything else needs the length
// and the exact period of the ascending list; on refusal the old form stays.
bool ScaleInfo::setDescending(std::vector<float> cents) {
    if (cents.empty()) {
        deriveDescending();
        return true;
    }
    if (cents.size() != m_ascending.size() || !isValidAscending(cents) || cents.back() != period()) return false;
    m_descending = std::move(cents);
    m_ownDescending = true;
    return true;
}

void ScaleInfo::deriveDescending() {
    m_descending = derivedDescending(m_ascending);
    m_ownDescending = false;
}

// Root and note are in semitones, the steps in cents; only the ascending list is used. In the
// major scale on 60, note 58.9 is -110 cents: q is -1, r is 1090, the nearest step is 1100, and
// the result is 60 - 12 + 11 = 59.
float ScaleInfo::nearestScaleNote(float root, float note) const {
    const float p = period();
    // Without steps or with a period of 0 there is no scale to snap to (and the division below would fail).
    if (m_ascending.empty() || !(p > 0.0f)) return note;
    const float c = (note - root) * 100.0f;
    const float q = std::floor(c / p);
    float r = c - q * p;
    if (r < 0.0f) r = 0.0f;  // rounding can leave a hair below 0
    float best = 100000.0f;
    // If the distance never starts to grow, the nearest step is the last one, the period itself:
    // 1190 cents in the major scale goes up to 1200.
    size_t chosen = m_ascending.size() - 1;
    for (size_t i = 0; i < m_ascending.size(); ++i) {
        const float d = std::fabs(r - m_ascending[i]);
        // As the steps rise, the distance shrinks and then grows, so the first growth means the
        // step before was nearest. The strict comparison sends ties upwards: 100 cents between 0
        // and 200 goes to 200.
        if (d > best) {
            chosen = i - 1;
            break;
        }
        best = d;
    }
    return root + q * p * 0.01f + m_ascending[chosen] * 0.01f;
}

ScaleInfo ScaleInfo::fromSemitones(std::string name, const std::vector<int>& semitones, std::string category) {
    // The set sorts, drops duplicates and always holds the root. With 12 folded to 0, the input
    // {12, 14, 7} gives 0 200 700 1200, and -1 counts as 11.
    std::set<int> classes{0};
    for (int s : semitones)
        classes.insert(((s % 12) + 12) % 12);
    ScaleInfo scale;
    scale.m_name = std::move(name);
    scale.m_category = std::move(category);
    std::vector<float> cents;
    for (int c : classes)
        cents.push_back(static_cast<float>(c * 100));
    cents.push_back(1200.0f);
    // The list starts at 0, rises through at most 1100 and ends at 1200, so setAscending() can't
    // refuse it.
    scale.setAscending(std::move(cents));
    return scale;
}

const ScaleInfo& ScaleInfo::defaultScale() {
    // Built once on first use, with initialisation that is safe between threads, and valid until
    // the program ends.
    static const ScaleInfo major = fromSemitones("Major", {0, 2, 4, 5, 7, 9, 11});
    return major;
}

std::string centsListText(const std::vector<float>& cents) {
    std::string out;
    for (size_t i = 0; i < cents.size(); ++i) {
        if (i) out += ' ';
        // Four decimals hold every value a float of a few thousand cents carries; trailing zeros go.
        char buf[64];
        // Unlike printf, to_chars ignores the locale, so the decimal separator is always a point
        // and can't be mistaken for the comma that parseCentsList() takes as a separator.
        const auto res =
            std::to_chars(buf, buf + sizeof buf, static_cast<double>(cents[i]), std::chars_format::fixed, 4);
        std::string_view v(buf, static_cast<size_t>(res.ptr - buf));
        // Zeros are cut only after a point, so "1200.0000" becomes "1200" and not "12".
        if (v.find('.') != std::string_view::npos) {
            while (v.back() == '0')
                v.remove_suffix(1);
            if (v.back() == '.') v.remove_suffix(1);
        }
        // A tiny negative value rounds to "-0.0000" and would be left as "-0".
        if (v == "-0") v = "0";
        out += v;
    }
    return out;
}

// Runs of blanks and commas count as one separator, so "0, 200,,1200" gives three values. Text
// without any value gives an empty list, not a failure; one bad item refuses the whole text.
std::optional<std::vector<float>> parseCentsList(std::string_view text) {
    std::vector<float> out;
    size_t i = 0;
    auto isSep = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ','; };
    while (i < text.size()) {
        while (i < text.size() && isSep(text[i]))
            ++i;
        if (i >= text.size()) break;
        size_t j = i;
        while (j < text.size() && !isSep(text[j]))
            ++j;
        std::string_view item = text.substr(i, j - i);
        // from_chars doesn't accept a leading plus sign.
        if (!item.empty() && item.front() == '+') item.remove_prefix(1);
        double v = 0;
        const auto res = std::from_chars(item.data(), item.data() + item.size(), v);
        // The whole item has to be used up, which refuses "100c". The check for finite values is
        // needed because from_chars reads "inf" and "nan" as numbers.
        if (res.ec != std::errc() || res.ptr != item.data() + item.size() || !std::isfinite(v)) return std::nullopt;
        out.push_back(static_cast<float>(v));
        i = j;
    }
    return out;
}

void writeScaleAttributes(const ScaleInfo& scale, ov::XmlNode& n) {
    n.setString("name", scale.m_name);
    if (!scale.m_category.empty()) n.setString("category", scale.m_category);
    if (!scale.m_description.empty()) n.setString("description", scale.m_description);
    n.setString("ascending", centsListText(scale.m_ascending));
    // Written only for a form of its own; without the attribute, reading derives it again.
    if (scale.m_ownDescending) n.setString("descending", centsListText(scale.m_descending));
}

bool readScaleAttributes(const ov::XmlNode& n, ScaleInfo& scale, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // Everything is gathered in a fresh scale and moved over at the end, so a failure leaves the
    // caller's scale as it was. The user flag isn't among the attributes and is carried over from
    // the caller's scale.
    ScaleInfo s;
    s.m_isUser = scale.m_isUser;
    s.m_name = n.getString("name");
    s.m_category = n.getString("category");
    s.m_description = n.getString("description");
    if (s.m_name.empty()) return fail("a scale without a name");
    auto up = parseCentsList(n.getString("ascending"));
    if (!up || !s.setAscending(std::move(*up))) {
        return fail(s.m_name + ": the ascending list is not 0 followed by rising cents");
    }
    // Has to follow the ascending list, which it is checked against. An attribute that is present
    // but empty parses to an empty list and selects the derived form.
    if (n.hasAttribute("descending")) {
        auto down = parseCentsList(n.getString("descending"));
        if (!down || !s.setDescending(std::move(*down))) {
            return fail(s.m_name + ": the descending list does not fit the ascending one");
        }
    }
    scale = std::move(s);
    return true;
}

}  // namespace QuilAudio
