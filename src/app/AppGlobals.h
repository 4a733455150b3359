#pragma once

#include <memory>

#include "app/SessionState.h"
#include "base/Atomics.h"
#include "model/OVConfig.h"

namespace QuilAudio {
class AudioMixEngine;
class SimpleSampleRenderer;
class SampleSetManager;
class PatchConfigManager;
struct PatchConfig;
}  // namespace QuilAudio

namespace ov {

class MeterSubdivInfo;
class StatsManager;
class TunerAppDelegate;

/// The state the whole application shares: the configuration, the long-lived engine objects and a few run-time
/// values. Every object that needs it is handed it through its constructor; only the program's entry calls
/// getAppGlobals(), so each test builds an application of its own from a fresh AppGlobals.
///
/// Main thread only, except the flags marked otherwise. The pointers are set once by the launch and stay valid
/// for the life of the application that set them.
struct AppGlobals {
    AppGlobals();
    ~AppGlobals();
    AppGlobals(const AppGlobals&) = delete;
    AppGlobals& operator=(const AppGlobals&) = delete;

    OVConfig config;
    /// The run-time state that is never stored.
    SessionState session;

    TunerAppDelegate* delegate = nullptr;
    QuilAudio::AudioMixEngine* engine = nullptr;
    QuilAudio::SimpleSampleRenderer* renderer = nullptr;
    QuilAudio::SampleSetManager* sampleSetManager = nullptr;
    QuilAudio::PatchConfigManager* patchManager = nullptr;
    StatsManager* statsManager = nullptr;
    const MeterSubdivInfo* meterSubdivInfo = nullptr;  ///< the delegate's catalogue of meters and subdivisions

    /// The instrument patch last chosen (a copy of the index entry); null until one loads.
    std::shared_ptr<const QuilAudio::PatchConfig> currentPatch;
    int current_scale_index = 0;
    /// The values last applied to the file players.
    double playbackStretchRatio = 1.0;
    double playbackPitchOffset = 0.0;

    // The watch link's flags (its socket thread reads them).
    Relaxed<bool> watchActive{false};
    Relaxed<bool> watchSessionActivated{false};
    Relaxed<bool> watchSessionActivatedOnce{false};
};

/// The process's one instance. The program's entry only; everything else receives its AppGlobals.
AppGlobals& getAppGlobals();

}  // namespace ov
