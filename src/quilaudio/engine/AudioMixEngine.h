#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Atomics.h"
#include "base/AudioDevice.h"
#include "quilaudio/effects/Dynamics.h"
#include "quilaudio/effects/InsertEffects.h"
#include "quilaudio/effects/Revmodel.h"
#include "quilaudio/engine/AudioHistory.h"
#include "quilaudio/engine/EngineStages.h"
#include "quilaudio/engine/WaveformPeakGen.h"

namespace QuilAudio {

class Metronome;
class LinkSync;
class AudioMixRenderer;
class SimpleSampleRenderer;
class DroneSequencer;
class AudioTuner;
class AudioTunerFeed;

/// The real-time engine: one duplex stream on an ov::AudioDevice, whose callback first takes the input (level,
/// pitch detectors, live peaks, looper, input monitor) and then renders, in this order: tempo sync, drone
/// sequencer, instrument mix (the sampled-instrument renderer through its level, pan and dynamics processor),
/// decimator, overdrive and delay, looper recording and playback with the file player, the pitch-detector feed
/// and peaks of played files, the reverb, and last the metronome through its own dynamics processor and peak
/// limiter. The sum passes a safety limiter to the device.
///
/// Threads. Lifecycle and setters: one control thread (the main thread). process(): the device's audio thread.
/// Settings are relaxed atomics or handed over whole; the callback never allocates, frees, blocks or logs.
/// Stages (renderer, detectors, looper, file player, drones) are installed while the engine is stopped.
class AudioMixEngine final : public ov::AudioCallback {
public:
    static constexpr int kMaxChunkFrames = 512;  // blocks of any size are rendered in chunks of at most this
    static constexpr int kBluetoothNoiseLength = 32768;
    static constexpr int kQuietBufferFrames = 4096;
    /// An input whose peak stays below this counts as quiet (about -46 dBFS).
    static constexpr float kQuietInputPeak = 0.005f;

    explicit AudioMixEngine(int voices = 32);
    ~AudioMixEngine() override;
    AudioMixEngine(const AudioMixEngine&) = delete;
    AudioMixEngine& operator=(const AudioMixEngine&) = delete;

    // ---- lifecycle, control thread ----
    /// The device the engine runs on (not owned); set before setupAudio.
    void setDevice(ov::AudioDevice* device) { m_device = device; }
    /// Prepares every processing stage at the current rate.
    void setupAudio();
    /// Starts the stream. Nothing when already running (unless `force`, which restarts it). Returns whether the
    /// engine runs; a failure leaves its message in lastError().
    bool start(bool force = false);
    void stop();
    /// Stops before a rebuild.
    void uninitializeAudio();
    /// After a change of device or rate: tear down, set up again and start.
    bool rebuild();
    /// An interruption by another application or the system (began or ended).
    void handleInterruption(bool began, bool shouldResume);
    /// The route changed: latencies are read again. Returns true when `deviceRate` (0: unknown) differs from the
    /// engine's rate, so that the caller rebuilds.
    bool handleRouteChange(int deviceRate = 0);
    std::string lastError() const;

    void setIOBufferFrames(int frames, bool apply);
    /// The normal block size; the stream runs with kQuietBufferFrames instead while in quiet mode.
    int bufferFrames() const { return m_bufferFrames.load(); }

    /// Quiet mode: while nothing plays, the stream runs with long blocks, so that the sound server's thread
    /// wakes a few dozen times a second instead of hundreds. The input keeps flowing to the detectors and the
    /// peaks; only its blocks are longer. Switching reopens the device's stream and nothing else: the looper,
    /// the detectors' tracks and the peak histories carry on. Through a sound server the quiet stream takes the
    /// input alone: with no output to write there is nothing for the server to mix, and on a server that records
    /// a monitor of the same output nothing cuts the input into the pieces of what was written. The engine still
    /// mixes every block, unheard, so that a sound that starts without waking it first (a note from another
    /// thread's queue) ends quiet mode at the next check. Never entered while the looper records. Returns
    /// whether the engine is in the asked mode afterwards (a stopped engine only takes note of it). Control thread.
    bool setQuietBlocks(bool on);
    bool quietBlocks() const { return m_quiet; }
    /// Something is about to sound: quiet mode ends first, so that it plays at the normal latency. The engine's
    /// own starts (the metronome's, drones, file playback) and the renderer's notes from the control thread call
    /// it. Control thread.
    void wakeForSound();
    /// on: the stream takes input when a device offers it. Repeated values are ignored unless forced.
    void setInputEnabled(bool on, bool force = false);
    /// The device the stream takes its input from (its identifier); empty: the default. Taken at the next start.
    void setInputDeviceId(std::string id) { m_inputDeviceId = std::move(id); }
    const std::string& inputDeviceId() const { return m_inputDeviceId; }
    /// The device the stream plays on (its identifier); empty: the default. Taken at the next start.
    void setOutputDeviceId(std::string id) { m_outputDeviceId = std::move(id); }
    const std::string& outputDeviceId() const { return m_outputDeviceId; }
    /// Measurement mode of the session (no processing of the input by the system); stored.
    bool setMeasurementMode(bool on);

