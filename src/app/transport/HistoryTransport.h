#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/transport/PlotTransport.h"
#include "model/ConfigEnums.h"
#include "model/Setting.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
}  // namespace QuilAudio

namespace ov {

class PeakCacheControl;
class PlaybackTransport;
class Recorder;

/// The plots' transport: freezes and resumes the live history (both peak rings, the input behind the long one,
/// and both detectors' pitch tracks), and plays, seeks and loops either the loaded recording or, in history
/// mode, the frozen history from its oldest kept peak on. The history is handed to the one playback transport
/// as a take of its own, written to the cache folder when it is first played or sought; the recording that was
/// loaded comes back when history mode ends. Main thread only.
class HistoryTransport final : public PlotTransport {
public:
    HistoryTransport(QuilAudio::AudioMixEngine& engine, std::array<QuilAudio::AudioTuner*, 2> detectors,
                     PlaybackTransport& playback, const PeakCacheControl& caches, const Recorder& recorder,
                     std::filesystem::path cacheFolder);

    bool isHistoryFrozen() const override { return m_frozen; }
    void setHistoryFrozen(bool frozen) override;
    bool isAudioHistory() const override { return m_historyMode; }
    void setAudioHistoryMode(bool on) override;

    bool showsRecording() const override;
    std::optional<std::filesystem::path> loadedFile() const override;
    bool cachedPeaksFresh() const override;
    bool cachedPitchFresh() const override;

    bool isPlayingAudio() const override;
    void startPlaying() override;
    void stopPlaying() override;
    double position(bool compensate) const override;
    void locate(double seconds) override;
    double loopStart() const override;
    double loopEnd() const override;
    void setLoop(double start, double end) override;
    bool looping() const override;
    double duration() const override;

    /// The recorder mode (the session's `avMode`) that follows the history: frozen in history mode it is the
    /// frozen-history mode, whose record button saves the history, and resuming from that mode closes the
    /// recorder. `changed` runs after each change, for the pages to follow.
    void followRecorderMode(Setting<RecorderMode>* avMode, std::function<void()> changed);

    /// Why the frozen history could not be made playable; empty when it could.
    const std::string& lastError() const { return m_error; }
    /// Where the frozen history is written.
    std::filesystem::path historyFile() const { return m_cacheFolder / "history.wav"; }

private:
    /// In history mode while frozen: writes the frozen history and loads it, once per freeze.
    bool historyReady();
    bool playingHistory() const;

    QuilAudio::AudioMixEngine& m_engine;
    std::array<QuilAudio::AudioTuner*, 2> m_detectors;
    PlaybackTransport& m_playback;
    const PeakCacheControl& m_caches;
    const Recorder& m_recorder;
    std::filesystem::path m_cacheFolder;
    bool m_frozen = false, m_historyMode = false, m_historyLoaded = false;
    Setting<RecorderMode>* m_avMode = nullptr;
    std::function<void()> m_modeChanged;
    std::optional<std::filesystem::path> m_before;  // the recording loaded before the history took its place
    std::string m_error;
};

}  // namespace ov
