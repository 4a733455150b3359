#pragma once

#include <QLabel>

namespace ov::ui {

/// A label of the diary's screens: its pixel size, weight and alignment.
inline QLabel* diaryLabel(QWidget* parent, int pixelSize, bool bold,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(align);
    return l;
}

}  // namespace ov::ui
