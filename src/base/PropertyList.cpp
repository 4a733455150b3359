/*
 * Turns property lists into PlistValue trees and back, in an XML and a binary form. parsePlist
 * looks at the first eight bytes: input with the binary magic goes through checkBinaryStructure,
 * libplist and fromLibplist, and other input through XmlDocument and fromXml. plistBytes writes by
 * way of toXml or toLibplist. The helpers signal failure by their result and leave a message,
 * which the public functions pass on if the caller gave a place for it. A parsed tree is moved
 * into the caller's value last, so a failed read leaves that value as it was.
 */
#include "base/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "base/FileIO.h"
#include "base/NumberText.h"
#include "base/XmlDocument.h"

namespace ov {

// ---------------------------------------------------------------------------------------------------------------
// PlistValue

std::optional<std::int64_t> PlistValue::integer() const {
    // Takes a stored integer and nothing else: the real 3.0 or a boolean gives nullopt, so no
    // value is rounded on the way.
    if (const auto* value = std::get_if<std::int64_t>(&m_value)) return *value;
    return std::nullopt;
}

std::optional<double> PlistValue::real() const {
    // An integer also counts as a real, so a caller can read 2 as well as 2.0. Integers beyond
    // 2^53 may be rounded by the conversion.
    if (const auto* value = std::get_if<double>(&m_value)) return *value;
    if (const auto* value = std::get_if<std::int64_t>(&m_value)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<bool> PlistValue::boolean() const {
    // An integer also counts as a boolean, and a nonzero one is true. Reals and strings are not
    // converted.
    if (const auto* value = std::get_if<bool>(&m_value)) return *value;
    if (const auto* value = std::get_if<std::int64_t>(&m_value)) return *value != 0;
    return std::nullopt;
}

std::optional<PlistDate> PlistValue::date() const {
    if (const auto* value = std::get_if<PlistDate>(&m_value)) return *value;
    return std::nullopt;
}

// Shares the search with the overload below. Casting const away is harmless because that overload
// changes nothing, and the result is a pointer to const again.
const PlistValue* PlistValue::find(std::string_view key) const { return const_cast<PlistValue*>(this)->find(key); }

PlistValue* PlistValue::find(std::string_view key) {
    // A value that is not a dictionary gives null, just as a missing key does, and the getters
    // below turn both into their fallback. The search is linear and stops at the first entry with
    // the key.
    if (auto* entries = dictionary())
        for (auto& [name, value] : *entries)
            if (name == key) return &value;
    return nullptr;
}

std::string PlistValue::getString(std::string_view key, std::string_view fallback) const {
    const PlistValue* value = find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string(fallback);
}

std::int64_t PlistValue::getInteger(std::string_view key, std::int64_t fallback) const {
    const PlistValue* value = find(key);
    // A missing key and a value of another type both give the fallback. A key that holds the real
    // 3.0 therefore gives the fallback here, while getReal reads the integer 3 as 3.0.
    return value ? value->integer().value_or(fallback) : fallback;
}

double PlistValue::getReal(std::string_view key, double fallback) const {
    const PlistValue* value = find(key);
    return value ? value->real().value_or(fallback) : fallback;
}

bool PlistValue::getBool(std::string_view key, bool fallback) const {
    const PlistValue* value = find(key);
    return value ? value->boolean().value_or(fallback) : fallback;
}

PlistValue& PlistValue::set(std::string_view key, PlistValue value) {
    // Assigning in place keeps the entry's position and avoids a second entry with the same key,
    // which find() would never reach.
    if (PlistValue* existing = find(key)) return *existing = std::move(value);
    // A value of another type is discarded and becomes an empty dictionary, so calling set() on a
    // string loses the string. The next line relies on dictionary() no longer being null.
    if (!dictionary()) m_value = Dictionary{};
    return dictionary()->emplace_back(std::string(key), std::move(value)).second;
}

bool operator==(const PlistValue& a, const PlistValue& b) { return a.m_value == b.m_value; }

// ---------------------------------------------------------------------------------------------------------------
// Shared helpers

namespace {

// 11323 days of 86400 seconds lie between the starts of 1970 and 2001. Binary dates count from
// 2001, PlistDate from 1970.
constexpr double kUnixSecondsAt2001 = 978307200.0;
constexpr std::string_view kBinaryMagic = "bplist00";
// Years 1 to 9999, which the four-digit dates of the XML form can hold.
constexpr double kFirstXmlDate = -62135596800.0;
// The first second of year 10000, so the range excludes it: 253402300799.5 still fits and is
// written as the last second of 9999.
constexpr double kEndOfXmlDates = 253402300800.0;

void setError(std::string* error, std::string text) {
    // Callers may pass null when they don't want the message.
    if (error) *error = std::move(text);
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const PlistValue::Data& data) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Three bytes form one 24-bit group, with zeros for bytes past the end. The single byte
        // 0x41 gives n = 0x410000, whose first two six-bit pieces are both 16, so the text is
        // "QQ==".
        const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                                (i + 2 < data.size() ? data[i + 2] : 0);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < data.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

std::optional<PlistValue::Data> base64Decode(std::string_view text) {
    PlistValue::Data out;
    std::uint32_t accumulator = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        // Blanks are skipped wherever they stand, because base64 in an XML file is commonly broken
        // into indented lines.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        // The length of 64 leaves out the terminating NUL of kBase64, so a NUL in the text is
        // refused rather than found as a 65th digit. A digit after '=' is refused too.
        const char* position = std::char_traits<char>::find(kBase64, 64, c);
        if (!position || padding) return std::nullopt;
        // Bits already written out are shifted off the top in time, which does no harm: at most 12
        // bits are pending at once. For "QQ==" the accumulator reaches 0x410 with 12 bits, the
        // byte 0x41 is taken out, and the 4 bits left over are dropped at the end.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(position - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

/// The whole text as one number; a '+' sign is allowed.
template <typename T>
std::optional<T> exactNumber(std::string_view text) {
    // from_chars accepts neither leading blanks nor a '+', so both are taken off first. With "+-5"
    // the '+' stays, which makes the text fail instead of reading as -5.
    text = trimmed(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unlike the parse functions of NumberText.h, this one must use up the whole text: "12abc" is
    // refused, not read as 12.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> exactReal(std::string_view text) {
    // Other writers spell infinities "+infinity" or "-infinity", which from_chars also reads.
    return exactNumber<double>(text);
}

std::string dateText(double unixSeconds) {
    // Rounds down rather than toward zero, so that times before 1970 fall in the right second:
    // -0.5 becomes -1, which is 23:59:59 on the last day of 1969. The XML form drops fractions of
    // a second.
    const auto seconds = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm parts{};
    // Splits the time in UTC, as the 'Z' at the end of the text promises. toXml checks the range
    // first, which keeps the year within four digits.
    gmtime_r(&seconds, &parts);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

std::optional<PlistDate> parseDate(std::string_view text) {
    text = trimmed(text);
    int year, month, day, hour, minute, second;
    char zone = 0;
    const std::string copy(text);
    int consumed = 0;
    // The result of 7 counts the six numbers and the zone letter, as %n is not counted. Comparing
    // consumed with the size refuses text after the 'Z', and also an embedded NUL, where sscanf
    // would stop early.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second, &zone,
                    &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != copy.size())
        return std::nullopt;
    // %2d also reads a sign, as in "-1", hence the tests against negative values. Second 60 is let
    // through for leap seconds, and timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
        minute < 0 || second < 0)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC. mktime would shift the date by the local time zone.
    return PlistDate{static_cast<double>(timegm(&parts))};
}

// ---------------------------------------------------------------------------------------------------------------
// XML form, on the project's own XML layer (no network, no entities, locale-free numbers)

bool fromXml(const XmlNode& node, PlistValue& out, int depth, const PlistLimits& limits, std::size_t& count,
             std::string& error) {
    // The root value has depth 1, so a limit of 3 allows three nested levels. The test comes
    // before the recursion below, which uses the call stack.
    if (depth > limits.maxDepth) {
        error = "property list nested deeper than " + std::to_string(limits.maxDepth) + " levels";
        return false;
    }
    // The count is shared by the whole recursion, so the limit holds for the document and not for
    // one container. Keys of a dictionary are not counted here.
    if (++count > limits.maxValues) {
        error = "property list has more than " + std::to_string(limits.maxValues) + " values";
        return false;
    }
    const std::string& name = node.name();
    const auto bad = [&](const char* what) {
        error = "bad <" + name + "> in property list: " + what;
        return false;
    };
    if (name == "dict") {
        PlistValue::Dictionary entries;
        // Children come in pairs. key points to the key that still waits for its value and is null
        // when the next child must be a key. Two keys in a row fail, since the second is read as a
        // value and no value is called "key".
        const XmlNode* key = nullptr;
        for (const XmlNode& child : node.children()) {
            if (!key) {
                if (child.name() != "key") return bad("a value without a key");
                key = &child;
                continue;
            }
            PlistValue value;
            if (!fromXml(child, value, depth + 1, limits, count, error)) return false;
            // A repeated key keeps its first place and takes the last value, as set() does.
            const auto same = [key](const auto& entry) { return entry.first == key->text(); };
            if (const auto found = std::find_if(entries.begin(), entries.end(), same); found != entries.end())
                found->second = std::move(value);
            else
                entries.emplace_back(key->text(), std::move(value));
            key = nullptr;
        }
        // The children ran out halfway through a pair.
        if (key) return bad("a key without a value");
        out = PlistValue(std::move(entries));
    } else if (name == "array") {
        PlistValue::Array items;
        items.reserve(node.children().size());
        for (const XmlNode& child : node.children()) {
            // The item is built directly in its place in the array. If it fails, the whole array
            // is dropped and out is not touched.
            if (!fromXml(child, items.emplace_back(), depth + 1, limits, count, error)) return false;
        }
        out = PlistValue(std::move(items));
    } else if (!node.children().empty()) {
        // The two containers are dealt with above, so what remains must be a scalar, which holds
        // text alone.
        return bad("unexpected child elements");
    } else if (name == "string") {
        out = PlistValue(node.text());
    } else if (name == "integer") {
        const auto value = exactNumber<std::int64_t>(node.text());
        if (!value) return bad("not an integer");
        out = PlistValue(*value);
    } else if (name == "real") {
        const auto value = exactReal(node.text());
        if (!value) return bad("not a number");
        out = PlistValue(*value);
    } else if (name == "true" || name == "false") {
        out = PlistValue(name == "true");
    } else if (name == "data") {
        auto value = base64Decode(node.text());
        if (!value) return bad("not base64");
        out = PlistValue(std::move(*value));
    } else if (name == "date") {
        const auto value = parseDate(node.text());
        if (!value) return bad("not a date");
        out = PlistValue(*value);
    } else {
        error = "unknown element <" + name + "> in property list";
        return false;
    }
    return true;
}

bool parseXmlPlist(std::string_view bytes, PlistValue& value, const PlistLimits& limits, std::string& error) {
    XmlDocument document;
    // Has to be set before parseMemory, which is the call that reads the input.
    document.setMaxInputBytes(limits.maxBytes);
    if (!document.parseMemory(bytes)) {
        error = document.error();
        return false;
    }
    const XmlNode* root = document.rootNamed("plist");
    if (!root) {
        error = "not a property list: the root element is <" + document.root()->name() + ">";
        return false;
    }
    // Refuses an empty list as well as one with several values, and makes the front() below valid.
    if (root->children().size() != 1) {
        error = "a property list holds exactly one value";
        return false;
    }
    std::size_t count = 0;
    // Parsing goes into a local value, so an error deep in the tree doesn't leave the caller with
    // half a result.
    PlistValue parsed;
    if (!fromXml(root->children().front(), parsed, 1, limits, count, error)) return false;
    value = std::move(parsed);
    return true;
}

bool toXml(const PlistValue& value, XmlNode& node, int depth, std::string& error) {
    // Writing uses the default depth limit, since the caller passes none. A list read with a
    // larger limit may therefore be refused here.
    if (depth > PlistLimits{}.maxDepth) {
        error = "property list nested too deeply to write";
        return false;
    }
    switch (value.type()) {
        case PlistValue::Type::Dictionary:
            node.setName("dict");
            for (const auto& [key, item] : *value.dictionary()) {
                // XML has no way to express a NUL character, not even as a character reference, so
                // such text is refused instead of being written damaged.
                if (key.find('\0') != std::string::npos) {
                    error = "a property-list key holds a NUL character";
                    return false;
                }
                node.appendChild("key").setText(key);
                // "value" is a temporary element name, which the recursive call replaces with the
                // name that fits the item's type.
                if (!toXml(item, node.appendChild("value"), depth + 1, error)) return false;
            }
            break;
        case PlistValue::Type::Array:
            node.setName("array");
            for (const PlistValue& item : *value.array())
                if (!toXml(item, node.appendChild("value"), depth + 1, error)) return false;
            break;
        case PlistValue::Type::String:
            if (value.string()->find('\0') != std::string::npos) {
                error = "a property-list string holds a NUL character";
                return false;
            }
            node.setName("string");
            node.setText(*value.string());
            break;
        case PlistValue::Type::Integer:
            node.setName("integer");
            node.setText(numberText(*value.integer()));
            break;
        case PlistValue::Type::Real:
            node.setName("real");
            // The shortest exact text is written, so reading it back with exactReal gives the same
            // double.
            node.setText(numberText(*value.real()));
            break;
        case PlistValue::Type::Bool:
            node.setName(*value.boolean() ? "true" : "false");
            break;
        case PlistValue::Type::Data:
            node.setName("data");
            node.setText(base64Encode(*value.data()));
            break;
        case PlistValue::Type::Date:
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too.
            if (!(value.date()->unixSeconds >= kFirstXmlDate && value.date()->unixSeconds < kEndOfXmlDates)) {
                error = "a property-list date is out of range";
                return false;
            }
            node.setName("date");
            node.setText(dateText(value.date()->unixSeconds));
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Binary form, through libplist

struct PlistDeleter {
    // Freeing a node also frees the nodes below it, so owning the top of a tree is enough. plist_t
    // is a plain void pointer, which is why PlistPtr is a unique_ptr to void.
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::uint64_t bigEndian(const unsigned char* bytes, std::size_t size) {
    // The bytes 01 2C give 1 * 256 + 44 = 300. The size must be at most 8, or the leading bytes
    // would be shifted out.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

/// Where the parts of a binary property list lie, as its trailer says: the offset table, the size of its
/// entries and of object references, the number of objects and the top one.
struct BinaryLayout {
    const unsigned char* data = nullptr;
    std::size_t offsetSize = 0;
    std::size_t refSize = 0;
    std::uint64_t objectCount = 0;
    std::uint64_t top = 0;
    std::uint64_t tableOffset = 0;

    std::uint64_t offsetOf(std::uint64_t object) const {
        // The object number must be below objectCount; readBinaryLayout has checked that the table
        // holds that many entries. The offset it returns is still unchecked.
        return bigEndian(data + tableOffset + object * offsetSize, offsetSize);
    }
    /// The object named by the `index`th of the references that start at byte `first`.
    std::uint64_t reference(std::uint64_t first, std::uint64_t index) const {
        // Valid for ranges that binaryRefsOf has approved. The object number that comes back may
        // still be too large, and run() tests it.
        return bigEndian(data + first + index * refSize, refSize);
    }
};

/// Reads the trailer and checks that the offset table it names lies inside the file, before any offset is read.
bool readBinaryLayout(std::string_view bytes, const PlistLimits& limits, BinaryLayout& layout, std::string& error) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    constexpr std::size_t kTrailer = 32;
    // The smallest size that holds both the magic and the trailer is 8 + 32 = 40 bytes. Without
    // this test the trailer pointer could lie before the data.
    if (size < kBinaryMagic.size() + kTrailer) {
        error = "binary property list is truncated";
        return false;
    }
    const unsigned char* trailer = data + size - kTrailer;
    const std::size_t offsetSize = trailer[6];
    const std::size_t refSize = trailer[7];
    const std::uint64_t objectCount = bigEndian(trailer + 8, 8);
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
    const std::size_t tableEnd = size - kTrailer;
    // Besides refusing large files early, this bounds the two arrays that BinaryGraphWalk
    // allocates with one element per object.
    if (objectCount > limits.maxValues) {
        error = "property list has more than " + std::to_string(limits.maxValues) + " values";
        return false;
    }
    // The order matters: offsetSize is known to be nonzero before the division, and tableOffset to
    // be no larger than tableEnd before the subtraction. Dividing instead of multiplying avoids
    // overflow with a huge objectCount. In a file of 100 bytes tableEnd is 68, so a table at 60
    // with one-byte entries holds at most 8 objects.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0 || top >= objectCount ||
        tableOffset < kBinaryMagic.size() || tableOffset > tableEnd ||
        objectCount > (tableEnd - tableOffset) / offsetSize) {
        error = "binary property list has a damaged trailer";
        return false;
    }
    layout = {data, offsetSize, refSize, objectCount, top, tableOffset};
    return true;
}

/// Children of a container object, as a range of references; empty for scalars.
struct BinaryRefs {
    std::uint64_t first = 0;  // byte offset of the first reference
    std::uint64_t count = 0;
};

/// Finds the references of an object, checking that the object and all its references lie before the offset
/// table. False for an object that is damaged.
bool binaryRefsOf(const BinaryLayout& layout, std::uint64_t object, BinaryRefs& refs) {
    const unsigned char* data = layout.data;
    const std::uint64_t tableOffset = layout.tableOffset;
    const std::uint64_t offset = layout.offsetOf(object);
    // Objects lie between the magic and the offset table. The test also makes the read of the
    // object's first byte valid.
    if (offset < kBinaryMagic.size() || offset >= tableOffset) return false;
    // The high half of the first byte gives the kind of object, the low half a small count.
    const unsigned kind = data[offset] >> 4;
    std::uint64_t count = data[offset] & 0x0F;
    std::uint64_t position = offset + 1;
    // Kinds other than these three hold no references, so for the walk they are leaves.
    if (kind != 0xA && kind != 0xC && kind != 0xD) {
        refs = {};
        return true;
    }
    // A low half of 15 means that the real count follows as an integer object, whose own low half
    // is the power of two of its size. The bytes AF 10 14 are an array of 20: 0x10 announces 1 <<
    // 0 = 1 byte, that byte is 0x14, and the references start after it.
    if (count == 0x0F) {
        if (position >= tableOffset || (data[position] >> 4) != 0x1) return false;
        const std::size_t intSize = std::size_t{1} << (data[position] & 0x0F);
        if (intSize > 8 || position + 1 + intSize > tableOffset) return false;
        count = bigEndian(data + position + 1, intSize);
        position += 1 + intSize;
    }
    // A dictionary has a reference for each key and another for each value.
    const std::uint64_t refCount = kind == 0xD ? count * 2 : count;
    // The first test rejects the counts for which doubling could have overflowed. position is at
    // most tableOffset here, so the subtraction can't wrap around.
    if (count > tableOffset || refCount > (tableOffset - position) / layout.refSize) return false;
    refs = {position, refCount};
    return true;
}

/// A depth-first walk of the object graph from the top object, on a stack of its own. Each object is entered
/// once; the values under it, itself included, are summed when its last child is done.
class BinaryGraphWalk {
public:
    BinaryGraphWalk(const BinaryLayout& layout, const PlistLimits& limits, std::string& error)
        : m_layout(layout),
          m_limits(limits),
          m_error(error),
          m_state(layout.objectCount, State::New),
          m_expanded(layout.objectCount, 0) {}

    bool run() {
        // readBinaryLayout has made sure that the top object exists.
        if (!open(m_layout.top)) return false;
        while (!m_stack.empty()) {
            Frame& frame = m_stack.back();
            // Leaves have no references, so they are closed on the round after they are opened,
            // with a total of 1.
            if (frame.next == frame.refs.count) {
                if (!close(frame)) return false;
                continue;
            }
            const std::uint64_t child = m_layout.reference(frame.refs.first, frame.next);
            // Must happen before open(), which pushes onto m_stack and may move the frames,
            // leaving this reference dangling.
            ++frame.next;
            // The number comes straight from the file and is used as an index into m_state by
            // open().
            if (child >= m_layout.objectCount) {
                m_error = "binary property list refers to a missing object";
                return false;
            }
            if (!open(child)) return false;
        }
        return true;
    }

private:
    // Open objects are those on the stack, the ancestors of the current one. Done objects have
    // their final total in m_expanded.
    enum class State : std::uint8_t { New, Open, Done };
    struct Frame {
        std::uint64_t object;
        BinaryRefs refs;
        // Index of the next reference to follow; when it reaches refs.count, the object can be
        // closed.
        std::uint64_t next;
    };

    /// Enters an object not seen yet; one that is still open on the stack is a cycle.
    bool open(std::uint64_t object) {
        if (m_state[object] == State::Open) {
            m_error = "binary property list refers to itself";
            return false;
        }
        // A shared object is not walked again: its total is already known, and close() adds it
        // once for each reference to it. This keeps the walk's work in proportion to the file,
        // however often objects are shared.
        if (m_state[object] == State::Done) return true;
        BinaryRefs refs;
        if (!binaryRefsOf(m_layout, object, refs)) {
            m_error = "binary property list has a damaged object";
            return false;
        }
        // The stack still lacks the new object, so with a limit of 3 objects are entered at sizes
        // 0, 1 and 2, the same three levels that fromXml allows.
        if (m_stack.size() >= static_cast<std::size_t>(m_limits.maxDepth)) {
            m_error = "property list nested deeper than " + std::to_string(m_limits.maxDepth) + " levels";
            return false;
        }
        m_state[object] = State::Open;
        m_stack.push_back({object, refs, 0});
        return true;
    }

    /// Leaves an object whose children are all done, with the count of the values it expands to.
    bool close(const Frame& frame) {
        // Each child is Done by now, so its total is final. In a chain of arrays that each name
        // the next one twice, the totals run 1, 3, 7, 15: they double with each level although the
        // file grows by one small object. Dictionary keys are counted too, as they are objects of
        // their own.
        std::uint64_t total = 1;
        for (std::uint64_t i = 0; i < frame.refs.count; ++i)
            total += m_expanded[m_layout.reference(frame.refs.first, i)];
        if (total > m_limits.maxValues) {
            m_error = "property list has more than " + std::to_string(m_limits.maxValues) + " values";
            return false;
        }
        // frame refers to the top of the stack, so it has to be used up before pop_back() destroys
        // it.
        m_expanded[frame.object] = total;
        m_state[frame.object] = State::Done;
        m_stack.pop_back();
        return true;
    }

    // The layout, limits and message are held by reference and must outlive the walk, as they do
    // in checkBinaryStructure.
    const BinaryLayout& m_layout;
    const PlistLimits& m_limits;
    std::string& m_error;
    std::vector<State> m_state;
    std::vector<std::uint64_t> m_expanded;  // values under each object, itself included
    std::vector<Frame> m_stack;
};

/// Walks the object graph of a binary property list without building it, because the library recurses once a
/// level and copies shared objects: deep nesting would overflow the stack and a chain of shared references would
/// expand exponentially. Checks the offsets it follows, refuses cycles, and bounds depth and expanded size.
bool checkBinaryStructure(std::string_view bytes, const PlistLimits& limits, std::string& error) {
    BinaryLayout layout;
    if (!readBinaryLayout(bytes, limits, layout, error)) return false;
    return BinaryGraphWalk(layout, limits, error).run();
}

bool fromLibplist(plist_t node, PlistValue& out, std::string& error) {
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            PlistValue::Dictionary entries;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            for (;;) {
                // The library allocates a copy of the key for each entry, which has to be freed
                // here. The iterator is allocated as well and is freed on both ways out of the
                // loop.
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                // A null item marks the end of the dictionary.
                if (!item) {
                    std::free(key);
                    break;
                }
                std::string name = key ? key : "";
                // Freed before the recursive call, so that its failure leaves the iterator as the
                // one thing to clean up.
                std::free(key);
                PlistValue value;
                if (!fromLibplist(item, value, error)) {
                    std::free(iterator);
                    return false;
                }
                entries.emplace_back(std::move(name), std::move(value));
            }
            std::free(iterator);
            out = PlistValue(std::move(entries));
            return true;
        }
        case PLIST_ARRAY: {
            PlistValue::Array items;
            const std::uint32_t size = plist_array_get_size(node);
            items.reserve(size);
            for (std::uint32_t i = 0; i < size; ++i)
                if (!fromLibplist(plist_array_get_item(node, i), items.emplace_back(), error)) return false;
            out = PlistValue(std::move(items));
            return true;
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // The length comes from the library, so the text is not cut at a NUL. The string is a
            // copy and stays valid after the node is freed.
            out = PlistValue(std::string(text ? text : "", text ? length : 0));
            return true;
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            out = PlistValue(static_cast<std::int64_t>(value));
            return true;
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            out = PlistValue(value);
            return true;
        }
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            out = PlistValue(value != 0);
            return true;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
            out = PlistValue(bytes ? PlistValue::Data(bytes, bytes + length) : PlistValue::Data{});
            return true;
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // Moves the date from the 2001 origin to the 1970 one: 1 second and 500000
            // microseconds become 978307201.5.
            out = PlistValue(PlistDate{kUnixSecondsAt2001 + seconds + microseconds / 1e6});
            return true;
        }
        default:
            // Reached, for example, by UID nodes, which keyed archives contain and PlistValue has
            // no type for.
            error = "property list holds a value of an unsupported type";
            return false;
    }
}

plist_t toLibplist(const PlistValue& value, int depth, std::string& error) {
    // The same default depth limit as in toXml. A null result means failure, and a node that is
    // returned belongs to the caller.
    if (depth > PlistLimits{}.maxDepth) {
        error = "property list nested too deeply to write";
        return nullptr;
    }
    switch (value.type()) {
        case PlistValue::Type::Dictionary: {
            // Owned by a PlistPtr while it is being filled, so an item that fails frees the
            // dictionary with the children already added. release() hands it to the caller on
            // success.
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : *value.dictionary()) {
                // The library takes keys as C strings and would cut them at the NUL, which could
                // make two different keys the same.
                if (key.find('\0') != std::string::npos) {
                    error = "a property-list key holds a NUL character";
                    return nullptr;
                }
                plist_t child = toLibplist(item, depth + 1, error);
                if (!child) return nullptr;
                // The dictionary takes over the child, so it must not be freed separately.
                // Appending to an array below works the same way.
                plist_dict_set_item(dict.get(), key.c_str(), child);
            }
            return dict.release();
        }
        case PlistValue::Type::Array: {
            PlistPtr array(plist_new_array());
            for (const PlistValue& item : *value.array()) {
                plist_t child = toLibplist(item, depth + 1, error);
                if (!child) return nullptr;
                plist_array_append_item(array.get(), child);
            }
            return array.release();
        }
        case PlistValue::Type::String:
            if (value.string()->find('\0') != std::string::npos) {
                error = "a property-list string holds a NUL character";
                return nullptr;
            }
            return plist_new_string(value.string()->c_str());
        case PlistValue::Type::Integer:
            return plist_new_uint(static_cast<std::uint64_t>(*value.integer()));
        case PlistValue::Type::Real:
            return plist_new_real(*value.real());
        case PlistValue::Type::Bool:
            return plist_new_bool(*value.boolean() ? 1 : 0);
        case PlistValue::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(value.data()->data()), value.data()->size());
        case PlistValue::Type::Date: {
            const double since2001 = value.date()->unixSeconds - kUnixSecondsAt2001;
            // The library reads dates before 2001 back without their sign of the fraction: keep those whole.
            const double seconds = since2001 < 0 ? std::round(since2001) : std::floor(since2001);
            // Seconds go into 32 bits, which reach about 68 years to either side of 2001. The
            // negated form also refuses NaN, and the test must come before the casts below.
            if (!(seconds >= INT32_MIN && seconds <= INT32_MAX)) {
                error = "a property-list date is out of range";
                return nullptr;
            }
            auto microseconds = static_cast<std::int32_t>(std::lround((since2001 - seconds) * 1e6));
            auto whole = static_cast<std::int32_t>(seconds);
            // Rounding can fill up a whole second: 5.9999999 splits into 5 and 999999.9
            // microseconds, which round to 1000000, so the date becomes 6 and 0.
            if (microseconds == 1'000'000 && whole < INT32_MAX) {
                ++whole;
                microseconds = 0;
            }
            return plist_new_date(whole, microseconds);
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Reading and writing

bool parsePlist(std::string_view bytes, PlistValue& value, std::string* error, const PlistLimits& limits) {
    std::string message;
    // Checked before the format is looked at, so the limit holds for both forms and no parsing
    // starts on oversized input.
    if (bytes.size() > limits.maxBytes) {
        setError(error, "property list of " + std::to_string(bytes.size()) + " bytes is larger than the limit of " +
                            std::to_string(limits.maxBytes) + " bytes");
        return false;
    }
    // substr shortens itself to the input, so text of fewer than eight bytes simply doesn't match
    // and is tried as XML.
    if (bytes.substr(0, kBinaryMagic.size()) != kBinaryMagic) {
        if (!parseXmlPlist(bytes, value, limits, message)) {
            setError(error, message);
            return false;
        }
        return true;
    }
    // Has to run before plist_from_bin, which would otherwise meet cycles, deep nesting or heavy
    // sharing while it builds its tree.
    if (!checkBinaryStructure(bytes, limits, message)) {
        setError(error, message);
        return false;
    }
    plist_t parsedNode = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsedNode);
    // Takes over the tree right away, so each return below frees it. fromLibplist copies strings
    // and data, so the result doesn't depend on it.
    PlistPtr parsed(parsedNode);
    if (!parsed) {
        setError(error, "not a valid binary property list");
        return false;
    }
    PlistValue result;
    if (!fromLibplist(parsed.get(), result, message)) {
        setError(error, message);
        return false;
    }
    value = std::move(result);
    return true;
}

bool loadPlist(const std::filesystem::path& path, PlistValue& value, std::string* error, const PlistLimits& limits) {
    std::string bytes;
    if (!readFile(path, bytes, error, limits.maxBytes)) return false;
    std::string message;
    if (!parsePlist(bytes, value, &message, limits)) {
        // Parse messages don't know the file, so the path is put in front here. On a failed read,
        // readFile has been given error directly.
        setError(error, path.string() + ": " + message);
        return false;
    }
    return true;
}

std::string plistBytes(const PlistValue& value, PlistFormat format, std::string* error) {
    std::string message;
    if (format == PlistFormat::Xml) {
        // The value goes under a root element "plist", where parseXmlPlist expects exactly one
        // child.
        XmlNode root("plist");
        root.setString("version", "1.0");
        if (!toXml(value, root.appendChild("value"), 1, message)) {
            setError(error, message);
            // An empty string stands for failure. It can't be mistaken for a result, as a written
            // list has at least a root element or a trailer.
            return {};
        }
        return XmlDocument(std::move(root)).toString();
    }
    PlistPtr node(toLibplist(value, 1, message));
    if (!node) {
        setError(error, message);
        return {};
    }
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node.get(), &bytes, &length);
    if (!bytes) {
        setError(error, "can't write the binary property list");
        return {};
    }
    // Built with the length because binary output contains NUL bytes. The library's buffer is
    // freed once it is copied.
    std::string result(bytes, length);
    plist_to_bin_free(bytes);
    return result;
}

bool savePlist(const std::filesystem::path& path, const PlistValue& value, PlistFormat format, std::string* error) {
    // The bytes are made in full before the file is touched, so a value that can't be written
    // leaves an existing file alone. plistBytes has already filled in the message in that case.
    const std::string bytes = plistBytes(value, format, error);
    if (bytes.empty()) return false;
    return writeFileAtomically(path, bytes, error);
}

}  // namespace ov
