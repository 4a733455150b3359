#include "ui/sounds/SoundsPage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <cstring>

#include "app/AudioSessionPolicy.h"
#include "app/DroneController.h"
#include "app/InstrumentLoader.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/PracticeSession.h"
#include "app/TimedEvents.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ListenMode.h"
#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/common/ButtonRow.h"
#include "ui/common/InstrumentChooser.h"
#include "ui/common/ListenStrip.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteInput.h"
#include "ui/common/NoteReading.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PageContext.h"
#include "ui/common/PanelHooks.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/common/PlayTouches.h"
#include "ui/common/ScaleChooser.h"
#include "ui/common/SidePanels.h"
#include "ui/common/StatsChoiceMenu.h"
#include "ui/common/StatusTexts.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/ToneWheelMath.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/sounds/KeyboardSurface.h"
#include "ui/sounds/NoteGridSurface.h"
#include "ui/sounds/NoteStatsFeed.h"
#include "ui/sounds/PlayTypes.h"
#include "ui/sounds/SequenceEditorDock.h"
#include "ui/sounds/SoundsTexts.h"
#include "ui/sounds/Sustain.h"
#include "ui/sounds/TuningGroupLine.h"
#include "ui/sounds/VibratoOptions.h"
#include "ui/sounds/WheelSurface.h"

namespace ov::ui {

namespace {
constexpr int kRowHeight = metrics::kTouch + metrics::kGrid;
/// The height a row of buttons takes at a width, at least one touch high.
int heightAt(ButtonRow* row, int width) { return std::max(metrics::kTouch, row->heightForWidth(width)); }
constexpr std::array<const char*, 4> kKeyWidthNames = {
    QT_TRANSLATE_NOOP("SoundsPage", "Narrow Keys"), QT_TRANSLATE_NOOP("SoundsPage", "Normal Keys"),
    QT_TRANSLATE_NOOP("SoundsPage", "Wide Keys"), QT_TRANSLATE_NOOP("SoundsPage", "Widest Keys")};
constexpr int kMargin = metrics::kGrid * 2;
constexpr int kReadoutWidth = 360;
constexpr int kTemperamentWidth = 120;
constexpr int kOneRowWidth = 600;            ///< narrower, the play-type switch goes under the buttons
constexpr int kSideColumn = 200;             ///< room for the buttons and captions beside the read-out
constexpr int kLowPage = 600;                ///< lower, a wide page puts the read-out beside the wheel
constexpr int kLowMiddleGap = 240;           ///< a low page's surface beside its left column, at least
constexpr double kTipForever = 24 * 3600.0;  ///< a tip that stays until it is tapped
constexpr double kTimeLabelsSeconds = 0.5;
constexpr double kGridStatsTipSeconds = 7.0;
constexpr int kBarHeight = 48;
constexpr double kLiveNoteSeconds = 0.2;    ///< a note is drawn on the grid once it has lasted this long
constexpr double kBarSustainSeconds = 0.7;  ///< a press on the tuner bar held longer keeps its note
constexpr int kCaptionGapWidth = 140;       ///< narrower, the captions take a line above the buttons
constexpr int kStatsBarHeight = 18;
constexpr int kNarrowStatsWidth = 120;     ///< the statistics bar with its seconds beside the right buttons, at least
constexpr double kStatsHoldSeconds = 0.6;  ///< a press this long on the practice time opens the bar's options
}  // namespace

namespace {
void presentInstrumentChooser(const instruments::InstrumentParts& in, QWidget* anchor, std::function<void()> done) {
    ListView* list = instruments::makeChooser(in, std::move(done));
    PopoverOptions options;
    options.anchor = anchor;
    Presentation::popover(list, options);
    list->scrollToFirstChosen();
}

instruments::InstrumentParts instrumentsOf(const SoundsPageServices& s) {
    return {s.config, s.sessionState, s.instruments, s.voices};
}
}  // namespace

MixerPanel* makeMixerPanel(const MixerServices& services, QWidget* parent) {
    InstrumentChoice instrument;
    const instruments::InstrumentParts in{services.config, services.sessionState, services.instruments,
                                          services.voices};
    instrument.name = [in] { return instruments::shownName(in); };
    instrument.open = [in](QWidget* anchor, std::function<void()> chosen) {
        presentInstrumentChooser(in, anchor, std::move(chosen));
    };
    return new MixerPanel(services.config, services.metronome, std::move(instrument), services.clock,
                          services.systemVolume, parent);
}

struct SoundsPage::ShownReading {
    QuilAudio::TunerState state;
    std::uint64_t settingChanges = 0;
    TonePlayType type{};
    bool playing = false;
    bool valid = false;
};

SoundsPage::SoundsPage(Screens& screens, SoundsPageServices services, SoundsPageParts parts, QWidget* parent)
    : ViewController(parent),
      m_services(std::move(services)),
      m_screens(screens),
      m_parts(std::move(parts)),
      m_input(std::make_unique<NoteInput>(m_services.config, m_services.voices, m_services.clock,
                                          NoteInput::patchRange(m_services.instruments.currentPatch()),
                                          ToneVoices::kManualSlots)),
      m_sustainSwitch(std::make_unique<Sustain>(*m_input)),
      m_noteStats(std::make_unique<NoteStatsFeed>(m_services.stats, m_services.wallClock)) {
    m_shownReading = std::make_unique<ShownReading>();
    setTitle(tr("Sounds"));
    setAccessibleName(tr("Sound"));
}

SoundsPage::~SoundsPage() {
    m_tick.reset();
    if (m_input) m_input->stopAll();
}

void SoundsPage::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::kPage);
    setPalette(p);
    m_wheel = new WheelSurface(*m_input, this);
    m_keyboard = new KeyboardSurface(*m_input, this);
    m_grid = new NoteGridSurface(*m_input, this);
    for (PlaySurface* s :
         {static_cast<PlaySurface*>(m_wheel), static_cast<PlaySurface*>(m_keyboard), static_cast<PlaySurface*>(m_grid)})
        s->hide();
    SequenceEditorDock::Page dock;
    dock.page = this;
    dock.margin = kMargin;
    dock.lowPage = kLowPage;
    // The stand-alone exercise, played into from the surface.
    dock.make = [this] { return m_screens.makeDroneSequenceEditor(ExerciseTarget{}, m_input.get()); };
    dock.surface = [this] { return static_cast<QWidget*>(surface()); };
    dock.usable = [this] { return QList<QPointer<QWidget>>{m_wheel, m_keyboard, m_grid, m_bottomRow, m_switch}; };
    dock.relayout = [this] { layoutParts(); };
    m_editor = new SequenceEditorDock(std::move(dock));
    buildControls();
    if (m_parts.tunerBar) {
        m_bar = m_parts.tunerBar(this);
        m_bar->setupCentThresholds(m_services.config, m_services.config.damp_mode);
        m_bar->updateOptions(m_services.config);
        m_bar->setShowOnset(m_services.config.show_keyboard_onsets);
        // A press on the bar plays the note last heard; held, it keeps sounding until the next press.
        auto* press = new PlayTouches(m_bar->widget());
        press->handler = [this](const QList<PlayTouches::Touch>& touches) {
            for (const auto& t : touches) {
                if (t.phase == PlayTouches::Phase::Began)
                    tunerBarPressBegan();
                else if (t.phase == PlayTouches::Phase::Ended || t.phase == PlayTouches::Phase::Cancelled)
                    tunerBarPressEnded();
            }
        };
    }
    buildPanels();
    // Built on the first showing: children made now are shown by hand.
    for (QWidget* w :
         {static_cast<QWidget*>(m_leftButtons), static_cast<QWidget*>(m_rightButtons), static_cast<QWidget*>(m_key),
          m_captions, static_cast<QWidget*>(m_readout), static_cast<QWidget*>(m_bottomRow),
          static_cast<QWidget*>(m_switch), static_cast<QWidget*>(m_hint), static_cast<QWidget*>(m_status),
          static_cast<QWidget*>(m_groupLine->bar()), static_cast<QWidget*>(m_groupLine->seconds()),
          static_cast<QWidget*>(m_groupLine->hint())})
        w->show();
    m_status->hide();
    // The transport tells when a take or playback starts or ends.
    if (m_services.transportStateChanged)
        m_services.transportStateChanged(this, [this] {
            updateTransportStuff();
            updateButtons();
        });
    // A timed practice starting on the grid page starts the grid's statistics afresh.
    connect(&m_services.timedEvents, &TimedEvents::timedEventStarted, this, [this] {
        if (isAppeared() && m_type == TonePlayType::NoteGrid) m_noteStats->resetToNow();
    });
    // Option screens change settings while they are open: the page shows each change at once.
    if (m_services.viewStatesChanged)
        m_services.viewStatesChanged(this, [this] {
            if (isAppeared()) updateButtons();
        });
    connect(&m_services.voices, &ToneVoices::playedNotesChanged, this, &SoundsPage::updateButtons);
    connect(&m_services.instruments, &InstrumentLoader::samplesetChanged, this, &SoundsPage::instrumentLoaded);
    if (const auto& patch = m_services.instruments.currentPatch()) m_previousDefaultOctave = patch->default_octave;
    connect(m_input.get(), &NoteInput::keyChanged, this, &SoundsPage::updateButtons);
}

