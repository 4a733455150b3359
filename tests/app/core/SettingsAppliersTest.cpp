// Stored settings reach the detectors and the pages by themselves: a write through the handle is all it takes,
// and every change is saved within a minute.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/EngineObjects.h"
#include "app/SettingsStore.h"
#include "app/TemperamentStore.h"
#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "model/PersistedFile.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

// Each test gets a freshly launched application. Tests write through config() and read the result
// back from the two detectors, the scheduler or the fake device, without calling any apply step in
// between.
class SettingsAppliers : public ::testing::Test {
public:
    // h is fully built before this body runs, so the launch can use it; the accessors below
    // dereference h.app and are valid only after it.
    SettingsAppliers() { h.launch(); }
    // The configuration lives in the harness globals, not in the application, so a write here
    // reaches the application only through its own listening.
    OVConfig& config() { return h.globals.config; }
    QuilAudio::AudioTuner& main() { return h.app->writableObjects().mainTuner(); }
    QuilAudio::AudioTuner& second() { return h.app->writableObjects().secondTuner(); }

    test::AppHarness h;
};

// Table-driven: each case writes one setting and names the detector field it must end up in. Most
// cases look at both detectors, since a setting that reached only the main one would leave the
// second measuring differently.
TEST_F(SettingsAppliers, ATuningSettingReachesTheDetectors) {
    struct Case {
        const char* what;
        std::function<void(OVConfig&)> write;
        std::function<void(SettingsAppliers&)> check;
    };
    // Captured by value in the calibration case, which compares against a multiple of it.
    const double rate = test::AppHarness::kRate;
    const Case cases[] = {
        {"reference", [](OVConfig& c) { c.reference_freq.set(442.0); },
         [](SettingsAppliers& t) {
             EXPECT_DOUBLE_EQ(t.main().m_referenceFrequency.load(), 442.0);
             EXPECT_DOUBLE_EQ(t.second().m_referenceFrequency.load(), 442.0);
         }},
        {"calibration", [](OVConfig& c) { c.calibration_ratio.set(1.01); },
         [rate](SettingsAppliers& t) {
             // The detector's rate is the device rate times the stored ratio: at 48000 Hz a ratio
             // of 1.01 would give 48480 Hz.
             EXPECT_DOUBLE_EQ(t.main().sampleRate(), 1.01 * rate);
             EXPECT_DOUBLE_EQ(t.second().sampleRate(), 1.01 * rate);
         }},
        {"temperament switch", [](OVConfig& c) { c.use_custom_temperament.set(true); },
         [](SettingsAppliers& t) {
             EXPECT_TRUE(t.main().m_useCustomTemperament.load());
             EXPECT_TRUE(t.second().m_useCustomTemperament.load());
         }},
        {"key", [](OVConfig& c) { c.key_note.set(62.0f); },  // D: the temperament is laid on pitch class 2
         [](SettingsAppliers& t) {
             EXPECT_FLOAT_EQ(t.main().m_temperamentKey.load(), 2.0f);
             EXPECT_FLOAT_EQ(t.second().m_temperamentKey.load(), 2.0f);
         }},
        {"family", [](OVConfig& c) { c.damp_mode.set(InstrumentFamily::Voice); },
         [](SettingsAppliers& t) { EXPECT_EQ(t.main().m_instrumentFamily.load(), 2); }},
        {"skill", [](OVConfig& c) { c.skill_mode.set(SkillLevel::UltraFine); },  // wind, the stored family
         [](SettingsAppliers& t) {
             // The expected limit is looked up in the same table the configuration publishes,
             // indexed by skill level, so retuning the table does not break this test.
             EXPECT_FLOAT_EQ(t.main().m_steadyCentsLimit.load(),
                             OVConfig::steady_spread_cents[static_cast<int>(SkillLevel::UltraFine)]);
         }},
        {"tracker reset", [](OVConfig& c) { c.pitch_stats_slowreset.set(3.0f); },  // the slow mode is stored
         [](SettingsAppliers& t) { EXPECT_FLOAT_EQ(t.main().m_groupGapTime.load(), 3.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the defaults before every case, so that no case passes on a value an earlier one
        // left behind.
        config().setDefaults();
        // Sets the detectors up again at the plain rate, which also undoes the calibration case's
        // changed sample rate before the next case.
        h.app->tuning().configureDetectors(rate);
        c.write(config());
        // Nothing advances the scheduler between write and check, so the setting must arrive
        // within the set() call itself.
        c.check(*this);
    }
}

// Between begin and end the stored ratio may change but must not touch the detectors; the end then
// applies whatever is stored at that moment.
TEST_F(SettingsAppliers, ACalibrationHoldsTheStoredRatioUntilItEnds) {
    const double rate = test::AppHarness::kRate;
    TuningController& tuning = h.app->tuning();
    tuning.beginCalibration();
    EXPECT_DOUBLE_EQ(main().sampleRate(), rate);
    // Outside a calibration this write would change the rate at once, as the calibration case
    // above shows; here it is only stored.
    config().calibration_ratio.set(1.02);
    EXPECT_DOUBLE_EQ(main().sampleRate(), rate);  // the measurement goes on at the device's own rate
    tuning.endCalibration();
    // The ratio written during the measurement is the one that takes hold, not the one stored when
    // it began.
    EXPECT_DOUBLE_EQ(main().sampleRate(), 1.02 * rate);
    EXPECT_DOUBLE_EQ(second().sampleRate(), 1.02 * rate);
}

TEST_F(SettingsAppliers, PagesAndTabPicturesAreToldOfWhatTheyShow) {
    // Both signals are counted by handlers that run directly inside the emit, so the counts are
    // complete as soon as a write returns.
    int views = 0, icons = 0;
    QObject::connect(h.app.get(), &TunerAppDelegate::viewStatesChanged, [&] { ++views; });
    QObject::connect(h.app.get(), &TunerAppDelegate::pageIconsChanged, [&] { ++icons; });
    struct Case {
        const char* what;
        std::function<void(OVConfig&)> write;
        // Exact numbers of signals expected from one write. A new tuner face gives 1 and 1, as it
        // changes both page and picture; a player change gives 0 and 1.
        int views, icons;
    };
    const Case cases[] = {
        {"tuner face", [](OVConfig& c) { c.tuning_page_type.set(TuningPageType::StringTuner); }, 1, 1},
        {"player", [](OVConfig& c) { c.tone_play_type.set(TonePlayType::Keyboard); }, 0, 1},
        {"key", [](OVConfig& c) { c.key_note.set(65.0f); }, 1, 0},
        {"scale", [](OVConfig& c) { c.scale_name.set("Dorian"); }, 1, 0},
        {"transposition", [](OVConfig& c) { c.transposenote.set(-2); }, 1, 0},
        {"a tip shown", [](OVConfig& c) { c.shown_met_tooltip.set(true); }, 0, 0},
        {"unchanged", [](OVConfig& c) { c.key_note.set(c.key_note.get()); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the counters start over; the settings carry on from case to case, so the last case
        // rewrites the key stored by an earlier one.
        views = icons = 0;
        c.write(config());
        EXPECT_EQ(views, c.views);
        EXPECT_EQ(icons, c.icons);
    }

    // The note names are in the new convention when the pages read them.
    int notationSeen = -1;
    // The notation is read inside the handler, so this checks the order: were the signal sent
    // before the note names were switched, the old convention would be recorded here.
    QObject::connect(h.app.get(), &TunerAppDelegate::viewStatesChanged,
                     [&] { notationSeen = QuilAudio::QuilUtility::getNotationType(); });
    config().notation_type.set(NotationType::FixedDoSharp);
    EXPECT_EQ(notationSeen, static_cast<int>(NotationType::FixedDoSharp));
    // The convention is read through a static function rather than from the fixture, so it is put
    // back for tests that run later in the same process.
    config().notation_type.set(NotationType::English);
}

TEST_F(SettingsAppliers, AnyStoredChangeIsSavedWithinAMinuteButALoadIsNot) {
    SettingsStore& store = h.app->settings();
    const std::function<void(OVConfig&)> writes[] = {
        [](OVConfig& c) { c.reference_freq.set(443.0); },
        [](OVConfig& c) { c.shown_met_tooltip.set(true); },
        [](OVConfig& c) { c.damp_mode.set(InstrumentFamily::Strings); },
        [](OVConfig& c) { c.scale_name.set("Lydian"); },
    };
    for (const auto& write : writes) {
        // A full save clears the pending mark, so the mark seen after the write can only come from
        // that write.
        h.app->saveAllConfig();
        ASSERT_FALSE(store.savePending());
        write(config());
        EXPECT_TRUE(store.savePending());
        // One second past the delay, so the timer is certain to have fired; the mark being gone
        // means that the save was made.
        h.scheduler.advance(SettingsStore::kFullSaveDelaySeconds + 1.0);
        EXPECT_FALSE(store.savePending());
    }

    // What a load reads is what the file holds: nothing to save, though the values changed.
    namespace fs = std::filesystem;
    // kept is a copy outside the store's own path, so the later save cannot overwrite it.
    const fs::path file = store.pathOf(modelfiles::kConfig), kept = h.dir / "kept.xml";
    config().reference_freq.set(445.0);
    ASSERT_TRUE(store.saveAllConfig());
    fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
    // Memory and file now hold 440 while the kept copy holds 445. Putting the copy back makes the
    // load change a value, and the save just made leaves nothing pending beforehand.
    config().reference_freq.set(440.0);
    ASSERT_TRUE(store.saveAllConfig());
    fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(store.loadMainConfig());
    EXPECT_DOUBLE_EQ(config().reference_freq.get(), 445.0);
    EXPECT_DOUBLE_EQ(main().m_referenceFrequency.load(), 445.0);  // the detectors follow a load too
    EXPECT_FALSE(store.savePending());
}

TEST_F(SettingsAppliers, EditingTheUserTemperamentsIsSavedAndShown) {
    int views = 0;
    QObject::connect(h.app.get(), &TunerAppDelegate::viewStatesChanged, [&] { ++views; });
    h.app->saveAllConfig();
    // Twelve offsets, one for each pitch class. One store must mark the settings for saving and
    // announce the change exactly once.
    h.app->temperaments().store({}, "Mine", {}, std::vector<float>(12, 0.0f));
    EXPECT_TRUE(h.app->settings().savePending());
    EXPECT_EQ(views, 1);
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// The audio options' switches: each reaches its engine flag, and those of the session rebuild the stream once.
TEST_F(SettingsAppliers, TheAudioSessionSettingsReachTheEngineAndRestartItOncePerChange) {
    QuilAudio::AudioMixEngine& engine = h.app->writableEngine();
    struct Case {
        const char* what;
        std::function<void(OVConfig&)> write;
        std::function<bool()> applied;
        // How many times the device must start because of this write: 1 where the stream is
        // rebuilt, 0 where the running engine takes the value over.
        int restarts;
    };
    // The cases build on each other without a reset, so every write must differ from the value in
    // force. Where a request field is checked, the device itself was asked for the new setting,
    // not just the engine flag.
    const Case cases[] = {
        {"mix with others", [](OVConfig& c) { c.allow_mix_with_others.set(false); },
         [&] { return !engine.mixWithOthers.load() && !h.device.lastRequest().mixWithOthers; }, 1},
        {"Bluetooth input", [](OVConfig& c) { c.allow_bt_input.set(true); },
         [&] { return engine.allowBluetoothInput.load(); }, 1},
        {"output only", [](OVConfig& c) { c.output_only.set(true); },
         [&] { return engine.outputOnly.load() && h.device.lastRequest().inputChannels == 0; }, 1},
        {"limiter", [](OVConfig& c) { c.auto_limit_volume.set(false); }, [&] { return !engine.autoLimitVolume.load(); },
         1},
        {"input device", [](OVConfig& c) { c.input_port.set("mic"); },
         [&] { return h.device.lastRequest().inputDeviceId == "mic"; }, 1},
        {"output device", [](OVConfig& c) { c.output_port.set("out"); },
         [&] { return h.device.lastRequest().outputDeviceId == "out"; }, 1},
        {"input channel", [](OVConfig& c) { c.input_channel.set(-1); },
         [&] { return engine.inputChannel.load() == -1; }, 0},
        {"silence fill", [](OVConfig& c) { c.bt_silence_mitigation.set(0.001f); },
         [&] { return engine.bluetoothSilenceLevel.load() == 0.001f; }, 0},
        {"measurement mode", [](OVConfig& c) { c.measurement_mode.set(true); },
         [&] { return engine.measurementMode.load(); }, 1},
        {"log scale", [](OVConfig& c) { c.waveform_log_scaled.set(true); },
         [&] { return engine.livePeakGen().logScale.load() && engine.historyPeakGen().logScale.load(); }, 0},
        {"log factor", [](OVConfig& c) { c.waveform_log_factor.set(80.0f); },
         [&] { return engine.livePeakGen().logFactor.load() == 80.0f; }, 0},
        // The analysis page's time span takes hold at once, down to the bar's shortest 4 samples a peak.
        {"time span", [](OVConfig& c) { c.waveform_decimation.set(4.0f); },
         [&] { return engine.livePeakGen().samplesPerPeak() == 4; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases have already restarted the device, so only the difference counts: from 3
        // starts, a case with one restart must end at 4.
        const int starts = h.device.startCount();
        c.write(config());
        // Checked straight after the write, so both the flag and any restart have to happen before
        // set() returns.
        EXPECT_TRUE(c.applied());
        EXPECT_EQ(h.device.startCount(), starts + c.restarts);
    }
    // Writing the same value again is no change.
    const int starts = h.device.startCount();
    // The output only case left this true and no later case changed it, so the write is a repeat.
    config().output_only.set(true);
    EXPECT_EQ(h.device.startCount(), starts);
}

}  // namespace
}  // namespace ov
