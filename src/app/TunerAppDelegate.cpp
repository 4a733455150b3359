#include "app/TunerAppDelegate.h"

#include "app/AppGlobals.h"
#include "app/EngineObjects.h"
#include "app/InstrumentLoader.h"
#include "app/Launcher.h"
#include "app/SettingsStore.h"
#include "app/TuningController.h"

namespace ov {

TunerAppDelegate::TunerAppDelegate(AppGlobals& globals, AppEnvironment environment, QObject* parent)
    : QObject(parent),
      m_globals(globals),
      m_environment(std::move(environment)),
      m_objects(std::make_unique<EngineObjects>(m_environment)),
      m_settings(std::make_unique<SettingsStore>(globals.config, *m_environment.scheduler, m_environment.documents)),
      m_tuning(std::make_unique<TuningController>(globals.config, m_objects->mainTuner(), m_objects->secondTuner())),
      m_instruments(std::make_unique<InstrumentLoader>(globals, m_objects->renderer(), m_objects->sampleSets(),
                                                       m_objects->patches(), m_environment.threaded)),
      m_launcher(
          std::make_unique<Launcher>(globals, m_environment, *m_objects, *m_settings, *m_tuning, *m_instruments)) {
    m_globals.delegate = this;
    m_globals.engine = &m_objects->engine();
    m_globals.renderer = &m_objects->renderer();
    m_globals.sampleSetManager = &m_objects->sampleSets();
    m_globals.patchManager = &m_objects->patches();
    m_globals.statsManager = &m_objects->stats();
    m_globals.watchActive = false;
    m_globals.watchSessionActivated = false;
    m_globals.watchSessionActivatedOnce = false;
}

TunerAppDelegate::~TunerAppDelegate() {
    m_launcher.reset();
    m_instruments.reset();
    m_objects.reset();
    m_globals.delegate = nullptr;
    m_globals.engine = nullptr;
    m_globals.renderer = nullptr;
    m_globals.sampleSetManager = nullptr;
    m_globals.patchManager = nullptr;
    m_globals.statsManager = nullptr;
}

bool TunerAppDelegate::launch(const LaunchOptions& options) {
    m_launcher->launch();
    return options.openTarget.empty();
}

void TunerAppDelegate::resignActive() { m_settings->focusLost(); }

void TunerAppDelegate::terminate() { m_settings->terminating(); }

QuilAudio::AudioMixEngine& TunerAppDelegate::engine() const { return m_objects->engine(); }
QuilAudio::SimpleSampleRenderer& TunerAppDelegate::renderer() const { return m_objects->renderer(); }
QuilAudio::SampleSetManager& TunerAppDelegate::sampleSetManager() const { return m_objects->sampleSets(); }
QuilAudio::PatchConfigManager& TunerAppDelegate::patchManager() const { return m_objects->patches(); }
StatsManager& TunerAppDelegate::statsManager() const { return m_objects->stats(); }
QuilAudio::AudioTuner& TunerAppDelegate::mainTuner() const { return m_objects->mainTuner(); }
QuilAudio::AudioTuner& TunerAppDelegate::secondTuner() const { return m_objects->secondTuner(); }

bool TunerAppDelegate::loadMainConfig() { return m_settings->loadMainConfig(); }
void TunerAppDelegate::saveAllConfig() { m_settings->saveAllConfig(); }
bool TunerAppDelegate::saveMetPresets() { return m_settings->saveMetPresets(); }
void TunerAppDelegate::saveDroneSequencePresets() { m_settings->saveDroneSequencePresets(); }
void TunerAppDelegate::settingsChanged() { m_settings->noteChange(); }
void TunerAppDelegate::resetHistory() { m_tuning->resetHistory(); }
bool TunerAppDelegate::loadInstrument(const std::string& patchName) { return m_instruments->loadInstrument(patchName); }
void TunerAppDelegate::loadSampleSet(const std::string& setName) { m_instruments->loadSampleSet(setName); }

}  // namespace ov