void SoundsPage::buildTopControls() {
    // Left: what sounds (instrument, transposition) and how it is tuned (temperament, key).
    m_leftButtons = new ButtonRow(ButtonRow::Direction::Row, this);
    m_instrument = m_leftButtons->addValue(QString(), tr("Instrument"), [this] {
        if (m_popover.isPresenting())
            m_popover.hide();
        else
            showInstrumentChooser();
    });
    // A long press (a right click) opens the quick picker, which tries instruments as they are chosen.
    auto* pickerHold = new LongPressGesture(m_instrument);
    pickerHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) showInstrumentPicker();
    };
    m_transposition = m_leftButtons->addValue(QString(), tr("Transposition"), [this] {
        if (m_popover.isPresenting())
            m_popover.hide();
        else
            presentScreen(TunerOptionScreen::Transposition, m_transposition, OptionPopover::Done::Right);
    });
    m_temperament = m_leftButtons->addValue(QString(), tr("Temperament"), [this] {
        OVConfig& c = m_services.config;
        if (!c.shown_temp_tooltip) {
            c.shown_temp_tooltip.set(true);
            m_temperament->setChecked(c.use_custom_temperament);
            Presentation::tip(temperamentTip(c.tap_switch_temperament, false), m_temperament, kTipForever,
                              PopoverArrow::UpOrDown, 280, m_wheel);
            return;
        }
        if (c.tap_switch_temperament)
            toggleTemperament();
        else
            presentScreen(TunerOptionScreen::KeyAndTemperament, m_temperament, OptionPopover::Done::None);
    });
    m_temperament->setCheckable(true);
    m_temperament->setMinimumWidth(kTemperamentWidth);
    auto* hold = new LongPressGesture(m_temperament);
    hold->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Began) return;
        if (m_services.config.tap_switch_temperament)
            presentScreen(TunerOptionScreen::KeyAndTemperament, m_temperament, OptionPopover::Done::None);
        else
            toggleTemperament();
    };
    m_key = new QLabel(this);
    m_key->setFont(Theme::font(FontRole::Caption));
    m_key->setToolTip(tr("Key"));

    // Right: the tuner's mode and the metronome, the reference pitch and the day's practice.
    m_rightButtons = new ButtonRow(ButtonRow::Direction::Row, this);
    m_mode = m_rightButtons->addValue(QString(), tr("Instrument mode and in-tune range"), [this] {
        if (m_popover.isPresenting())
            m_popover.hide();
        else
            presentScreen(TunerOptionScreen::ModeAndRange, m_mode, OptionPopover::Done::Right);
    });
    auto* swipe = new SwipeGesture(m_mode, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    swipe->handler = [this, swipe](Gesture& g) {
        if (g.state() == Gesture::State::Ended) skillSwiped(swipe->direction() == Qt::TopEdge);
    };
    m_metronome = m_rightButtons->addValue(QString(), tr("Metronome"), [this] { toggleMetronome(); });
    m_metronome->setCheckable(true);
    m_captions = new QWidget(this);
    auto* captions = new QHBoxLayout(m_captions);
    captions->setContentsMargins(0, 0, 0, 0);
    captions->setSpacing(metrics::kGrid * 2);
    m_reference = new QLabel(m_captions);
    m_reference->setFont(Theme::font(FontRole::Caption));
    m_reference->setToolTip(tr("Reference pitch"));
    m_time = new QLabel(m_captions);
    m_time->setFont(Theme::font(FontRole::Caption));
    m_time->setToolTip(tr("Practice time today"));
    Theme::setTextColor(m_time, colors::kCaption);
    m_streak = new QLabel(m_captions);
    m_streak->setFont(Theme::font(FontRole::Caption));
    m_streak->setToolTip(tr("Days in a row"));
    Theme::setTextColor(m_streak, colors::kCaption);
    auto* statsTap = new TapGesture(m_time);
    statsTap->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Ended) presentStatsChoiceMenu(m_services.timedEvents, m_time);
    };
    // Holding the practice time (or the statistics bar) opens the statistics bar's options.
    auto* statsHold = new LongPressGesture(m_captions, kStatsHoldSeconds);
    statsHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) showStatisticsBarOptions();
    };
    captions->addStretch();
    captions->addWidget(m_time);
    captions->addWidget(m_streak);
    captions->addWidget(m_reference);
}

void SoundsPage::buildControls() {
    buildTopControls();
    buildReadout();
    buildBottomRow();
    buildCaptions();
    buildSurfaceControls();
}

void SoundsPage::buildReadout() {
    m_readout = new NoteReadout(this);
    NoteReadout::Options ro;
    ro.showInterval = false;
    m_readout->setOptions(ro);
    // A tap on the note read-out opens the transposition too.
    auto* readoutTap = new TapGesture(m_readout);
    readoutTap->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        if (m_popover.isPresenting())
            m_popover.hide();
        else
            presentScreen(TunerOptionScreen::Transposition, m_readout, OptionPopover::Done::Right);
    };
}

