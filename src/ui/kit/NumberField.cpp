/*
 * Formats and parses numbers in one locale and builds an editable field on top of that, with an
 * on-screen keypad. The field holds a committed value apart from the text being edited. Typing and
 * the keypad change just the text, and commit() parses, rounds and clamps it into the value; arrow
 * keys and the wheel step the value directly. The committed signal goes out when one of these user
 * paths changes the value, not when code sets it.
 */
#include "ui/kit/NumberField.h"

#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ViewController.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace ov::ui {

QLocale numberLocale() { return QLocale(); }

QString formatNumber(double value, int decimals) {
    const QLocale loc = numberLocale();
    QString s = loc.toString(value, 'f', std::max(0, decimals));
    const QString dp = loc.decimalPoint();
    // Zeros are trimmed only behind a decimal point: with 2 places 2.50 becomes "2.5" and 3.00
    // becomes "3", but with 0 places 100 must not shrink to "1".
    if (decimals > 0 && s.contains(dp)) {
        while (s.endsWith(loc.zeroDigit()))
            s.chop(1);
        if (s.endsWith(dp)) s.chop(dp.size());
    }
    // A small negative value can round to nothing: -0.001 with 2 places gives "-0.00", trimmed to
    // "-0".
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

bool parseNumber(const QString& text, double* value) {
    bool ok = false;
    QString t = text.trimmed();
    // Grouping is dropped before parsing, so in an English locale "1,234.5" reads as 1234.5.
    t.remove(numberLocale().groupSeparator());
    const double v = numberLocale().toDouble(t, &ok);
    // Infinity and NaN count as failures, and on failure *value stays untouched.
    if (ok && std::isfinite(v)) {
        *value = v;
        return true;
    }
    return false;
}

namespace {

/// The on-screen keypad: digits, the locale's decimal separator, sign, delete and Done.
class Keypad : public ViewController {
public:
    explicit Keypad(NumberField* field) : m_field(field) {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(6);
        const QString dp = numberLocale().decimalPoint();
        const QStringList keys = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                                  QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("3"), QStringLiteral("±"), QStringLiteral("0"), dp};
        for (int i = 0; i < keys.size(); ++i) {
            const QString key = keys[i];
            auto* b = new Button(key, this);
            b->setKind(Button::Kind::Filled);
            b->setFont(Theme::font(FontRole::Body, 20, QFont::DemiBold));
            // The buttons take no focus: if the field lost it, focusOutEvent() would commit the
            // half-typed number.
            b->setFocusPolicy(Qt::NoFocus);
            b->setAccessibleName(key == QStringLiteral("±") ? tr("Change Sign") : key);
            // Checked once, when the pad is built; later changes to the field's decimals or range
            // don't reach an open pad.
            if ((key == dp && field->decimals() == 0) || (key == QStringLiteral("±") && !allowSign()))
                b->setEnabled(false);
            // Three keys a row: index 10, the "0", lands in row 3, column 1. The fourth column
            // holds Delete and Done.
            grid->addWidget(b, i / 3, i % 3);
            connect(b, &QAbstractButton::clicked, this, [this, key] { press(key); });
        }
        auto* del = new Button(Icon::Backspace, tr("Delete"), this);
        del->setKind(Button::Kind::Filled);
        del->setFocusPolicy(Qt::NoFocus);
        del->setAutoRepeat(true);
        grid->addWidget(del, 0, 3);
        connect(del, &QAbstractButton::clicked, this, [this] {
            if (m_field) m_field->backspace();
        });
        auto* done = new Button(tr("Done"), this);
        done->setKind(Button::Kind::Accent);
        done->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(done, 1, 3, 3, 1);
        done->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        connect(done, &QAbstractButton::clicked, this, [this] {
            if (m_field) m_field->commit();
            dismiss();
        });
        // Four columns of 64 and four rows of 52, with three gaps of 6 and 16 for the margins:
        // 290×242.
        setPreferredContentSize(QSize(4 * 64 + 3 * 6 + 16, 4 * 52 + 3 * 6 + 16));
    }

private:
    bool allowSign() const { return m_field && m_field->allowsNegative(); }
    void press(const QString& key) {
        if (!m_field) return;
        if (key == QStringLiteral("±")) {
            QString t = m_field->text();
            const QString minus = numberLocale().negativeSign();
            // The sign is cut by its length, since a locale's minus may be longer than one
            // character.
            m_field->setText(t.startsWith(minus) ? t.mid(minus.size()) : minus + t);
            return;
        }
        if (m_fresh) {
            m_field->clear();
            m_fresh = false;
        }
        m_field->insert(key);
    }
    QPointer<NumberField> m_field;
    bool m_fresh = true;  // the first key replaces the shown value
};

}  // namespace

