/*
 * Runs the metronome page in its basic and advanced variants: presses become changes to the
 * configuration, the preset group document or the controller, and the page then redraws itself
 * from what those report. updateState() re-reads everything after a change, while tick() follows
 * the engine's display state between changes. The start button's selected flag doubles as the last
 * run state the page has shown. When it differs from the engine, updateState() corrects it and
 * metronomeStateChanged() restarts the ticks at the rate that suits the new state. activate() and
 * deactivate() bracket the time in which ticks run.
 */
#include "ui/metronome/MetronomePage.h"

#include "ui/kit/Accessibility.h"

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/MidiParts.h"
#include "app/PracticeSession.h"
#include "app/SessionState.h"
#include "app/TimedEvents.h"
#include "base/Clock.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteReading.h"
#include "ui/common/SidePanels.h"
#include "ui/common/StatsChoiceMenu.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/BeatGrids.h"
#include "ui/metronome/MetronomeLayouts.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/MetronomePopovers.h"
#include "ui/metronome/MetronomeSidePanels.h"
#include "ui/metronome/PresetMeters.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/metronome/RhythmChoosers.h"
#include "ui/metronome/TempoControls.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/displays/BeatDisplay.h"
#include "ui/metronome/displays/BeatDisplayWiring.h"
#include "ui/metronome/screens/MetronomeScreens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace metronomelook;

namespace {
constexpr double kLabelsRefreshSeconds = 0.5;
constexpr double kClockTempoRefresh = 0.5;
constexpr double kFollowedTempoStep = 0.05;  // a tempo the engine sets is shown again once it moved this far
constexpr double kFade = 0.2;
constexpr double kFirstTipDelay = 4.0, kModeTipSeconds = 20.0, kPolyTipSeconds = 10.0;
// Seconds between ticks while the clicks are stopped. beginBeatTimer() picks one of them; a
// running metronome uses the display link instead.
constexpr double kStoppedTick = 0.1, kTunerTick = 0.05, kOneBeatTick = 0.016;
constexpr double kBasicRunningAlpha = 0.55;
constexpr int kTunerDisplayMode = 10;
// kPulseSeconds is half a cycle, the way from the low opacity to the full one, so a whole pulse
// lasts 0.8 s.
constexpr double kPulseSeconds = 0.4, kPulseLow = 0.4;
}  // namespace

// The order of construction matters. The controls come first because TempoControls, BeatGrids and
// RhythmChoosers are built on m_ui, and those helpers must exist before the first updateState() or
// layoutControls(), which use them without a null test. The optional parts, the preset strip, the
// side panels and the beat display, are tested wherever they are used.
MetronomePage::MetronomePage(const MetronomePageContext& context, Variant variant, Role role, QWidget* parent,
                             MixerFactory mixer, RecorderFactory recorder)
    : ViewController(parent),
      m_context(context),
      m_config(context.metronome.config),
      m_controller(context.metronome.controller),
      m_metronome(context.metronome.metronome),
      m_info(context.metronome.meters),
      m_clock(context.metronome.clock),
      m_basic(variant == Variant::Basic),
      m_topLevel(role == Role::Tab) {
    setTitle(tr("Metronome"));
    // The page is a Tab stop for its keys; a screen reader says which they are.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Pane);
    setAccessibleName(tr("Metronome"));
    setAccessibleDescription(tr("Space starts and stops, the arrow keys change the tempo, T taps it"));
    m_ui = makeMetronomeControls(this, m_basic, m_info);
    // The strip belongs to the advanced page shown as a tab. Elsewhere the code tests the pointer
    // before it ticks or refreshes the strip.
    if (m_topLevel && !m_basic) {
        m_ui.presetStrip = new PresetStrip(m_context, this);
        m_ui.presetStrip->onChanged = [this] { updateState(); };
    }
    m_tempo = new TempoControls(m_context.metronome, m_ui, this);
    m_tempo->onChanged = [this] { updateState(); };
    m_tempo->onReadoutShown = [this] { layoutControls(); };
    // The grids are handed over by reference, so makeMetronomeControls() has to supply both of
    // them in the basic variant too.
    m_grids = new BeatGrids(m_config, m_context.sessionState, m_context.metronome.groups, m_metronome, *m_ui.grid,
                            *m_ui.polyGrid, m_basic, this);
    m_grids->onEditRefused = [this](QWidget* anchor) { showEditWarning(anchor); };
    m_rhythm = new RhythmChoosers(m_context.metronome, m_ui, this, m_basic, m_topLevel);
    m_rhythm->onChanged = [this] { updateState(); };
    // Returns true when the edit is refused, after opening the warning menu at the anchor, and
    // false when the edit may go ahead. The chooser thus needs no knowledge of set lists.
    m_rhythm->refuseEdit = [this](QWidget* anchor) {
        if (!sequencePlaying()) return false;
        showEditWarning(anchor);
        return true;
    };
    wireControls();
    // A page in any other role leaves the factories uncalled and has no side panels, which is why
    // each use of m_panels is guarded.
    if (m_topLevel) buildPanels(std::move(mixer), std::move(recorder));
    updateState();
}

// Either factory may be empty; the panels are then made with a null mixer or recorder. Closing a
// panel refreshes the whole state, while a mere change of the panels' room needs a new layout,
// because layoutControls() reads the side bar's inset.
void MetronomePage::buildPanels(MixerFactory mixerFactory, RecorderFactory recorderFactory) {
    if (mixerFactory) m_mixer = mixerFactory(nullptr);
    SidePanels::Hooks hooks;
    hooks.panelClosed = [this] { updateState(); };
    hooks.layoutChanged = [this] { layoutControls(); };
    QWidget* recorder = recorderFactory ? recorderFactory(nullptr) : nullptr;
    m_panels = makeMetronomeSidePanels(this, m_config, m_context.sessionState, m_context.hookPanels, m_mixer, recorder,
                                       std::move(hooks));
    // The recorder's side bar opens and closes with its mode, whoever sets it.
    m_recorderModeWatch = m_context.sessionState.avMode.onChange([this] { updateState(); });
}