void SoundsPage::buildBottomRow() {
    // Under the surface, the buttons of every surface: sustain, listening, vibrato, exercises.
    m_bottomRow = new ButtonRow(ButtonRow::Direction::Row, this);
    m_sustain = m_bottomRow->addValue(tr("Sustain"), tr("Sustain"), [this] {
        m_sustainSwitch->toggle();
        updateButtons();
    });
    m_sustain->setCheckable(true);
    // A long press (a right click) brings back the notes sustain held when it was switched off; a swipe up or
    // down adds their octaves.
    auto* restore = new LongPressGesture(m_sustain);
    restore->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began && m_sustainSwitch->restorePrevious()) updateButtons();
    };
    auto* extend = new SwipeGesture(m_sustain, Qt::TopEdge | Qt::BottomEdge);
    extend->handler = [this, extend](Gesture& g) {
        if (g.state() == Gesture::State::Ended && m_sustainSwitch->isOn())
            m_sustainSwitch->extendByOctave(extend->direction() == Qt::TopEdge);
    };
    m_listen = new ListenStrip(m_services.config, m_services.sessionState, m_services.listen, m_services.audio,
                               m_services.voices, m_bottomRow);
    m_listen->setVertical(false);
    connect(m_listen, &ListenStrip::changed, this, &SoundsPage::updateButtons);
    connect(m_listen, &ListenStrip::guidesChanged, this, [this] {
        m_wheel->wheel().player().setRootNote(0);
        m_keyboard->play().setRootNote(0);
        m_grid->play().setRootNote(0);
    });
    m_bottomRow->addWidget(m_listen);
    m_vibrato = m_bottomRow->addIcon(Icon::Waveform, tr("Vibrato"), [this] {
        OVConfig& c = m_services.config;
        c.autovib_enabled.set(!c.autovib_enabled);
        updateButtons();
    });
    m_vibrato->setCheckable(true);
    // A long press (a right click) opens the vibrato's options.
    auto* vibratoHold = new LongPressGesture(m_vibrato);
    vibratoHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) showVibratoOptions();
    };
    m_exercises = m_bottomRow->addIcon(Icon::List, tr("Exercise Assistant"), [this] { showExerciseGroups(); });
    // The set list's drones: the current group's switch, and the drone sequence with it while the set list plays.
    m_drones = m_bottomRow->addIcon(
        Icon::MusicNote, tr("Drones"), [this] { toggleDrones(); }, true);
    m_droneEditor = m_bottomRow->addIcon(Icon::Edit, tr("Drone sequence editor"), [this] { m_editor->open(); });
}

void SoundsPage::buildCaptions() {
    // The play-type switch, the surface's hint, the transport's status and the tuning group's line.
    m_switch = new SegmentedControl({tr("Pitch Wheel"), tr("Keyboard"), tr("Pitch Grid")}, this);
    m_hint = new QLabel(this);
    m_hint->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_hint, colors::kCaption);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_status = new QLabel(this);
    m_status->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_status, colors::kCaption);
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_groupLine = std::make_unique<TuningGroupLine>(
        this, [this] { showStatisticsBarOptions(); },
        [this] { presentStatsChoiceMenu(m_services.timedEvents, m_groupLine->bar()); });
    m_switch->setAccessibleName(tr("Play type"));
    connect(m_switch, &SegmentedControl::activated, this,
            [this](int index) { setPlayType(sounds::playTypeAtSwitchIndex(index)); });
}

void SoundsPage::buildSurfaceControls() {
    m_scale = m_bottomRow->addValue(QString(), tr("Scale"), [this] { showScaleChooser(); });
    // The surface's own controls: how sustain treats a key pressed again, scrolling, the keys' width.
    m_sustainMode = m_bottomRow->addValue(QString(), tr("Sustain mode"), [this] {
        OVConfig& c = m_services.config;
        c.piano_sustain_mode.set(c.piano_sustain_mode == PianoSustainMode::Replace ? PianoSustainMode::Toggle
                                                                                   : PianoSustainMode::Replace);
        updateButtons();
    });
    m_scrollLock = m_bottomRow->addIcon(Icon::Lock, tr("Lock scrolling"), [this] {
        OVConfig& c = m_services.config;
        Setting<bool>& lock = m_type == TonePlayType::NoteGrid ? c.grid_scroll_lock : c.piano_scroll_lock;
        lock.set(!lock);
        updateButtons();
    });
    m_scrollLock->setCheckable(true);
    // The keys' width, one button that steps through the widths (a pinch on the keys sets it too); it names the
    // width in force, and stays small so that the play-type switch keeps its place beside the buttons.
    m_keyWidth = m_bottomRow->addValue(QString(), tr("Key width"), [this] {
        const int mode = (int(m_services.config.piano_key_width_mode.get()) + 1) % int(kKeyWidthNames.size());
        m_services.config.piano_key_width_mode.set(KeyWidthMode(mode));
        m_keyboard->keyboard().setKeyWidthMode(mode);
        updateButtons();
    });
    connect(&m_keyboard->keyboard(), &PianoKeyboard::keyWidthModeChanged, m_keyWidth, [this](int mode) {
        m_services.config.piano_key_width_mode.set(KeyWidthMode(mode));
        updateButtons();
    });
    // The grid's statistics: a switch, and a reset (also a long press on the switch).
    m_gridStats = m_bottomRow->addIcon(Icon::Equalizer, tr("Note tuning statistics"), [this] {
        setGridStatsMode(!m_services.config.grid_stats_mode);
        if (m_services.config.grid_stats_mode && !m_shownGridStatsHint) {
            m_shownGridStatsHint = true;
            Presentation::tip(tr("Performed note tuning will appear in grid. Long-press to reset note tuning "
                                 "statistics."),
                              m_gridStats, kGridStatsTipSeconds);
        }
    });
    m_gridStats->setCheckable(true);
    auto* resetHold = new LongPressGesture(m_gridStats);
    resetHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) m_noteStats->resetToNow();
    };
    m_gridStatsReset =
        m_bottomRow->addIcon(Icon::Refresh, tr("Reset note tuning statistics"), [this] { m_noteStats->resetToNow(); });
    // The feed swaps its summaries: the grid is handed the new one.
    connect(m_noteStats.get(), &NoteStatsFeed::updated, this, [this] {
        if (m_grid && m_grid->showsNoteStats()) m_grid->setNoteStats(&m_noteStats->results());
    });
    m_keyboardOptions = m_bottomRow->addIcon(Icon::Tune, tr("Keyboard display options"), [this] {
        if (m_popover.isPresenting()) m_popover.hide(false);
        presentScreen(TunerOptionScreen::KeyboardDisplay, m_keyboardOptions, OptionPopover::Done::Right);
    });
    m_overlay = m_bottomRow->addIcon(Icon::Layers, tr("Document overlay"), [this] {
        m_services.config.doc_overlay_enabled.set(!m_services.config.doc_overlay_enabled);
    });
    m_overlay->setCheckable(true);
    m_record = m_bottomRow->addIcon(Icon::Record, tr("Record"), [this] { showRecordPanel(); });
    if (!m_parts.recordPanel) ButtonRow::setUnavailable(m_record, tr("not available yet"));
}

void SoundsPage::showRecordPanel() {
    // A second press, or a press while another screen is up, closes what is shown.
    if (m_popover.isPresenting()) {
        m_popover.hide();
        return;
    }
    if (!m_parts.recordPanel) return;
    presentRecordPanel(m_popover, m_parts.recordPanel(), m_record, [this] { updateTransportStuff(); });
}

void SoundsPage::presentScreen(TunerOptionScreen which, QWidget* anchor, OptionPopover::Done done) {
    ViewController* screen = m_screens.makeTunerOptionScreen(which);
    if (!screen) return;
    // Option screens change settings while they are open; the page shows them when the screen goes.
    connect(screen, &QObject::destroyed, this, [this] {
        if (isAppeared()) updateButtons();
    });
    m_popover.present(screen, {anchor, {}, done, PopoverArrow::Any, {}, {}});
}

void SoundsPage::showStatisticsBarOptions() {
    if (m_popover.isPresenting()) m_popover.hide(false);
    QWidget* anchor = m_groupLine->bar()->isVisibleTo(this) ? static_cast<QWidget*>(m_groupLine->bar()) : m_captions;
    presentScreen(TunerOptionScreen::TrackerReset, anchor, OptionPopover::Done::Right);
}

void SoundsPage::showExerciseGroups() {
    // The exercise assistant (its presets are the exercise groups), or the groups alone where it is not installed:
    // a popover at the button, the whole window on a small one.
    ViewController* groups = m_screens.makeExerciseAssistant();
    if (!groups) groups = m_screens.makeExerciseGroups();
    if (!groups) return;
    QWidget* over = window();
    if (sizeClassFor(over->size()) == SizeClass::Compact) {
        Presentation::fullScreen(groups, this);
        return;
    }
    PopoverOptions options;
    options.anchor = m_exercises;
    Presentation::popover(groups, options);
}

