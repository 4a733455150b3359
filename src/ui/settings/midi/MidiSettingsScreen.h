#pragma once

#include <QPointer>

#include <string>

#include "base/Scheduler.h"
#include "ui/kit/FormScreen.h"

namespace QuilAudio {
class OSCManager;
}
namespace ov {
class NetworkMidiService;
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Button;

/// MIDI: the input and output channels, how incoming notes, sustain and clock are taken, which sources and
/// destinations carry notes and clock, the virtual ports that other programs connect to, and the network session
/// with the other computers' sessions found on the network or typed by address. The ports are those the MIDI
/// manager knows when the screen is shown (it rescans half a second later); each switch names its port or host,
/// so one that comes or goes meanwhile never turns another one. Main thread.
class MidiSettingsScreen final : public FormScreen {
    Q_OBJECT
public:
    MidiSettingsScreen(QuilAudio::OSCManager& manager, OVConfig& config, QWidget* parent = nullptr);

    /// The note or clock button of a port's row (for tests), or null.
    Button* connectionButton(bool source, const std::string& name, bool clock) const;
    /// The connect button of a remote host's row (for tests), or null.
    Button* hostButton(const QString& name) const;
    /// Asks the manager for the ports again and shows them.
    void rescan();
    /// Forgets the sessions found and looks for them again.
    void startSessionSearch();
    void stopSessionSearch();
    /// Joins the host typed into the host row ("studio.local", "192.168.1.20:5008"); a bad entry is said there.
    void connectToTypedHost();

    static constexpr double kRescanDelaySeconds = 0.5;
    /// Where a typed host without a port is asked: the port that network MIDI sessions take first.
    static constexpr quint16 kDefaultSessionPort = 5004;

protected:
    void build(Form& form) override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    QWidget* connectionRow(bool source, const std::string& name);
    QWidget* hostRow(const QString& name, const QString& detail, bool connected, std::function<void()> toggle);
    void buildNetwork(Form& form);
    QString sessionStatus() const;
    /// The session while it is on, and follows its changes.
    NetworkMidiService* session();
    /// What the network rows show, to rebuild only when that changed (not while the user types a host for nothing).
    QString networkShown() const;

    QuilAudio::OSCManager& m_manager;
    OVConfig& m_config;
    TimerHandle m_rescan;
    QPointer<NetworkMidiService> m_watched;
    QMetaObject::Connection m_sessionChanged;
    QString m_shown;
    QString m_typedHost, m_typedHostError;
};

}  // namespace ov::ui
