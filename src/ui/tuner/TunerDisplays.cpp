/*
 * Connects the target, the tuner bar and the statistics bar to the poll step, for the tuner page
 * and the analysis page. With a steady note the target and the bar get the whole reading; without
 * one they are centred directly. Their idle state travels apart from the readings: show keeps the
 * state the view has, and setIdle changes it when it differs. addTunerDisplays stores functions
 * for the page to call later, while the make functions build a feed at once.
 */
#include "ui/tuner/TunerDisplays.h"

#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/common/NoteReading.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/tuner/TargetConfigController.h"
#include "ui/tuner/TunerPageParts.h"

namespace ov::ui {

namespace {

/// The reading a display shows of one poll step. Without a steady note the display only follows the level and
/// the tone, with the pointer at the centre.
PitchDisplayReading displayReading(const NoteReading& r, const QuilAudio::TunerState& state, float magnitude) {
    PitchDisplayReading d;
    d.idle = !r.sounding;
    d.magnitude = magnitude;
    d.timbre = state.timbre;
    // Returning here leaves the note, offsets and consistencies at the defaults of
    // PitchDisplayReading, so the cents of an unsteady note don't get through.
    if (!r.steady) return d;
    d.note = r.note;
    d.offsetCents = static_cast<float>(r.cents);
    d.onsetCents = static_cast<float>(r.onsetCents);
    d.onsetTimbre = static_cast<float>(state.onsetTimbre);
    d.consistency = static_cast<float>(r.consistency);
    d.timbreConsistency = static_cast<float>(r.timbreConsistency);
    return d;
}

class TargetFeed final : public TunerDisplayFeed {
public:
    explicit TargetFeed(QWidget* parent, bool analysis = false)
        : m_view(new PitchTargetViewNew(parent)), m_analysis(analysis) {}
    QWidget* widget() override { return m_view; }
    void setupCentThresholds(const OVConfig& config, InstrumentFamily family) override {
        m_view->setupCentThresholds(config, static_cast<int>(family));
    }
    void updateOptions(const OVConfig& config) override {
        auto& o = m_view->options();
        o.timbreLimit = config.timbre_limit;
        // Timbre, level and onset have a setting for each page; the remaining options are shared,
        // so changing one of those affects both targets.
        o.showTimbre = m_analysis ? config.show_analysis_target_timbre : config.show_target_timbre;
        o.showLevel = m_analysis ? config.show_analysis_target_volume : config.show_target_volume;
        o.showLevelWhenIdle = true;
        o.showOnset = m_analysis ? config.show_onsets : config.show_target_onsets;
        o.showSmile = config.show_smile;
        o.showThinking = config.show_thinking;
        o.enableGrowSurprise = config.show_smile_explosion;
        m_view->update();
    }
    void show(const NoteReading& r, const QuilAudio::TunerState& state, float magnitude) override {
        const PitchDisplayReading d = displayReading(r, state, magnitude);
        if (!r.steady) {
            // Without a steady note showReading is skipped, so no onset or consistency is passed
            // on. A wavering note at -12 cents is drawn at 0, with its level and timbre still
            // live.
            m_view->setTimbre(d.timbre);
            m_view->setOffsetCents(0, magnitude);
            return;
        }
        // The tuner page calls show before setIdle. On the first steady step after silence the
        // reading therefore goes in with the view still idle, and the setIdle(false) that follows
        // wakes it.
        PitchDisplayReading live = d;
        live.idle = m_view->isIdle();  // the page sets the idle state on its own
        m_view->showReading(live);
    }
    void setIdle(bool idle) override {
        // The page repeats the idle state at each poll step, so a view already in that state is
        // left alone.
        if (idle != m_view->isIdle()) m_view->setIdle(idle);
    }

private:
    PitchTargetViewNew* m_view;
    bool m_analysis;
};

class BarFeed final : public TunerDisplayFeed {
public:
    explicit BarFeed(QWidget* parent) : m_view(new PitchTunerBar(parent)) {}
    QWidget* widget() override { return m_view; }
    void setupCentThresholds(const OVConfig& config, InstrumentFamily family) override {
        // Setting the thresholds redraws the bar: only new ones are set.
        const TunerThresholds t = tunerThresholdsFor(config, static_cast<int>(family));
        if (!(t == m_view->thresholds())) m_view->setThresholds(t);
        // Set even when the thresholds are equal, because the minor key can change without them.
        m_view->setMinorKey(config.key_note_minor);
    }
    void updateOptions(const OVConfig& config) override {
        m_view->setShowOnset(config.show_target_onsets);
        m_view->setTimbreLimit(config.timbre_limit);
        m_view->setMinorKey(config.key_note_minor);
    }
    void setShowOnset(bool on) override { m_view->setShowOnset(on); }
    void show(const NoteReading& r, const QuilAudio::TunerState& state, float magnitude) override {
        const PitchDisplayReading d = displayReading(r, state, magnitude);
        if (!r.steady) {
            // Just the pointer is centred: level and timbre don't reach the bar while the note is
            // unsteady.
            m_view->setOffsetCents(0);
            return;
        }
        PitchDisplayReading live = d;
        live.idle = m_view->isIdle();
        m_view->showReading(live);
    }
    void setIdle(bool idle) override {
        if (idle != m_view->isIdle()) m_view->setIdle(idle);
    }

private:
    PitchTunerBar* m_view;
};

class StatsFeed final : public TunerDisplayFeed {
public:
    explicit StatsFeed(QWidget* parent) : m_view(new PitchStatsBar(parent)) {}
    QWidget* widget() override { return m_view; }
    void setupCentThresholds(const OVConfig&, InstrumentFamily) override {}
    void updateOptions(const OVConfig&) override {}
    void show(const NoteReading&, const QuilAudio::TunerState& state, float) override {
        // The shares are passed on however short the tuning group is. The tuner page calls this
        // for steady readings only, so the last shares stay in the bar between notes.
        m_view->setInTuneRatio(state.inTuneShare, state.outTuneShare, state.farOutShare);
    }
    void setIdle(bool idle) override { m_view->setIdle(idle); }

private:
    PitchStatsBar* m_view;
};

}  // namespace

std::unique_ptr<TunerDisplayFeed> makeAnalysisTarget(QWidget* parent) {
    return std::make_unique<TargetFeed>(parent, true);
}
std::unique_ptr<TunerDisplayFeed> makeTunerBar(QWidget* parent) { return std::make_unique<BarFeed>(parent); }
std::unique_ptr<TunerDisplayFeed> makeStatisticsBar(QWidget* parent) { return std::make_unique<StatsFeed>(parent); }

// Overwrites four slots of parts and leaves the others as they were. The option screen's function
// keeps references to config and mainTuner, so both must outlive parts.
void addTunerDisplays(TunerPageParts& parts, OVConfig& config, const QuilAudio::AudioTuner& mainTuner) {
    parts.targetDisplay = [](QWidget* parent) -> std::unique_ptr<TunerDisplayFeed> {
        return std::make_unique<TargetFeed>(parent);
    };
    parts.tunerBar = [](QWidget* parent) -> std::unique_ptr<TunerDisplayFeed> {
        return std::make_unique<BarFeed>(parent);
    };
    parts.statisticsBar = [](QWidget* parent) -> std::unique_ptr<TunerDisplayFeed> {
        return std::make_unique<StatsFeed>(parent);
    };
    // The page reads the options again when the screen closes.
    parts.targetConfig = [&config, &mainTuner]() -> ViewController* {
        return new TargetConfigController(config, mainTuner, TunerDisplayOwner::TunerPage);
    };
}

}  // namespace ov::ui