void SoundsPage::toggleDrones() {
    MetronomeGroupDocument& groups = m_services.groups;
    const int group = groups.currentGroupIndex();
    groups.editGroup(group, GroupEditKind::Options,
                     [](MetronomePresetGroup& g) { g.drone_enabled = !g.drone_enabled; });
    m_services.drones.setDroneSequenceActive(m_services.metronome.isMetronomeSequenceActive() &&
                                             groups.group(group).drone_enabled);
    updateButtons();
}

void SoundsPage::toggleTemperament() {
    OVConfig& c = m_services.config;
    c.use_custom_temperament.set(!c.use_custom_temperament);
    // The tuning applier retunes the detectors and strikes the sounding notes again in the new tuning.
    m_input->setKey(c.key_note - float(m_input->displayTransposition()));
    updateButtons();
}

void SoundsPage::toggleMetronome() {
    // The first press also tells of the metronome's panel; it still starts or stops the metronome.
    m_services.setMetronomeEnabled(!m_services.metronomeRunning());
    updateButtons();
    OVConfig& c = m_services.config;
    if (!c.shown_met_tooltip) {
        c.shown_met_tooltip.set(true);
        Presentation::tip(metronomePanelTip(), m_metronome, kTipForever, PopoverArrow::UpOrDown, 280, m_wheel);
    }
}

void SoundsPage::updateMetronomeView() {
    const QuilAudio::Metronome& metronome = m_services.engine.metronome();
    // The metronome's own state: the engine's flag follows only at its next block.
    m_metronome->setChecked(m_services.metronomeRunning());
    m_metronome->setText(QStringLiteral("♩ ") + tempoTitle(metronome.requestedTempo(), metronome.tempoScale()));
    m_lastTempo = metronome.requestedTempo();
}

void SoundsPage::skillSwiped(bool upwards) {
    OVConfig& c = m_services.config;
    const InstrumentFamily family = c.damp_mode;
    const SkillLevel skill = panels::skillAfterSwipe(c.skillFor(family), upwards);
    c.setSkillFor(family, skill);
    updateButtons();
}

void SoundsPage::updateTransportStuff() {
    const bool playing = m_services.transport.isPlayingAudio();
    const bool recording = m_services.recorder.isRecordingAudio();
    if (playing) {
        // Without a file loaded the label keeps what it said.
        if (const auto& file = m_services.transport.currentLoadedFilename())
            m_status->setText(playingText(false, QString::fromStdString(file->string())));
        m_status->show();
    } else if (recording) {
        m_status->setText(recordingText(false, false, m_services.recorder.getRecordedDuration()));
        m_status->show();
    } else {
        m_status->hide();
    }
}

void SoundsPage::updateSessionTimeLabels() {
    PracticeSession& session = m_services.session;
    session.checkUsageGoals();
    const bool shown = m_services.config.show_time_streaks;
    m_time->setVisible(shown);
    m_streak->setVisible(shown);
    if (!shown) return;
    m_time->setText(practiceTimeText(session.currentDayElapsed()));
    m_streak->setText(streakText(session.currentStreakDays()));
}

void SoundsPage::buildPanels() {
    // The mixer slides in from the right edge; the metronome and recorder panels join when their contents exist.
    SidePanels::Options options;
    options.metronome = m_parts.metronomePanel || m_parts.basicMetronomePanel;
    options.recorder = static_cast<bool>(m_parts.recorderPanel);
    SidePanels::Hooks hooks;
    hooks.preventSwipe = [this] {
        for (int k = 0; k < m_input->slotCount(); ++k)
            if (m_input->record(k).finger != kNoFinger) return true;
        return false;
    };
    hooks.stopAllNotes = [this] { m_input->stopAll(); };
    hooks.panelClosed = [this] { updateButtons(); };
    hookMixer(hooks, [this] { return m_mixer; });
    m_panels =
        std::make_unique<SidePanels>(this, m_services.config, m_services.sessionState, options, std::move(hooks));
    m_panels->followMetronomeButton(m_metronome);
    // The hints slide in where they hide no pad, key or segment of the surface played, nor its tuner bar.
    m_panels->setHintsKeepClear([this] {
        return QList<QWidget*>{surface(), m_bar ? m_bar->widget() : nullptr, m_captions};
    });
    if (options.metronome)
        m_panels->setMetronomeContent(m_parts.metronomePanel ? m_parts.metronomePanel(this) : nullptr,
                                      m_parts.basicMetronomePanel ? m_parts.basicMetronomePanel(this) : nullptr);
    m_mixer =
        m_parts.mixerPanel
            ? m_parts.mixerPanel(nullptr)
            : makeMixerPanel({m_services.config, m_services.sessionState, m_services.metronome, m_services.instruments,
                              m_services.voices, m_services.clock, m_services.systemVolume});
    m_panels->setMixerContent(m_mixer);
    if (m_parts.recorderPanel) m_panels->setRecorderPanel(m_parts.recorderPanel(nullptr));
}

void SoundsPage::showInstrumentChooser() {
    presentInstrumentChooser(instrumentsOf(m_services), m_instrument, [this] { updateButtons(); });
}

void SoundsPage::showInstrumentPicker() {
    auto* list = instruments::makePicker(
        instrumentsOf(m_services), this, [this] { updateButtons(); },
        [this] {
            m_popover.hide();
            updateButtons();
        });
    m_popover.present(list, {m_instrument, {}, OptionPopover::Done::Right, PopoverArrow::Any, {}, {}});
    list->scrollToFirstChosen();
}

void SoundsPage::setupKeyboardRange(bool setStart) {
    const auto [lo, hi] = m_input->range();
    const int d = m_input->displayTransposition();
    PianoKeyboard& keys = m_keyboard->keyboard();
    keys.setRange(int(lo) - d, int(hi) - d);
    if (setStart) keys.setNoteStart(12 * m_wheel->wheel().player().octave());
}

void SoundsPage::instrumentLoaded() {
    if (!m_wheel) return;
    const auto& patch = m_services.instruments.currentPatch();
    if (!patch) return;
    ToneWheelPlayer& wheel = m_wheel->wheel().player();
    const float c = float(wheel.octave() * 12);
    const float d = patch->default_octave;
    const bool refit = (c < patch->min_pitch || c > patch->max_pitch) && d > -3 && d < 10;
    if (refit) {
        wheel.setOctave(int(d));
        m_services.config.tone_octave.set(int(d));
    }
    wheel.setLastClass(-1);
    m_grid->setupGrid();
    m_grid->scrollToMiddle();
    setupKeyboardRange(refit);
    if (m_services.voices.isSustained())
        m_services.voices.replayAllNotes(refit ? (d - m_previousDefaultOctave) * 12.0f : 0.0f, false);
    m_previousDefaultOctave = d;
    updateButtons();
}

void SoundsPage::showVibratoOptions() {
    if (m_popover.isPresenting()) m_popover.hide(false);
    m_popover.present(new VibratoOptions(m_services.config, {}),
                      {m_vibrato, {}, OptionPopover::Done::Right, PopoverArrow::Any, {}, {}});
}

void SoundsPage::showScaleChooser() {
    ListView* list = scales::makeChooser(m_services.scales(), m_services.config, [this] { updateButtons(); });
    PopoverOptions options;
    options.anchor = m_scale;
    Presentation::popover(list, options);
    list->scrollToFirstChosen();
}

PlaySurface* SoundsPage::surface() const {
    switch (m_type) {
        case TonePlayType::Keyboard:
            return m_keyboard;
        case TonePlayType::NoteGrid:
            return m_grid;
        default:
            return m_wheel;
    }
}

