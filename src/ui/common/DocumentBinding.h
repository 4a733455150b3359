#pragma once

#include "app/DocumentField.h"
#include "ui/kit/Form.h"

#include <string>

namespace ov::ui {

/// A form row bound to a document field, in one line: `section.number(tr("Tempo"), bind(field))`. Each write
/// is the field's one named step of undo; `T` is the row's type where it differs from the field's (a double row
/// over a float field).
template <class T, class F>
Binding<T> bind(const DocumentField<F>& field) {
    return Binding<T>([field] { return T(field.get()); }, [field](T v) { field.set(F(v)); });
}
template <class F>
Binding<F> bind(const DocumentField<F>& field) {
    return bind<F, F>(field);
}
/// A text row over a UTF-8 text field.
inline Binding<QString> bind(const DocumentField<std::string>& field) {
    return Binding<QString>([field] { return QString::fromStdString(field.get()); },
                            [field](QString v) { field.set(v.toStdString()); });
}

/// The form re-reads its rows whenever `field`'s document changes (an undo, another editor's write).
template <class F>
void refreshOnChange(const DocumentField<F>& field, Form& form) {
    field.subscribe(&form, [&form] { form.refresh(); });
}

}  // namespace ov::ui
