// The user temperaments and the alternate temperament through a whole application: choosing, deleting, storing
// under unique names, renaming in place, saving and the reference that follows a locked A.

#include <gtest/gtest.h>

#include <cmath>

#include "app/TemperamentStore.h"
#include "app/TuningController.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

// Tempered notes are single precision: a thousandth of a hertz is well inside it.
constexpr double kHz = 1e-3;
const std::vector<float> kQuarterSharpE = {0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0};

struct TemperamentFixture : ::testing::Test {
    test::AppHarness h;
    TemperamentStore* store = nullptr;
    OVConfig& config = h.globals.config;

    void SetUp() override {
        h.launch();
        store = &h.app->temperaments();
    }
    QuilAudio::QuilUtility& catalogue() { return store->catalogue(); }
    double mainReference() { return h.app->mainTuner().m_referenceFrequency.load(); }
    double secondReference() { return h.app->secondTuner().m_referenceFrequency.load(); }
    std::string firstFactory() { return QuilAudio::factoryTemperaments().front().name; }
};

// Just intonation on C puts A at 5/3 above C: the locked reference lifts equal temperament's A by 2^(9/12) / (5/3).
const double kJustLockedReference = 440.0 * std::pow(2.0, 9.0 / 12.0) * 3.0 / 5.0;

TEST_F(TemperamentFixture, LockedAFollowsTheTemperamentKeyAndTheSwitch) {
    config.lock_temperament_to_aref.set(true);
    config.key_note.set(0.0f);
    ASSERT_TRUE(store->choose("Just / Pure"));
    EXPECT_DOUBLE_EQ(mainReference(), 440.0);  // the alternate temperament is still off
    h.app->setUseCustomTemperament(true);      // as the tuner page's temperament button does
    EXPECT_NEAR(mainReference(), kJustLockedReference, kHz);
    EXPECT_NEAR(secondReference(), kJustLockedReference, kHz);
    EXPECT_TRUE(h.app->mainTuner().m_useCustomTemperament.load());

    // On A the temperament's A is its root: no correction.
    config.key_note.set(9.0f);
    h.app->tuning().keyChanged();
    EXPECT_NEAR(mainReference(), 440.0, 1e-9);
    EXPECT_FLOAT_EQ(h.app->secondTuner().m_temperamentKey.load(), 9.0f);

    h.app->setUseCustomTemperament(false);
    config.key_note.set(0.0f);
    h.app->tuning().keyChanged();
    EXPECT_DOUBLE_EQ(h.globals.session.referenceFreqFactor, 1.0);
}

TEST_F(TemperamentFixture, ChoosingAnAnchoredTemperamentMovesTheKeyOthersLeaveIt) {
    config.key_note.set(2.0f);
    ASSERT_TRUE(store->choose("Stretched Perfect 5ths"));
    EXPECT_EQ(config.custom_temperament, "Stretched Perfect 5ths");
    EXPECT_FLOAT_EQ(config.key_note, 9.0f);
    ASSERT_TRUE(store->choose("Werckmeister III"));
    EXPECT_FLOAT_EQ(config.key_note, 9.0f);
    EXPECT_FALSE(store->choose("No Such Temperament"));
    EXPECT_EQ(config.custom_temperament, "Werckmeister III");
    EXPECT_EQ(catalogue().getTemperament(), "Werckmeister III");
}

TEST_F(TemperamentFixture, DeletingTheAlternateTemperamentFallsBackAndRetunes) {
    config.lock_temperament_to_aref.set(true);
    config.use_custom_temperament.set(true);
    config.key_note.set(0.0f);
    // A user temperament with a flat A, current and locked.
    std::vector<float> flatA(12, 0.0f);
    flatA[9] = -0.2f;
    store->store({}, "Flat A", "", flatA);
    store->store({}, "Other", "", {});
    ASSERT_TRUE(store->choose("Flat A"));
    EXPECT_NEAR(mainReference(), 440.0 * std::pow(2.0, 0.2 / 12.0), kHz);

    store->remove("Flat A");
    EXPECT_EQ(config.custom_temperament, firstFactory());
    EXPECT_EQ(catalogue().getTemperament(), firstFactory());
    ASSERT_EQ(firstFactory(), "Just / Pure");
    EXPECT_NEAR(mainReference(), kJustLockedReference, kHz);

    // Several at once, by position; the current one among them.
    store->store({}, "Third", "", {});
    ASSERT_TRUE(store->choose("Third"));
    store->removeAt({0, 1, 7});
    EXPECT_TRUE(catalogue().getUserTemperaments().empty());
    EXPECT_EQ(config.custom_temperament, firstFactory());
}