    // ---- stages, control thread while stopped ----
    void setMixRenderer(SimpleSampleRenderer* renderer);
    /// Feeds other than the engine's own detectors (tests, tools).
    void setPitchFeeds(PitchFeed* mainDetector, PitchFeed* secondDetector);
    /// Makes the engine's two pitch detectors (analysing on their own threads) and feeds them.
    void setupPitchDetectors(int mainFftSize = 8192, int secondFftSize = 4096);
    AudioTuner* mainTuner() const;
    AudioTuner* secondTuner() const;
    /// Control thread, now and then (the application's timers): finishes what the callback could only ask for,
    /// such as emptying a detector's pitch track, which takes the detector's lock.
    void serviceRequests();
    void setLooper(LooperStage* looper) { m_looper = looper; }
    void setFilePlayer(FilePlayerStage* player) { m_filePlayer = player; }
    SimpleSampleRenderer* mixRenderer() const { return m_renderer; }

    // ---- levels and switches, control thread ----
    /// Instrument bus level from dB (0 at or below -90 dB); the render thread ramps to it. Returns the gain.
    float setInstrumentLevel(float db);
    void setMixerOutputGain(float db);
    float setPlaybackLevel(float db);
    /// Stores the metronome-running flag and starts or stops the metronome (at `hostTime`, 0 = at once); the
    /// drone sequence starts again from its beginning.
    void setMetronomeEnabled(bool on, double hostTime = 0.0);
    void setDroneSequenceActive(bool on);
    void setTempo(double bpm);

    // ---- tempo sync ----
    /// Creates the tempo-sync session at 120 bpm (not yet enabled) and lets the metronome follow it.
    void setupLink();
    LinkSync* link() { return m_link.get(); }
    const LinkSync* link() const { return m_link.get(); }
    bool isLinkEnabled() const;
    bool isLinkConnected() const;
    /// External clock events (any thread): raise the sync-update flag.
    void syncStart(double hostTime);
    void syncBeat(int beat, double hostTime);
    void syncBar(int bar, double hostTime);

    // ---- file transport, control thread ----
    void setFilePlaying(bool play, bool tail, double hostTime = 0.0);
    /// which 0: asked to play; 1: renders.
    bool isFilePlaying(int which = 0) const;
    void locateFile(double frame);
    double getFilePosition() const { return m_filePosition.load(); }

    // ---- objects ----
    Metronome& metronome() { return *m_metronome; }
    const Metronome& metronome() const { return *m_metronome; }
    DroneSequencer& droneSequencer() { return *m_droneSequencer; }
    const DroneSequencer& droneSequencer() const { return *m_droneSequencer; }
    revmodel& reverb() { return m_reverb; }
    WaveformPeakGen& livePeakGen() { return m_livePeakGen; }
    WaveformPeakGen& historyPeakGen() { return m_historyPeakGen; }
    /// The input behind the long peak history, for playing a frozen history back.
    AudioHistory& audioHistory() { return m_audioHistory; }
    Compressor& instrumentDynamics() { return m_instrumentDynamics; }
    Compressor& metronomeDynamics() { return m_metronomeDynamics; }
    PeakLimiter& metronomeLimiter() { return m_metronomeLimiter; }
    PeakLimiter& outputLimiter() { return m_outputLimiter; }
    Decimator& decimator() { return m_decimator; }
    Overdrive& overdrive() { return m_overdrive; }
    DelayEffect& delay() { return m_delay; }

