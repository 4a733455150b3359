#pragma once

#include <QObject>
#include <QPointer>

#include "midi/NetworkMidiService.h"
#include "ui/kit/Alert.h"

#include <cstdint>
#include <vector>

namespace QuilAudio {
class OSCManager;
}
namespace ov::ui {

/// Asks the user, over whatever page is shown, whether another computer's network MIDI session may join: one
/// alert at a time, naming the session and the address it comes from. Allowed, its name is remembered and it joins
/// without asking from then on; a request that expires or is answered elsewhere takes its alert away. Main thread.
class NetworkJoinPrompt final : public QObject {
    Q_OBJECT
public:
    /// `manager` outlives it; the alerts are shown over `window`.
    NetworkJoinPrompt(QuilAudio::OSCManager& manager, QWidget* window);
    ~NetworkJoinPrompt() override;

    /// The alert on screen, or null (for tests).
    Alert* shown() const { return m_alert; }

private:
    void follow();
    void update();

    QuilAudio::OSCManager& m_manager;
    QWidget* m_window;
    QPointer<NetworkMidiService> m_session;
    QMetaObject::Connection m_changed;
    QPointer<Alert> m_alert;
    std::uint32_t m_asking = 0;          ///< the SSRC of the request the alert is about
    std::vector<std::uint32_t> m_asked;  ///< requests already put to the user
};

}  // namespace ov::ui
