#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace ov {

/// One field of a document as an editor row binds to it: get() reads it; set() writes it as one named step of the
/// document's undo history, with the document's one change event, rebuild and mark for saving; subscribe() calls a
/// listener after every change of the document that may have moved the value (an undo included), until `context`
/// goes. A field is a small value: copy it into the row that shows it. Main thread.
template <class T>
class DocumentField {
public:
    using Value = T;
    using Subscribe = std::function<QMetaObject::Connection(QObject* context, std::function<void()> listener)>;

    DocumentField(std::function<T()> get, std::function<void(const T&)> set, Subscribe subscribe)
        : m_get(std::move(get)), m_set(std::move(set)), m_subscribe(std::move(subscribe)) {}

    T get() const { return m_get(); }
    void set(const T& value) const { m_set(value); }
    QMetaObject::Connection subscribe(QObject* context, std::function<void()> listener) const {
        return m_subscribe(context, std::move(listener));
    }

private:
    std::function<T()> m_get;
    std::function<void(const T&)> m_set;
    Subscribe m_subscribe;
};

}  // namespace ov
