#pragma once

#include <QLineEdit>
#include <QLocale>

#include <optional>

namespace ov::ui {

class Presentation;

/// The one locale in which the interface reads and shows numbers.
QLocale numberLocale();
/// `value` with at most `decimals` places, without trailing zeros, in numberLocale().
QString formatNumber(double value, int decimals);
/// Reads a number typed in numberLocale(); nullopt-like: returns false when the text is not a number.
bool parseNumber(const QString& text, double* value);

/// A field for a number: typed on the real keyboard, or on the on-screen keypad that a touch on the field (or
/// showKeypad) opens. Enter, Done or leaving the field commits; what does not parse brings the last value back,
/// and the value is held within the range.
class NumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberField(QWidget* parent = nullptr);
    void setRange(double minimum, double maximum);
    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setAllowNegative(bool allow) { m_allowNegative = allow; }
    bool allowsNegative() const { return m_allowNegative && m_min < 0; }
    double value() const { return m_value; }
    /// Shows the value; no signal.
    void setValue(double value);
    /// A value that means "none given" (a tempo of 0 for the tempo playing): it shows as an empty field with
    /// `placeholder` in grey, and an empty field commits it.
    void setEmptyValue(std::optional<double> value, const QString& placeholder = {});
    /// Opens the keypad popover at the field.
    Presentation* showKeypad();
    /// Commits the text now, as Enter does.
    void commit();

    QSize sizeHint() const override;

signals:
    /// The user committed a new value.
    void committed(double value);

protected:
    bool event(QEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    double m_value = 0, m_min = -1e300, m_max = 1e300;
    int m_decimals = 2;
    bool m_allowNegative = true;
    std::optional<double> m_emptyValue;
    QString shownText(double value) const;
};

}  // namespace ov::ui
