#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/ConfigEnums.h"

// A stored setting as a typed handle: its value, its default, the range it accepts and who is told when it changes.
// Each is declared once (OVSettings.inc); loading, saving, resetting, option rows and the appliers that turn it into
// engine calls all read that one declaration. Main thread only, like the configuration that holds them.

namespace ov {

namespace detail {
struct SettingSignal;
}

/// One listener of one setting. The listener is removed when the connection is reset or destroyed; a connection
/// may outlive its setting.
class SettingConnection {
public:
    SettingConnection() = default;
    SettingConnection(std::weak_ptr<detail::SettingSignal> signal, std::uint64_t id)
        : m_signal(std::move(signal)), m_id(id) {}
    SettingConnection(SettingConnection&& other) noexcept
        : m_signal(std::move(other.m_signal)), m_id(std::exchange(other.m_id, 0)) {}
    SettingConnection& operator=(SettingConnection&& other) noexcept {
        if (this != &other) {
            reset();
            m_signal = std::move(other.m_signal);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    SettingConnection(const SettingConnection&) = delete;
    SettingConnection& operator=(const SettingConnection&) = delete;
    ~SettingConnection() { reset(); }

    inline void reset();
    bool connected() const { return m_id != 0 && !m_signal.expired(); }

private:
    std::weak_ptr<detail::SettingSignal> m_signal;
    std::uint64_t m_id = 0;
};

namespace detail {

/// The listeners of one setting. A listener may connect or disconnect others, or itself, while it is told.
struct SettingSignal {
    struct Slot {
        std::uint64_t id;
        std::shared_ptr<std::function<void()>> call;
    };
    std::vector<Slot> listeners;
    std::uint64_t nextId = 1;

    void notify() {
        // Told from a copy, so that a listener that changes the list disturbs nobody's turn.
        const auto copy = listeners;
        for (const auto& listener : copy) {
            const bool stillThere =
                std::any_of(listeners.begin(), listeners.end(), [&](const Slot& s) { return s.id == listener.id; });
            if (stillThere) (*listener.call)();
        }
    }
    void disconnect(std::uint64_t id) {
        std::erase_if(listeners, [id](const Slot& s) { return s.id == id; });
    }
};

template <class T>
inline constexpr bool kIsRangedNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

/// The settings changed while a SettingBatch is open, each once, in the order of their first change.
using PendingSignals = std::vector<std::weak_ptr<SettingSignal>>;
inline PendingSignals*& openBatch() {
    static PendingSignals* pending = nullptr;
    return pending;
}

/// The calls asked for by listeners until the outermost batch has told all of its listeners, each key once.
using SettledCalls = std::vector<std::pair<const void*, std::function<void()>>>;
inline SettledCalls*& settledCalls() {
    static SettledCalls* calls = nullptr;
    return calls;
}

inline std::uint64_t& changeCount() {
    static std::uint64_t count = 0;
    return count;
}

/// Tells the listeners now, or when the open batch closes.
inline void changed(const std::shared_ptr<SettingSignal>& signal) {
    ++changeCount();
    if (PendingSignals* pending = openBatch()) {
        const bool known = std::any_of(pending->begin(), pending->end(),
                                       [&](const std::weak_ptr<SettingSignal>& p) { return p.lock() == signal; });
        if (!known) pending->push_back(signal);
        return;
    }
    const auto keep = signal;  // a listener may destroy the setting
    keep->notify();
}

}  // namespace detail

/// How many times any setting has changed so far: a view that shows many settings compares it with the count it
/// last showed to tell whether it has anything new to show.
inline std::uint64_t settingChangeCount() { return detail::changeCount(); }

/// Holds back change notifications while it lives, then tells the listeners of each setting that changed once, so
/// that a listener of several settings never sees some of a group of writes without the others (a configuration
/// being loaded, say). Batches nest; the outermost one tells. A setting destroyed meanwhile tells nobody.
class SettingBatch {
public:
    SettingBatch() : m_nested(detail::openBatch() != nullptr || detail::settledCalls() != nullptr) {
        if (!m_nested) {
            detail::openBatch() = &m_pending;
            detail::settledCalls() = &m_settled;
        }
    }
    SettingBatch(const SettingBatch&) = delete;
    SettingBatch& operator=(const SettingBatch&) = delete;
    ~SettingBatch() {
        if (m_nested) return;
        detail::openBatch() = nullptr;
        for (const auto& weak : m_pending)
            if (auto signal = weak.lock()) signal->notify();
        detail::settledCalls() = nullptr;
        // A settled call may write settings again: those are told at once, as outside any batch.
        for (std::size_t i = 0; i < m_settled.size(); ++i) {
            const auto call = std::move(m_settled[i].second);
            call();
        }
    }

    /// Runs `call` once the outermost batch has told all of its listeners, or at once when none is open: a
    /// listener of several settings that asks with one `key` for each of them runs its work once for the whole
    /// group of writes. Calls run in the order of their first asking.
    static void whenSettled(const void* key, std::function<void()> call) {
        detail::SettledCalls* calls = detail::settledCalls();
        if (!calls) {
            call();
            return;
        }
        const bool known = std::any_of(calls->begin(), calls->end(), [key](const auto& c) { return c.first == key; });
        if (!known) calls->emplace_back(key, std::move(call));
    }

private:
    bool m_nested;
    detail::PendingSignals m_pending;
    detail::SettledCalls m_settled;
};

inline void SettingConnection::reset() {
    if (m_id != 0) {
        if (auto signal = m_signal.lock()) signal->disconnect(m_id);
    }
    m_signal.reset();
    m_id = 0;
}

/// Filter of a text setting: what a stored or typed text becomes before it is kept.
using SettingTextFilter = std::string (*)(std::string_view);

/// A setting of type T: a number (with an accepted range), a flag, a 64-bit mask, a code of one of the
/// configuration's enums, or a text (with an optional filter).
///
/// Copying a setting copies its value, default and range, never its listeners; assigning one setting to another
/// takes the value through set(), so the target's listeners hear of it.
template <class T>
class Setting {
public:
    using Value = T;

    Setting(std::string_view name, T defaultValue, double lo = -std::numeric_limits<double>::infinity(),
            double hi = std::numeric_limits<double>::infinity()) requires(!std::is_same_v<T, std::string>)
        : m_name(name), m_value(defaultValue), m_default(std::move(defaultValue)), m_lo(lo), m_hi(hi) {}

    Setting(std::string_view name, std::string defaultValue,
            SettingTextFilter filter = nullptr) requires std::is_same_v<T, std::string>
        : m_name(name), m_value(defaultValue), m_default(std::move(defaultValue)), m_filter(filter) {}

    Setting(const Setting& other)
        : m_name(other.m_name),
          m_value(other.m_value),
          m_default(other.m_default),
          m_lo(other.m_lo),
          m_hi(other.m_hi),
          m_filter(other.m_filter) {}
    Setting& operator=(const Setting& other) {
        if (this != &other) set(other.m_value);
        return *this;
    }
    /// A setting is written through set(), which checks the value and tells the listeners.
    Setting& operator=(const T&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }  // NOLINT(google-explicit-constructor): reads as the value
    const T* operator->() const { return &m_value; }

    std::string_view name() const { return m_name; }
    const T& defaultValue() const { return m_default; }
    /// The accepted range of a number; ±infinity for the other kinds.
    double minimum() const { return m_lo; }
    double maximum() const { return m_hi; }
    SettingTextFilter filter() const { return m_filter; }

    /// Whether `value` may be kept as it is: a finite number within the range, a code of the enum; any flag, mask
    /// or text (a text passes through the filter when it is set).
    bool accepts(const T& value) const {
        if constexpr (std::is_enum_v<T>) {
            return isValidCode(T{}, static_cast<std::int32_t>(value));
        } else if constexpr (detail::kIsRangedNumber<T> && !std::is_same_v<T, std::uint64_t>) {
            if constexpr (std::is_floating_point_v<T>) {
                if (!std::isfinite(value)) return false;
            }
            const auto v = static_cast<double>(value);
            return v >= m_lo && v <= m_hi;
        } else {
            return true;
        }
    }

    /// Keeps `value`, a number brought into the range first; a non-finite number or a code outside the enum is
    /// refused and changes nothing. The listeners are told when the value changed. Returns false when refused.
    bool set(T value) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (m_filter) value = m_filter(value);
        } else if constexpr (std::is_enum_v<T>) {
            if (!accepts(value)) return false;
        } else if constexpr (detail::kIsRangedNumber<T> && !std::is_same_v<T, std::uint64_t>) {
            if constexpr (std::is_floating_point_v<T>) {
                if (!std::isfinite(value)) return false;
            }
            value = clampToRange(value);
        }
        if (value == m_value) return true;
        m_value = std::move(value);
        if (m_signal) detail::changed(m_signal);
        return true;
    }

