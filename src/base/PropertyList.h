#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

/// A point in time as property lists hold it, in seconds since 1970-01-01 00:00 UTC.
struct PlistDate {
    double unixSeconds = 0.0;
    friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

/// One value of a property list: a dictionary (keys in the order they were added or read), an array, a UTF-8
/// string, an integer, a real, a boolean, binary data or a date. A plain value type; copying copies the tree.
class PlistValue {
public:
    enum class Type { Dictionary, Array, String, Integer, Real, Bool, Data, Date };
    using Dictionary = std::vector<std::pair<std::string, PlistValue>>;
    using Array = std::vector<PlistValue>;
    using Data = std::vector<std::uint8_t>;

    /// An empty dictionary.
    PlistValue() = default;
    PlistValue(Dictionary value) : m_value(std::move(value)) {}
    PlistValue(Array value) : m_value(std::move(value)) {}
    PlistValue(std::string value) : m_value(std::move(value)) {}
    PlistValue(const char* value) : m_value(std::string(value)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PlistValue(T value) : m_value(static_cast<std::int64_t>(value)) {}
    PlistValue(double value) : m_value(value) {}
    PlistValue(bool value) : m_value(value) {}
    PlistValue(Data value) : m_value(std::move(value)) {}
    PlistValue(PlistDate value) : m_value(value) {}

    Type type() const { return static_cast<Type>(m_value.index()); }

    // Typed access: null or empty when the value is of another type. A real may be read from an integer, and a
    // boolean from an integer (non-zero is true), since other writers store them so.
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    Array* array() { return std::get_if<Array>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const Data* data() const { return std::get_if<Data>(&m_value); }
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    std::optional<bool> boolean() const;
    std::optional<PlistDate> date() const;

    // Dictionary entries. find() is null when this is not a dictionary or has no such key; the getters give
    // `fallback` then, or when the entry has another type.
    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    std::int64_t getInteger(std::string_view key, std::int64_t fallback) const;
    double getReal(std::string_view key, double fallback) const;
    bool getBool(std::string_view key, bool fallback) const;
    /// Replaces the entry of that key in place or appends it. Turns a value of another type into a dictionary.
    PlistValue& set(std::string_view key, PlistValue value);

    friend bool operator==(const PlistValue&, const PlistValue&);

private:
    std::variant<Dictionary, Array, std::string, std::int64_t, double, bool, Data, PlistDate> m_value;
};

enum class PlistFormat { Xml, Binary };

/// Limits on what is read, so that a hostile file can't exhaust memory or the stack.
struct PlistLimits {
    std::size_t maxBytes = std::size_t{64} << 20;
    int maxDepth = 256;                 ///< nesting of arrays and dictionaries
    std::size_t maxValues = 4'000'000;  ///< values in the tree once shared references are expanded
};

/// Reads a property list in either format (told apart by its first bytes). False, with `error`, on anything that
/// is not a well-formed property list within the limits; `value` is then unchanged. Any thread.
bool parsePlist(std::string_view bytes, PlistValue& value, std::string* error = nullptr,
                const PlistLimits& limits = {});
bool loadPlist(const std::filesystem::path& path, PlistValue& value, std::string* error = nullptr,
               const PlistLimits& limits = {});

/// The property list as bytes. Numbers are written in the C locale; a real reads back exactly. The XML form keeps
/// dates to the second, the binary form to the microsecond (whole seconds before 2001). Empty, with `error`, when the
/// value can't be written (a string with a NUL character in it, a date out of range, nesting beyond the default depth).
std::string plistBytes(const PlistValue& value, PlistFormat format, std::string* error = nullptr);
/// Writes through ov::writeFileAtomically: on failure the old file stays.
bool savePlist(const std::filesystem::path& path, const PlistValue& value, PlistFormat format,
               std::string* error = nullptr);

}  // namespace ov