bool SoundsPage::setPlayType(TonePlayType type) {
    if (!sounds::offersPlayType(type)) return false;
    OVConfig& config = m_services.config;
    if (config.tone_play_type != type) {
        config.tone_play_type.set(type);
    }
    if (type == m_type && surface() && surface()->isVisible()) return true;
    if (PlaySurface* old = surface()) old->cancelTouches();
    m_input->stopAll();
    if (type != m_type) {
        // Listening carries on; only the tracking of the old surface's notes ends.
        m_services.listen.setAutoToneTrackMode(false);
        m_services.audio.setResponsiveAudioMode(false);
    }
    m_type = type;
    if (isLoaded()) showSurface(isAppeared());
    return true;
}

bool SoundsPage::readingUnchanged(const QuilAudio::TunerState& now) {
    ShownReading& shown = *m_shownReading;
    QuilAudio::TunerState state = now;
    state.analysedSamples = 0;  // moves at every analysis step; nothing here shows it
    // Compared byte by byte: a difference in padding alone only shows the same reading again.
    const bool same = shown.valid && shown.settingChanges == settingChangeCount() && shown.type == m_type &&
                      shown.playing == m_services.voices.isPlayingAnyNote() &&
                      std::memcmp(&state, &shown.state, sizeof state) == 0;
    if (!same) {
        std::memcpy(static_cast<void*>(&shown.state), &state, sizeof state);
        shown.settingChanges = settingChangeCount();
        shown.type = m_type;
        shown.playing = m_services.voices.isPlayingAnyNote();
        shown.valid = true;
    }
    return same;
}

void SoundsPage::showSurface(bool animated) {
    if (!m_wheel) return;
    m_shownReading->valid = false;  // the surface shown next takes the reading afresh
    PlaySurface* shown = surface();
    for (PlaySurface* s : {static_cast<PlaySurface*>(m_wheel), static_cast<PlaySurface*>(m_keyboard),
                           static_cast<PlaySurface*>(m_grid)}) {
        if (s == shown) continue;
        if (animated && s->isVisible())
            fadeOut(s, kSwitchSeconds);
        else
            s->hide();
    }
    layoutParts();
    if (m_grid == shown) {
        m_grid->setupGrid();
        m_grid->scrollToMiddle();
        m_noteStats->resetToNow();  // the grid's statistics count from the moment it is shown
    }
    updateNoteStatsFeed();
    if (animated)
        fadeIn(shown, kSwitchSeconds);
    else
        setOpacity(shown, 1.0);
    shown->raise();
    shown->showSounding();
    m_switch->setCurrentIndex(sounds::switchIndexOf(m_type));
    updateButtons();
}

void SoundsPage::setGridStatsMode(bool on) {
    OVConfig& config = m_services.config;
    if (config.grid_stats_mode != on) {
        config.grid_stats_mode.set(on);
    }
    m_grid->setNoteStats(on ? &m_noteStats->results() : nullptr);
    updateButtons();
}

void SoundsPage::updateNoteStatsFeed() {
    // Only a grid on screen polls the statistics.
    if (isAppeared() && m_type == TonePlayType::NoteGrid)
        m_noteStats->start();
    else
        m_noteStats->stop();
}

void SoundsPage::showLiveGridNote(const NoteReading& reading) {
    if (m_type != TonePlayType::NoteGrid || !m_grid->showsNoteStats()) return;
    const QuilAudio::TunerState state = m_services.tuner.state();
    const double rate = state.analysisRate > 0 ? state.analysisRate : 1.0;
    const double d = double(state.noteSamples) / rate;
    if (!reading.hasNote || !reading.steady) {
        m_grid->clearLiveNote();
        return;
    }
    if (d < kLiveNoteSeconds) return;
    const OVConfig& config = m_services.config;
    const float inTuneCents =
        OVConfig::intune_cents[size_t(config.damp_mode.get())][size_t(config.skillFor(config.damp_mode))];
    const double sharp = double(state.noteSharpSamples + state.noteFarSharpSamples) / rate;
    const double flat = double(state.noteFlatSamples + state.noteFarFlatSamples) / rate;
    NoteGridSurface::LiveNote live;
    live.note = reading.note;
    live.inTune = float(double(state.noteInTuneSamples) / rate / d);
    live.outTune = float(double(state.noteSharpSamples + state.noteFlatSamples) / rate / d);
    live.farOut = float(double(state.noteFarSharpSamples + state.noteFarFlatSamples) / rate / d);
    live.sharpOffset = reading.cents > inTuneCents ? float(reading.cents) : 0.0f;
    live.flatOffset = reading.cents < -inTuneCents ? float(reading.cents) : 0.0f;
    live.sharpCount = int(sharp);
    live.flatCount = int(flat);
    m_grid->showLiveNote(live);
}

void SoundsPage::tunerBarPressBegan() {
    m_input->stopAll();
    const bool wasHeld = m_barPressTime > 0;
    m_barPressTime = 0;
    m_barHint.clear();
    if (!wasHeld && m_lastStableNote > 0) {
        // The note as heard, moved by octaves into the instrument's range.
        const auto [lo, hi] = m_input->range();
        m_input->playIn(0, m_input->adjusted(wheel::foldIntoRange(std::rint(m_lastStableNote), lo, hi)), kNoFinger, -1);
        m_barPressTime = m_input->now();
        m_barHint = tr("Long press to sustain");
    }
    updateButtons();
}

void SoundsPage::tunerBarPressEnded() {
    if (m_barPressTime <= 0) return;
    if (m_input->now() - m_barPressTime > kBarSustainSeconds) {
        m_barHint = tr("Tap to silence note");
    } else {
        m_input->stop(0);
        m_barPressTime = 0;
        m_barHint.clear();
    }
    updateButtons();
}

PitchStatsBar* SoundsPage::statsBar() const { return m_groupLine ? m_groupLine->bar() : nullptr; }
QLabel* SoundsPage::statsDurationLabel() const { return m_groupLine ? m_groupLine->seconds() : nullptr; }

void SoundsPage::setSustained(bool on) {
    m_sustainSwitch->set(on);
    updateButtons();
}

SoundsPage::ButtonsState SoundsPage::buttonsState() const {
    return {settingChangeCount(), m_services.groups.currentGroup().drone_enabled,
            instruments::shownName(instrumentsOf(m_services)), m_services.voices.isSustained(),
            m_services.voices.isPlayingAnyNote()};
}

