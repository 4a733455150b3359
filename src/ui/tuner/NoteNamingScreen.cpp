/*
 * Lists the note-naming conventions in groups and stores the one the player picks. The static
 * table drives everything: build() turns it into headed sections of check rows, and a row's setter
 * passes its code and translated title to chooseNotation(). That function also moves the key's
 * accidental when the convention has a preference. Once the form reports a change, the screen
 * closes itself.
 */
#include "ui/tuner/NoteNamingScreen.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"

#include <QCoreApplication>

namespace ov::ui {

namespace {
// Rows of one group must stand together, because build() opens a new section whenever the group
// text changes. A group name is marked for translation at its first use only; later rows repeat
// the same text, which is enough for the lookup. The context "Notation" must match the one in
// translated().
constexpr NotationChoice kChoices[] = {
    {QT_TRANSLATE_NOOP("Notation", "English"), QT_TRANSLATE_NOOP("Notation", "English"), NotationType::English},
    {"English", QT_TRANSLATE_NOOP("Notation", "English (♭)"), NotationType::EnglishFlat},
    {"English", QT_TRANSLATE_NOOP("Notation", "English (♯)"), NotationType::EnglishSharp},
    {QT_TRANSLATE_NOOP("Notation", "Solfège"), QT_TRANSLATE_NOOP("Notation", "Moveable Do Solfège"),
     NotationType::MoveableDo},
    {"Solfège", QT_TRANSLATE_NOOP("Notation", "Fixed Do Solfège (♭)"), NotationType::FixedDoFlat},
    {"Solfège", QT_TRANSLATE_NOOP("Notation", "Fixed Do Solfège (♯)"), NotationType::FixedDoSharp},
    {"Solfège", QT_TRANSLATE_NOOP("Notation", "French (♭)"), NotationType::FrenchFlat},
    {"Solfège", QT_TRANSLATE_NOOP("Notation", "French (♯)"), NotationType::FrenchSharp},
    {QT_TRANSLATE_NOOP("Notation", "Northern European"), QT_TRANSLATE_NOOP("Notation", "Northern European (-es)"),
     NotationType::NorthernEuropeanEs},
    {"Northern European", QT_TRANSLATE_NOOP("Notation", "Northern European (-is)"), NotationType::NorthernEuropeanIs},
    {QT_TRANSLATE_NOOP("Notation", "Indian"), QT_TRANSLATE_NOOP("Notation", "Carnatic"), NotationType::Carnatic},
    {"Indian", QT_TRANSLATE_NOOP("Notation", "Hindustani"), NotationType::Hindustani},
    {QT_TRANSLATE_NOOP("Notation", "Japanese"), QT_TRANSLATE_NOOP("Notation", "Japanese 1"), NotationType::Japanese1},
    {"Japanese", QT_TRANSLATE_NOOP("Notation", "Japanese 1 (♭)"), NotationType::Japanese1Flat},
    {"Japanese", QT_TRANSLATE_NOOP("Notation", "Japanese 1 (♯)"), NotationType::Japanese1Sharp},
    {"Japanese", QT_TRANSLATE_NOOP("Notation", "Japanese 2"), NotationType::Japanese2},
    {"Japanese", QT_TRANSLATE_NOOP("Notation", "Japanese 2 (♭)"), NotationType::Japanese2Flat},
    {"Japanese", QT_TRANSLATE_NOOP("Notation", "Japanese 2 (♯)"), NotationType::Japanese2Sharp},
};

QString translated(const char* key) { return QCoreApplication::translate("Notation", key); }
}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const NotationChoice> notationChoices() { return kChoices; }

// An empty result means no preference, which is different from false: false asks for flats.
std::optional<bool> sharpPreferenceFor(NotationType code) {
    switch (code) {
        case NotationType::EnglishSharp:
        case NotationType::FixedDoSharp:
        case NotationType::FrenchSharp:
        case NotationType::Japanese1Sharp:
        case NotationType::Japanese2Sharp:
            return true;
        case NotationType::EnglishFlat:
        case NotationType::FixedDoFlat:
        case NotationType::FrenchFlat:
        case NotationType::Japanese1Flat:
        case NotationType::Japanese2Flat:
            return false;
        default:
            return std::nullopt;
    }
}

// The title is stored as it was shown, so it stays in the language in use at the time of the
// choice.
void chooseNotation(OVConfig& config, NotationType code, const QString& shownTitle) {
    config.notation_type.set(code);
    config.notation_type_name.set(shownTitle.toStdString());
    // The test is whether there is a preference, not whether it is true. English (♭) therefore
    // writes false, while plain English leaves the key's accidental as it was.
    if (const auto sharp = sharpPreferenceFor(code)) config.key_note_sharp.set(*sharp);
}

NoteNamingScreen::NoteNamingScreen(OVConfig& config, QWidget* parent) : FormScreen(parent), m_config(config) {
    setTitle(tr("Notation"));
    setContentSizeOnLoad(QSize(360, 560));
}

void NoteNamingScreen::build(Form& form) {
    OVConfig& config = m_config;
    const char* group = nullptr;
    FormSection* section = nullptr;
    for (const NotationChoice& c : notationChoices()) {
        // Compares the text and not the pointers, since equal literals need not share an address.
        // The null group makes the first row open a section before section is used.
        if (!group || std::string_view(group) != c.group) {
            group = c.group;
            section = &form.section(translated(c.group));
        }
        const QString title = translated(c.title);
        const NotationType code = c.code;
        // Each row is a check against the stored code, so the row whose code matches is the marked
        // one. The setter ignores its argument and uses the captured code; code and title are
        // captured by value because they end with the loop pass.
        section->check(title,
                       Binding<int>([&config] { return static_cast<int>(config.notation_type.get()); },
                                    [&config, code, title](int) { chooseNotation(config, code, title); }),
                       static_cast<int>(code));
    }
    form.onChange([this] { chosen(); });
}

// Pops only when this screen is on top of a stack with something beneath it. As the root of a
// stack, or with no navigation controller, there is nothing to go back to, so it is dismissed.
void NoteNamingScreen::chosen() {
    NavigationController* nav = navigation();
    if (nav && nav->depth() > 1 && nav->topController() == this)
        nav->pop();
    else
        dismiss();
}

}  // namespace ov::ui
