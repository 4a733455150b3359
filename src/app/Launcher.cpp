#include "app/Launcher.h"
#include "media/MovieWriter.h"
#include "quilaudio/looper/WavRecordingFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/AppEnvironment.h"
#include "app/AppGlobals.h"
#include "app/EngineObjects.h"
#include "app/InstrumentLoader.h"
#include "app/SettingsStore.h"
#include "app/SoundsApplier.h"
#include "app/TuningController.h"
#include "base/FileIO.h"
#include "media/AudioTrim.h"
#include "quilaudio/effects/Revmodel.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/engine/WaveformPeakGen.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "stats/StatsManager.h"
#include "stats/StatsTypes.h"

namespace ov {

namespace {
constexpr const char* kStatsDatabase = ".stats.db";
constexpr int kAnalysisPeakCount = 8192;
constexpr int kAnalysisSamplesPerPeak = 256;
}  // namespace

std::string initialInstrumentName(const std::string& patchname, const std::string& stringPatchname, int tuningPageType,
                                  int lastUsedPage) {
    std::string name = Launcher::kDefaultInstrument;
    if (!patchname.empty()) name = patchname;
    if (tuningPageType == static_cast<int>(TuningPageType::StringTuner) &&
        lastUsedPage == static_cast<int>(MainPage::Tuner) && !stringPatchname.empty())
        name = stringPatchname;
    return name;
}

Launcher::Launcher(AppGlobals& globals, const AppEnvironment& environment, EngineObjects& objects,
                   SettingsStore& settings, TuningController& tuning, InstrumentLoader& instruments)
    : m_globals(globals),
      m_environment(environment),
      m_objects(objects),
      m_settings(settings),
      m_tuning(tuning),
      m_instruments(instruments) {}

void Launcher::launch() {
    OVConfig& config = m_globals.config;
    // A folder that takes no files is told of at launch, not only when the first save fails, once the diary has
    // been tried too: one alert then says all that is not kept. Trying also makes the folder the diary goes in.
    const std::string writeProblem = m_settings.writeProblem();
    // Half-written files of a program stopped while it saved, half-copied takes of one stopped while it imported
    // or copied them, and half-made trims and conversions; what they were to become is whole or was never there.
    const auto sweep = [](const std::filesystem::path& folder) {
        removeLeftoverTemporaries(folder);
        removeUnfinishedSounds(folder);
    };
    // A take cut off before its header was refreshed is as long as what it holds; a video take cut off before it
    // was put in place gets its name back, playing up to its last fragment.
    const auto mendTakes = [](const std::filesystem::path& folder) {
        for (const auto& movie : MovieWriter::recoverCutOff(folder))
            std::fprintf(stderr, "The video take %s was cut off; it keeps all it holds\n", movie.c_str());
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".wav" && it->is_regular_file(ec))
                if (QuilAudio::WavRecordingFile::mendCutOff(it->path()))
                    std::fprintf(stderr, "The take %s was cut off; it keeps all it holds\n", it->path().c_str());
    };
    sweep(m_settings.documents());
    std::error_code ec;
    const std::filesystem::path recordings = m_settings.documents() / "Recordings";
    sweep(recordings);
    mendTakes(recordings);
    for (std::filesystem::recursive_directory_iterator it(recordings, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            sweep(it->path());
            mendTakes(it->path());
        }

    m_settings.setStatsManager(&m_objects.stats());
    m_settings.loadMainConfig();
    m_settings.loadTemperaments();
    // Note names everywhere follow the stored convention from the first frame on.
    QuilAudio::QuilUtility::setNotationType(static_cast<int>(config.notation_type.get()));
    m_settings.loadDroneSequencePresets();
    m_settings.loadMetPresets();
    m_settings.loadStatsConfig();
    openDiary(writeProblem.empty());
    if (!writeProblem.empty()) m_settings.reportUnwritable(writeProblem);
    reportSetAside();

    config.output_only.set(false);
    applyEngineSettings();
    startEngine();
    emit engineStarted();

    m_deferredLoad = m_environment.scheduler->callAfter(kDeferredLoadDelaySeconds, [this] { initialLoad(); });
    m_service = m_environment.scheduler->callEvery(kServiceIntervalSeconds, [this] {
        m_objects.serviceRequests();
        if (m_instruments.collect()) updateStatsContext();
        checkDiaryLosses();
    });
}

namespace {
/// What became of a damaged diary, in the words of the damaged-files alert.
std::string rescueOutcome(const StatsManager::Rescue& rescue) {
    if (!rescue.reopened) return "no new practice diary could be started, so nothing is recorded until the next start";
    if (rescue.rowsKept == 0) return "a new practice diary was started; nothing of the old one could be read";
    return "a new practice diary was started with the " + std::to_string(rescue.rowsKept) +
           " records of the old one that could still be read";
}
}  // namespace

void Launcher::checkDiaryLosses() {
    // A diary found damaged while the program runs is set aside at once, and told like one found at the start.
    if (const StatsManager::Rescue rescue = m_objects.stats().rescue(); rescue.count != m_rescuesSeen) {
        m_rescuesSeen = rescue.count;
        m_settings.noteSetAside({m_settings.pathOf(kStatsDatabase), rescue.aside, rescueOutcome(rescue)});
        reportSetAside();
    }
    const StatsManager::Loss losses = m_objects.stats().losses();
    if (losses.count == m_lossesSeen) return;
    m_lossesSeen = losses.count;
    if (losses.reason == m_lossReported) return;
    m_lossReported = losses.reason;
    emit diaryRecordLost(QString::fromStdString(losses.what), QString::fromStdString(losses.reason));
}

void Launcher::reportSetAside() {
    QStringList lines;
    for (const SettingsStore::SetAside& item : m_settings.takeSetAside()) {
        const QString name = QString::fromStdString(item.file.filename().string());
        lines << (item.keptAs.empty() ? tr("%1 could not be read and was left where it is; %2.")
                                            .arg(name, QString::fromStdString(item.outcome))
                                      : tr("%1 could not be read and is kept as %2; %3.")
                                            .arg(name, QString::fromStdString(item.keptAs.filename().string()),
                                                 QString::fromStdString(item.outcome)));
    }
    if (!lines.isEmpty()) emit storedFilesSetAside(QString::fromStdString(m_settings.documents().string()), lines);
}

void Launcher::openDiary(bool folderWritable) {
    StatsManager& stats = m_objects.stats();
    const std::filesystem::path file = m_settings.pathOf(kStatsDatabase);
    m_diaryKept = stats.openDatabase(file);
    if (const std::filesystem::path aside = stats.setAsidePath(); !aside.empty()) {
        m_rescuesSeen = stats.rescue().count;
        m_settings.noteSetAside({file, aside, rescueOutcome(stats.rescue())});
    }
    if (m_diaryKept) return;
    const std::string reason = stats.openProblem();
    std::fprintf(stderr, "The practice diary %s could not be opened: %s\n", file.c_str(), reason.c_str());
    if (folderWritable) emit diaryUnavailable(QString::fromStdString(file.string()), QString::fromStdString(reason));
}

void Launcher::applyEngineSettings() {
    const OVConfig& config = m_globals.config;
    QuilAudio::AudioMixEngine& engine = m_objects.engine();
    engine.autoLimitVolume = config.auto_limit_volume;
    engine.allowBluetoothInput = config.allow_bt_input;
    // The noise itself starts only while a Bluetooth output is connected (the audio session policy).
    engine.bluetoothSilenceLevel = config.bt_silence_mitigation;
    engine.mixWithOthers = config.allow_mix_with_others;
    engine.outputOnly = config.output_only;

    // The reverb: the configuration keeps the room, the engine always adds a full return.
    applyReverbParams(config.reverb, engine);
    engine.inputChannel = config.input_channel;
    engine.setInputDeviceId(config.input_port);
    engine.setOutputDeviceId(config.output_port);
}

void Launcher::startEngine() {
    QuilAudio::AudioMixEngine& engine = m_objects.engine();
    engine.setMixRenderer(&m_objects.renderer());
    engine.setupAudio();
    if (!engine.start(true)) emit audioStartFailed(QString::fromStdString(engine.lastError()));
    engine.setInputEnabled(true);
    engine.inputLevelMetering = true;
    engine.setMixerOutputGain(0.0f);
    engine.inputReverb = true;
    // The detectors learn the rate the device runs at; the deferred load sets them up in full.
    m_tuning.configureDetectors(engine.sampleRate.load());
}

void Launcher::initialLoad() {
    OVConfig& config = m_globals.config;
    QuilAudio::AudioMixEngine& engine = m_objects.engine();

    const auto& env = m_environment;
    m_objects.sampleSets().setSearchFolders({env.resources / "SampleSets", env.library / "SampleSets"});
    m_objects.sampleSets().scanSampleSets();
    m_objects.patches().loadPatches(env.resources / "DefaultPresets", env.library / "Presets");

    const std::string name = initialInstrumentName(config.patchname, config.string_patchname,
                                                   static_cast<int>(config.tuning_page_type.get()),
                                                   static_cast<int>(config.last_used_page.get()));
    if (const QuilAudio::PatchConfig* patch = m_objects.patches().find(name)) {
        m_globals.currentPatch = std::make_shared<const QuilAudio::PatchConfig>(*patch);
        m_objects.renderer().releaseTime = patch->release_time;
        m_objects.renderer().attackTime = patch->attack_time;
        m_instruments.loadSampleSet(patch->sampleset_name);
    }

    m_tuning.configureDetectors(engine.sampleRate.load());

    // The peak rings keep the sizes the engine made them with (resizing needs a stopped stream).
    engine.livePeakGen().setSamplesPerPeak(static_cast<int>(config.waveform_decimation), true);
    engine.historyPeakGen().setSamplesPerPeak(kAnalysisSamplesPerPeak, true);
    engine.setMeasurementMode(config.measurement_mode);
    m_objects.mainTuner().setSampleHistorySize(static_cast<std::int64_t>(kAnalysisPeakCount) * kAnalysisSamplesPerPeak);

    updateStatsContext();
    m_historyReset = m_environment.scheduler->callAfter(kHistoryResetDelaySeconds, [this] { m_tuning.resetHistory(); });
    m_initialLoadDone = true;
    emit initialLoadFinished();
}

void Launcher::updateStatsContext() {
    StatsContextSource source = statsContextSource(m_globals.config);
    if (m_globals.currentPatch) source.instrument = m_globals.currentPatch->name;
    m_objects.stats().setContext(makeStatsContext(source));
}

}  // namespace ov
