#pragma once

#include "ui/kit/FormScreen.h"

#include <array>
#include <string>

class QLineEdit;

namespace QuilAudio {
struct PitchTemperament;
}

namespace ov {
class TemperamentStore;
}

namespace ov::ui {

class Form;

/// An interval offset in cents as the editor shows it: three significant digits, "0" for none.
QString centsText(double cents);
/// The offset typed in an interval field, in cents; text that is no number gives 0.
double centsFromText(const QString& text);

/// One temperament: name, short name and the offsets in cents of the twelve pitch classes above the root. A user
/// temperament is edited in place (a new name renames it, and the alternate-temperament setting follows); a new
/// one is added under a name no other bears; a factory one is shown read-only until copied. Whatever is editable
/// is stored when the screen goes away.
class TemperamentEditorScreen : public FormScreen {
    Q_OBJECT
public:
    enum class Mode { New, EditUser, ViewFactory };
    /// `source` is read at once (null for a new temperament).
    TemperamentEditorScreen(TemperamentStore& temperaments, const QuilAudio::PitchTemperament* source, Mode mode,
                            QWidget* parent = nullptr);

    bool isReadOnly() const { return m_readOnly; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* shortNameField() const { return m_shortField; }
    QLineEdit* intervalField(int pitchClass) const { return m_intervalFields[size_t(pitchClass)]; }

    /// The compose button: adds a copy now and makes it editable.
    void copyTemperament();
    /// Stores what is editable (also when nothing changed); leaving the screen does it.
    void commitChanges();
    /// The user temperament this screen stores into, once it has stored or was opened on one.
    const std::string& storedName() const { return m_storedName; }

signals:
    /// The catalogue changed: the temperament was stored or copied.
    void stored();

protected:
    void viewWillDisappear() override;

private:
    void build(Form& form) override;
    void takeFieldEdits();
    TemperamentStore& m_temperaments;
    std::string m_name, m_shortName, m_storedName;
    std::array<float, 12> m_intervals{};
    bool m_readOnly = false;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_shortField = nullptr;
    std::array<QLineEdit*, 12> m_intervalFields{};
};

}  // namespace ov::ui