void SoundsPage::updateButtons() {
    if (!m_sustain) return;
    m_shownButtons = buttonsState();
    const OVConfig& config = m_services.config;
    m_sustain->setChecked(m_services.voices.isSustained());
    m_listen->refresh();
    m_temperament->setChecked(config.use_custom_temperament);
    const std::string name = m_services.theory.getTemperamentShortName();
    m_temperament->setText(config.use_custom_temperament && !name.empty() ? QString::fromStdString(name) : tr("Equal"));
    m_temperament->setAccessibleDescription(
        temperamentAccessibleValue(config.use_custom_temperament, QString::fromStdString(name)));
    if (m_bar) {
        m_bar->setupCentThresholds(config, config.damp_mode);
        m_bar->updateOptions(config);
        m_bar->setShowOnset(config.show_keyboard_onsets);
    }
    // The cents under the note: the tuner's own switch and this page's.
    if (const bool cents = config.show_cents_display && config.show_keyboard_cents;
        cents != m_readout->options().showCents) {
        NoteReadout::Options ro = m_readout->options();
        ro.showCents = cents;
        m_readout->setOptions(ro);
    }
    const ModeTitle mode = modeTitle(config.damp_mode, config.skillFor(config.damp_mode));
    m_mode->setText(mode.title);
    m_mode->setAccessibleDescription(mode.accessibleValue);
    m_vibrato->setChecked(config.autovib_enabled);
    m_overlay->setVisible(config.doc_overlay_button_shown);
    m_overlay->setChecked(config.doc_overlay_enabled);
    m_drones->setChecked(m_services.groups.currentGroup().drone_enabled);
    updateMetronomeView();
    const int r = config.transposenote;
    m_key->setText(tr("Key %1").arg(sounds::keyName(config.key_note, r, config.key_note_sharp)));
    m_key->setVisible(config.use_custom_temperament);
    Theme::setTextColor(m_key, colors::kText);
    const QString instrument = instruments::shownName(instrumentsOf(m_services));
    m_instrument->setText(instrument);
    m_instrument->setAccessibleDescription(instrument);
    m_transposition->setText(sounds::transpositionTitle(r, int(config.notation_type.get())));
    // Indian notations name the transposition after the tonic's shruti.
    const bool indian = int(config.notation_type.get()) == QuilAudio::kNotationCarnatic ||
                        int(config.notation_type.get()) == QuilAudio::kNotationHindustani;
    m_transposition->setToolTipAndName(indian ? tr("Shruti") : tr("Transposition"));
    m_transposition->setAccessibleDescription(m_transposition->text());
    const StatusText reference = referenceText(config.reference_freq);
    m_reference->setText(reference.text);
    Theme::setTextColor(m_reference, reference.warning ? colors::kNearlyInTune : colors::kCaption);
    m_hint->setText(!m_barHint.isEmpty()
                        ? m_barHint
                        : m_sustainSwitch->hint(m_services.voices.isPlayingAnyNote(), config.use_custom_temperament));
    // The keyboard marks the key's root while a temperament that follows it is in use.
    PianoKeyboard& keys = m_keyboard->keyboard();
    keys.setRootNote(int(config.key_note) - r);
    keys.setShowRootNote(config.use_custom_temperament);
    keys.setTransposition(r);
    const bool onKeys = m_type == TonePlayType::Keyboard, onGrid = m_type == TonePlayType::NoteGrid;
    // The keys' and the grid's sustain mode keeps its place while sustain is off, so that switching sustain never
    // reflows the row and moves the surface under the pointer.
    QSizePolicy sustainModePolicy = m_sustainMode->sizePolicy();
    sustainModePolicy.setRetainSizeWhenHidden(onKeys || onGrid);
    m_sustainMode->setSizePolicy(sustainModePolicy);
    m_sustainMode->setVisible((onKeys || onGrid) && m_services.voices.isSustained());
    m_sustainMode->setText(config.piano_sustain_mode == PianoSustainMode::Replace ? tr("Replace") : tr("Toggle"));
    m_scrollLock->setVisible(onGrid);
    m_scrollLock->setChecked(config.grid_scroll_lock);
    m_grid->refreshScrolling();
    const int widthMode = std::clamp(int(config.piano_key_width_mode.get()), 0, int(kKeyWidthNames.size()) - 1);
    m_keyWidth->setText(QCoreApplication::translate("SoundsPage", kKeyWidthNames[size_t(widthMode)]));
    m_keyWidth->setAccessibleDescription(m_keyWidth->text());
    // The grid marks the notes of the application's scale; the scale button is the grid's.
    m_scale->setVisible(m_type == TonePlayType::NoteGrid);
    m_gridStats->setVisible(onGrid);
    m_keyboardOptions->setVisible(onKeys);
    m_gridStats->setChecked(config.grid_stats_mode);
    m_gridStatsReset->setVisible(onGrid && config.grid_stats_mode);
    if (config.scale_name != m_shownScale) {
        m_shownScale = config.scale_name;
        m_grid->setScale(m_services.currentScale());
    }
    m_scale->setText(QString::fromStdString(m_services.currentScale().m_name));
    // A new display transposition moves the grid's range.
    const int d = m_input->displayTransposition();
    if (d != m_shownTransposition) {
        m_shownTransposition = d;
        m_grid->setupGrid();
        setupKeyboardRange(false);
    }
    layoutParts();  // the buttons' words changed their widths
}

void SoundsPage::tick() {
    const OVConfig& config = m_services.config;
    // The tab bar's page menu stores the play type; follow it.
    if (sounds::shownPlayType(config.tone_play_type) != m_type)
        setPlayType(sounds::shownPlayType(config.tone_play_type));
    if (++m_ticks % kTicksPerStateRefresh == 0 && !(buttonsState() == m_shownButtons)) updateButtons();
    if (std::abs(m_services.engine.metronome().requestedTempo() - m_lastTempo) > 0.01) updateMetronomeView();
    // A drone sequence that has played to its end, with the metronome playing it alone, stops the metronome; so
    // does a limit the metronome reached.
    {
        const QuilAudio::AudioMixEngine& engine = m_services.engine;
        if (m_services.metronomeRunning() &&
            (engine.metronome().displayState().endReached ||
             (engine.droneSequenceActive.load() && !m_services.metronome.isMetronomeSequenceActive() &&
              engine.droneSequencer().state().finished))) {
            m_services.setMetronomeEnabled(false);
            updateMetronomeView();
        }
    }
    // An exercise playing along the clicks may change the key as it goes: the page follows.
    if (m_services.engine.droneSequenceActive.load() && m_services.metronomeRunning() &&
        m_services.drones.updateKeyFromCurrentSequence())
        updateButtons();
    if (m_services.recorder.isRecordingAudio()) updateTransportStuff();
    const double now = uiScheduler().now();
    if (now > m_lastTimeLabels + kTimeLabelsSeconds) {
        m_lastTimeLabels = now;
        updateSessionTimeLabels();
    }
    // In silence, or while a reading holds, there is nothing new to show.
    const QuilAudio::TunerState state = m_services.tuner.state();
    if (readingUnchanged(state)) return;
    const NoteReadingSettings settings = noteReadingSettings(config, m_services.sessionState);
    const NoteReading reading = readNote(state, settings, &m_services.theory);
    m_readout->setReading(reading);
    if (m_bar && config.show_keyboard_tuner) {
        m_bar->show(reading, state, std::clamp(state.level / kLevelFullScale, 0.0f, 1.0f));
        m_bar->setIdle(!(reading.hasNote && reading.sounding));
    }
    if (reading.hasNote && reading.steady && reading.stableNote > 0) m_lastStableNote = float(reading.stableNote);
    m_wheel->wheel().setLastStableNote(m_lastStableNote);
    m_wheel->wheel().setDetectedNote(reading.hasNote && reading.sounding, reading.wheelDegrees, reading.inTune);
    showLiveGridNote(reading);
    m_groupLine->follow(reading, state);
    PianoKeyboard& keys = m_keyboard->keyboard();
    keys.setShowTuneNote(config.show_keyboard_note_tuner && reading.hasNote && reading.sounding);
    if (reading.hasNote) {
        const auto family = size_t(settings.family), skill = size_t(settings.skill);
        keys.setTuneNote(reading.note);
        keys.setTuneNoteOffset(float(reading.cents), OVConfig::intune_cents[family][skill],
                               OVConfig::near_cents[family][skill], m_services.voices.isPlayingAnyNote());
    }
}

void SoundsPage::viewWillAppear() {
    OVConfig& config = m_services.config;
    const TonePlayType shown = sounds::shownPlayType(config.tone_play_type);
    if (shown != config.tone_play_type) config.tone_play_type.set(shown);  // a stored type this page cannot show
    m_type = shown;
    setupKeyboardRange(false);
    m_grid->setNoteStats(config.grid_stats_mode ? &m_noteStats->results() : nullptr);
    showSurface(false);
    if (m_type == TonePlayType::NoteGrid) m_noteStats->start();
    m_tick = uiScheduler().callEvery(kTickSeconds, [this] { tick(); });
    updateTransportStuff();
    m_lastTimeLabels = -1e9;
    m_panels->scheduleHints();
}