MetronomePage::~MetronomePage() = default;

// The button handlers look the onShow hooks up at the moment of the click. That lets them be
// connected before the hooks are filled in further down, and lets a hook be replaced later without
// connecting again.
void MetronomePage::wireControls() {
    connect(m_ui.mode, &QAbstractButton::clicked, this, &MetronomePage::modePressed);
    // The practice time opens the statistics menu, whose practice timer is this page's panel.
    connect(m_ui.timer, &QAbstractButton::clicked, this,
            [this] { presentStatsChoiceMenu(m_context.timedEvents, m_ui.timer, [this] { showPracticeTimer(); }); });
    if (m_ui.poly) {
        // A set list that is playing owns the rhythm, so the press then opens the warning menu
        // instead of the editor. Once the metronome stops, the same press opens the editor even
        // with the set list active.
        connect(m_ui.poly, &QAbstractButton::clicked, this, [this] {
            if (sequencePlaying()) return showEditWarning(m_ui.poly);
            if (onShowPolyrhythm) onShowPolyrhythm();
        });
        connect(m_ui.eighth, &QAbstractButton::clicked, this, [this] {
            MetronomeGroupDocument& groups = m_context.metronome.groups;
            groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                             [](MetronomePresetGroup& g) { g.eighth_equals_eighth = !g.eighth_equals_eighth; });
            updateState();
        });
        // The setting changes first because showGrids() reads it. The fade has to come before
        // updateState(): updateSwitches() calls showGrids(0.0), which would bring the grids to
        // their new state at once and leave nothing for the timed fade to do.
        connect(m_ui.gridToggle, &QAbstractButton::clicked, this, [this] {
            m_config.show_beat_toggle_grid.set(!m_config.show_beat_toggle_grid);
            showGrids(kFade);
            updateState();
        });
    }
    connect(m_ui.start, &QAbstractButton::clicked, this, &MetronomePage::startStopPressed);
    // The filter lets eventFilter() note when the bar is held and lift it over its neighbours; the
    // count-in button's filter further down adds a right click.
    m_ui.volume->installEventFilter(this);
    connect(m_ui.volume, &PinchBar::valueChanged, this, &MetronomePage::volumeChanged);
    connect(m_ui.countIn, &QAbstractButton::clicked, this, &MetronomePage::countInPressed);
    m_ui.countIn->installEventFilter(this);
    connect(m_ui.accent, &QAbstractButton::clicked, this, &MetronomePage::accentPressed);
    connect(m_ui.flash, &QAbstractButton::clicked, this, &MetronomePage::showVisualBeatMenu);
    connect(m_ui.sound, &QAbstractButton::clicked, this, [this] {
        if (onShowSoundChooser) onShowSoundChooser();
    });
    connect(m_ui.assistant, &QAbstractButton::clicked, this, [this] {
        if (onShowAssistant) onShowAssistant();
    });
    connect(m_ui.options, &QAbstractButton::clicked, this, [this] {
        if (onShowOptions) onShowOptions();
    });
    // The metronome page's overlay button only brings the overlay up; the overlay's own close button hides it.
    connect(m_ui.overlay, &QAbstractButton::clicked, this, [this] { m_config.doc_overlay_enabled.set(true); });
    // The handle is kept in a member so that the button keeps following the setting, including
    // when the overlay is closed from its own button.
    m_overlayShown =
        m_config.doc_overlay_enabled.onChange([this] { m_ui.overlay->setSelected(m_config.doc_overlay_enabled); });

    // The option screens, each refreshing the page when it closes.
    auto screen = [this](std::function<Presentation*(QWidget*)> present, QWidget* anchor) {
        // Wraps a function that opens a screen into a hook without arguments. A null result means
        // that nothing was opened, so there is no dismissal to wait for. With the page as the
        // connection's receiver, Qt drops the connection when the page goes away.
        return [this, present = std::move(present), anchor] {
            if (Presentation* p = present(anchor))
                connect(p, &Presentation::dismissed, this, [this] { updateState(); });
        };
    };
    onShowSoundChooser =
        screen([&metronome = m_context.metronome](QWidget* a) { return presentMetronomeSoundChooser(metronome, a); },
               m_ui.sound);
    onShowOptions = screen([&metronome = m_context.metronome, &sync = m_context.tempoSync](
                               QWidget* a) { return presentMetronomeOptions(metronome, sync, a); },
                           m_ui.options);
    onShowAssistant =
        screen([&metronome = m_context.metronome](QWidget* a) { return presentAutomationEditor(metronome, a); },
               m_ui.assistant);
    onShowCountInOptions = screen(
        [&metronome = m_context.metronome](QWidget* a) { return presentCountInEditor(metronome, a); }, m_ui.countIn);
    if (m_ui.poly)
        onShowPolyrhythm = screen([&metronome = m_context.metronome, &mix = m_context.mix](
                                      QWidget* a) { return presentPolyrhythmEditor(metronome, mix, a); },
                                  m_ui.poly);
    // Comes after the hooks are assigned, since a button is enabled by whether its hook is set.
    updateScreenButtons();
}

// Nothing calls this by itself when a hook is replaced or cleared from outside, so it has to be
// called again after such a change. The count-in hook is absent here because the count-in button
// also works as a plain switch; eventFilter() tests that hook on the right click.
void MetronomePage::updateScreenButtons() {
    m_ui.sound->setEnabled(bool(onShowSoundChooser));
    m_ui.assistant->setEnabled(bool(onShowAssistant));
    m_ui.options->setEnabled(bool(onShowOptions));
    if (m_ui.poly) m_ui.poly->setEnabled(bool(onShowPolyrhythm));
}

// ---- life cycle ----