NumberField::NumberField(QWidget* parent) : QLineEdit(parent) {
    // Without this attribute Qt sends the widget no touch events, and event() could not open the
    // keypad.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setMinimumHeight(metrics::kTouch);
    setText(formatNumber(0, m_decimals));
    connect(this, &QLineEdit::returnPressed, this, &NumberField::commit);
}

QSize NumberField::sizeHint() const { return {112, metrics::kTouch}; }

void NumberField::setRange(double minimum, double maximum) {
    m_min = minimum;
    // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds:
    // setRange(5, 3) pins the value to 5.
    m_max = std::max(minimum, maximum);
    setValue(std::clamp(m_value, m_min, m_max));
}

void NumberField::setDecimals(int decimals) {
    m_decimals = std::max(0, decimals);
    // Only the display changes here; the stored value keeps its precision until the next commit.
    setText(shownText(m_value));
}

QString NumberField::shownText(double value) const {
    // The match is exact, and commit() rounds and clamps the empty value too, so it should lie
    // within the range and the decimals to show as empty again.
    return m_emptyValue && value == *m_emptyValue ? QString() : formatNumber(value, m_decimals);
}

// Takes the value as given, without rounding or clamping; the callers in this class clamp first.
void NumberField::setValue(double value) {
    m_value = value;
    setText(shownText(value));
}

void NumberField::setEmptyValue(std::optional<double> value, const QString& placeholder) {
    m_emptyValue = value;
    setPlaceholderText(value ? placeholder : QString());
    setText(shownText(m_value));
}

void NumberField::commit() {
    double v = 0;
    if (m_emptyValue && text().trimmed().isEmpty()) {
        v = *m_emptyValue;
    } else if (!parseNumber(text(), &v) || (!m_allowNegative && v < 0)) {
        // Unreadable text, or a negative number where none is allowed, restores the last value
        // without a signal.
        setText(shownText(m_value));
        return;
    }
    const double scale = std::pow(10.0, m_decimals);
    // With 2 decimals 1.239 becomes 123.9, rounds to 124 and gives 1.24. Clamping comes last, so
    // rounding can't carry the value past a limit.
    v = std::clamp(std::round(v * scale) / scale, m_min, m_max);
    const bool changed = v != m_value;
    setValue(v);
    if (changed) emit committed(v);
}

Presentation* NumberField::showKeypad() {
    auto* pad = new Keypad(this);
    PopoverOptions o;
    o.anchor = this;
    o.arrows = PopoverArrow::UpOrDown;
    o.passThrough = {this};
    QPointer<NumberField> self(this);
    // The field may be gone by the time the popover closes, hence the QPointer.
    o.onDismiss = [self] {
        if (self) self->commit();
    };
    setFocus();
    selectAll();
    return Presentation::popover(pad, std::move(o));
}

bool NumberField::event(QEvent* e) {
    if (e->type() == QEvent::TouchBegin) {
        // Qt delivers the rest of a touch only to a widget that accepted its beginning, so
        // TouchEnd depends on this.
        e->accept();
        return true;
    }
    if (e->type() == QEvent::TouchEnd) {
        showKeypad();
        return true;
    }
    return QLineEdit::event(e);
}

void NumberField::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    commit();
}

void NumberField::keyPressEvent(QKeyEvent* e) {
    // Esc drops an edit in progress; with nothing edited it goes on to QLineEdit.
    if (e->key() == Qt::Key_Escape && isModified()) {
        setText(shownText(m_value));
        setModified(false);
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // One step is the last shown place: 0.01 with 2 decimals, 1 with none. It counts from the
        // committed value, not from the text being typed.
        const double step = std::pow(10.0, -m_decimals);
        const double v = std::clamp(m_value + (e->key() == Qt::Key_Up ? step : -step), m_min, m_max);
        if (v != m_value) {
            setValue(v);
            emit committed(v);
        }
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void NumberField::wheelEvent(QWheelEvent* e) {
    // Without focus the wheel is left to the parent, so scrolling a page past the field doesn't
    // change its value.
    if (!hasFocus()) return e->ignore();
    // A usual wheel notch reports 120, so a delta of 240 moves two steps.
    const int notches = e->angleDelta().y() / 120;
    const double step = std::pow(10.0, -m_decimals);
    const double v = std::clamp(m_value + notches * step, m_min, m_max);
    if (v != m_value) {
        setValue(v);
        emit committed(v);
    }
    e->accept();
}

}  // namespace ov::ui
