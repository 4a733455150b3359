/*
 * Sends remote commands to a launched application and checks what they do to the metronome, the
 * key, the octave and the tempo. A command arrives in one of two ways: a key code goes through the
 * manager, which looks up the bound command, or execute runs a command number directly. Results
 * are read from the application and from the configuration it shares with the harness. The last
 * test launches twice over one settings file to follow a binding through saving and loading.
 */
#include <gtest/gtest.h>

#include "app/RemoteCommands.h"
#include "app/SettingsStore.h"
#include "midi/HidKeys.h"
#include "midi/RemoteControl.h"
#include "platform/UserDefaults.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

// The keycode is a HID usage, not a Qt key, so callers convert with hidUsageFromQtKey and give
// processKeyCode the same kind of number.
RemoteControlBinding keyBinding(std::int64_t usage) {
    RemoteControlBinding b;
    b.type = TriggerType::Key;
    b.keycode = usage;
    return b;
}

TEST(RemoteCommands, BoundKeysStartAndStopTheMetronome) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    RemoteControlManager& rc = app.remoteCommands().manager();
    rc.addBinding(keyBinding(hidUsageFromQtKey(Qt::Key_S)), 2);      // Metronome Start
    rc.addBinding(keyBinding(hidUsageFromQtKey(Qt::Key_X)), 3);      // Metronome Stop
    rc.addBinding(keyBinding(hidUsageFromQtKey(Qt::Key_Space)), 1);  // Metronome On/Off
    rc.processKeyCode(hidUsageFromQtKey(Qt::Key_S));
    EXPECT_TRUE(app.isMetronomeEnabled());
    rc.processKeyCode(hidUsageFromQtKey(Qt::Key_S));
    EXPECT_TRUE(app.isMetronomeEnabled()) << "start leaves a running metronome running";
    rc.processKeyCode(hidUsageFromQtKey(Qt::Key_X));
    EXPECT_FALSE(app.isMetronomeEnabled());
    rc.processKeyCode(hidUsageFromQtKey(Qt::Key_Space));
    EXPECT_TRUE(app.isMetronomeEnabled());
    rc.processKeyCode(hidUsageFromQtKey(Qt::Key_Space));
    EXPECT_FALSE(app.isMetronomeEnabled());
}

TEST(RemoteCommands, KeyShiftsWrapWithinTheOctaveAndOctaveShiftsStopAtTheEnds) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    OVConfig& c = h.globals.config;
    // Command 17 goes one semitone up and 18 one down, within 0 to 11: 0 - 1 gives 11, and 60 + 1
    // = 61 gives 1, so a stored key beyond the octave is brought back into it.
    struct KeyCase {
        float key;
        std::uint32_t command;
        float expected;
    } keys[] = {{0.0f, 18, 11.0f}, {11.0f, 17, 0.0f}, {60.0f, 17, 1.0f}, {5.0f, 18, 4.0f}};
    for (const auto& k : keys) {
        c.key_note.set(k.key);
        app.remoteCommands().execute(k.command);
        EXPECT_FLOAT_EQ(c.key_note, k.expected) << k.key << " by command " << k.command;
    }
    // The octave is saved with the settings: it stays within the tone generator's octaves.
    struct OctaveCase {
        int octave;
        std::uint32_t command;
        int expected;
    } octaves[] = {{4, 19, 5}, {4, 20, 3}, {9, 19, 9}, {0, 20, 0}};
    // Command 19 goes up and 20 down. Unlike the key, the octave doesn't wrap: 9 stays 9 and 0
    // stays 0.
    for (const auto& o : octaves) {
        c.tone_octave.set(o.octave);
        app.remoteCommands().execute(o.command);
        EXPECT_EQ(c.tone_octave, o.expected) << o.octave << " by command " << o.command;
    }
}

TEST(RemoteCommands, TapsSetTheTempoFromTheThirdTapOn) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    app.setTempo(100.0);
    // Taps every half second (120 BPM) into a weighted average seeded with the running tempo; from the third tap on
    // the history counts four fifths.
    const double expected[] = {100.0, 100.0, 113.85, 115.84};
    for (double e : expected) {
        app.remoteCommands().execute(4);
        EXPECT_NEAR(h.globals.config.tempo->bpm(), e, 0.01);
        // Time moves after the tap, so the first tap has no interval behind it and the second ends
        // the first half second.
        h.clock.advance(0.5);
    }
    // Thirty more taps let the starting 100 BPM fade from the average until 120 is reached within
    // 0.1.
    for (int i = 0; i < 30; ++i) {
        app.remoteCommands().execute(4);
        h.clock.advance(0.5);
    }
    EXPECT_NEAR(h.globals.config.tempo->bpm(), 120.0, 0.1);
    // With the half second added after the last tap, the pause is 3 s.
    h.clock.advance(2.5);
    app.remoteCommands().execute(4);
    EXPECT_NEAR(h.globals.config.tempo->bpm(), 120.0, 0.1) << "a pause starts a new series, which changes nothing yet";
}

TEST(RemoteCommands, TempoStepsAndTheirLimits) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    app.setTempo(100.0);
    // The commands come in pairs that cancel: 101, 100, 102, 100, 105, 100, 110, 100.
    for (std::uint32_t command = 28; command <= 35; ++command)
        app.remoteCommands().execute(command);
    EXPECT_DOUBLE_EQ(h.globals.config.tempo->bpm(), 100.0) << "+1 -1 +2 -2 +5 -5 +10 -10";
    app.remoteCommands().execute(34);
    EXPECT_DOUBLE_EQ(h.globals.config.tempo->bpm(), 110.0);
    // Below the slowest tempo a step stops at it, stored and heard alike; a step to no tempo at all changes nothing.
    app.setTempo(10.5);
    app.remoteCommands().execute(35);  // -10
    // 10.5 - 10 = 0.5 is above zero but below the limit, so the limit is taken.
    EXPECT_DOUBLE_EQ(h.globals.config.tempo->bpm(), Tempo::kMinBpm);
    EXPECT_DOUBLE_EQ(app.engine().metronome().requestedTempo(), Tempo::kMinBpm);
    app.setTempo(5.5);
    app.remoteCommands().execute(35);
    // 5.5 - 10 = -4.5 is no tempo, so the old value stays instead of the limit.
    EXPECT_DOUBLE_EQ(h.globals.config.tempo->bpm(), 5.5);
}

TEST(RemoteCommands, BindingsAreSavedWithEverythingElseAndReadAtTheNextLaunch) {
    test::TempDir defaultsDir;
    const QString file = QString::fromStdString((defaultsDir / "orvalta.conf").string());
    {
        // The first launch ends with this block, so the binding can reach the second one only
        // through the file.
        test::AppHarness h;
        UserDefaults defaults(file);
        AppEnvironment env = h.environment();
        env.userDefaults = &defaults;
        // Built by hand and not with h.launch(), because the environment needs its own settings
        // store.
        h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
        h.app->launch();
        h.app->remoteCommands().manager().addBinding(keyBinding(44), 1);
        h.app->saveAllConfig();
    }
    test::AppHarness h;
    UserDefaults defaults(file);
    AppEnvironment env = h.environment();
    env.userDefaults = &defaults;
    h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
    h.app->launch();
    const RemoteControlBinding* b = h.app->remoteCommands().manager().getBinding(0, 1);
    ASSERT_NE(b, nullptr);
    // Compared by value, since the binding was built anew from what was saved.
    EXPECT_TRUE(b->equals(keyBinding(44)));
}

}  // namespace
}  // namespace ov
