#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppEnvironment.h"
#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "base/Clock.h"
#include "base/FakeAudioDevice.h"
#include "base/Scheduler.h"
#include "stats/WallClock.h"
#include "support/TempDir.h"

namespace ov::test {

/// A whole application on the fake device, the manual scheduler and a fixed calendar, with its folders in a
/// fresh temporary folder. Detectors and the statistics writer run on the test's thread.
struct AppHarness {
    static constexpr int kRate = 48000;

    TempDir dir;
    ManualScheduler scheduler;
    ManualWallClock wallClock{1'800'000'000.0};
    ManualClock clock;
    FakeAudioDevice device{&clock};
    AppGlobals globals;
    SystemVolume* systemVolume = nullptr;      ///< set before launch to give the application a machine volume
    UserDefaults* userDefaults = nullptr;      ///< set before launch to give the application its user defaults
    QNetworkAccessManager* network = nullptr;  ///< set before launch (with the user defaults) for the news
    MidiPorts* midiPorts = nullptr;            ///< set before launch to give the application MIDI ports
    PedalButtons* pedals = nullptr;            ///< set before launch to give the application pedals
    CameraDevice* cameras = nullptr;           ///< set before launch to give the application cameras
    AppPresenter* presenter = nullptr;         ///< set before launch to see the alerts the application asks for
    bool threaded = false;                     ///< set before launch for the application's own worker threads
    std::unique_ptr<TunerAppDelegate> app;

    AppHarness() {
        device.setInputDevices({{"mic", "Microphone", 2, true}});
        device.setOutputDevices({{"out", "Speakers", 2, true}});
        device.setPreferredSampleRate(kRate);
    }

    AppEnvironment environment() {
        AppEnvironment env;
        env.audioDevice = &device;
        env.scheduler = &scheduler;
        env.clock = &clock;
        env.wallClock = &wallClock;
        env.documents = dir / "Documents";
        env.library = dir / "Library";
        env.caches = dir / "Caches";
        env.runtime = dir / "run";
        env.resources = dir / "resources";
        env.systemVolume = systemVolume;
        env.userDefaults = userDefaults;
        env.network = network;
        env.midiPorts = midiPorts;
        env.pedals = pedals;
        env.cameras = cameras;
        env.presenter = presenter;
        env.threaded = threaded;
        return env;
    }

    std::filesystem::path documents() const { return dir / "Documents"; }

    /// Builds the application, launches it and lets the deferred load run.
    TunerAppDelegate& launch() {
        app = std::make_unique<TunerAppDelegate>(globals, environment());
        app->launch();
        scheduler.advance(0.5);
        return *app;
    }

    /// Writes a factory instrument: a patch `patchName` whose sample set `setName` holds one short sine.
    void addInstrument(const std::string& patchName, const std::string& setName, float releaseTime = 0.05f);

    /// Writes a factory click set `setName`: its bar, beat, subdivision and accent sounds are short sines.
    void addClickSet(const std::string& setName);

    /// Feeds `seconds` of a sine of `hz` at `amplitude` (0: silence) into the microphone, block by block.
    void play(double hz, double seconds, float amplitude = 0.3f, int blockFrames = 512);
    /// Runs the next `frames` frames of output with a silent microphone; the frames (counted from the first of
    /// them) at which a sound starts on the first output channel.
    std::vector<double> clickOnsets(std::int64_t frames);
    /// Feeds a sawtooth of `hz` (every harmonic, the k-th at 1/k; 0: silence) at 0.3 of full scale, calling
    /// `afterBlock` with the block's length after each block (a page's ticks, say).
    void playSaw(double hz, double seconds, int blockFrames = 512, const std::function<void(double)>& afterBlock = {});
    /// Feeds `seconds` into the microphone of a sung `hz` from `from` to `to` seconds and silence around it (five
    /// harmonics falling off as 1/k², a 5 Hz vibrato of ±30 cents), advancing the scheduler and calling
    /// `afterBlock` after each block of 512 frames.
    void sing(double hz, double from, double to, double seconds, const std::function<void()>& afterBlock = {});
};

}  // namespace ov::test
