#pragma once

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/XmlDocument.h"
#include "model/Field.h"

// Reading and writing described fields as the attributes of one element. Included by the model's sources only.

namespace ov {

template <class Owner>
class FieldTable {
public:
    template <std::size_t N>
    explicit FieldTable(const Field<Owner> (&fields)[N]) : m_fields(fields, N) {
        m_byName.reserve(N);
        for (const auto& f : m_fields)
            m_byName.emplace(f.name, &f);
    }

    std::span<const Field<Owner>> fields() const { return m_fields; }

    const Field<Owner>* find(std::string_view name) const {
        const auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : it->second;
    }

    /// Writes every field as an attribute, in declaration order; with `defaults`, only the fields that differ
    /// from it (a reader that starts from the same defaults reads the same record back).
    void write(const Owner& owner, XmlNode& node, const Owner* defaults = nullptr) const {
        for (const auto& f : m_fields) {
            if (defaults && f.same(owner, *defaults)) continue;
            node.setString(f.name, f.text(f, owner));
        }
    }

    /// True when every field holds the same value in both records.
    bool same(const Owner& a, const Owner& b) const {
        for (const auto& f : m_fields) {
            if (!f.same(a, b)) return false;
        }
        return true;
    }

    /// Reads the attributes that name a field; missing ones leave their member as it is, refused ones take the
    /// default. Attributes of other names are ignored. Returns the number of refused values.
    int read(Owner& owner, const XmlNode& node, const Owner& defaults) const {
        int refused = 0;
        for (const auto& [name, value] : node.attributes()) {
            if (const auto* f = find(name)) {
                if (!f->assign(*f, owner, value, defaults)) ++refused;
            }
        }
        return refused;
    }

private:
    std::span<const Field<Owner>> m_fields;
    std::unordered_map<std::string_view, const Field<Owner>*> m_byName;
};

}  // namespace ov
