/*
 * Keeps each element in its own heap allocation and stores the owning pointers in a vector, so
 * growth, insertion and removal shift pointers and leave the objects where they are. Access,
 * iteration and comparison look through the pointers, and a caller sees plain T references. New
 * elements go in through insert, which append also uses.
 */
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace ov {

/// An ordered list whose elements never move: a reference to an element stays valid while others are inserted or
/// removed (until that element itself is removed or the list is replaced). Copying copies the elements. Main thread.
template <class T>
class StableList {
public:
    StableList() = default;
    // m_items starts out empty here, so the assignment has nothing old to replace.
    StableList(const StableList& other) { *this = other; }
    StableList(StableList&&) noexcept = default;
    StableList& operator=(const StableList& other) {
        if (this == &other) return *this;
        // The copies are built aside first: if copying an element throws, this list still holds
        // its old elements.
        std::vector<std::unique_ptr<T>> copy;
        copy.reserve(other.m_items.size());
        for (const auto& item : other.m_items)
            copy.push_back(std::make_unique<T>(*item));
        m_items = std::move(copy);
        return *this;
    }
    // The pointers change hands and the elements stay put, so references into the source now refer
    // to elements of this list.
    StableList& operator=(StableList&&) noexcept = default;

    std::size_t size() const { return m_items.size(); }
    int count() const { return static_cast<int>(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    bool validIndex(int index) const { return index >= 0 && index < count(); }

    // The index is not checked; validIndex tells beforehand whether it may be used.
    T& operator[](std::size_t index) { return *m_items[index]; }
    const T& operator[](std::size_t index) const { return *m_items[index]; }
    T& front() { return *m_items.front(); }
    const T& front() const { return *m_items.front(); }
    T& back() { return *m_items.back(); }
    const T& back() const { return *m_items.back(); }

    /// Inserts before `index`, appending when the index is outside the list; returns the new element.
    T& insert(int index, T value) {
        auto item = std::make_unique<T>(std::move(value));
        // The reference is taken before the pointer is moved into the vector, because item is
        // empty afterwards.
        T& ref = *item;
        // With three elements, insert(1, v) puts v second, while insert(3, v) and insert(-1, v)
        // both append.
        if (index < 0 || index >= count()) {
            m_items.push_back(std::move(item));
        } else {
            m_items.insert(m_items.begin() + index, std::move(item));
        }
        return ref;
    }
    T& append(T value) { return insert(-1, std::move(value)); }
    // Unlike insert, this needs an index for which validIndex is true.
    void erase(int index) { m_items.erase(m_items.begin() + index); }
    void clear() { m_items.clear(); }
    void reserve(std::size_t n) { m_items.reserve(n); }

    /// The index of the element at that address, or -1.
    int indexOf(const T* element) const {
        // Addresses are compared, not values: an equal element stored elsewhere gives -1.
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == element) return static_cast<int>(i);
        }
        return -1;
    }

    // Wraps a vector iterator and dereferences twice. Inserting or erasing can invalidate it as
    // with any vector, even though references to elements survive.
    template <class Ptr, class Ref>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Ref*;
        using reference = Ref&;
        Iter() = default;
        explicit Iter(Ptr it) : m_it(it) {}
        Ref& operator*() const { return **m_it; }
        Ref* operator->() const { return m_it->get(); }
        Iter& operator++() {
            ++m_it;
            return *this;
        }
        Iter operator++(int) {
            Iter old = *this;
            ++m_it;
            return old;
        }
        bool operator==(const Iter& other) const { return m_it == other.m_it; }

    private:
        Ptr m_it{};
    };
    using iterator = Iter<typename std::vector<std::unique_ptr<T>>::iterator, T>;
    using const_iterator = Iter<typename std::vector<std::unique_ptr<T>>::const_iterator, const T>;
    iterator begin() { return iterator(m_items.begin()); }
    iterator end() { return iterator(m_items.end()); }
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

    friend bool operator==(const StableList& a, const StableList& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

}  // namespace ov
