#pragma once

#include <string>

#include "base/Scheduler.h"
#include "ui/kit/FormScreen.h"

namespace QuilAudio {
class OSCManager;
}
namespace ov {
class OVConfig;
}

namespace ov::ui {

class Button;

/// MIDI: the input and output channels, how incoming notes, sustain and clock are taken, which sources and
/// destinations carry notes and clock, and the virtual ports that other programs connect to. The ports are those
/// the MIDI manager knows when the screen is shown (it rescans half a second later); each switch names its port,
/// so a port that comes or goes meanwhile never turns another one. Main thread.
class MidiSettingsScreen final : public FormScreen {
    Q_OBJECT
public:
    MidiSettingsScreen(QuilAudio::OSCManager& manager, OVConfig& config, QWidget* parent = nullptr);

    /// The note or clock button of a port's row (for tests), or null.
    Button* connectionButton(bool source, const std::string& name, bool clock) const;
    /// Asks the manager for the ports again and shows them.
    void rescan();

    static constexpr double kRescanDelaySeconds = 0.5;

protected:
    void build(Form& form) override;
    void viewWillAppear() override;

private:
    QWidget* connectionRow(bool source, const std::string& name);

    QuilAudio::OSCManager& m_manager;
    OVConfig& m_config;
    TimerHandle m_rescan;
};

}  // namespace ov::ui
