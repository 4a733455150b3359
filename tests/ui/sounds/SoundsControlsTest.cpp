/*
 * Checks the wording of the sounds page's key and transposition texts, and the sustain logic on a
 * launched app without any window. Notes are played through the note input with no finger
 * attached, Sustain acts on that same input, and the result is read back from the app's voices.
 */
#include "ui/AppParts.h"
#include "ui/common/NoteInput.h"
#include "ui/sounds/SoundsTexts.h"
#include "ui/sounds/Sustain.h"

#include "app/voices/ToneVoices.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"

#include "ui/common/StatusTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ov;
using namespace ov::ui;

TEST(SoundsTexts, TranspositionReferenceAndKey) {
    QuilAudio::QuilUtility::setNotationType(QuilAudio::kNotationEnglish);
    // The offset is taken round the twelve classes, so -2 becomes 10, B flat. A natural's name is
    // followed by a space where an accidental has its sign.
    EXPECT_EQ(sounds::transpositionTitle(0, 0), "C (+0)");
    EXPECT_EQ(sounds::transpositionTitle(-2, 0), "B♭(-2)");
    EXPECT_EQ(sounds::transpositionTitle(2, 0), "D (+2)");
    EXPECT_EQ(sounds::transpositionTitle(-3, 0), "A (-3)");
    // The reference is worded as on the tuner page.
    EXPECT_EQ(referenceText(440.0).text, "A = 440.0Hz");
    // 0.04 Hz disappears in the one decimal shown and raises no warning; a whole hertz does.
    EXPECT_FALSE(referenceText(440.04).warning);
    EXPECT_TRUE(referenceText(441).warning);
    EXPECT_EQ(sounds::keyName(2, 0, false), "D");
    EXPECT_EQ(sounds::keyName(1, 0, true), "D♭");
    EXPECT_EQ(sounds::keyName(1, 0, false), "C♯");
    // A key below the transposition folds into the twelve classes instead of going negative.
    EXPECT_EQ(sounds::keyName(1, 3, true), "B♭");
    EXPECT_EQ(sounds::keyName(4, 0, true), "E");
}

class SustainOnApp : public ::testing::Test {
protected:
    SustainOnApp() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        input = appNoteInput(*h.app, ToneVoices::kManualSlots);
    }
    // Sorted by pitch, so a comparison does not depend on which slot took which note.
    std::vector<int> sounding() {
        std::vector<int> n;
        for (int i = 0; i < ToneVoices::kManualSlots; ++i)
            if (h.app->voices().voiceIdForIndex(i) >= 0) n.push_back(int(h.app->voices().noteForIndex(i)));
        std::sort(n.begin(), n.end());
        return n;
    }
    void play(std::initializer_list<int> notes) {
        for (int n : notes)
            input->play(float(n), kNoFinger, -1);
    }
    test::AppHarness h;
    std::unique_ptr<NoteInput> input;
};

// The swipe adds each sounding class once, in the octave past the outermost note. Above 64 that
// gives 72 and 76, then 84 and 88. Below 48 it gives 36 and 40, although class 0 sounds twice, as
// 48 and 60.
TEST_F(SustainOnApp, SwipesAddTheSoundingClassesAnOctaveBeyondTheRange) {
    Sustain sustain(*input);
    sustain.set(true);
    play({60, 64});
    sustain.extendByOctave(true);
    EXPECT_EQ(sounding(), (std::vector<int>{60, 64, 72, 76}));
    sustain.extendByOctave(true);
    EXPECT_EQ(sounding(), (std::vector<int>{60, 64, 72, 76, 84, 88}));
    // Setting sustain on again silences what it held, so the next notes start from nothing.
    sustain.set(true);
    play({48, 60, 64});
    sustain.extendByOctave(false);
    EXPECT_EQ(sounding(), (std::vector<int>{36, 40, 48, 60, 64}));
    sustain.set(true);
    sustain.extendByOctave(false);  // nothing sounds: nothing to extend
    EXPECT_TRUE(sounding().empty());
}

TEST_F(SustainOnApp, SwitchingOffRemembersTheNotesAndALongPressBringsThemBack) {
    Sustain sustain(*input);
    EXPECT_FALSE(sustain.restorePrevious());
    // The result tells whether there are notes to bring back, not whether sustain is now on.
    EXPECT_FALSE(sustain.toggle());  // on
    // Played out of order on purpose: the restored slots must come out sorted, 60 in slot 0 and 67
    // in slot 2.
    play({67, 60, 64});
    EXPECT_TRUE(sustain.toggle());  // off, with notes to bring back
    EXPECT_FALSE(sustain.isOn());
    EXPECT_TRUE(sounding().empty());
    EXPECT_TRUE(sustain.restorePrevious());
    EXPECT_TRUE(sustain.isOn());
    EXPECT_EQ(sounding(), (std::vector<int>{60, 64, 67}));
    // Lowest first, one slot each.
    EXPECT_EQ(int(h.app->voices().noteForIndex(0)), 60);
    EXPECT_EQ(int(h.app->voices().noteForIndex(2)), 67);
    EXPECT_FALSE(sustain.restorePrevious()) << "already on";
    EXPECT_EQ(sustain.hint(true, false), "Swipe sustain button to extend range");
    sustain.set(false);
    EXPECT_EQ(sustain.hint(false, true), "Double-tap to pick key");
    EXPECT_TRUE(sustain.hint(false, false).isEmpty());
}