void MetronomePage::viewWillAppear() {
    // The side bar is settled before activate(), whose updateState() may lay the page out using
    // the bar's inset.
    if (m_panels) m_panels->updateSidebarShownState(false);
    activate(true);
}

void MetronomePage::viewDidAppear() {
    didShow();
    if (m_panels) m_panels->scheduleHints();
    scheduleFirstUseTip();
}

// At most one tip is scheduled each time the page appears. The mode tip goes first, and the
// polyrhythm's turn comes on a later appearance, once shown_mettype_tooltip is set. Both wait four
// seconds and check the circumstances again when they fire.
void MetronomePage::scheduleFirstUseTip() {
    if (!m_topLevel) return;
    if (!m_config.shown_mettype_tooltip) {
        m_tipTimer = uiScheduler().callAfter(kFirstTipDelay, [this] {
            showFirstUseTip(m_ui.mode, tr("Switch between the simple and advanced metronome with this button."),
                            kModeTipSeconds, m_config.shown_mettype_tooltip);
        });
    } else if (!m_config.shown_met_poly_tooltip && m_ui.poly &&
               (m_config.polybeat_enabled || m_config.polysubdiv_enabled)) {
        // The polyrhythm has been found already: its tip would point at a lit button.
        m_config.shown_met_poly_tooltip.set(true);
    } else if (!m_config.shown_met_poly_tooltip && m_ui.poly) {
        m_tipTimer = uiScheduler().callAfter(kFirstTipDelay, [this] {
            showFirstUseTip(m_ui.poly, tr("Explore polyrhythms with this button"), kPolyTipSeconds,
                            m_config.shown_met_poly_tooltip);
        });
    }
}

// Hiding the page does not cancel the tip's timer, so visibility is tested here, when the delay is
// over. The setting is written only once nothing stands in the way: a tip held back by onboarding,
// a popover or a hidden page stays unshown and gets another chance the next time the page appears.
void MetronomePage::showFirstUseTip(QWidget* anchor, const QString& text, double seconds, Setting<bool>& shown) {
    if (shown || !anchor || !m_visible || !isVisible() || m_context.practice.onboardingShowing()) return;
    // A tip waits while a popover is open: it would stand over it and swallow the click meant for it.
    if (Presentation::top(window())) return;
    shown.set(true);
    Presentation::tip(text, anchor, seconds);
}

void MetronomePage::viewWillDisappear() {
    if (m_panels) m_panels->hideAll();
    deactivate(true);
}

// m_visible is set before updateState() because metronomeStateChanged(), reached through it,
// starts the ticks only for a visible page or one that already ticks. The direct call to
// updateBeatDisplay() at the end spares the page the wait for its first tick, which can be 0.1 s
// while stopped.
void MetronomePage::activate(bool fromShow) {
    if (fromShow) m_visible = true;
    if (m_display) m_display->setDisplayMode(m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv);
    updateState();
    beginBeatTimer();
    updateBeatDisplay(m_clock.now());
}

// The clock refresh timer needs no counterpart in activate(): updateTempoField() starts it again
// if an outside clock is still in charge. With fromHide false the page still counts as visible, so
// a later change of the run state starts the ticks again.
void MetronomePage::deactivate(bool fromHide) {
    stopBeatTimer();
    m_tempoTimer.reset();
    m_tempo->hidePopups();
    m_rhythm->dismissMenu();
    if (fromHide) m_visible = false;
}

void MetronomePage::didShow() { layoutControls(); }

// False only when a beat display is installed and set to its tuner mode, because
// updateAnimatedTuner() then reads the main tuner on each tick. The mode setting alone does not
// need the tuner while there is no display.
bool MetronomePage::canStopTuner() const {
    return (m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv) != kTunerDisplayMode || !m_display;
}

// Takes effect once; further calls return at once. The display is a child of its slot and brings
// its own grids, so the page's grids are hidden, and the closing layout counts on m_display being
// set to know that it has one.
void MetronomePage::installBeatDisplay() {
    if (m_display) return;
    m_display = new BeatDisplay(m_config, m_context.sessionState, m_ui.displaySlot);
    m_display->setAdvancedMode(!m_basic);
    connectBeatDisplay(*m_display, m_context);
    m_display->setDisplayMode(m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv);
    m_display->setIdle(!m_metronome.isRunning());
    m_display->setGeometry(m_ui.displaySlot->rect());
    m_display->setGridsShown(gridsShown());
    m_display->show();
    m_ui.grid->hide();
    m_ui.polyGrid->hide();
    layoutControls();
}

// ---- beat timer ----

void MetronomePage::beginBeatTimer() {
    // Stopping first guarantees a single source of ticks, however often this is called. It also
    // clears the lit beats, so each restart begins with dark grids.
    stopBeatTimer();
    const int mode = m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv;
    const bool running = m_metronome.isRunning();
    const bool oneBeat = m_context.sessionState.beatsPerBar == 1;
    m_beatInterval = 0;
    if (running) {
        // While the clicks play the display follows every frame.
        m_beatLink = DisplayLink::subscribe(this, [this](double) { tick(); });
        return;
    }
    // Stopped, the ticks still have work: they notice a start made elsewhere and keep the practice
    // time and the tuner bar current. In tuner mode the interval is 0.05 s, or 0.016 s when the
    // bar has one beat; in other modes it is 0.1 s.
    m_beatInterval = mode == kTunerDisplayMode ? (oneBeat ? kOneBeatTick : kTunerTick) : kStoppedTick;
    m_beatTimer = uiScheduler().callEvery(m_beatInterval, [this] { tick(); });
}

void MetronomePage::stopBeatTimer() {
    m_beatLink.reset();
    m_beatTimer.reset();
    m_beatInterval = 0;
    m_grids->clear();
    m_shownBeat = -1;
}

