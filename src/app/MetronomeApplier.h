#pragma once

#include <functional>
#include <vector>

#include "app/metronome/When.h"
#include "model/Setting.h"

namespace QuilAudio {
class Metronome;
}

namespace ov {

class MetronomeController;
class OVConfig;
struct SessionState;

/// The stored metronome settings turned into the engine's calls, as they are written. The mixer strip's level and
/// pan and the volume bar, changes at the next bar line and the pulse mode go to the metronome's controls. The
/// working values (tempo, meter, subdivision, beat unit, the masks and the polyrhythm layer) go to the metronome
/// controller: a group of them written together (one `write`, or one SettingBatch) makes one rebuild of what
/// plays, heard at once or at the next bar as the write asks; a tempo reaches the engine at once. Whoever edits
/// them (a page, an option screen, an editor, a remote) writes the handles and nothing else. The whole state is
/// applied once at the launch, once the engine runs. Main thread only.
class MetronomeApplier {
public:
    MetronomeApplier(OVConfig& config, SessionState& session, QuilAudio::Metronome& metronome,
                     MetronomeController& controller);
    MetronomeApplier(const MetronomeApplier&) = delete;
    MetronomeApplier& operator=(const MetronomeApplier&) = delete;

    /// Every setting at once, without ramps (the engine has just started).
    void applyAll();

    /// Runs `edit`, which writes working values through their handles; what it wrote is heard as `when` says,
    /// in one rebuild once it returns. A write outside of one is heard at once.
    void write(When when, const std::function<void()>& edit);

    /// The metronome's pan, −1 (left) to 1 (right), for a stored pan of 0 (left) to 1 (right).
    static float enginePan(float stored);

private:
    void applyGain(bool immediate);
    void applyPan(bool immediate);
    void applySwitches();
    /// A working value was written: one rebuild for the group of writes it belongs to.
    void workingValueWritten();

    OVConfig& m_config;
    QuilAudio::Metronome& m_metronome;
    MetronomeController& m_controller;
    /// How the pending rebuild is heard: at the next bar when any write of the group asked for it.
    When m_when = When::Now;
    bool m_pending = false;
    std::vector<SettingConnection> m_connections;
    std::vector<SettingWatch> m_watches;
};

}  // namespace ov