    // ---- settings read by the callbacks (any thread writes) ----
    /// The output passes a look-ahead peak limiter (its delay is part of outputLatency); takes effect at start.
    ov::Relaxed<bool> volumeLimiting{true};
    ov::Relaxed<int> inputChannel{0};       ///< negative: both channels mixed; 1: the second; otherwise the first
    ov::Relaxed<bool> mixWithOthers{true};  ///< taken when the stream opens (its role on the sound server)
    ov::Relaxed<bool> allowBluetoothInput{false};
    ov::Relaxed<bool> outputOnly{false};
    ov::Relaxed<bool> autoLimitVolume{true};  ///< the instrument bus passes its dynamics processor
    ov::Relaxed<bool> bluetoothSilenceMitigation{false};
    ov::Relaxed<float> bluetoothSilenceLevel{0.0001f};
    ov::Relaxed<float> reverbSendLevel{0.2f};       ///< instrument mix into the reverb
    ov::Relaxed<float> inputReverbSendLevel{0.2f};  ///< monitored input into the reverb
    ov::Relaxed<bool> inputReverb{false};
    ov::Relaxed<bool> recordInputReverb{false};
    ov::Relaxed<bool> inputLevelMetering{true};
    ov::Relaxed<bool> inputMonitor{false};
    ov::Relaxed<float> inputMonitorGain{1.0f};
    ov::Relaxed<float> inputMonitorPan{0.5f};  ///< 0 left .. 1 right
    ov::Relaxed<float> instrumentPan{0.0f};    ///< -1 .. 1
    ov::Relaxed<bool> mainTunerFeed{true};
    ov::Relaxed<bool> secondTunerFeed{false};
    ov::Relaxed<bool> analyzePlayback{false};
    ov::Relaxed<bool> recordInstrumentOutput{false};
    ov::Relaxed<bool> fileLoopEnabled{false};
    ov::Relaxed<double> fileLoopStartFrame{0.0};
    ov::Relaxed<double> fileLoopLengthFrames{0.0};
    ov::Relaxed<bool> fileStopAtEnd{false};
    ov::Relaxed<double> fileEndFrame{0.0};
    /// Render side: reset both detectors' tracks (emptying them with the clear byte), both peak histories and
    /// the beat marks. Write the clear byte first, then the request.
    ov::Relaxed<bool> pitchTrackResetRequest{false};
    ov::Relaxed<bool> pitchTrackResetClear{false};
    /// Input side: the same for the detectors and the peak histories.
    ov::Relaxed<bool> resetHistoryRequest{false};
    ov::Relaxed<bool> resetHistoryArg{false};

    // ---- state written by the engine (any thread reads) ----
    ov::Relaxed<double> sampleRate{48000.0};
    ov::Relaxed<float> outputLatency{0.0f};  ///< output latency plus one buffer, seconds
    ov::Relaxed<float> inputLatency{0.0f};
    ov::Relaxed<bool> metronomeRunning{false};
    ov::Relaxed<bool> droneSequenceActive{false};
    ov::Relaxed<bool> running{false};
    ov::Relaxed<double> lastRenderTime{0.0};
    /// Host time of the last block whose output was not digital silence / whose input peak reached
    /// kQuietInputPeak (0: none since the engine was made).
    ov::Relaxed<double> lastOutputSoundTime{0.0};
    ov::Relaxed<double> lastInputSoundTime{0.0};
    ov::Relaxed<bool> inputEnabled{true};
    ov::Relaxed<bool> inputAvailable{false};
    ov::Relaxed<bool> inputSignalSeen{false};
    ov::Relaxed<float> inputPeak{0.0f};
    ov::Relaxed<bool> stoppedByInterruption{false};
    ov::Relaxed<bool> streamFailedFlag{false};
    ov::Relaxed<bool> measurementMode{false};
    ov::Relaxed<bool> syncUpdate{false};
    ov::Relaxed<double> syncStartTime{0.0};
    ov::Relaxed<double> lastBeatTime{0.0};
    ov::Relaxed<int> lastBeatIndex{0};
    ov::Relaxed<double> lastBarTime{0.0};
    ov::Relaxed<int> lastBarIndex{0};
    ov::Relaxed<bool> syncLocked{false};
    ov::Relaxed<double> tempo{120.0};

