/*
 * Paints one line of text at the largest font size that fits the widget's width, down to a set
 * share of the font's own size, and elides what is still too long. The fit is worked out anew at
 * each paint, so setters just store a value and ask for a repaint; the sizing text alone affects
 * the layout.
 */
#include "ui/kit/FitLabel.h"

#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QPainter>

namespace ov::ui {

FitLabel::FitLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FitLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    update();
}

void FitLabel::setAlignment(Qt::Alignment a) {
    m_alignment = a;
    update();
}

void FitLabel::setColor(const QColor& c) {
    m_color = c;
    update();
}

void FitLabel::setElideMode(Qt::TextElideMode mode) {
    m_elide = mode;
    update();
}

void FitLabel::setMinimumScale(double scale) {
    m_minimumScale = std::clamp(scale, 0.05, 1.0);
    update();
}

void FitLabel::setSizingText(const QString& text) {
    m_sizingText = text;
    updateGeometry();
}

double FitLabel::fittedPixelSize() const {
    QFont f = font();
    // pixelSize() is -1 for a font set in points; 12 points then count as 16 pixels at 96 dpi.
    const double base = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
    const double natural = QFontMetricsF(f).horizontalAdvance(m_text);
    if (natural <= width() || natural <= 0) return base;
    // At 20 pixels, a text 80 wide in a width of 60 gives 15; a minimum scale of 0.5 would stop it
    // at 10.
    return std::max(base * m_minimumScale, std::floor(base * width() / natural));
}

QSize FitLabel::sizeHint() const {
    const QFontMetrics fm(font());
    const QString& s = m_sizingText.isEmpty() ? m_text : m_sizingText;
    return {fm.horizontalAdvance(s) + 2, fm.height()};
}

QSize FitLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {0, int(fm.height() * m_minimumScale)};
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    // Kept at 1 or more, because QFont refuses a pixel size of zero.
    f.setPixelSize(std::max(1, int(fittedPixelSize())));
    p.setFont(f);
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetrics fm(f);
    p.drawText(rect(), int(m_alignment), fm.elidedText(m_text, m_elide, width()));
}

}  // namespace ov::ui