void SoundsPage::viewWillDisappear() {
    m_tick.reset();
    m_noteStats->stop();
    m_barPressTime = 0;
    m_barHint.clear();
    m_popover.hide(false);
    m_panels->hideAll();
    // Listening keeps its state for the other pages; only the tracking of this page's notes ends.
    m_services.listen.setAutoToneTrackMode(false);
    m_services.audio.setResponsiveAudioMode(false);
    for (PlaySurface* s :
         {static_cast<PlaySurface*>(m_wheel), static_cast<PlaySurface*>(m_keyboard), static_cast<PlaySurface*>(m_grid)})
        s->cancelTouches();
    // Sustained notes are a drone to tune against on the other pages: they sound on until released.
    if (!m_input->voices().isSustained()) m_input->stopAll();
}

void SoundsPage::traitsChanged(SizeClass size) {
    if (m_readout) m_readout->setCompact(size == SizeClass::Compact);
    layoutParts();
}

void SoundsPage::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    layoutParts();
}

int SoundsPage::widestBottomRow() const {
    // The buttons every surface shows, and those of each surface, by their natural widths. The keys and the grid
    // keep room for their sustain mode whether sustain is on or not.
    const bool keyWidth = m_keyWidth->isVisibleTo(m_bottomRow) || m_type != TonePlayType::Keyboard;
    const auto takesRoom = [](QWidget* item) { return !item->isHidden() || item->sizePolicy().retainSizeWhenHidden(); };
    auto width = [](std::initializer_list<std::pair<QWidget*, bool>> items) {
        int w = 0;
        for (const auto& [item, shown] : items)
            if (shown) w += std::max(item->sizeHint().width(), item->minimumWidth()) + metrics::kGrid;
        return w;
    };
    QList<std::pair<QWidget*, bool>> ownNow;
    for (QWidget* item :
         {m_sustainMode, m_keyWidth, m_keyboardOptions, m_scale, m_scrollLock, m_gridStats, m_gridStatsReset})
        ownNow.append({item, takesRoom(item)});
    int common = m_bottomRow->naturalWidth();
    for (const auto& [item, shown] : ownNow)
        if (shown) common -= std::max(item->sizeHint().width(), item->minimumWidth()) + metrics::kGrid;
    const int keys = width({{m_sustainMode, true}, {m_keyWidth, keyWidth}, {m_keyboardOptions, true}});
    const int grid = width({{m_sustainMode, true},
                            {m_scale, true},
                            {m_scrollLock, true},
                            {m_gridStats, true},
                            {m_gridStatsReset, m_services.config.grid_stats_mode}});
    return common + std::max(keys, grid);
}

void SoundsPage::layoutParts() {
    if (!m_leftButtons) return;
    // A narrow window keeps its width for the surface: the set list's drones switch shows in a regular one. The
    // drone-sequence editor stays in reach in every window.
    m_drones->setVisible(sizeClass() == SizeClass::Regular);
    const bool besideEditor = m_editor->besideLeft();
    m_rightButtons->setVisible(!besideEditor);
    m_captions->setVisible(!besideEditor);
    TopArea a = layoutTop();
    layoutTunerBar(a);
    layoutStatsBar(a);
    const int captionTop = layoutBottom(a);
    if (a.sideColumn) fitSideReadout(captionTop);
    // The surface takes what is left between the parts above and the buttons below.
    const int w = width();
    QRect stage(kMargin + a.besides + a.leftInset, a.below + metrics::kGrid,
                w - 2 * kMargin - 2 * a.besides - a.leftInset, captionTop - a.below - 2 * metrics::kGrid);
    stage = m_editor->surfaceRoom(stage, w - kMargin - 1);
    for (PlaySurface* s :
         {static_cast<PlaySurface*>(m_wheel), static_cast<PlaySurface*>(m_keyboard), static_cast<PlaySurface*>(m_grid)})
        s->setGeometry(stage);
    m_editor->surfacePlaced();
}

SoundsPage::TopArea SoundsPage::layoutTop() {
    const int w = width(), h = height();
    const bool compact = sizeClassFor(window()->size()) == SizeClass::Compact;
    const int readoutHeight = compact ? 96 : 136;
    const bool narrow = w < kOneRowWidth;
    const int top = kMargin / 2;
    // What lies in the middle of the top edge keeps clear of the metronome panel's handle.
    // The handle rests at the top edge; while the panel is down it hangs under it, over the page it covers.
    QWidget* handle = m_panels && m_parts.metronomePanel ? m_panels->handle(Qt::TopEdge) : nullptr;
    const int underHandle = handle ? std::max(top, handle->height() + metrics::kGrid / 2) : top;
    const int captionHeight = m_hint->fontMetrics().height();
    // The left column: its buttons, the key under them. Its height.
    auto placeLeft = [&](int x, int y, int width) {
        const int buttons = heightAt(m_leftButtons, width);
        m_leftButtons->setGeometry(x, y, width, buttons);
        m_key->setGeometry(x, y + buttons + metrics::kGrid / 2, width, captionHeight);
        return buttons + (m_key->isVisibleTo(this) ? captionHeight + metrics::kGrid : 0);
    };
    // The right column, flush right: its buttons, the reference and practice time under them.
    auto placeRight = [&](int x, int y, int width) {
        const int natural = std::min(width, m_rightButtons->naturalWidth());
        const int buttons = heightAt(m_rightButtons, natural);
        m_rightButtons->setGeometry(x + width - natural, y, natural, buttons);
        m_captions->setGeometry(x, y + buttons + metrics::kGrid / 2, width, captionHeight);
        return buttons + captionHeight + metrics::kGrid;
    };
    TopArea a;
    a.narrow = narrow;
    a.low = h < kLowPage;
    // On a wide, low page the keys and the grid keep what height they can: the left buttons, the key, the read-out
    // and the statistics bar go into a column beside the surface, and the right buttons with their captions stand
    // over the surface's right-hand end.
    a.sideColumn = m_type != TonePlayType::ToneWheel && !narrow && h < kLowPage &&
                   m_rightButtons->naturalWidth() + kSideColumn + kLowMiddleGap <= w - 2 * kMargin;
    // On a wide, low page the wheel takes the whole height between the side columns: the read-out goes into the
    // left one, under the buttons.
    a.wheelBetween = m_type == TonePlayType::ToneWheel && !narrow && h < kLowPage && w >= 1.2 * h;
    if (a.sideColumn) {
        const int leftHeight = placeLeft(kMargin, top, kSideColumn);
        const int rightNatural = m_rightButtons->naturalWidth();
        const int rightHeight = placeRight(w - kMargin - rightNatural, top, rightNatural);
        const int captionsWidth = std::max(rightNatural, m_captions->layout()->sizeHint().width());
        m_captions->setGeometry(w - kMargin - captionsWidth, m_captions->y(), captionsWidth, captionHeight);
        a.below = top + rightHeight;
        // Down to the line of captions over the buttons and the switch at the bottom.
        const int readoutTop = top + leftHeight;
        const int statsRoom = m_services.config.show_percent_intune ? kStatsBarHeight + metrics::kGrid : 0;
        const int bottom = top + metrics::kTouch + kRowHeight + captionHeight + metrics::kGrid;
        const int room = h - bottom - readoutTop - statsRoom - metrics::kGrid;
        m_readout->setGeometry(kMargin, readoutTop, kSideColumn, std::clamp(room, kStatsBarHeight, readoutHeight));
        a.statsLine =
            QRect(kMargin, m_readout->geometry().bottom() + 1 + metrics::kGrid / 2, kSideColumn, kStatsBarHeight);
        a.leftInset = kSideColumn + metrics::kGrid;
    } else if (a.wheelBetween) {
        const int column = kSideColumn;
        const int leftHeight = placeLeft(kMargin, top, column);
        placeRight(w - kMargin - column, top, column);
        m_readout->setGeometry(kMargin, top + leftHeight, column, readoutHeight);
        a.besides = column + metrics::kGrid;
        // The wheel's top keeps clear of the metronome panel's handle, which would cover its top note.
        a.below = underHandle - metrics::kGrid;
    } else if (narrow) {
        // The columns and the read-out take lines of their own, across the width.
        const int width = w - 2 * kMargin;
        const int leftHeight = placeLeft(kMargin, underHandle, width);
        const int rightHeight = placeRight(kMargin, underHandle + leftHeight, width);
        m_readout->setGeometry(kMargin, underHandle + leftHeight + rightHeight, width, readoutHeight);
        a.below = underHandle + leftHeight + rightHeight + readoutHeight;
    } else {
        // The read-out centred on the page, the columns at either side of it.
        const int readoutWidth = std::min(kReadoutWidth, w - 2 * kMargin - 2 * kSideColumn);
        const int side = (w - 2 * kMargin - readoutWidth) / 2 - metrics::kGrid;
        const int leftHeight = placeLeft(kMargin, top, side);
        const int rightHeight = placeRight(w - kMargin - side, top, side);
        m_readout->setGeometry((w - readoutWidth) / 2, underHandle, readoutWidth, readoutHeight);
        a.below = std::max({underHandle + readoutHeight, top + leftHeight, top + rightHeight});
    }
    return a;
}

