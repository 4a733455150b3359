#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace ov {

/// One field of a document as an editor row binds to it: get() reads it; set() writes it as one named step of the
/// document's undo history, with the document's one change event, rebuild and mark for saving; onChange() tells a
/// listener of every change of the document that may have moved the value (an undo included) until the returned
/// token goes. A field is a small value: copy it into the row that shows it. Main thread.
template <class T>
class DocumentField {
public:
    using Value = T;
    /// Writes the value; `title` is the row's title, which names the step when the field has no name of its own.
    using Setter = std::function<void(const T& value, const QString& title)>;
    using Listen = std::function<QMetaObject::Connection(std::function<void()> listener)>;

    DocumentField(std::function<T()> get, Setter set, Listen listen)
        : m_get(std::move(get)), m_set(std::move(set)), m_listen(std::move(listen)) {}

    T get() const { return m_get(); }
    void set(const T& value, const QString& title = {}) const { m_set(value, title); }
    /// The listener is told until the last copy of the token goes.
    std::shared_ptr<void> onChange(std::function<void()> listener) const {
        return std::shared_ptr<void>(new QMetaObject::Connection(m_listen(std::move(listener))),
                                     [](QMetaObject::Connection* c) {
                                         QObject::disconnect(*c);
                                         delete c;
                                     });
    }

private:
    std::function<T()> m_get;
    Setter m_set;
    Listen m_listen;
};

}  // namespace ov
