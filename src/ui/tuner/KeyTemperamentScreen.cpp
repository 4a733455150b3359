/*
 * Lets the user choose the temperament, the key centre and the accidentals, writing each choice
 * straight to the configuration. The key is stored with the transposition added and shown with it
 * taken off, and two inverse functions convert between them. Changing the key or the accidental
 * also brings the notation type and its name into line with the sharp or flat setting. The form is
 * built again at each appearance, which replaces the key cell.
 */
#include "ui/tuner/KeyTemperamentScreen.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/kit/Form.h"
#include "ui/tuner/KeyTemperamentRows.h"
#include "ui/tuner/TemperamentListScreen.h"

#include <QCoreApplication>

namespace ov::ui {

namespace {
int idx(auto code) { return static_cast<int>(code); }

struct AccidentalFamily {
    int first, last;  ///< the codes of the family
    NotationType sharp, flat;
};
// The ranges include both ends, and every code in one maps to that family's sharp or flat member:
// code 1 becomes EnglishSharp or EnglishFlat. Codes between the ranges, such as 7, have no such
// pair and are returned unchanged.
constexpr AccidentalFamily kAccidentalFamilies[] = {
    {0, 2, NotationType::EnglishSharp, NotationType::EnglishFlat},
    {3, 5, NotationType::FixedDoSharp, NotationType::FixedDoFlat},
    {9, 11, NotationType::FrenchSharp, NotationType::FrenchFlat},
    {17, 19, NotationType::Japanese1Sharp, NotationType::Japanese1Flat},
    {20, 22, NotationType::Japanese2Sharp, NotationType::Japanese2Flat},
};

QString temperamentName(const OVConfig& config) {
    return QCoreApplication::translate("Temperaments", config.custom_temperament->c_str());
}
}  // namespace

// With a stored key of 7 and a transposenote of 2 the cell shows 5; storedKeyFor turns 5 back into
// 7.
int shownKeyPitchClass(const OVConfig& config) {
    return QuilAudio::pitchClass(static_cast<int>(config.key_note) - config.transposenote);
}

int storedKeyFor(const OVConfig& config, int shownPitchClass) {
    return QuilAudio::pitchClass(config.transposenote + shownPitchClass);
}

NotationType notationForAccidental(NotationType type, bool sharp) {
    for (const AccidentalFamily& f : kAccidentalFamilies)
        if (idx(type) >= f.first && idx(type) <= f.last) return sharp ? f.sharp : f.flat;
    return type;
}

KeyTemperamentScreen::KeyTemperamentScreen(OVConfig& config, TemperamentStore& temperaments,
                                           std::filesystem::path exportFolder, QWidget* parent)
    : FormScreen(parent), m_config(config), m_temperaments(temperaments), m_exportFolder(std::move(exportFolder)) {
    setTitle(tr("Key and Temperament"));
    setContentSizeOnLoad(QSize(440, 640));
}

void KeyTemperamentScreen::build(Form& form) {
    OVConfig& c = m_config;
    // The segment's label is a plain string fixed when the form is built, while the link below
    // reads the name through a callback. A newly chosen temperament therefore reaches the segment
    // only through a rebuild.
    form.section(tr("Temperament"))
        .segments(tr("Tuning"), {tr("Equal"), temperamentName(c)},
                  Binding<int>([&c] { return c.use_custom_temperament ? 1 : 0; },
                               [this](int i) { chooseTemperamentOn(i != 0); }))
        .push(
            tr("Alternate Temperament"),
            [this] { return new TemperamentListScreen(m_config, m_temperaments, m_exportFolder); },
            [&c] { return temperamentName(c); })
        .toggle(tr("Tap Switches Temperament"), c.tap_switch_temperament)
        .caption(tr("When on, a tap on the temperament button switches between equal and the alternate temperament, "
                    "and holding it opens these options; when off, the other way round."));

    m_keyCell = new KeyEditCell([](int pc, int spelling) {
        return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(pc, true, spelling));
    });
    m_keyCell->setMinimumHeight(2 * 52);
    m_keyCell->setFromNote(shownKeyPitchClass(c), c.key_note_sharp, c.key_note_minor);
    connect(m_keyCell, &KeyEditCell::noteSelected, this, [this](int pc) { chooseKey(pc); });
    form.section(tr("Key Center"))
        .widget(m_keyCell)
        .segments(tr("Accidentals"), {tr("♭ Flat"), tr("♯ Sharp")},
                  Binding<int>([&c] { return c.key_note_sharp ? 1 : 0; }, [this](int i) { chooseAccidental(i != 0); }));

    FormSection& ref = form.section();
    addReferenceRow(ref, m_config);
    addNoteNamesRow(ref, m_config, *this);
}

void KeyTemperamentScreen::viewWillAppear() {
    // The temperament list or the note-naming screen may have changed what the rows show.
    buildNow();
}

void KeyTemperamentScreen::chooseTemperamentOn(bool on) { m_config.use_custom_temperament.set(on); }

void KeyTemperamentScreen::chooseKey(int shownPitchClass) {
    const bool sharp = m_config.key_note_sharp;
    const bool minor = m_config.key_note_minor;
    const int key = storedKeyFor(m_config, shownPitchClass);
    // The comparison is between stored keys, so tapping the key already in force writes nothing to
    // the configuration. The cell and form are still brought up to date below.
    if (key != static_cast<int>(m_config.key_note)) {
        m_config.key_note.set(static_cast<float>(key));
        updateNotation();
    }
    if (m_keyCell) m_keyCell->setFromNote(shownPitchClass, sharp, minor);
    if (m_form) m_form->refresh();
}

void KeyTemperamentScreen::chooseAccidental(bool sharp) {
    if (sharp == m_config.key_note_sharp) return;
    // The setting must be stored before updateNotation, which reads it back to pick the sharp or
    // flat type.
    m_config.key_note_sharp.set(sharp);
    // Writes the same key back as a whole number, dropping any fraction.
    m_config.key_note.set(static_cast<float>(static_cast<int>(m_config.key_note)));
    updateNotation();
    if (m_keyCell) m_keyCell->setFromNote(shownKeyPitchClass(m_config), sharp, m_config.key_note_minor);
}

// Expects key_note_sharp to be current. The type is set first because the name is derived from the
// stored type; with flats chosen, EnglishSharp becomes EnglishFlat and the name follows.
void KeyTemperamentScreen::updateNotation() {
    m_config.notation_type.set(notationForAccidental(m_config.notation_type, m_config.key_note_sharp));
    m_config.notation_type_name.set(QuilAudio::QuilUtility::getNotationNameForType(idx(m_config.notation_type.get())));
}

}  // namespace ov::ui
