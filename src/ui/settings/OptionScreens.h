#pragma once

#include "ui/kit/FormScreen.h"

#include <functional>
#include <string>
#include <vector>

namespace ov {
class OVConfig;
class PedalButtons;
}  // namespace ov

namespace ov::ui {

class ViewController;

/// One input or output the sound server offers.
struct DeviceChoice {
    std::string id;  ///< what `input_port` or `output_port` stores
    QString name;
    int channels = 0;
};

/// The audio options: the input, its channel and gain, the output device, the instrument's level, the session's
/// switches, the Bluetooth silence fill, the reverb and the vibrato. Every row writes its setting; the engine follows
/// through the sounds applier (the session's switches restart the stream once each). Main thread only.
class AudioOptionsScreen : public FormScreen {
    Q_OBJECT
public:
    struct Parts {
        /// The inputs and the outputs offered now, the default first in each.
        std::function<std::vector<DeviceChoice>()> inputs;
        std::function<std::vector<DeviceChoice>()> outputs;
        /// Channels of the input the stream runs with (0: none seen yet).
        std::function<int()> inputChannels;
        /// Whether the input gain reaches the input (the sound server's volume of it); none: it never does.
        std::function<bool()> inputGainSettable;
        /// Whether the stream runs through the sound server, whose policy alone pauses other programs; none: no.
        std::function<bool()> throughSoundServer;
        /// The vibrato options (shared with the sounds page).
        std::function<ViewController*()> vibratoOptions;
    };
    AudioOptionsScreen(OVConfig& config, Parts parts, QWidget* parent = nullptr);
    /// The Bluetooth silence fill in dB as shown (−90 for none) and the level stored for a slider value.
    static double silenceDecibels(float level);
    static float silenceLevel(double decibels);

private:
    void build(Form& form) override;
    OVConfig& m_config;
    Parts m_parts;
};

/// The analysis options: analysis of playback, the spectrum and the tenth of a cent, the waveform's mode and
/// factor, and the diary's and caches' maintenance. The settings reach the engine through the tuning applier.
class AnalysisOptionsScreen : public FormScreen {
    Q_OBJECT
public:
    struct Parts {
        std::function<void(QWidget* anchor)> exportStatistics;
        std::function<void()> rebuildStreaks;
        std::function<void()> resetStatistics;
        std::function<void()> clearCachedPeaks;
    };
    AnalysisOptionsScreen(OVConfig& config, Parts parts, QWidget* parent = nullptr);
    /// The waveform's segment for the stored mode: 0 default, 1 measurement, 2 measurement with log scale.
    static int waveformSegment(const OVConfig& config);
    static void setWaveformSegment(OVConfig& config, int segment);
    /// Asks before the diary is emptied.
    void confirmResetStatistics();

private:
    void build(Form& form) override;
    OVConfig& m_config;
    Parts m_parts;
};

/// The external display's options: the output switch, its resolution (a mode the display lacks can't be
/// chosen), its theme and what it shows. Until the external display itself is built every row stands disabled,
/// saying so, and the stored options are kept.
class VideoOptionsScreen : public FormScreen {
    Q_OBJECT
public:
    /// Which resolutions the connected display offers (HD, wide HD); none connected: neither.
    struct Display {
        std::function<bool()> hasHD, hasWideHD;
    };
    VideoOptionsScreen(OVConfig& config, Display display, QWidget* parent = nullptr);

private:
    void build(Form& form) override;
    OVConfig& m_config;
    Display m_display;
};

/// The pedals with buttons of their own that the program reads, and what keeps others from being read. It
/// follows pedals as they come and go. Main thread only.
class PedalsScreen : public FormScreen {
    Q_OBJECT
public:
    /// `pedals` null: none are listened for.
    explicit PedalsScreen(PedalButtons* pedals, QWidget* parent = nullptr);

private:
    void build(Form& form) override;
    PedalButtons* m_pedals;
};

}  // namespace ov::ui
