#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <functional>

#include "ui/kit/Theme.h"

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

/// A tile of the diary's screens: a rounded card that lights while pressed and reports a tap that ends on it.
class PressableCard : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> tapped;
    bool pressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f), 1));
        p.setBrush(m_pressed ? QColor::fromRgbF(0.2f, 0.3f, 0.4f, 0.8f) : colors::kCard);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    void mousePressEvent(QMouseEvent*) override {
        if (!tapped) return;
        m_pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool was = m_pressed;
        m_pressed = false;
        update();
        if (was && rect().contains(e->position().toPoint()) && tapped) tapped();
    }

private:
    bool m_pressed = false;
};

}  // namespace ov::ui
