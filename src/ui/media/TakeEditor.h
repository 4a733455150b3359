#pragma once

#include "app/media/TakeTrimmer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace ov {
class OVConfig;
class PeakCacheControl;
class PlaybackTransport;
class WaveformPeakGenWrap;
}  // namespace ov

namespace ov::ui {

class Button;
class Presentation;
class Slider;
class WaveformView;

/// The loaded take's strip: its waveform with the loop range shaded and the playhead over it. A click or drag away
/// from the loop's edges moves the playhead; near an edge it drags that edge. Left and Right step the playhead by
/// a second; Shift with them moves the loop's start, Ctrl its end.
class TakeStrip : public QWidget {
    Q_OBJECT
public:
    TakeStrip(PlaybackTransport& transport, WaveformView* waveform, QWidget* parent = nullptr);
    /// Seconds at the x of a point of the strip, and back.
    double secondsAt(double x) const;
    double xOf(double seconds) const;

signals:
    /// The loop or the playhead was moved by the user.
    void edited();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    enum class Drag { None, Playhead, LoopStart, LoopEnd };
    void dragTo(double x);
    double length() const;

    PlaybackTransport& m_transport;
    WaveformView* m_waveform;
    Drag m_drag = Drag::None;
};

/// The editor of the loaded take: the strip, the transport (skip back, play or pause, loop), tempo and pitch,
/// the playback level and the trim of the loop range into a new take or in its place. Every control writes to the
/// transport or the setting at once and reads back on `refresh()`. Main thread only.
class TakeEditor : public QWidget {
    Q_OBJECT
public:
    struct Playback {
        std::function<void()> play;
        std::function<void()> stop;
    };
    TakeEditor(PlaybackTransport& transport, PeakCacheControl& caches, const WaveformPeakGenWrap& peaks,
               OVConfig& config, TakeTrimmer& trimmer, Playback playback, QWidget* parent = nullptr);

    /// Shows the loaded take's state: called when the transport changes.
    void refresh();
    /// Asks which kind of trim, and starts it.
    void askTrim();
    void trim(bool replace);
    /// Opens the speed and pitch chooser over the strip, or closes it.
    void toggleTempoPitch();

    TakeStrip* strip() const { return m_strip; }
    WaveformView* waveform() const { return m_waveform; }

signals:
    void failed(const QString& title, const QString& message);
    /// A trim made or changed a take: the list shows it.
    void trimmed(const std::filesystem::path& take);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void alert(const QString& title, const QString& message);

    PlaybackTransport& m_transport;
    OVConfig& m_config;
    TakeTrimmer& m_trimmer;
    Playback m_playback;
    WaveformView* m_waveform = nullptr;
    TakeStrip* m_strip = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_position = nullptr;
    Button* m_play = nullptr;
    Button* m_loop = nullptr;
    Button* m_trim = nullptr;
    Button* m_tempoPitch = nullptr;
    Slider* m_level = nullptr;
    QLabel* m_levelText = nullptr;
    QPointer<Presentation> m_chooser;
    QTimer m_poll;
    std::filesystem::path m_shown;  ///< the take the waveform was fitted to
    double m_shownSeconds = 0.0;
};

}  // namespace ov::ui