void MetronomePage::metronomeStateChanged() {
    if (!m_metronome.isRunning()) {
        m_flashingTempo = m_flashingMeter = m_flashingSubdiv = false;
        updatePulses(false, false, false);
    }
    // The follower's memory belongs to the run that has just changed, so it is dropped before the
    // ticks begin again. updateStartButton() also comes here when only the timed event started or
    // ended, and the follower then starts afresh as well.
    m_follower.reset();
    m_controller.forgetFollowedEntry();
    if (m_display) m_display->setIdle(!m_metronome.isRunning());
    // A page that is hidden and not ticking stays quiet; activate() starts its ticks when it is
    // shown.
    if (m_visible || m_beatLink || m_beatTimer.active()) beginBeatTimer();
}

void MetronomePage::tick() { updateBeatDisplay(m_clock.now()); }

void MetronomePage::updateBeatDisplay(double now) {
    // The variant is fixed for the life of a page, so a changed setting cannot be applied here.
    // The signal asks the owner to swap pages, and the rest of the tick is dropped.
    if (m_config.use_basic_met != m_basic && m_topLevel) {
        // Switched elsewhere (the tab's menu): the tab shows the other page.
        emit variantSwitched();
        return;
    }
    if (m_display && m_display->displayMode() == kTunerDisplayMode) updateAnimatedTuner();
    QuilAudio::MetronomeDisplayState d = m_metronome.displayState();
    const bool running = m_metronome.isRunning();
    d.running = d.running && running;  // the last block's state may still say running just after a stop
    // Catches a start or stop that did not come from this page's button. updateState() brings the
    // button in line and restarts the ticks, after which the two agree; the rest of the work waits
    // for the next tick, with a fresh follower.
    if (m_ui.start->isSelected() != running) {
        updateState();
        return;
    }
    // Turns the engine's state and the current time into the beat to light. The grids and
    // m_shownBeat take the same frame, so they agree on the beat.
    const BeatFrame f = m_follower.tick(d, now, m_config.metro_subdiv_code->code(), m_config.metro_curr_beat);
    if (m_ui.presetStrip) m_ui.presetStrip->tick(d, now);
    m_grids->light(f);
    m_shownBeat = f.beat;

    if (running) {
        followEngine(d);
        updateRunLabels(d, f.mainChanged);
        // An exercise playing along the clicks changes the key as it goes; the configuration follows it.
        if (m_context.engine.droneSequenceActive.load()) m_context.drones.updateKeyFromCurrentSequence();
        // The engine reports the end but the page carries it out, through the same controller call
        // as the start button. updateState() then shows the stopped state at once, without waiting
        // for another tick.
        if (runHasEnded(d)) {
            m_controller.setMetronomeEnabled(false);
            updateState();
            return;
        }
    }
    // Called while stopped too, with running false, so that no control keeps pulsing after the
    // clicks end.
    showPendingChanges(d, running);

    // Running ticks come with every frame, far more often than the practice time changes, so its
    // text is rebuilt about twice a second.
    if (now - m_lastLabelsTime > kLabelsRefreshSeconds) {
        m_lastLabelsTime = now;
        updatePracticeTime();
    }
    m_tempo->hideTapReadoutIfDue(now);
}

void MetronomePage::followEngine(const QuilAudio::MetronomeDisplayState& d) {
    if (m_context.sessionState.setList->active) followSequence(d);
    // The comparison is with the tempo last shown, not with the last tick, so a slow ramp still
    // gets through. From 120.00 the field stays put at 120.03 and is updated at 120.06, although
    // each step was only 0.03.
    if (tempoFollowsEngine() && std::abs(d.playingTempo - m_followedTempoShown) >= kFollowedTempoStep) {
        m_followedTempoShown = d.playingTempo;
        m_tempo->showTempo(shownTempo(d));
    } else if (m_context.sessionState.setList->active) {
        // Each tempo of a set list's presets as it is reached, within a preset's tempo map too.
        const double shown = shownTempo(d);
        if (std::abs(shown - m_followedTempoShown) >= kFollowedTempoStep) {
            m_followedTempoShown = shown;
            m_tempo->showTempo(shown);
        }
    }
}

void MetronomePage::updateRunLabels(const QuilAudio::MetronomeDisplayState& d, bool beatChanged) {
    // The item's time as heard, and the bar.
    if (!beatChanged && m_lastBar == d.bar) return;
    // The engine counts sound it has produced, which is heard later by the output latency. With
    // 10.0 s counted and a latency of 0.2 s the label stands for 9.8 s. At the start of an item
    // the result can be zero or negative, and the label stays empty.
    const double latency = m_context.engine.outputLatency.load();
    const double item = d.itemSeconds - latency;
    const auto& preset = m_context.metronome.groups.currentGroup().getPreset(d.sequenceIndex);
    const bool withLimit = m_context.sessionState.setList->active && preset.usetimelimit;
    m_ui.elapsedLabel->setText(item > 0 ? elapsedText(item, d.runSeconds - latency, withLimit) : QString());
    if (d.bar != m_lastBar) {
        m_lastBar = d.bar;
        m_ui.barLabel->setText(barText(d));
    }
}

bool MetronomePage::runHasEnded(const QuilAudio::MetronomeDisplayState& d) const {
    // The run ends by itself at its limit, and when the exercise it plays alone (no set list) has played to its end.
    const bool exerciseDone = m_context.engine.droneSequenceActive.load() &&
                              !m_controller.isMetronomeSequenceActive() &&
                              m_context.engine.droneSequencer().state().finished;
    return d.endReached || exerciseDone;
}

