#pragma once

#include <filesystem>
#include <string>

class QNetworkAccessManager;

namespace ov {

class AudioDevice;
class CameraDevice;
class MidiPorts;
class PedalButtons;
class SystemVolume;
class UserDefaults;
class AppPresenter;
class Clock;
class Scheduler;
class WallClock;

/// What the application is given by the program's entry, or by a test: the machine behind small interfaces, and
/// its folders. Nothing here is owned; everything outlives the application.
struct AppEnvironment {
    AudioDevice* audioDevice = nullptr;        ///< the sound server's device, or a fake one
    CameraDevice* cameras = nullptr;           ///< the machine's cameras, or a fake; null: no video takes
    Scheduler* scheduler = nullptr;            ///< timers and delayed calls of the main thread
    const Clock* clock = nullptr;              ///< host time (seconds)
    const WallClock* wallClock = nullptr;      ///< calendar time for the practice diary; null: the system's
    AppPresenter* presenter = nullptr;         ///< alerts and tips; null: none shown
    MidiPorts* midiPorts = nullptr;            ///< the machine's MIDI ports; null: no MIDI devices
    PedalButtons* pedals = nullptr;            ///< pedals with buttons of their own; null: none heard
    UserDefaults* userDefaults = nullptr;      ///< the values kept outside the files; null: news is never fetched
    QNetworkAccessManager* network = nullptr;  ///< HTTP for the news; null: news is never fetched
    SystemVolume* systemVolume = nullptr;      ///< the machine's output volume; null: the mixer shows none
    std::string appVersion;                    ///< the application's version, for the news' first-seen time

    std::filesystem::path documents;  ///< what the user made: configuration, presets, recordings
    std::filesystem::path library;    ///< what the application keeps for itself (user patches, sample sets)
    std::filesystem::path caches;     ///< anything that can be made again
    std::filesystem::path runtime;    ///< sockets, open to the owner only
    std::filesystem::path resources;  ///< the factory sounds and presets installed with the program

    /// Pitch detectors and the statistics writer run on threads of their own. A test sets false: the detectors
    /// then analyse inside the audio callback and the statistics are written there too, all on the test's thread.
    bool threaded = true;
};

}  // namespace ov