    // ov::AudioCallback
    void process(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                 const ov::AudioBlockTime& time) noexcept override;
    void streamFailed(const std::string& reason) override;

private:
    void prepare(double rate);
    bool openStream(int rate, std::string& error);
    void readLatencies();
    void processChunk(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                      const EngineBlock& block) noexcept;
    void applyResets() noexcept;
    // The stages of a chunk, in order. Audio thread.
    void takeInput(const float* input, int inputChannels, int frames, const EngineBlock& block) noexcept;
    void clearMix(int frames) noexcept;
    void monitorInput(bool haveInput, int frames) noexcept;
    void renderDrones(int frames) noexcept;
    void renderInstruments(int frames) noexcept;
    void renderFile(int frames, const EngineBlock& block) noexcept;
    void recordAndPlayLoop(int frames, const EngineBlock& block) noexcept;
    void analysePlayback(int frames, const EngineBlock& block) noexcept;
    void addReverb(int frames, const EngineBlock& block) noexcept;
    void renderMetronome(int frames, const EngineBlock& block) noexcept;
    void mixMetronome(int frames) noexcept;
    void addSilenceNoise(int frames) noexcept;
    void limitOutput(int frames) noexcept;
    void writeOutput(float* output, int outputChannels, int frames) noexcept;
    /// Whether what is left of the chunk (the reverb, the metronome's bus, the noise, the output limiter) would
    /// only pass silence on: every bus so far is silence and no stage after them holds a tail.
    bool restOfMixAtRest(int frames) noexcept;
    /// Stands for the rest of the chunk once restOfMixAtRest() said so.
    void passSilence(float* output, int outputChannels, int frames, const EngineBlock& block) noexcept;

    int m_voices;
    ov::AudioDevice* m_device = nullptr;
    mutable std::mutex m_errorLock;
    std::string m_lastError;
    std::string m_inputDeviceId;
    std::string m_outputDeviceId;
    double m_preparedRate = 0.0;
    bool m_setupDone = false;
    ov::Relaxed<int> m_bufferFrames{512};
    bool m_quiet = false;           // control thread
    bool m_quietInputOnly = false;  // control thread: the quiet stream has no output
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);  // expires with the engine
    ov::Relaxed<int> m_deviceRateHint{0};

    struct DroneSink;
    std::unique_ptr<Metronome> m_metronome;
    std::unique_ptr<DroneSequencer> m_droneSequencer;
    std::unique_ptr<DroneSink> m_droneSink;
    std::array<std::unique_ptr<AudioTuner>, 2> m_ownedTuners;
    std::unique_ptr<AudioTunerFeed> m_mainTunerFeed, m_secondTunerFeed;
    std::unique_ptr<LinkSync> m_link;
    SimpleSampleRenderer* m_renderer = nullptr;
    PitchFeed* m_mainPitch = nullptr;
    PitchFeed* m_secondPitch = nullptr;
    LooperStage* m_looper = nullptr;
    FilePlayerStage* m_filePlayer = nullptr;

    revmodel m_reverb;
    Compressor m_instrumentDynamics;
    Compressor m_metronomeDynamics;
    PeakLimiter m_metronomeLimiter;
    PeakLimiter m_outputLimiter;
    Decimator m_decimator;
    Overdrive m_overdrive;
    DelayEffect m_delay;
    WaveformPeakGen m_livePeakGen;
    WaveformPeakGen m_historyPeakGen;
    AudioHistory m_audioHistory;

    // Levels: targets from the control thread, ramped by the audio thread.
    ov::Relaxed<float> m_instrumentGainTarget{1.0f};
    ov::Relaxed<float> m_mixerOutputGain{1.0f};
    ov::Relaxed<float> m_playbackGainTarget{1.0f};
    ov::Relaxed<bool> m_droneRestart{false};

    // File transport requests.
    ov::Relaxed<bool> m_filePlayRequested{false};
    ov::Relaxed<bool> m_fileRendering{false};
    ov::Relaxed<bool> m_fileFadeStop{false};
    ov::Relaxed<double> m_filePosition{0.0};
    std::atomic<double> m_locateRequest{-1.0};

    // Audio thread state.
    bool m_outputLimiting = false;  // the output limiter runs in this callback
    bool m_blockSounded = false;    // the output of the block so far was not digital silence
    bool m_blockHeard = false;      // the input of the block so far reached kQuietInputPeak
    bool m_dronesPlaying = false;
    // The buses of the chunk so far that are known to be silence.
    bool m_monitorSilent = true;
    bool m_metronomeSilent = true;
    bool m_instrumentsSilent = true;
    bool m_fileSilent = true;
    std::uint32_t m_droneRun = 0;  // the metronome run the drones last played along
    bool m_droneCountIn = false;   // the drones play the count-in's drone
    float m_instrumentGain = 1.0f;
    float m_playbackGain = 1.0f;
    float m_monitorPan = 0.5f;
    std::size_t m_noiseIndex = 0;
    std::vector<float> m_noise;
    std::array<float, kMaxChunkFrames> m_in{}, m_instL{}, m_instR{}, m_metL{}, m_metR{}, m_sendL{}, m_sendR{},
        m_fileL{}, m_fileR{}, m_mixL{}, m_mixR{}, m_revL{}, m_revR{}, m_scratch{};
};

}  // namespace QuilAudio