void MetronomePage::showPendingChanges(const QuilAudio::MetronomeDisplayState& d, bool running) {
    // Pending changes pulse until the bar line takes them.
    const bool meterPending = running && (m_metronome.requestedBeatsPerBar() != d.beatsPerBar ||
                                          std::abs(m_metronome.requestedBeatScale() - d.beatScale) > 0.0001);
    // The pending change was there on the last tick and is gone now: the bar line has taken it, or
    // the request was withdrawn. Either way the grids are read again to match the meter.
    if (m_flashingMeter && !meterPending) {
        m_grids->refresh();
    }
    m_flashingMeter = meterPending;
    // The tempo also pulses during a ramp, when the sounding tempo is still on its way. Under Link
    // the session may move the tempo at any time, so such changes do not count as waiting.
    m_flashingTempo = running && !m_metronome.settings().followLink &&
                      (m_metronome.tempoChanged() || d.tempoRampBeatStep != 0.0 || d.tempoMapAdjust >= 1.0);
    m_flashingSubdiv = running && m_metronome.subdivision() != d.pulsesPerBeat;
    updatePulses(m_flashingTempo, m_flashingMeter, m_flashingSubdiv);
}

void MetronomePage::updateAnimatedTuner() {
    // The tuner bar of the beat display shows what the tuner page would: the same reading of the main tuner.
    const QuilAudio::TunerState state = m_context.tuner.state();
    // Expects m_display to be set; updateBeatDisplay() tests it before calling.
    const NoteReading r = readNote(state, noteReadingSettings(m_config, m_context.sessionState), &m_context.theory);
    if (!r.steady) {
        // No note to name yet: the bar rests and keeps the last note it showed.
        if (!m_display->pitchTunerBar()->isIdle()) m_display->pitchTunerBar()->setIdle(true);
        return;
    }
    // The bar takes the note as one fractional number: note 57 with 25 cents goes in as 57.25. The
    // cents are also passed on their own. A reading that is steady but no longer sounding still
    // updates the bar, with that fact as a flag.
    m_display->updateTunerNote(float(r.note + r.cents / 100.0), float(r.cents), !r.sounding, float(r.consistency),
                               float(r.onsetCents), float(state.onsetTimbre));
}

// ---- state ----

void MetronomePage::updateState() {
    // May be called at any time and as often as needed, since each part re-reads its source and
    // does not rely on what changed. updateStartButton() is the one step with a wider effect: on a
    // change of the run state it resets the follower and restarts the ticks.
    const bool running = m_metronome.isRunning();
    updateGrids();
    updateTempoField();
    updateStartButton(running);
    // The configuration stores a linear gain and the bar shows decibels; volumeChanged() converts
    // the other way.
    m_ui.volume->setValue(float(gainToDb(m_config.metro_gain)));
    const QuilAudio::MetronomeDisplayState d = m_metronome.displayState();
    updateTimeLabels(d, running);
    updateSwitches();
    m_rhythm->update();
    updatePresetLabel(d);
    // The basic page steps back while it plays, so the display stands out.
    if (m_basic) {
        // The start button is left out of the dimmed controls, so the way to stop keeps its full
        // strength. Back at rest, the same fade returns the others to 1.0.
        const double alpha = running ? kBasicRunningAlpha : 1.0;
        for (QWidget* w :
             {static_cast<QWidget*>(m_ui.minus), static_cast<QWidget*>(m_ui.plus), static_cast<QWidget*>(m_ui.countIn),
              static_cast<QWidget*>(m_ui.mode), static_cast<QWidget*>(m_ui.tap)})
            fade(w, alpha, kFade);
        for (QuilButton* b : m_ui.subdivButtons)
            fade(b, alpha, kFade);
    }
    updatePracticeTime();
    if (m_display) m_display->updateBasicState();
    update();
}

void MetronomePage::updateGrids() {
    // The counts are taken before refresh(), which may change them. Comparing them afterwards
    // tells whether the grids need different room; a change of mere accents leaves the layout
    // alone. layoutControls() refreshes the grids directly and does not come back here, so the two
    // cannot call each other in a loop.
    const int rows = m_ui.grid->segments(), polyRows = m_ui.polyGrid->segments();
    const bool polyShown = m_ui.polyGrid->isVisibleTo(this);
    m_grids->refresh();
    m_ui.polyGrid->setVisible(m_config.polybeat_enabled && !m_display && gridsShown());
    if (rows != m_ui.grid->segments() || polyRows != m_ui.polyGrid->segments() ||
        polyShown != m_config.polybeat_enabled)
        layoutControls();
}

bool MetronomePage::gridsShown() const { return m_basic || m_config.show_beat_toggle_grid; }

// An installed display draws the grids itself, so the choice is passed on and the page's own grids
// stay hidden. Otherwise the call returns early when the grid is already as wanted, which matters
// because updateSwitches() makes it on each updateState().
void MetronomePage::showGrids(double seconds) {
    const bool shown = gridsShown();
    if (m_display) return m_display->setGridsShown(shown, seconds);
    if (isShown(m_ui.grid) == shown) return;
    fade(m_ui.grid, shown ? 1.0 : 0.0, seconds);
    if (m_config.polybeat_enabled) fade(m_ui.polyGrid, shown ? 1.0 : 0.0, seconds);
}

void MetronomePage::updateTempoField() {
    m_tempo->showTempo(shownTempo(m_metronome.displayState()));
    // While an outside clock sets the tempo, the field says so and is refreshed twice a second.
    const bool clock = m_context.midi.isClockSyncActive();
    if (clock && !m_tempoTimer.active()) {
        // The timer's updateState() leads back to this method, where the active() test keeps a
        // second timer from being made. The refresh comes before the check for the end of the
        // sync, so the last round still restores the field's normal background before the timer
        // goes.
        m_tempoTimer = uiScheduler().callEvery(kClockTempoRefresh, [this] {
            updateState();
            if (!m_context.midi.isClockSyncActive()) m_tempoTimer.reset();
        });
    }
    const bool external = clock || m_context.engine.isLinkConnected();
    QPalette pal = m_ui.tempoField->palette();
    pal.setColor(QPalette::Base, external ? kLinkBackground : kFieldBackground);
    m_ui.tempoField->setPalette(pal);
}

