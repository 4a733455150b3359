#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/ConfigEnums.h"
#include "model/Setting.h"
#include "model/Tempo.h"

// Stored fields of a record described once: attribute name, member, accepted range and, for text, a filter. Loading,
// saving and checking follow from the description. A field that reads a value it can't accept (unreadable, out of
// range, not finite, subnormal, a code outside its enum or its catalogue, a tempo outside the tempo's range) takes
// the record's default for it. Main thread, like the
// records.

namespace ov {

/// Text of one value as it is stored: C-locale numbers that read back exactly, "1"/"0" for flags, unsigned decimal
/// for 64-bit masks.
std::string fieldText(bool value);
std::string fieldText(std::int32_t value);
std::string fieldText(std::int64_t value);
std::string fieldText(std::uint64_t value);
std::string fieldText(float value);
std::string fieldText(double value);

/// Reads a stored value; false when the text holds none of that kind (a subnormal real is none, and so is a number
/// followed by anything but white space; an integer may be written as a whole real). Flags take any integer
/// (non-zero is true) or true/false/yes/no; masks take an unsigned or, as older files wrote them, a signed decimal.
bool parseFieldText(std::string_view text, bool& value);
bool parseFieldText(std::string_view text, std::int32_t& value);
bool parseFieldText(std::string_view text, std::int64_t& value);
bool parseFieldText(std::string_view text, std::uint64_t& value);
bool parseFieldText(std::string_view text, float& value);
bool parseFieldText(std::string_view text, double& value);

/// Filter of a text field that names a file inside one of the application's folders: keeps only the last path
/// component, and gives "" for ".", ".." and names with control characters.
std::string plainFileName(std::string_view text);

template <class Owner>
struct Field {
    using TextFilter = std::string (*)(std::string_view);

    std::string_view name;
    std::string (*text)(const Field&, const Owner&);
    /// Sets the member from stored text; false when the text was refused and the default put in place instead.
    bool (*assign)(const Field&, Owner&, std::string_view text, const Owner& defaults);
    /// The member holds the same value in both records.
    bool (*same)(const Owner&, const Owner&);
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    TextFilter filter = nullptr;
};

/// A value stored as its catalogue code and made only through a check of that code (Meter, Subdivision).
template <class V>
concept StoredCode = requires(std::int32_t code, const V& v) {
    { V::fromCode(code) } -> std::same_as<std::optional<V>>;
    { v.code() } -> std::same_as<std::int32_t>;
};

namespace detail {

template <class>
struct MemberOf;
template <class O, class V>
struct MemberOf<V O::*> {
    using Owner = O;
    using Value = V;
};

template <class V>
struct Unwrapped {
    using Type = V;
    static constexpr bool kHandle = false;
};
template <class V>
struct Unwrapped<Setting<V>> {
    using Type = V;
    static constexpr bool kHandle = true;
};

template <auto M>
struct FieldOps {
    using Owner = typename MemberOf<decltype(M)>::Owner;
    using Member = typename MemberOf<decltype(M)>::Value;
    using Value = typename Unwrapped<Member>::Type;
    static constexpr bool kHandle = Unwrapped<Member>::kHandle;

    static const Value& read(const Owner& owner) {
        if constexpr (kHandle) {
            return (owner.*M).get();
        } else {
            return owner.*M;
        }
    }
    /// Stores a value already accepted (a setting tells its listeners).
    static void store(Owner& owner, const Value& value) {
        if constexpr (kHandle) {
            (owner.*M).set(value);
        } else {
            owner.*M = value;
        }
    }

    static std::string text(const Field<Owner>&, const Owner& owner) {
        if constexpr (std::is_same_v<Value, std::string>) {
            return read(owner);
        } else if constexpr (std::is_enum_v<Value>) {
            return fieldText(static_cast<std::int32_t>(read(owner)));
        } else if constexpr (StoredCode<Value>) {
            return fieldText(read(owner).code());
        } else if constexpr (std::is_same_v<Value, Tempo>) {
            return fieldText(read(owner).bpm());
        } else {
            return fieldText(read(owner));
        }
    }

    static bool assign(const Field<Owner>& field, Owner& owner, std::string_view text, const Owner& defaults) {
        if constexpr (std::is_same_v<Value, std::string>) {
            store(owner, field.filter ? field.filter(text) : std::string(text));
            return true;
        } else if constexpr (std::is_enum_v<Value>) {
            std::int32_t code = 0;
            if (parseFieldText(text, code) && isValidCode(Value{}, code)) {
                store(owner, static_cast<Value>(code));
                return true;
            }
        } else if constexpr (StoredCode<Value>) {
            std::int32_t code = 0;
            if (parseFieldText(text, code)) {
                if (const std::optional<Value> value = Value::fromCode(code)) {
                    store(owner, *value);
                    return true;
                }
            }
        } else if constexpr (std::is_same_v<Value, Tempo>) {
            double bpm = 0.0;
            if (parseFieldText(text, bpm)) {
                if (const std::optional<Tempo> value = Tempo::checked(bpm)) {
                    store(owner, *value);
                    return true;
                }
            }
        } else {
            Value value{};
            if (parseFieldText(text, value) && accepts(field, value)) {
                store(owner, value);
                return true;
            }
        }
        store(owner, read(defaults));
        return false;
    }

    static bool same(const Owner& a, const Owner& b) { return read(a) == read(b); }

    static bool accepts(const Field<Owner>& field, Value value) {
        if constexpr (std::is_floating_point_v<Value>) {
            if (!std::isfinite(value)) return false;
        }
        if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, std::uint64_t>) {
            return true;
        } else {
            const auto v = static_cast<double>(value);
            return v >= field.lo && v <= field.hi;
        }
    }
};

}  // namespace detail

/// Describes the stored member `M` under the attribute `name`; numbers outside [lo, hi] are refused.
template <auto M>
constexpr auto field(std::string_view name, double lo = -std::numeric_limits<double>::infinity(),
                     double hi = std::numeric_limits<double>::infinity()) {
    using Ops = detail::FieldOps<M>;
    return Field<typename Ops::Owner>{name, &Ops::text, &Ops::assign, &Ops::same, lo, hi, nullptr};
}

/// Describes a text member whose stored value passes through `filter` when it is read.
template <auto M>
constexpr auto field(std::string_view name, typename Field<typename detail::FieldOps<M>::Owner>::TextFilter filter) {
    using Ops = detail::FieldOps<M>;
    auto f = Field<typename Ops::Owner>{name, &Ops::text, &Ops::assign, &Ops::same};
    f.filter = filter;
    return f;
}

}  // namespace ov