    /// Back to the declared default.
    void reset() { set(m_default); }

    /// `listener` runs after every change of the value, until the connection goes.
    [[nodiscard]] SettingConnection onChange(std::function<void()> listener) {
        if (!m_signal) m_signal = std::make_shared<detail::SettingSignal>();
        const auto id = m_signal->nextId++;
        m_signal->listeners.push_back({id, std::make_shared<std::function<void()>>(std::move(listener))});
        return SettingConnection(m_signal, id);
    }

private:
    T clampToRange(T value) const {
        const auto v = static_cast<double>(value);
        if (v < m_lo) return static_cast<T>(m_lo);
        if (v > m_hi) return static_cast<T>(m_hi);
        return value;
    }

    std::string_view m_name;
    T m_value;
    T m_default;
    double m_lo = -std::numeric_limits<double>::infinity();
    double m_hi = std::numeric_limits<double>::infinity();
    SettingTextFilter m_filter = nullptr;
    std::shared_ptr<detail::SettingSignal> m_signal;
};

template <class T>
bool operator==(const Setting<T>& a, const Setting<T>& b) {
    return a.get() == b.get();
}
template <class T, class U>
requires(!std::is_same_v<std::remove_cvref_t<U>, Setting<T>> && std::equality_comparable_with<T, U>) bool operator==(
    const Setting<T>& a, const U& b) {
    return a.get() == b;
}

/// A setting of a catalogue code (a meter, a subdivision) compares with a code as its value does.
template <class T>
requires(std::is_class_v<T>&& std::is_convertible_v<const T&, std::int32_t>) bool operator==(const Setting<T>& a,
                                                                                             std::int32_t code) {
    return static_cast<std::int32_t>(a.get()) == code;
}

/// Tells `listener` of a change of any of `settings`; the connections go together.
class SettingWatch {
public:
    SettingWatch() = default;
    template <class... S>
    SettingWatch(std::function<void()> listener, S&... settings) {
        auto shared = std::make_shared<std::function<void()>>(std::move(listener));
        (m_connections.push_back(settings.onChange([shared] { (*shared)(); })), ...);
    }
    void add(SettingConnection connection) { m_connections.push_back(std::move(connection)); }
    void reset() { m_connections.clear(); }

private:
    std::vector<SettingConnection> m_connections;
};

}  // namespace ov