void MetronomePage::updateStartButton(bool running) {
    const bool timed = m_context.timedEvents.isStarted();
    // This test keeps metronomeStateChanged() to real changes. Without it each updateState() would
    // restart the ticks and darken the grids in the middle of a beat.
    if (m_ui.start->isSelected() == running && m_timedEventActive == timed) return;
    m_ui.start->setSelected(running);
    m_timedEventActive = timed;
    m_ui.start->setText(running ? tr("Stop") : tr("Start"));
    m_ui.start->setIcon(makeIcon(running ? Icon::Stop : Icon::Play, colors::kText));
    metronomeStateChanged();
}

void MetronomePage::updateTimeLabels(const QuilAudio::MetronomeDisplayState& d, bool running) {
    if (running || m_context.sessionState.setList->active) {
        // With a set list the bar label also shows while stopped, where barText() gives the bar
        // the next preset starts at. The elapsed text is not set in this branch: updateRunLabels()
        // writes it as the beats pass, and here it is only dimmed when nothing runs.
        m_ui.barLabel->setText(barText(d));
        setOpacity(m_ui.barLabel, 1.0);
        setOpacity(m_ui.elapsedLabel, running ? 1.0 : 0.5);
        return;
    }
    // Stopped: the last run's time over the time the metronome played in this session.
    setOpacity(m_ui.barLabel, 0.0);
    const double run = d.runSeconds;
    m_ui.elapsedLabel->setText(run > 0
                                   ? QStringLiteral("%1 / %2").arg(
                                         DurationRatioNumberFormatter::durationToString(run, false),
                                         DurationRatioNumberFormatter::durationToString(
                                             m_context.practice.metronomeUse(m_controller.currentRunSeconds()), false))
                                   : QString());
    setOpacity(m_ui.elapsedLabel, run > 0 ? 0.6 : 0.0);
}

void MetronomePage::updateSwitches() {
    const auto& group = m_context.metronome.groups.currentGroup();
    m_ui.countIn->setSelected(group.do_countin);
    m_ui.accent->setSelected(group.accent_allowed);
    m_ui.flash->setSelected(m_config.metro_visual_beat);
    m_ui.flash->selectedBackgroundColor = m_config.metro_visual_bar ? kVisBarColor : kVisBeatColor;
    m_ui.flash->update();
    if (m_ui.eighth) m_ui.eighth->setSelected(group.eighth_equals_eighth);
    if (m_ui.gridToggle) m_ui.gridToggle->setSelected(m_config.show_beat_toggle_grid);
    showGrids(0.0);  // another page may have changed the choice
    // The overlay's switch stands only where the settings ask for it.
    if (m_ui.overlay->property("wanted").toBool() != m_config.doc_overlay_button_shown) {
        // The button's property remembers the choice the last layout was made with, so the page is
        // laid out again only when the setting has changed. It is written before the layout runs.
        // A button without the property yet reads as not wanted.
        m_ui.overlay->setProperty("wanted", m_config.doc_overlay_button_shown.get());
        layoutControls();
    }
    m_ui.overlay->setSelected(m_config.doc_overlay_enabled);
    const auto& automate = m_context.metronome.groups.automation();
    // Lit when any one of the automations is on: duration, silent bars, random silent beats or
    // tempo.
    m_ui.assistant->setSelected(automate.overrideDuration || automate.bar_silence_enabled ||
                                automate.random_beat_silence || automate.usetempo);
}

void MetronomePage::updatePresetLabel(const QuilAudio::MetronomeDisplayState& d) {
    if (m_ui.presetStrip) m_ui.presetStrip->refresh();
    const auto& group = m_context.metronome.groups.currentGroup();
    // Uses the preset that comes next, not the one sounding, so the label names what will play. A
    // preset without a name goes by its position counted from one: index 2 is shown as 3.
    const auto& preset = group.getPreset(d.nextSequenceIndex);
    const QString presetName =
        preset.name.empty() ? QString::number(d.nextSequenceIndex + 1) : QString::fromStdString(preset.name);
    m_ui.presetLabel->setText(m_context.sessionState.setList->active
                                  ? tr("Presets - %1 : %2").arg(QString::fromStdString(group.name), presetName)
                                  : QString());
}

bool MetronomePage::tempoFollowsEngine() const {
    // The cases in which the engine moves the tempo on its own and the requested tempo would be
    // out of date: an outside MIDI clock, or an automated preset sequence that automates the
    // tempo. Link is not among them; updateTempoField() only tints the field for it.
    return m_context.midi.isClockSyncActive() ||
           (m_controller.isAutomatePresetSequenceActive() && m_context.metronome.groups.automation().usetempo);
}

double MetronomePage::shownTempo(const QuilAudio::MetronomeDisplayState& d) const {
    const bool running = m_metronome.isRunning() && d.running;
    // The playing tempo counts only while both the metronome and the display state say running;
    // otherwise the state may still describe the previous run.
    if (tempoFollowsEngine() && running) return d.playingTempo;
    // A set list that plays shows the tempo of the preset heard, where it plays a steady tempo of its own.
    if (running && m_context.sessionState.setList->active && d.tempoRampBeatStep == 0.0 && d.tempoMapAdjust < 1.0) {
        const MetroPreset& preset = m_context.metronome.groups.currentGroup().getPreset(d.sequenceIndex);
        // The index comes from the engine's state and the map from the document, so it is checked
        // against both ends before use. An entry that is not absolute, or has no positive tempo,
        // falls through to the requested tempo. For example, an absolute entry of 90 shows 90
        // while the set list plays it, even if 120 was requested.
        const int entry = d.tempoMapIndex;
        if (preset.usetempo && entry >= 0 && entry < int(preset.tempoMap.size())) {
            const MetroTempoMapInfo& e = preset.tempoMap[std::size_t(entry)];
            if (e.tempo > 0.0 && e.tempo_style == TempoStyle::Absolute) return e.tempo;
        }
    }
    return m_metronome.requestedTempo();
}

