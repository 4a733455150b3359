/*
 * Adapts the tuner page's poll step to three widgets and gives the page the functions that build
 * them. Each feed holds one view and forwards thresholds, options, readings and the idle state
 * where the view has a use for them. The target and the bar get their readings through one shared
 * conversion, so both show the same values, while the statistics bar takes its shares straight
 * from the tuner state. tunerPageParts builds no widget: the page calls the stored functions
 * later, with the parent for the new widget.
 */
#include "ui/tuner/TunerDisplayFeeds.h"

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteReading.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/controls/TunerScale.h"
#include "ui/tuner/TargetConfigController.h"

namespace ov::ui {

namespace {

/// What the displays share of one poll step.
PitchDisplayReading displayReading(const NoteReading& r, const QuilAudio::TunerState& state, float magnitude) {
    PitchDisplayReading d;
    d.idle = !r.sounding;
    d.note = r.note;
    d.magnitude = magnitude;
    d.timbre = state.timbre;
    // An offset needs a note that is also steady. Otherwise these fields keep the defaults of
    // PitchDisplayReading, so a wavering note 12 cents sharp passes on no 12, though its level and
    // timbre still go out.
    if (r.hasNote && r.steady) {
        d.offsetCents = float(r.cents);
        d.onsetCents = float(r.onsetCents);
        d.onsetTimbre = float(state.onsetTimbre);
        d.consistency = float(r.consistency);
        d.timbreConsistency = float(r.timbreConsistency);
    }
    return d;
}

class TargetFeed final : public TunerDisplayFeed {
public:
    // The feed holds a plain pointer and never deletes the view: its life is left to the parent,
    // and the feed must not be used after the view is gone.
    explicit TargetFeed(QWidget* parent) : m_view(new PitchTargetViewNew(parent)) {}
    QWidget* widget() override { return m_view; }
    void setupCentThresholds(const OVConfig& config, InstrumentFamily family) override {
        m_view->setupCentThresholds(config, int(family));
    }
    void updateOptions(const OVConfig& config) override {
        auto& o = m_view->options();
        o.timbreLimit = config.timbre_limit;
        o.showTimbre = config.show_target_timbre;
        o.showLevel = config.show_target_volume;
        o.showLevelWhenIdle = true;
        o.showOnset = config.show_target_onsets;
        // The fields are written straight into the view's options, so the repaint has to be asked
        // for here.
        m_view->update();
    }
    void show(const NoteReading& r, const QuilAudio::TunerState& state, float magnitude) override {
        m_view->showReading(displayReading(r, state, magnitude));
    }
    void setIdle(bool idle) override { m_view->setIdle(idle); }

private:
    PitchTargetViewNew* m_view;
};

class BarFeed final : public TunerDisplayFeed {
public:
    explicit BarFeed(QWidget* parent) : m_view(new PitchTunerBar(parent)) { m_view->setShowThickEdgeBand(false); }
    QWidget* widget() override { return m_view; }
    void setupCentThresholds(const OVConfig& config, InstrumentFamily family) override {
        m_view->setThresholds(tunerThresholdsFor(config, int(family)));
    }
    void updateOptions(const OVConfig& config) override {
        m_view->setShowOnset(config.show_target_onsets);
        m_view->setTimbreLimit(config.timbre_limit);
        m_view->setMinorKey(config.key_note_minor);
    }
    void show(const NoteReading& r, const QuilAudio::TunerState& state, float magnitude) override {
        m_view->showReading(displayReading(r, state, magnitude));
    }
    void setIdle(bool idle) override { m_view->setIdle(idle); }

private:
    PitchTunerBar* m_view;
};

class StatisticsFeed final : public TunerDisplayFeed {
public:
    explicit StatisticsFeed(QWidget* parent) : m_view(new PitchStatsBar(parent)) {}
    QWidget* widget() override { return m_view; }
    void setupCentThresholds(const OVConfig&, InstrumentFamily) override {}
    void updateOptions(const OVConfig&) override {}
    void show(const NoteReading&, const QuilAudio::TunerState& state, float) override {
        // The shares show once the tuning group has lasted a moment.
        const bool enough = double(state.tuneGroupSamples) / state.analysisRate > kShownAfterSeconds;
        // Until the limit is passed the bar keeps its old shares and just the text goes. At a rate
        // of 1000, 800 samples are exactly 0.8 s and still hide it; 801 show it.
        if (enough) m_view->setInTuneRatio(state.inTuneShare, state.outTuneShare, state.farOutShare);
        m_view->setShowText(enough);
    }
    void setIdle(bool idle) override { m_view->setIdle(idle); }

private:
    static constexpr double kShownAfterSeconds = 0.8;
    PitchStatsBar* m_view;
};

}  // namespace

std::unique_ptr<TunerDisplayFeed> makeTargetFeed(QWidget* parent) { return std::make_unique<TargetFeed>(parent); }
std::unique_ptr<TunerDisplayFeed> makeTunerBarFeed(QWidget* parent) { return std::make_unique<BarFeed>(parent); }
std::unique_ptr<TunerDisplayFeed> makeStatisticsFeed(QWidget* parent) {
    return std::make_unique<StatisticsFeed>(parent);
}

TunerPageParts tunerPageParts(TunerAppDelegate& app) {
    TunerPageParts parts;
    parts.targetDisplay = makeTargetFeed;
    parts.tunerBar = makeTunerBarFeed;
    parts.statisticsBar = makeStatisticsFeed;
    // Captured by reference, here and for the option screen: app must outlive the parts, as both
    // functions run when the page calls them.
    parts.mixerPanel = [&app](QWidget* parent) { return new MixerPanel(app, parent); };
    parts.targetConfig = [&app](std::function<void()> changed) -> ViewController* {
        return new TargetConfigController(app.globals().config, app.mainTuner(), TunerDisplayOwner::TunerPage,
                                          std::move(changed));
    };
    return parts;
}

}  // namespace ov::ui
