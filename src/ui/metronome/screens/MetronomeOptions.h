#pragma once

#include "base/Scheduler.h"
#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov {
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Form;
class FitLabel;

/// How the session's tempo sync reads on the options: connected (enabled, with peers), enabled, or off.
QString linkStateText(bool enabled, std::size_t peers);

/// The metronome's options: the click sound and how subdivisions and accents sound, the count-in (on or off, when,
/// how long, shown or not), whether presets change the tempo, the tempo pop-up, the basic metronome's own
/// settings, changes at the next bar, the tempo-sync session, and the pulse mode for a body-worn pulse device.
/// Each control writes the configuration or the set list playing at once, and the engine where it has a matching
/// switch. Main thread only.
class MetronomeOptions : public FormScreen {
    Q_OBJECT
public:
    MetronomeOptions(const MetronomeContext& context, TempoSync tempoSync, QWidget* parent = nullptr);
    /// The count-in type by its menu row, as the menu does.
    void chooseCountInType(int row);

protected:
    void viewWillAppear() override;

private:
    void build(Form& form) override;
    QString soundDetail() const;

    MetronomeContext m_context;
    TempoSync m_tempoSync;
    OVConfig& m_config;
};

/// The tempo-sync page: a switch for the session and the number of devices taking part, read once a second while
/// shown. Main thread only.
class LinkPage : public FormScreen {
    Q_OBJECT
public:
    explicit LinkPage(TempoSync tempoSync, QWidget* parent = nullptr);

protected:
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void build(Form& form) override;
    void showPeers();

    TempoSync m_tempoSync;
    FitLabel* m_peers = nullptr;
    TimerHandle m_refresh;
};

}  // namespace ov::ui