void SoundsPage::layoutTunerBar(TopArea& a) {
    // The tuner bar across the page over the surface; on a wide, low wheel page under the read-out. A low page
    // keeps its height for the keys or the grid, which show the tuning on their own notes.
    // Pinching sets the keys' width too; a low page keeps its height for the keys.
    m_keyWidth->setVisible(m_type == TonePlayType::Keyboard && !a.narrow && !a.low);
    if (m_bar)
        m_bar->widget()->setVisible(m_services.config.show_keyboard_tuner &&
                                    (!a.low || m_type == TonePlayType::ToneWheel));
    if (m_bar && m_bar->widget()->isVisibleTo(this)) {
        if (a.wheelBetween) {
            m_bar->widget()->setGeometry(m_readout->x(), m_readout->geometry().bottom() + metrics::kGrid,
                                         m_readout->width(), kBarHeight);
        } else {
            m_bar->widget()->setGeometry(kMargin, a.below + metrics::kGrid, width() - 2 * kMargin, kBarHeight);
            a.below += metrics::kGrid + kBarHeight;
        }
    }
}

void SoundsPage::layoutStatsBar(TopArea& a) {
    // The statistics bar under the read-out (on a wide, low wheel page in its column, under the tuner bar).
    const bool stats = m_services.config.show_percent_intune;
    m_groupLine->setVisible(stats);
    if (stats) {
        QRect line;
        if (a.sideColumn) {
            line = a.statsLine;
        } else if (a.wheelBetween) {
            const int y = (m_bar && m_bar->widget()->isVisibleTo(this) ? m_bar->widget()->geometry().bottom()
                                                                       : m_readout->geometry().bottom()) +
                          metrics::kGrid;
            line = QRect(m_readout->x(), y, m_readout->width(), kStatsBarHeight);
        } else if (a.narrow && m_rightButtons->x() - kMargin - metrics::kGrid >= kNarrowStatsWidth) {
            // A narrow page keeps its height for the surface: the bar takes the room beside the right buttons.
            const QRect buttons = m_rightButtons->geometry();
            line = QRect(kMargin, buttons.y() + (metrics::kTouch - kStatsBarHeight) / 2,
                         buttons.x() - kMargin - metrics::kGrid, kStatsBarHeight);
        } else {
            line = QRect(m_readout->x(), a.below + metrics::kGrid / 2, m_readout->width(), kStatsBarHeight);
            a.below += metrics::kGrid / 2 + kStatsBarHeight;
        }
        m_groupLine->setGeometry(line);
    }
}

void SoundsPage::fitSideReadout(int captionTop) {
    // The read-out in the side column grows down to the line over the bottom buttons, with the statistics bar
    // under it: the note name is what a low page should still show large.
    const bool compact = sizeClassFor(window()->size()) == SizeClass::Compact;
    const int most = compact ? 96 : 136;
    const bool stats = m_services.config.show_percent_intune;
    const int statsRoom = stats ? kStatsBarHeight + metrics::kGrid / 2 : 0;
    const QRect r = m_readout->geometry();
    const int room = captionTop - metrics::kGrid - r.top() - statsRoom;
    m_readout->setGeometry(r.x(), r.y(), r.width(), std::clamp(room, r.height(), std::max(r.height(), most)));
    if (stats)
        m_groupLine->setGeometry(
            QRect(r.x(), m_readout->geometry().bottom() + 1 + metrics::kGrid / 2, r.width(), kStatsBarHeight));
}

int SoundsPage::layoutBottom(const TopArea& a) {
    const int w = width(), h = height();
    const int top = kMargin / 2;
    const int captionHeight = m_hint->fontMetrics().height();
    // The buttons under the surface wrap onto further lines as the width runs out; the play-type switch sits at
    // their right, or on a narrow page on a line of its own under them.
    const QSize sw = m_switch->sizeHint();
    const int full = w - 2 * kMargin;
    const int beside = full - sw.width() - metrics::kGrid;
    // Beside the buttons while they keep to one line there, else on a line of its own under them. Unless the page
    // is low, where every line counts, it takes the same place on every surface: beside the buttons only when the
    // widest surface's buttons keep to one line there too.
    const bool switchBelow =
        a.narrow || heightAt(m_bottomRow, beside) > metrics::kTouch || (!a.low && widestBottomRow() > beside);
    const int rowWidth = switchBelow ? full : beside;
    const int rowHeight = std::max(kRowHeight - metrics::kGrid, heightAt(m_bottomRow, rowWidth));
    const int switchLine = switchBelow ? sw.height() + metrics::kGrid : 0;
    const int bottomTop = h - top - rowHeight - switchLine;
    m_bottomRow->setGeometry(kMargin, bottomTop, rowWidth, rowHeight);
    if (switchBelow)
        m_switch->setGeometry(kMargin, bottomTop + rowHeight + metrics::kGrid, full, sw.height());
    else
        m_switch->setGeometry(w - kMargin - sw.width(), bottomTop + (kRowHeight - metrics::kGrid - sw.height()) / 2,
                              sw.width(), sw.height());
    // The surface's hint and the transport: in the gap between the buttons and the switch when there is room,
    // else on a line above the buttons.
    const int gapLeft = kMargin + m_bottomRow->naturalWidth() + 2 * metrics::kGrid;
    const int gapWidth = kMargin + rowWidth - gapLeft;
    int captionTop = bottomTop - captionHeight - metrics::kGrid / 2;
    if (!switchBelow && gapWidth >= kCaptionGapWidth) {
        m_hint->setGeometry(gapLeft, bottomTop, gapWidth, captionHeight);
        m_status->setGeometry(gapLeft, bottomTop + captionHeight, gapWidth, captionHeight);
        m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        captionTop = bottomTop;
    } else {
        m_hint->setGeometry(kMargin, captionTop, (w - 2 * kMargin) * 2 / 3, captionHeight);
        m_status->setGeometry(kMargin + (w - 2 * kMargin) * 2 / 3, captionTop, (w - 2 * kMargin) / 3, captionHeight);
        m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return captionTop;
}
}  // namespace ov::ui
