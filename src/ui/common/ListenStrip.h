#pragma once

#include "app/SessionState.h"
#include "ui/common/OptionPopover.h"
#include "ui/kit/Animation.h"
#include "ui/kit/WheelPicker.h"

#include <QWidget>

#include <array>

namespace ov {
class AudioSessionPolicy;
class ListenMode;
class OVConfig;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

class Button;

/// Listen mode's controls, shared by the pages that listen: the listen button, and while listening the three
/// guide intervals (a click switches one on or off, a long press or right click opens the picker of all
/// three), "follow key" (with another temperament), "hold first" and the headphone hint. The application's
/// listen mode plays the guide voices; this strip only sets what it reads. Main thread only.
class ListenStrip : public QWidget {
    Q_OBJECT
public:
    /// The guides in `session` (the strip follows them, whoever writes them), their options in `config`, listening
    /// itself in `listen`, the headphone hint from `audio`; `voices` fall quiet when listening stops. All outlive
    /// the strip.
    ListenStrip(OVConfig& config, SessionState& session, ListenMode& listen, const AudioSessionPolicy& audio,
                ToneVoices& voices, QWidget* parent = nullptr);

    /// Lays the controls in a column (the tuner's side column) or a row.
    void setVertical(bool vertical);
    /// Brings every control in line with the settings and the application.
    void refresh();
    /// Listening stops: the automatic voices go quiet.
    void stopListening();

    Button* listenButton() const { return m_listen; }
    Button* intervalButton(int i) const { return m_intervals[std::size_t(i)]; }
    Button* keyFollowButton() const { return m_keyFollow; }
    Button* holdFirstButton() const { return m_holdFirst; }
    QWidget* controls() const { return m_controls; }
    bool headphoneHintShown() const;
    /// Opens the guide-interval picker at `anchor`.
    void showIntervalPicker(QWidget* anchor);
    WheelPicker* intervalPicker() const { return m_picker; }

    static constexpr double kFadeSeconds = 0.4;

signals:
    /// A control changed something the page shows.
    void changed();
    /// A guide tone was switched on or an interval chosen: what the page played last is no longer what listening
    /// answers, so it forgets its last note.
    void guidesChanged();

private:
    void toggleListening();
    void toggleInterval(int i);
    void relayout();

    OVConfig& m_config;
    SessionState& m_session;
    SettingConnection m_guidesWatch;
    ListenMode& m_listenMode;
    const AudioSessionPolicy& m_audio;
    ToneVoices& m_voices;
    Button* m_listen = nullptr;
    QWidget* m_controls = nullptr;
    std::array<Button*, 3> m_intervals{};
    Button* m_keyFollow = nullptr;
    Button* m_holdFirst = nullptr;
    QWidget* m_headphoneHint = nullptr;
    bool m_vertical = true;
    OptionPopover m_popover;
    QPointer<WheelPicker> m_picker;
};

}  // namespace ov::ui