TEST_F(TemperamentFixture, StoredNamesNeverOverwriteAnotherTemperament) {
    EXPECT_EQ(store->store({}, "", "", {}), "User Temperament");
    const QuilAudio::PitchTemperament* first = catalogue().getUserTemperament("User Temperament");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->shortname, "User");
    EXPECT_EQ(first->intervals, (std::array<float, 12>{}));

    // A second untouched editor, and a clash typed by the user.
    EXPECT_EQ(store->store({}, "", "", kQuarterSharpE), "User Temperament (2)");
    EXPECT_EQ(store->store({}, "User Temperament", "UT", {}), "User Temperament (3)");
    EXPECT_EQ(catalogue().getUserTemperament("User Temperament")->intervals[4], 0.0f);
    EXPECT_EQ(catalogue().getUserTemperament("User Temperament (2)")->intervals[4], 0.25f);
    // Short names are cut by characters, not bytes.
    EXPECT_EQ(catalogue().getUserTemperament(store->store({}, "Ré♭ Mineur", "", {}))->shortname, "Ré♭ ");
}

TEST_F(TemperamentFixture, RenamingKeepsThePlaceAndTheSettingFollows) {
    store->store({}, "A", "", {});
    store->store({}, "B", "", {});
    store->store({}, "C", "", {});
    ASSERT_TRUE(store->choose("B"));

    EXPECT_EQ(store->store("B", "Bee", "Bee", kQuarterSharpE), "Bee");
    EXPECT_EQ(catalogue().getUserTemperaments(), (std::vector<std::string>{"A", "Bee", "C"}));
    EXPECT_EQ(config.custom_temperament, "Bee");
    EXPECT_EQ(catalogue().getTemperament(), "Bee");
    config.use_custom_temperament.set(true);
    h.app->tuning().keyChanged();
    // The renamed temperament is still the one the notes follow.
    EXPECT_FLOAT_EQ(catalogue().applyTemperament(64.0f, 60.0f), 64.25f);

    // Renaming onto another's name takes a free one; keeping its own name is no clash.
    EXPECT_EQ(store->store("Bee", "A", "", {}), "A (2)");
    EXPECT_EQ(store->store("A (2)", "A (2)", "", {}), "A (2)");
    EXPECT_EQ(catalogue().getUserTemperaments(), (std::vector<std::string>{"A", "A (2)", "C"}));
}

TEST_F(TemperamentFixture, UserTemperamentsAndTheChoiceSurviveARestart) {
    store->store({}, "Mine", "Mi", kQuarterSharpE);
    ASSERT_TRUE(store->choose("Mine"));
    h.app->saveAllConfig();
    ASSERT_TRUE(std::filesystem::exists(h.documents() / TemperamentStore::kFileName));
    h.app.reset();

    h.launch();
    QuilAudio::QuilUtility& again = h.app->temperaments().catalogue();
    ASSERT_NE(again.getUserTemperament("Mine"), nullptr);
    EXPECT_EQ(again.getUserTemperament("Mine")->shortname, "Mi");
    // The list is read before the choice is restored, so the choice is not lost to a factory temperament.
    EXPECT_EQ(again.getTemperament(), "Mine");
    EXPECT_EQ(h.globals.config.custom_temperament, "Mine");
}

TEST_F(TemperamentFixture, ExportWritesTheChosenOnesOrSaysWhyNot) {
    store->store({}, "One", "", kQuarterSharpE);
    store->store({}, "Two", "", {});
    const auto file = h.dir / "out.ovtemp";
    std::string error;
    ASSERT_TRUE(store->exportUser({1}, file, &error)) << error;
    QuilAudio::QuilUtility reader;
    ASSERT_TRUE(reader.loadUserTemperaments(file, false));
    EXPECT_EQ(reader.getUserTemperaments(), (std::vector<std::string>{"Two"}));

    EXPECT_FALSE(store->exportUser({5}, file, &error));
    EXPECT_FALSE(store->exportUser({0}, h.dir / "missing" / "folder" / "x.ovtemp", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ov
