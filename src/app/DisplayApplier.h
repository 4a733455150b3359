#pragma once

#include <functional>
#include <vector>

#include "model/Setting.h"

namespace ov {

class OVConfig;

/// What the pages show follows the stored settings through here: a change of one that a page shows (mode, key,
/// temperament, reference, transposition, note names, scale, the tuner's face, what the analysers hear) tells every
/// page to show the configuration again, and a change of the tuner's face or the sounds page's player tells the tab bar
/// to redraw their pictures. The note-name convention is taken by the note names everywhere before the pages are told.
/// Main thread.
class DisplayApplier {
public:
    struct Targets {
        std::function<void()> viewStatesChanged;
        std::function<void()> pageIconsChanged;
    };
    DisplayApplier(OVConfig& config, Targets targets);

private:
    Targets m_targets;
    std::vector<SettingWatch> m_watches;
};

}  // namespace ov
