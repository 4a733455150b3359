#pragma once

#include "ui/kit/ListView.h"

#include <QStringList>

/// A list's titles in order, across sections.
inline QStringList listTitles(const ov::ui::ListView& list) {
    QStringList out;
    for (const ov::ui::ListIndex& i : list.indexes())
        out << list.row(i).title;
    return out;
}

/// The first row titled `title`, or {-1, -1}.
inline ov::ui::ListIndex listIndexOf(const ov::ui::ListView& list, const QString& title) {
    for (const ov::ui::ListIndex& i : list.indexes())
        if (list.row(i).title == title) return i;
    return {-1, -1};
}
