#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/kit/Presentation.h"

namespace ov {
class Clock;
class MetronomeController;
class OVConfig;
class SystemVolume;
}  // namespace ov

namespace ov::ui {

class Button;
class QuilSlider;

namespace mixer {
/// The metronome's linear gain for a level in dB; -90 dB and below is silence.
float gainFromDb(float db);
/// The level a gain shows: -90 dB for silence.
float dbFromGain(float gain);
inline constexpr float kSilentDb = -90.0f;
inline constexpr float kMinDb = -40.0f;
inline constexpr float kMaxDb = 0.0f;
inline constexpr float kSameValue = 1e-6f;
}  // namespace mixer

/// How the mixer names the tone generator's instrument and opens its chooser, which belongs to the application's
/// instruments.
struct InstrumentChoice {
    std::function<QString()> name;
    /// Opens the chooser at `anchor`; `chosen` runs after a choice.
    std::function<void(QWidget* anchor, std::function<void()> chosen)> open;
};

/// The sound mixer: the tone generator's instrument (which opens the instrument chooser), its level and pan with its
/// reverb send; the metronome's click sound (which opens its chooser), level and pan; the input monitor's switch,
/// level and pan; the file playback level; and the machine's own volume, which follows changes made outside the
/// program and stands disabled while there is none. Each control writes its setting, which the application
/// applies at once. While a control is held and has moved, or has been held longer than kActiveHoldSeconds, the
/// panel counts as in use, and the page holds back its own pulls. Main thread only.
class MixerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kActiveHoldSeconds = 1.0;

    /// `clock` times the holds; `systemVolume` may be null (no sound server). All outlive the panel.
    MixerPanel(OVConfig& config, MetronomeController& metronome, InstrumentChoice instrument, const Clock& clock,
               SystemVolume* systemVolume, QWidget* parent = nullptr);

    /// Shows the settings again.
    void updateState();
    bool isControlActive() const;
    /// No control counts as held any more.
    void reset();

    // The controls' effects, also for tests.
    void setInstrumentLevel(float db);
    void setMetronomeLevel(float db);
    void setMonitorLevel(float db);
    void setInstrumentPan(float pan);
    void setMetronomePan(float pan);
    void setMonitorPan(float pan);
    void setReverbSend(float send);
    void setPlaybackLevel(float db);
    void setMonitoring(bool on);
    bool changedSincePress() const { return m_changed; }

    /// Shows the instrument chooser at the instrument's name; a choice closes it and the name follows.
    void showInstrumentChooser();
    /// How the metronome's click-sound chooser is opened at an anchor: the metronome's screens belong to its page,
    /// so the program hands this in. Without it the sound button stands disabled.
    using ChooserOpener = std::function<Presentation*(QWidget* anchor)>;
    void setMetronomeSoundChooser(ChooserOpener open);
    void showMetronomeSoundChooser();
    /// Sets the machine's volume (0 to 1), as a drag on its slider does.
    void setSystemVolume(float volume);
    Button* instrumentButton() const { return m_instrument; }
    Button* metronomeSoundButton() const { return m_metSound; }
    QuilSlider* systemVolumeSlider() const { return m_system; }
    QuilSlider* instrumentLevel() const { return m_instLevel; }
    QuilSlider* metronomeLevel() const { return m_metLevel; }

protected:
    void hideEvent(QHideEvent*) override;

private:
    QuilSlider* slider(const QString& label, const QString& units, float lo, float hi, float def, bool db);
    void pressed();
    void released();
    double now() const;
    void showSystemVolume();

    OVConfig& m_config;
    MetronomeController& m_metronome;
    InstrumentChoice m_instrumentChoice;
    const Clock& m_clock;
    QuilSlider *m_instLevel, *m_instPan, *m_reverb, *m_metLevel, *m_metPan, *m_monLevel, *m_monPan, *m_playback;
    QuilSlider* m_system;
    SystemVolume* m_systemVolume;
    Button* m_monitor;
    Button* m_instrument;
    Button* m_metSound;
    ChooserOpener m_openMetronomeSounds;
    QPointer<Presentation> m_metronomeChooser;
    bool m_systemHeld = false;  ///< the machine's volume is being dragged: its echoes don't move the slider back
    bool m_pressed = false;
    bool m_changed = false;
    double m_pressTime = 0;
};

}  // namespace ov::ui
