#pragma once

#include <QWidget>

namespace ov {
class TunerAppDelegate;
}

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

/// The sound mixer: the tone generator's instrument (which opens the instrument chooser), its level and pan with its
/// reverb send, of the metronome and of the input
/// monitor (with its switch), and the file playback level. Each control writes its setting and the engine at
/// once. While a control is held and has moved, or has been held longer than kActiveHoldSeconds, the panel
/// counts as in use, and the page holds back its own pulls. Main thread only.
class MixerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kActiveHoldSeconds = 1.0;

    explicit MixerPanel(TunerAppDelegate& app, QWidget* parent = nullptr);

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
    Button* instrumentButton() const { return m_instrument; }
    QuilSlider* instrumentLevel() const { return m_instLevel; }
    QuilSlider* metronomeLevel() const { return m_metLevel; }

protected:
    void hideEvent(QHideEvent*) override;

private:
    QuilSlider* slider(const QString& label, const QString& units, float lo, float hi, float def, bool db);
    void pressed();
    void released();
    double now() const;

    TunerAppDelegate& m_app;
    QuilSlider *m_instLevel, *m_instPan, *m_reverb, *m_metLevel, *m_metPan, *m_monLevel, *m_monPan, *m_playback;
    Button* m_monitor;
    Button* m_instrument;
    bool m_pressed = false;
    bool m_changed = false;
    double m_pressTime = 0;
};

}  // namespace ov::ui
