/*
 * Edits a temperament's name, short name and twelve interval offsets on a working copy held in
 * members. The form's bindings read and write that copy, and commitChanges() hands it to the store
 * when the screen goes away, so there is no separate save step. m_storedName holds the name the
 * entry was last stored under, which lets the next store replace that entry. A factory temperament
 * is read-only until copyTemperament() stores a copy and turns the screen into that copy's editor.
 */
#include "ui/tuner/TemperamentEditorScreen.h"

#include "app/TemperamentStore.h"
#include "quilaudio/theory/PitchTemperament.h"
#include "ui/kit/Form.h"
#include "ui/kit/NumberField.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <cmath>

namespace ov::ui {

namespace {
// Offsets are held in semitones and shown in cents: -0.1369 is shown as -13.7.
constexpr double kCentsPerSemitone = 100.0;
constexpr double kShownAsZero = 0.0005;  // cents; float noise below what three digits show
constexpr int kShortNameLength = 4;

// The index is the pitch class above the key, 0..11, while the numbers in the names count from 1.
const char* const kIntervalNames[12] = {"1 (U)", "2 (m2)", "3 (M2)", "4 (m3)",  "5 (M3)",  "6 (P4)",
                                        "7 (T)", "8 (P5)", "9 (m6)", "10 (M6)", "11 (m7)", "12 (M7)"};

QString placeholderFor(const QString& name) { return name.left(kShortNameLength); }
}  // namespace

// Three significant digits, not three decimals: 3.91 stays "3.91" and -13.686 becomes "-13.7". A
// value that is not finite shows as 0.
QString centsText(double cents) {
    if (!std::isfinite(cents) || std::fabs(cents) < kShownAsZero) return QStringLiteral("0");
    return numberLocale().toString(cents, 'g', 3);
}

// Text that does not parse counts as no offset, so a half-typed number ends up as 0.
double centsFromText(const QString& text) {
    double v = 0.0;
    return parseNumber(text, &v) ? v : 0.0;
}

TemperamentEditorScreen::TemperamentEditorScreen(TemperamentStore& temperaments,
                                                 const QuilAudio::PitchTemperament* source, Mode mode, QWidget* parent)
    : FormScreen(parent), m_temperaments(temperaments), m_readOnly(mode == Mode::ViewFactory) {
    setTitle(tr("Edit Temperament"));
    setContentSizeOnLoad(QSize(400, 640));
    if (source) {
        m_name = source->name;
        m_shortName = source->shortname;
        m_intervals = source->intervals;
        // Only an edited user temperament starts with a stored name. In the other modes it stays
        // unset, so no existing entry is named as the one to replace.
        if (mode == Mode::EditUser) m_storedName = source->name;
    }
    setRightItems({BarItem::button(Icon::Edit, tr("Copy as a New Temperament"), [this] { copyTemperament(); })});
}

void TemperamentEditorScreen::build(Form& form) {
    // Looks at m_readOnly at each call instead of fixing the answer here, so the fields can unlock
    // after a copy.
    auto editable = [this] { return !m_readOnly; };
    FormSection& names = form.section();
    names
        .text(tr("Name"),
              Binding<QString>([this] { return QString::fromStdString(m_name); },
                               [this](QString v) { m_name = v.toStdString(); }),
              tr("User Temperament"))
        .enabledWhen(editable);
    // Has to come before the next text() call, which would make another row the last one.
    m_nameField = names.lastRow()->findChild<QLineEdit*>();
    names
        .text(tr("Short Name"),
              Binding<QString>([this] { return QString::fromStdString(m_shortName); },
                               [this](QString v) { m_shortName = v.toStdString(); }),
              placeholderFor(m_name.empty() ? tr("User Temperament") : QString::fromStdString(m_name)))
        .enabledWhen(editable);
    m_shortField = names.lastRow()->findChild<QLineEdit*>();
    // The short name's hint follows the name as the player types: "Pythagorean" gives "Pyth". The
    // short field is the connection's context, so the connection ends with it.
    connect(m_nameField, &QLineEdit::textEdited, m_shortField,
            [field = m_shortField](const QString& text) { field->setPlaceholderText(placeholderFor(text)); });

    FormSection& offsets = form.section(tr("Interval Tuning Offsets (Cents)"));
    for (int pc = 0; pc < 12; ++pc) {
        offsets
            .text(QCoreApplication::translate("Intervals", kIntervalNames[pc]),
                  Binding<QString>(
                      [this, pc] { return centsText(m_intervals[size_t(pc)] * kCentsPerSemitone); },
                      [this, pc](QString v) { m_intervals[size_t(pc)] = float(centsFromText(v) / kCentsPerSemitone); }))
            .enabledWhen(editable);
        QLineEdit* field = offsets.lastRow()->findChild<QLineEdit*>();
        field->setAlignment(Qt::AlignRight);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setMinimumWidth(96);
        field->setMaximumWidth(120);
        m_intervalFields[size_t(pc)] = field;
    }
}

// Leaving the screen is what saves the edits; commitChanges() does nothing for a read-only
// temperament.
void TemperamentEditorScreen::viewWillDisappear() { commitChanges(); }

void TemperamentEditorScreen::takeFieldEdits() {
    // A field that still has the focus has not handed its text over yet.
    if (!m_nameField) return;
    m_name = m_nameField->text().trimmed().toStdString();
    m_shortName = m_shortField->text().trimmed().toStdString();
    for (int pc = 0; pc < 12; ++pc) {
        QLineEdit* f = m_intervalFields[size_t(pc)];
        // Converts only text that differs from what the stored offset shows. An untouched offset
        // of -0.13686 shows "-13.7"; reading that back would turn it into -0.137 and lose
        // precision at every visit.
        if (f->text() != centsText(m_intervals[size_t(pc)] * kCentsPerSemitone))
            m_intervals[size_t(pc)] = float(centsFromText(f->text()) / kCentsPerSemitone);
    }
}

void TemperamentEditorScreen::commitChanges() {
    if (m_readOnly) return;
    takeFieldEdits();
    // The store returns the name it used, which may not be the one typed, so both names are taken
    // from the result.
    m_storedName = m_temperaments.store(m_storedName, m_name, m_shortName, {m_intervals.begin(), m_intervals.end()});
    m_name = m_storedName;
    if (m_form) m_form->refresh();
    emit stored();
}

void TemperamentEditorScreen::copyTemperament() {
    // Unsaved edits go into the copy and not into the entry it was made from.
    if (!m_readOnly) takeFieldEdits();
    const std::string copyName = m_name + tr(" Copy").toStdString();
    m_storedName = m_temperaments.store({}, copyName, m_shortName, {m_intervals.begin(), m_intervals.end()});
    m_name = m_storedName;
    m_readOnly = false;
    // The refresh follows the new m_name so that the name field shows it. With the old text left
    // there, takeFieldEdits() would rename the copy when the screen closes.
    if (m_form) m_form->refresh();
    emit stored();
}

}  // namespace ov::ui
