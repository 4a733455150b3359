// Note names: one check mark, what each choice stores (the key's accidental only for the ♯ and ♭ forms), the
// process-wide naming, and the return to the screen that pushed it.

#include "ScreenFixture.h"

#include "quilaudio/theory/QuilUtility.h"
#include "ui/tuner/NoteNamingScreen.h"

namespace ov::test {
namespace {

using ui::NoteNamingScreen;

int checkedRows(NoteNamingScreen* s) {
    int n = 0;
    for (const auto& c : ui::notationChoices()) {
        QWidget* r = ScreenFixture::row(s->form(), QString::fromUtf8(c.title));
        if (r && r->accessibleDescription() == "Selected") ++n;
    }
    return n;
}

struct NamingCase {
    const char* title;
    NotationType code;
    int sharpAfter;  // from a key spelt with the other accidental: 1 sharp, 0 flat, -1 unchanged
};

TEST_F(ScreenFixture, EachChoiceStoresItsCodeNameAndAccidental) {
    const NamingCase cases[] = {
        {"English (♯)", NotationType::EnglishSharp, 1}, {"English (♭)", NotationType::EnglishFlat, 0},
        {"English", NotationType::English, -1},         {"Moveable Do Solfège", NotationType::MoveableDo, -1},
        {"Carnatic", NotationType::Carnatic, -1},       {"Japanese 1 (♭)", NotationType::Japanese1Flat, 0},
        {"French (♯)", NotationType::FrenchSharp, 1},
    };
    auto* root = open(new ui::ViewController);
    for (const NamingCase& c : cases) {
        const bool before = c.sharpAfter == 1 ? false : true;
        config.key_note_sharp.set(before);
        auto* s = new NoteNamingScreen(h.globals.config);
        nav->push(s, false);
        settle();
        EXPECT_EQ(checkedRows(s), 1);
        click(row(s->form(), QString::fromUtf8(c.title)));
        settle();
        EXPECT_EQ(config.notation_type, c.code) << c.title;
        EXPECT_EQ(config.notation_type_name, c.title);
        EXPECT_EQ(config.key_note_sharp, c.sharpAfter < 0 ? before : c.sharpAfter == 1) << c.title;
        EXPECT_EQ(QuilAudio::QuilUtility::getNotationType(), static_cast<int>(c.code));
        // Back on the screen that pushed it.
        EXPECT_EQ(nav->topController(), root);
    }
}

TEST_F(ScreenFixture, ACodeNotOfferedShowsNoMark) {
    config.notation_type.set(NotationType::Chinese);
    auto* s = open(new NoteNamingScreen(h.globals.config));
    EXPECT_EQ(checkedRows(s), 0);
    config.notation_type.set(NotationType::Hindustani);
    s->form()->refresh();
    EXPECT_EQ(checkedRows(s), 1);
}

}  // namespace
}  // namespace ov::test
