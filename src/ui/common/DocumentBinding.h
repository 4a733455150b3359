#pragma once

#include "app/DocumentField.h"
#include "ui/kit/Form.h"

#include <string>

namespace ov::ui {

/// A form or table row bound to a document field, in one line:
///     section.number(tr("Tempo"), bindField(groups.presetField(g, i, &MetroPreset::basic_tempo)))
/// Each write is one named step of the document's undo history ("Undo Tempo Change": the row's title names it
/// unless the field has a name of its own), and the row shows a change made elsewhere, an undo say, at once. `T` is
/// the row's type where it differs from the field's (a double row over an int field).
template <class T, class F>
Binding<T> bindField(const DocumentField<F>& field) {
    return Binding<T>(
        [field] { return T(field.get()); },
        typename Binding<T>::Setter([field](T v, const QString& title) { field.set(F(v), title); }),
        [field](std::function<void()> listener) -> Subscription { return field.onChange(std::move(listener)); });
}
template <class F>
Binding<F> bindField(const DocumentField<F>& field) {
    return bindField<F, F>(field);
}
/// A text row over a UTF-8 text field.
inline Binding<QString> bindField(const DocumentField<std::string>& field) {
    return Binding<QString>(
        [field] { return QString::fromStdString(field.get()); },
        Binding<QString>::Setter([field](QString v, const QString& title) { field.set(v.toStdString(), title); }),
        [field](std::function<void()> listener) -> Subscription { return field.onChange(std::move(listener)); });
}

}  // namespace ov::ui
