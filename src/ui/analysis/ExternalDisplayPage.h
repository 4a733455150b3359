#pragma once

#include "app/metronome/VisualMetronome.h"
#include "base/Scheduler.h"
#include "ui/analysis/plots/AnalysisFrame.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace QuilAudio {
class AudioTuner;
class QuilUtility;
struct MetronomeDisplayState;
}  // namespace QuilAudio

namespace ov {
class OVConfig;
struct SessionState;
class PlotSource;
class PlotTransport;
}  // namespace ov

namespace ov::ui {

class LiveWaveView;
class PartialsPlot;
class PitchTargetView;
class SpectrumPlot;

/// What the external page reads; it writes only the scale that a drag gives its waveform.
struct ExternalDisplayServices {
    const OVConfig& config;
    SessionState& session;
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    PlotSource& plotSource;
    PlotTransport& plotTransport;
    std::function<QuilAudio::MetronomeDisplayState()> metronome;
    std::function<double()> outputLatency;
    /// The detector analyses the file that plays rather than the input.
    std::function<bool()> analyzingPlayback;
};

/// The page on an external screen: a display-only tuner read-out (note, accidental, octave, cents, frequency,
/// reference, transposition, temperament, the target display and the in-tune face) with the waveform, the spectrum
/// or the partials below it, as the settings choose, and a flash on the metronome's beats. It takes no input.
/// While shown it reads the detector 20 times a second, its labels every 2 s and the metronome 50 times a second
/// while it plays; hidden, it reads nothing. Main thread only.
class ExternalDisplayPage : public QWidget {
    Q_OBJECT
public:
    explicit ExternalDisplayPage(ExternalDisplayServices services, QWidget* parent = nullptr);
    ~ExternalDisplayPage() override;

    void setLightTheme(bool light);
    bool lightTheme() const { return m_light; }
    /// The plots shown and the metronome's flash follow the settings again.
    void updateViews();
    /// One tick of the screen timer: the read-out, then the plots shown.
    void timerCallback();
    void updateNoteDisplay();
    /// The reference, transposition and temperament labels, and the waveform's settings.
    void updateButtons();
    void updateMisc();
    void updateVisualMetro();

    bool updating() const { return m_screenTimer.active(); }
    bool metronomeTimerRunning() const { return m_metroTimer.active(); }
    bool inTune() const { return m_inTune; }
    QColor textColor() const;
    QColor inTuneColor() const;

    // Parts, for tests and the screenshot tool.
    QLabel* noteNameLabel() const { return m_noteName; }
    QLabel* accidentalLabel() const { return m_accidental; }
    QLabel* octaveLabel() const { return m_octave; }
    QLabel* centsLabel() const { return m_cents; }
    QLabel* frequencyLabel() const { return m_hz; }
    QLabel* referenceLabel() const { return m_reference; }
    QLabel* equalCentsLabel() const { return m_equalCents; }
    QLabel* transposeLabel() const { return m_transpose; }
    QLabel* temperamentLabel() const { return m_temperament; }
    QLabel* playbackLabel() const { return m_playback; }
    PitchTargetView* targetView() const { return m_target; }
    QWidget* smiley() const { return m_smiley; }
    LiveWaveView* waveformPlot() const { return m_waveform; }
    SpectrumPlot* spectrumPlot() const { return m_spectrum; }
    PartialsPlot* partialsPlot() const { return m_partials; }
    QWidget* beatFlash() const { return m_flash; }
    QWidget* barFlash() const { return m_barFlash; }
    /// Where the plots may lie.
    QRect plotArea() const;
    /// The labels' opacity: 1 with a steady note, 0.5 while none is heard.
    double labelAlpha() const { return m_labelAlpha; }

    static constexpr double kScreenInterval = 0.05;
    static constexpr double kMiscInterval = 2.0;
    static constexpr double kMetroInterval = kVisualMetronomeTickSeconds;
    static constexpr double kDimmedAlpha = 0.5;
    static constexpr float kSmileyAlpha = 0.8f;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void startUpdating();
    void stopUpdating();
    void beginMetroTimer();
    void stopMetroTimer();
    void hideFlashes();
    bool metronomeWanted() const;
    void layoutPlots();
    void layoutInfo();
    void applyColors();
    void setLabelAlpha(double alpha);

    ExternalDisplayServices m_services;
    const OVConfig& m_config;
    AnalysisFrame m_frame;
    QWidget* m_info = nullptr;
    QLabel *m_noteName = nullptr, *m_accidental = nullptr, *m_octave = nullptr, *m_cents = nullptr;
    QLabel *m_hz = nullptr, *m_reference = nullptr, *m_equalCents = nullptr, *m_transpose = nullptr;
    QLabel *m_temperament = nullptr, *m_playback = nullptr;
    PitchTargetView* m_target = nullptr;
    QWidget* m_smiley = nullptr;
    LiveWaveView* m_waveform = nullptr;
    SpectrumPlot* m_spectrum = nullptr;
    PartialsPlot* m_partials = nullptr;
    QWidget *m_flash = nullptr, *m_barFlash = nullptr;
    bool m_light = false;
    bool m_inTune = false;
    bool m_plotsLaidOut = false;
    double m_labelAlpha = kDimmedAlpha;
    VisualMetronome m_beat;
    TimerHandle m_screenTimer, m_miscTimer, m_metroTimer, m_hideTimer;
};

}  // namespace ov::ui