void MetronomePage::updatePracticeTime() {
    auto& events = m_context.timedEvents;
    QString text;
    if (events.isStarted()) {
        // With a target the text gives the time spent and the time left: 120 s into a 300 s
        // target, the second part stands for 180 s. A target of zero means an open end, and only
        // the time spent is shown.
        const double duration = events.currentDuration(), target = events.targetDuration();
        text = target > 0 ? QStringLiteral("%1 (-%2)")
                                .arg(PositionRatioNumberFormatter::positionToString(duration, false),
                                     PositionRatioNumberFormatter::positionToString(target - duration, false))
                          : DurationRatioNumberFormatter::durationToString(duration, false, true);
        m_ui.timer->normalBackgroundColor = kTimerRunning;
    } else {
        text = DurationRatioNumberFormatter::durationToString(m_context.practice.currentDayElapsed(), false, true);
        m_ui.timer->normalBackgroundColor = kTimerIdle;
    }
    // The short layouts have no room for the words, so the button's colour alone tells whether a
    // timed event runs. layoutControls() calls this method when the form changes, which brings the
    // text back.
    if (m_shortLayout) text.clear();
    if (m_ui.timer->text() != text) m_ui.timer->setText(text);
}

void MetronomePage::followSequence(const QuilAudio::MetronomeDisplayState& d) {
    if (m_controller.followSequence(d)) updateState();
}

QString MetronomePage::barText(const QuilAudio::MetronomeDisplayState& d) const {
    const bool running = m_metronome.isRunning();
    if (!m_context.sessionState.setList->active)
        return running && d.bar >= 1 ? numberLocale().toString(d.bar) : QString();
    // Running, the bar is that of the item being heard: with a start bar of 9 and 3 bars played in
    // the item it is 3 + 9 - 1 = 11, so the item's first bar counts as 1. Stopped, it is the first
    // bar of the preset that comes next.
    const MetronomePresetGroup& group = m_context.metronome.groups.currentGroup();
    const auto& preset = group.getPreset(running ? d.sequenceIndex : d.nextSequenceIndex);
    // Bars count over the whole sequence: the item's first bar plus the bars played in it.
    const int measure = running ? d.itemBars + int(d.itemStartBarNumber) - 1 : int(preset.start_bar);
    return sequenceBarText(preset.section_number, preset.section_index, preset.linked, measure);
}

void MetronomePage::updatePulses(bool tempo, bool meter, bool subdiv) {
    // A control whose change waits for the bar line pulses until it takes effect.
    const bool any = tempo || meter || subdiv;
    const QList<std::pair<QWidget*, bool>> views = {
        {m_ui.tempoField, tempo}, {m_ui.meterButton, meter}, {m_ui.subdivButton, subdiv}};
    if (!any) {
        // Only controls marked as pulsing get their opacity back. This runs on every tick with
        // nothing pending, and must not undo an opacity set for another reason.
        for (const auto& [w, on] : views) {
            if (!w || !w->property("pulsing").toBool()) continue;
            w->setProperty("pulsing", false);
            setOpacity(w, 1.0);
        }
        m_pulseTimer.reset();
        return;
    }
    // One timer serves all the controls, so they pulse in step. It reads each control's property
    // at every beat of its own, and a control can join or leave without the timer being started
    // again.
    if (!m_pulseTimer.active()) {
        m_pulseStart = uiScheduler().now();
        m_pulseTimer = uiScheduler().callEvery(DisplayLink::kInterval * 2, [this] {
            const double phase = std::fmod(uiScheduler().now() - m_pulseStart, 2 * kPulseSeconds) / kPulseSeconds;
            const double t = phase < 1 ? phase : 2 - phase;  // there and back
            // A cosine softens both turning points. The opacity begins at 0.4, passes 0.7 after
            // 0.2 s, reaches 1.0 at 0.4 s and is back at 0.4 after 0.8 s.
            const double alpha = kPulseLow + (1.0 - kPulseLow) * (0.5 - 0.5 * std::cos(t * 3.14159265358979));
            for (QWidget* w : {static_cast<QWidget*>(m_ui.tempoField), static_cast<QWidget*>(m_ui.meterButton),
                               static_cast<QWidget*>(m_ui.subdivButton)})
                if (w && w->property("pulsing").toBool()) setOpacity(w, alpha);
        });
    }
    for (const auto& [w, on] : views) {
        if (!w) continue;
        // A control whose change has taken effect while another still waits returns to full
        // opacity here, since the timer will skip it from now on.
        if (!on && w->property("pulsing").toBool()) setOpacity(w, 1.0);
        w->setProperty("pulsing", on);
    }
}

// ---- start, stop and tempo ----

void MetronomePage::startStopPressed() {
    // Goes by what the button shows, and does not change the button itself. updateState() sets it
    // from the metronome's actual state, so a start that did not happen leaves it reading Start.
    // The space key comes through here too.
    const bool on = !m_ui.start->isSelected();
    m_follower.reset();
    m_controller.setMetronomeEnabled(on);
    m_tempo->hideTapReadout();
    updateState();
}

void MetronomePage::volumeChanged(float db) {
    const float gain = float(dbToGain(db));
    m_config.metro_gain.set(gain);
}

void MetronomePage::countInPressed() {
    MetronomeGroupDocument& groups = m_context.metronome.groups;
    // Edits go through the document with a kind and a small function that changes just the one
    // flag. The button is not touched here; updateState() reads the flag back from the group.
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::CountIn,
                     [](MetronomePresetGroup& g) { g.do_countin = !g.do_countin; });
    updateState();
}

void MetronomePage::accentPressed() {
    MetronomeGroupDocument& groups = m_context.metronome.groups;
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                     [](MetronomePresetGroup& g) { g.accent_allowed = !g.accent_allowed; });
    updateState();
}

void MetronomePage::modePressed() {
    if (m_basic)
        m_controller.switchToMetronomeModeNormal();
    else
        m_controller.switchToMetronomeModeBasic();
    // The callback is given the setting as it stands after the controller's switch, so it has to
    // come after that call. It is optional, while the signal is sent in any case.
    if (m_controller.onMetronomePageChanged) m_controller.onMetronomePageChanged(m_config.use_basic_met);
    emit variantSwitched();
}

