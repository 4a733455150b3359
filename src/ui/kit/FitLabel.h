#pragma once

#include <QWidget>

namespace ov::ui {

/// A single-line label whose font shrinks, down to `minimumScale` of its size, so that the text fits its width;
/// beyond that it elides. The size hint does not follow the text, so changing numbers don't shift their neighbours.
class FitLabel : public QWidget {
    Q_OBJECT
public:
    explicit FitLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment a);
    void setColor(const QColor& c);
    void setMinimumScale(double scale);
    /// Where text too long even at the smallest size is cut (at its end by default).
    void setElideMode(Qt::TextElideMode mode);
    /// The text the size hint is measured from, e.g. "−00.0" for a changing number.
    void setSizingText(const QString& text);
    /// The font size in use after fitting, for tests.
    double fittedPixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text, m_sizingText;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QColor m_color;
    double m_minimumScale = 0.5;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

}  // namespace ov::ui