// ---- edits while a sequence plays ----

bool MetronomePage::sequencePlaying() const {
    // Both parts are needed: a set list that is active but stopped leaves its settings open to
    // editing.
    return m_context.sessionState.setList->active && m_metronome.isRunning();
}

void MetronomePage::showEditWarning(QWidget* anchor) {
    // While a preset sequence plays, the settings are the preset's: offer to turn the sequence off instead.
    auto* menu = new DropdownMenu();
    DropdownMenu::Item edit;
    edit.text = tr("Edit Active Preset");
    edit.handler = onEditActivePreset;
    // The entry stays in the menu without a handler, but greyed out.
    edit.enabled = static_cast<bool>(onEditActivePreset);  // the preset editor is not there yet
    menu->addItem(edit);
    menu->addItem(tr("Turn Off Advanced Mode"), [this] {
        m_controller.setMetronomeSequenceActive(false);
        updateState();
    });
    menu->popup(anchor);
}

// ---- menus and popovers ----

void MetronomePage::showMeterMenu() { m_rhythm->showMeterMenu(); }
void MetronomePage::showSubdivMenu() { m_rhythm->showSubdivMenu(); }
void MetronomePage::showMeterSelector() { m_rhythm->showMeterSelector(); }
RhythmMenu* MetronomePage::openMenu() const { return m_rhythm->openMenu(); }
MeterSelectorViewController* MetronomePage::meterSelector() const { return m_rhythm->meterSelector(); }
void MetronomePage::showTapTempoOptions() { m_tempo->showTapTempoOptions(); }
void MetronomePage::showMasterTempoAdjust() { m_tempo->showMasterTempoAdjust(); }
void MetronomePage::setTapTempoLocked(bool on) { m_tempo->setTapLocked(on); }
void MetronomePage::showVisualBeatMenu() {
    presentVisualBeatMenu(m_config, m_ui.flash, [this] { updateState(); });
}
void MetronomePage::showPracticeTimer() {
    presentPracticeTimer(m_context.timedEvents, m_ui.timer, [this] { updateState(); });
}

bool MetronomePage::applyPresetMeter(int index) {
    // The qualified name is needed: inside the class the plain name would find this method itself
    // instead of the free function. A false result means nothing was applied, so there is nothing
    // to refresh and the caller is told. storeMeterInPreset() follows the same pattern.
    if (!ov::ui::applyPresetMeter(m_context.metronome, index)) return false;
    updateState();
    return true;
}

bool MetronomePage::storeMeterInPreset(int index) {
    if (!ov::ui::storeMeterInPreset(m_context.metronome, index)) return false;
    updateState();
    return true;
}

// ---- input ----

bool MetronomePage::isControlActive() const { return m_controlPressed || m_tempo->isHeld(); }

bool MetronomePage::eventFilter(QObject* watched, QEvent* event) {
    // The right click is consumed even when no hook is set, so it does not reach the button.
    if (watched == m_ui.countIn && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (onShowCountInOptions) onShowCountInOptions();
        return true;
    }
    // These events are only watched and still reach the bar. The bar is raised because its
    // expanded frame extends upwards over whatever lies above it, and the pressed flag makes
    // isControlActive() true until the release.
    if (watched == m_ui.volume) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_controlPressed = true;
            m_ui.volume->raise();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_controlPressed = false;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void MetronomePage::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Space:
            startStopPressed();
            return;
        case Qt::Key_Plus:
        case Qt::Key_Up:
            m_tempo->step(1);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Down:
            m_tempo->step(-1);
            return;
        case Qt::Key_T:
            m_tempo->tap();
            return;
        default:
            // Keys without a meaning here go on to the base class, so its own handling of them
            // stays intact.
            ViewController::keyPressEvent(e);
    }
}

void MetronomePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole page is filled on every paint, whichever part asked for it, and the focus ring is
    // drawn on top, two pixels in from the edge.
    p.fillRect(rect(), colors::kPage);
    // The page is a Tab stop of its own, for its keys (Space, the arrows, T): the keyboard's focus shows.
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2));
}

// ---- layout ----

void MetronomePage::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    layoutControls();
}

void MetronomePage::layoutControls() {
    // Kept from before the layout, so that the end of the method can tell whether the page moved
    // into or out of a short form.
    const bool wasShort = m_shortLayout;
    MetronomeLayoutFacts facts;
    facts.basic = m_basic;
    facts.hasDisplay = m_display;
    facts.polyGrid = m_config.polybeat_enabled;
    facts.sidebarInset = m_panels ? m_panels->sidebarInset() : 0;
    const MetronomeLayout layout = layoutMetronomeControls(m_ui, size(), facts);
    m_shortLayout = layout.shortLayout;
    m_tempo->setFontSize(layout.tempoFontSize);
    // The display is not part of the layout function's work. It follows its slot, whose size is
    // known only now.
    if (m_display) m_display->setGeometry(m_ui.displaySlot->rect());
    const QRect vf = m_ui.volume->geometry();
    m_ui.volume->setShrunkenFrame(vf);
    // The bar grows upwards with its lower edge in place. QRect::bottom() is top plus height minus
    // one, hence the + 1. If kVolumeExpanded were 160, a bar at top 200 and 40 high would expand
    // to top 240 - 160 = 80, still ending at the same row. A bar already taller than that keeps
    // its height.
    m_ui.volume->setExpandedFrame(QRect(vf.left(), vf.bottom() + 1 - std::max(kVolumeExpanded, vf.height()), vf.width(),
                                        std::max(kVolumeExpanded, vf.height())));
    m_grids->refresh();
    // updatePracticeTime() reads m_shortLayout, so it runs after the new value is stored, and only
    // when that value has changed.
    if (wasShort != m_shortLayout) updatePracticeTime();
}

}  // namespace ov::ui
