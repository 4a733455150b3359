#include "ui/metronome/MetronomePage.h"

#include "app/AppGlobals.h"
#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MidiParts.h"
#include "app/PracticeSession.h"
#include "app/TimedEvents.h"
#include "app/TunerAppDelegate.h"
#include "app/metronome/MeterTexts.h"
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
#include "ui/common/PageContext.h"
#include "ui/common/PanelHooks.h"
#include "ui/common/SidePanels.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/BeatDisplay.h"
#include "ui/metronome/BeatDisplayWiring.h"
#include "ui/metronome/MasterTempoAdjustController.h"
#include "ui/metronome/MeterSelectorViewController.h"
#include "ui/metronome/MetronomeScreens.h"
#include "ui/metronome/RhythmIcon.h"
#include "ui/metronome/RhythmMenu.h"
#include "ui/metronome/TapTempoOptionsViewController.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/TempoSliderView.h"
#include "ui/metronome/TempoWheelView.h"
#include "ui/metronome/TimerDisplayView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
// Colours of the page's controls.
const QColor kStartSelected = colors::rgb(0.1, 0.4, 0.6, 0.9);
const QColor kControlBorder = colors::grey(0.3, 0.7);
const QColor kVisBarColor = colors::rgb(0.5, 0.4, 0.6, 0.9);
const QColor kVisBeatColor = colors::rgb(0.1, 0.4, 0.6, 0.9);
const QColor kAccentOn = colors::rgb(0.5, 0.4, 0.6, 0.7);
const QColor kCountInOn = colors::rgb(0.6, 0.4, 0.6, 0.9);
const QColor kLinkBackground = colors::rgb(0.1, 0.2, 0.4, 0.7);
const QColor kFieldBackground = colors::grey(0.12);
const QColor kSelectedControl = colors::rgb(0.2, 0.4, 0.6, 0.7);
const QColor kMasterTempoBackground = colors::rgb(0.5, 0.4, 0.6, 0.5);
const QColor kTempoText = colors::grey(0.9);
const QColor kPictureInk = colors::grey(0.85);

// Sizes.
constexpr int kGap = metrics::kGrid;
constexpr int kRow = metrics::kTouch;
constexpr int kBigRow = 64;
constexpr int kGridRow = 56;
constexpr int kPresetStripHeight = 56;
constexpr int kVolumeWidth = 56;
constexpr int kVolumeExpanded = 140;
constexpr int kTapWidth = 112;
constexpr int kShortLayoutHeight = 560;
constexpr int kMinWidthBesideSidebar = 600;
constexpr int kLowLayoutHeight = 280;     // a slide-down panel in a low window
constexpr int kStackedLayoutWidth = 600;  // narrower short pages stack their rows instead of two columns
constexpr int kCompactFieldWidth = 120;   // holds three digits at the compact hero size
constexpr int kWheelSize = 280;
constexpr QSize kSliderSize{340, 120};
constexpr QSize kTimerPopoverSize{320, 220};

// Durations.
constexpr double kFirstRepeatSeconds = 0.3;
constexpr double kRepeatStartInterval = 0.4;
constexpr double kRepeatSteadyInterval = 0.1;
constexpr double kRepeatShrink = 0.85;
constexpr double kTapReadoutSeconds = 4.0;
constexpr double kLabelsRefreshSeconds = 0.5;
constexpr double kClockTempoRefresh = 0.5;
constexpr double kFollowedTempoStep = 0.05;  // a tempo the engine sets is shown again once it moved this far
constexpr double kFade = 0.2;
constexpr double kFirstTipDelay = 4.0, kModeTipSeconds = 20.0, kPolyTipSeconds = 10.0;
constexpr int kTempoFieldPadding = 12;  // the field's text margins
constexpr double kStoppedTick = 0.1, kTunerTick = 0.05, kOneBeatTick = 0.016;
constexpr double kBasicRunningAlpha = 0.55;
constexpr int kTunerDisplayMode = 10;
constexpr double kPulseSeconds = 0.4, kPulseLow = 0.4;

// The subdivisions of the basic page's buttons.
struct BasicSubdiv {
    int code;
    int pulses;  // metro_subdiv
    bool rest;
};
constexpr BasicSubdiv kBasicSubdivs[] = {{102, -2, false}, {104, 1, false}, {106, 2, false}, {110, 3, false},
                                         {113, 3, true},   {160, 4, false}, {220, 4, true}};

QuilButton* makeButton(QWidget* parent, const QString& text, const QString& tip, Icon icon = Icon::None) {
    auto* b = new QuilButton(text, parent);
    b->setProperty("label", text);
    b->cornerRadius = 6;
    b->borderColor = kControlBorder;
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    if (icon != Icon::None) b->setIcon(makeIcon(icon, colors::kText));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

/// The tap tempo's ring: the share of steady, out and far-out taps.
class TapRing : public QWidget {
public:
    explicit TapRing(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setRing(const TapTempo::Ring& r) {
        m_ring = r;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(width(), height()) - 6;
        const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
        double start = 90 * 16;
        const std::pair<double, QColor> parts[] = {
            {m_ring.inTune, colors::kInTune}, {m_ring.out, colors::kNearlyInTune}, {m_ring.farOut, colors::kOutOfTune}};
        for (const auto& [share, colour] : parts) {
            const double span = -share * 360 * 16;
            p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(r, int(start), int(span));
            start += span;
        }
    }

private:
    TapTempo::Ring m_ring;
};

MetronomePage::MetronomePage(const PageContext& context, Variant variant, Role role, QWidget* parent,
                             MixerFactory mixer)
    : ViewController(parent),
      m_app(context.app),
      m_config(context.app.globals().config),
      m_controller(context.app.metronome()),
      m_metronome(context.app.engine().metronome()),
      m_info(context.app.meterSubdivInfo()),
      m_clock(*context.app.environment().clock),
      m_basic(variant == Variant::Basic),
      m_topLevel(role == Role::Tab) {
    setTitle(tr("Metronome"));
    setFocusPolicy(Qt::StrongFocus);
    m_mixerFactory = std::move(mixer);
    buildControls();
    if (m_topLevel) buildPanels();
    updateState();
}

void MetronomePage::buildPanels() {
    SidePanels::Options options;
    options.metronome = false;  // this is the metronome
    options.mixer = static_cast<bool>(m_mixerFactory);
    SidePanels::Hooks hooks;
    hookApplication(hooks, m_app);
    hookMixer(hooks, [this] { return m_mixer; });
    hooks.sidebarChanged = [this] { updateState(); };
    hooks.panelClosed = [this] { updateState(); };
    hooks.layoutChanged = [this] { layoutControls(); };
    m_panels = new SidePanels(this, m_config, options, std::move(hooks));
    if (m_mixerFactory) {
        m_mixer = m_mixerFactory(nullptr);
        m_panels->setMixerContent(m_mixer);
    }
    // The recorder side bar: its title and close button; the recorder's controls come with the recorder panel.
    auto* panel = new QWidget(this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(2 * kGap, kGap, kGap, kGap);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(tr("Recorder"), panel);
    title->setFont(Theme::font(FontRole::Title));
    Theme::setTextColor(title, colors::kText);
    auto* close = new Button(Icon::Close, tr("Close the recorder"), panel);
    close->onClick([this] { m_panels->closeSidebar(); });
    head->addWidget(title);
    head->addStretch();
    head->addWidget(close);
    col->addLayout(head);
    col->addStretch();
    m_panels->setRecorderContent(panel);
}

MetronomePage::~MetronomePage() = default;

void MetronomePage::buildControls() {
    m_mode = makeButton(this, m_basic ? tr("Advanced") : tr("Basic"),
                        m_basic ? tr("Switch to the advanced metronome") : tr("Switch to the basic metronome"));
    connect(m_mode, &QAbstractButton::clicked, this, &MetronomePage::modePressed);
    m_barLabel = new FitLabel(QString(), this);
    m_barLabel->setColor(colors::kText);
    m_barLabel->setFont(Theme::font(FontRole::Title));
    m_barLabel->setSizingText(QStringLiteral("#00-00 M:000"));
    m_elapsedLabel = new FitLabel(QString(), this);
    m_elapsedLabel->setColor(colors::kCaption);
    m_elapsedLabel->setFont(Theme::font(FontRole::Body));
    m_elapsedLabel->setSizingText(QStringLiteral("00m 00s / 00m 00s"));
    m_elapsedLabel->setToolTip(tr("Time in this item / time since the start"));
    m_elapsedLabel->setAccessibleName(m_elapsedLabel->toolTip());
    m_presetLabel = new FitLabel(QString(), this);
    m_presetLabel->setColor(colors::kCaption);
    m_presetLabel->setFont(Theme::font(FontRole::Caption));
    m_timer = makeButton(this, QString(), tr("Practice timer"), Icon::Timer);
    connect(m_timer, &QAbstractButton::clicked, this, &MetronomePage::showPracticeTimer);

    m_displaySlot = new Card(this);  // the animated display goes in
    m_displaySlot->setAccessibleName(tr("Beat display"));
    m_grid = new BeatToggleGrid(this);
    m_polyGrid = new BeatToggleGrid(this);
    for (BeatToggleGrid* g : {m_grid, m_polyGrid}) {
        g->setPressImmediate(true);
        g->setItems(64);
        g->setSegments(0);
        g->refreshGrid(true);
        const bool poly = g == m_polyGrid;
        connect(g, &BeatToggleGrid::itemPressed, this, [this, poly](int item, int) { padPressed(poly, item); });
        connect(g, &BeatToggleGrid::itemMoved, this, [this, poly](int, int to, int) {
            if (!sequencePlaying()) padPressed(poly, to);
        });
    }
    m_grid->setAccessibleName(tr("Beats of the bar"));
    m_polyGrid->setAccessibleName(tr("Beats of the polyrhythm"));

    if (!m_basic) {
        m_meterButton = makeButton(this, QString(), tr("Meter"), Icon::DropDown);
        m_meterButton->setFont(Theme::font(FontRole::Title, 20));
        connect(m_meterButton, &QAbstractButton::clicked, this, &MetronomePage::showMeterMenu);
        m_subdivButton = makeButton(this, QString(), tr("Subdivision"));
        m_subdivButton->setIconSize({72, 36});
        connect(m_subdivButton, &QAbstractButton::clicked, this, &MetronomePage::showSubdivMenu);
        m_meterSelect = makeButton(this, tr("x/y"), tr("Any meter by its numbers"));
        connect(m_meterSelect, &QAbstractButton::clicked, this, &MetronomePage::showMeterSelector);
        m_poly = makeButton(this, QString(), tr("Polyrhythm"));
        m_poly->setIconSize({28, 36});
        m_poly->selectedBackgroundColor = kSelectedControl;
        connect(m_poly, &QAbstractButton::clicked, this, [this] {
            if (sequencePlaying()) return showEditWarning(m_poly);
            if (onShowPolyrhythm) onShowPolyrhythm();
        });
        m_eighth =
            makeButton(this, QStringLiteral("\u266A=\u266A"), tr("A note keeps its length when the beat unit changes"));
        m_eighth->selectedBackgroundColor = kVisBeatColor;
        connect(m_eighth, &QAbstractButton::clicked, this, [this] {
            auto& g = m_config.getCurrentMetroGroup();
            g.eighth_equals_eighth = !g.eighth_equals_eighth;
            g.modified = true;
            m_controller.updateAllMetronomeSequenceItems();
            updateState();
        });
    } else {
        for (int i = 0; i < int(std::size(kBasicSubdivs)); ++i) {
            const int code = kBasicSubdivs[i].code;
            const QString name = QString::fromStdString(m_info.textForSubdiv(code, 203));
            auto* b = makeButton(this, QString(), name);
            b->setIcon(rhythmIcon(subdivPicture(m_info, code, 203), kPictureInk));
            b->setIconSize({56, 36});
            b->selectedBackgroundColor = kSelectedControl;
            connect(b, &QAbstractButton::clicked, this, [this, i] { chooseBasicSubdivision(i); });
            m_subdivButtons.append(b);
        }
    }

    m_minus = makeButton(this, QString(), tr("Slower"), Icon::Remove);
    m_plus = makeButton(this, QString(), tr("Faster"), Icon::Add);
    for (QuilButton* b : {m_minus, m_plus}) {
        b->cornerRadius = 32;
        b->setIconSize({32, 32});
        b->installEventFilter(this);
        b->setAutoRepeat(false);
    }
    m_tempoField = new NumberField(this);
    m_tempoField->setRange(0.0, 1e6);
    m_tempoField->setDecimals(2);
    m_tempoField->setAllowNegative(false);
    m_tempoField->setAlignment(Qt::AlignCenter);
    m_tempoField->setFrame(false);
    m_tempoField->setAccessibleName(tr("Tempo"));
    m_tempoField->setToolTip(tr("Tempo in beats a minute"));
    connect(m_tempoField, &NumberField::committed, this, &MetronomePage::tempoCommitted);
    m_masterTempo = makeButton(this, QString(), tr("Tempo adjustment of the presets"));
    m_masterTempo->normalBackgroundColor = kMasterTempoBackground;
    m_masterTempo->setFont(Theme::font(FontRole::Caption));
    m_masterTempo->hide();
    connect(m_masterTempo, &QAbstractButton::clicked, this, &MetronomePage::showMasterTempoAdjust);
    m_tempoField->installEventFilter(this);
    m_bpmLabel = new FitLabel(tr("bpm"), this);
    m_bpmLabel->setColor(colors::kCaption);
    m_bpmLabel->setFont(Theme::font(FontRole::Caption));

    m_tap = makeButton(this, tr("TAP"), tr("Tap tempo (right click: options)"));
    m_tap->setFont(Theme::font(FontRole::Title, 22, QFont::DemiBold));
    m_tap->highlightedBackgroundColor = kStartSelected;
    connect(m_tap, &QAbstractButton::pressed, this, &MetronomePage::tapPressed);
    m_tap->installEventFilter(this);
    m_tapStatus = new FitLabel(tr("LOCKED"), this);
    m_tapDeviation = new FitLabel(QString(), this);
    m_tapPercent = new FitLabel(QString(), this);
    for (FitLabel* l : {m_tapStatus, m_tapDeviation, m_tapPercent}) {
        l->setColor(colors::kText);
        l->setFont(Theme::font(FontRole::Title));
        l->hide();
    }
    m_tapRing = new TapRing(this);
    m_tapRing->hide();

    m_start = makeButton(this, tr("Start"), tr("Start or stop the metronome"), Icon::Play);
    m_start->selectedBackgroundColor = m_start->highlightedBackgroundColor = kStartSelected;
    m_start->setFont(Theme::font(FontRole::Title, 22, QFont::DemiBold));
    m_start->setIconSize({28, 28});
    connect(m_start, &QAbstractButton::clicked, this, &MetronomePage::startStopPressed);

    m_volume = new PinchBar(this);
    m_volume->setLabel(tr("volume"));
    m_volume->setUnits(tr("dB"));
    m_volume->setActivateButtonTitle(tr("volume"));
    m_volume->setMinimumValue(-24);
    m_volume->setMaximumValue(6);
    m_volume->setDefaultValue(0);
    m_volume->magneticDefault = true;
    m_volume->setDbScale(true, 6);
    m_volume->accelerateMode = true;
    m_volume->setIntegerSnap(true);
    m_volume->lineMode = true;
    m_volume->alwaysShrink = true;
    m_volume->pinchEnabled = false;
    m_volume->setSpan(0.05f);
    m_volume->setShowSlider(true);  // the level stands in the bar before it is touched
    m_volume->setAccessibleName(tr("Metronome volume"));
    m_volume->installEventFilter(this);
    connect(m_volume, &PinchBar::valueChanged, this, &MetronomePage::volumeChanged);

    m_countIn = makeButton(this, tr("Count-in"), tr("Count in before the start (right click: options)"), Icon::CountIn);
    m_countIn->selectedBackgroundColor = kCountInOn;
    connect(m_countIn, &QAbstractButton::clicked, this, &MetronomePage::countInPressed);
    m_countIn->installEventFilter(this);
    m_accent = makeButton(this, tr("Accent"), tr("Accents sound"), Icon::Accent);
    m_accent->selectedBackgroundColor = kAccentOn;
    connect(m_accent, &QAbstractButton::clicked, this, &MetronomePage::accentPressed);
    m_flash = makeButton(this, tr("Flash"), tr("Visual flash"), Icon::Visibility);
    connect(m_flash, &QAbstractButton::clicked, this, &MetronomePage::showVisualBeatMenu);
    m_sound = makeButton(this, tr("Sound"), tr("Click sounds"), Icon::MusicNote);
    connect(m_sound, &QAbstractButton::clicked, this, [this] {
        if (onShowSoundChooser) onShowSoundChooser();
    });
    m_assistant = makeButton(this, tr("Assistant"), tr("Practice assistant"), Icon::Tune);
    m_assistant->selectedBackgroundColor = colors::rgb(0.6, 0.2, 0.4, 0.7);
    connect(m_assistant, &QAbstractButton::clicked, this, [this] {
        if (onShowAssistant) onShowAssistant();
    });
    m_options = makeButton(this, QString(), tr("Metronome options"), Icon::Settings);
    connect(m_options, &QAbstractButton::clicked, this, [this] {
        if (onShowOptions) onShowOptions();
    });
    m_rowButtons = {m_countIn, m_accent, m_eighth, m_flash, m_sound, m_assistant, m_options};
    if (m_basic) m_rowButtons = {m_countIn, m_sound, m_assistant, m_options};
    if (m_basic) {
        m_accent->hide();
        m_flash->hide();
    }

    m_presetStrip = new QWidget(this);
    m_presetStrip->setVisible(m_topLevel && !m_basic);

    m_tempoChoice = new SegmentedControl({tr("Buttons"), tr("Wheel"), tr("Slider")}, this);
    m_tempoChoice->setAccessibleName(tr("How plus and minus change the tempo"));
    connect(m_tempoChoice, &SegmentedControl::activated, this, &MetronomePage::tempoChoiceChanged);
    setOpacity(m_tempoChoice, 0.0);
    m_wheel = new TempoWheelView(this);
    m_wheel->minValue = kMinTempo;
    m_wheel->maxValue = kMaxTempo;
    m_slider = new TempoSliderView(this);
    m_slider->minValue = kMinTempo;
    m_slider->maxValue = kSliderMaxTempo;
    m_slider->setShowText(true);
    m_slider->showTextBounds = false;
    m_wheel->hide();
    m_slider->hide();

    // The option screens, each refreshing the page when it closes.
    auto screen = [this](Presentation* (*present)(TunerAppDelegate&, QWidget*), QWidget* anchor) {
        return [this, present, anchor] {
            if (Presentation* p = present(m_app, anchor))
                connect(p, &Presentation::dismissed, this, [this] { updateState(); });
        };
    };
    onShowSoundChooser = screen(&presentMetronomeSoundChooser, m_sound);
    onShowOptions = screen(&presentMetronomeOptions, m_options);
    onShowAssistant = screen(&presentAutomationEditor, m_assistant);
    onShowCountInOptions = screen(&presentCountInEditor, m_countIn);
    if (m_poly) onShowPolyrhythm = screen(&presentPolyrhythmEditor, m_poly);
    updateScreenButtons();
}

void MetronomePage::updateScreenButtons() {
    m_sound->setEnabled(bool(onShowSoundChooser));
    m_assistant->setEnabled(bool(onShowAssistant));
    m_options->setEnabled(bool(onShowOptions));
    if (m_poly) m_poly->setEnabled(bool(onShowPolyrhythm));
}

// ---- life cycle ----

void MetronomePage::viewWillAppear() {
    if (m_panels) m_panels->updateSidebarShownState(false);
    activate(true);
}

void MetronomePage::viewDidAppear() {
    didShow();
    if (m_panels) m_panels->scheduleHints();
    scheduleFirstUseTip();
}

void MetronomePage::scheduleFirstUseTip() {
    if (!m_topLevel) return;
    if (!m_config.shown_mettype_tooltip) {
        m_tipTimer = uiScheduler().callAfter(kFirstTipDelay, [this] {
            showFirstUseTip(m_mode, tr("Switch between the simple and advanced metronome with this button."),
                            kModeTipSeconds, m_config.shown_mettype_tooltip);
        });
    } else if (!m_config.shown_met_poly_tooltip && m_poly) {
        m_tipTimer = uiScheduler().callAfter(kFirstTipDelay, [this] {
            showFirstUseTip(m_poly, tr("Explore polyrhythms with this button"), kPolyTipSeconds,
                            m_config.shown_met_poly_tooltip);
        });
    }
}

void MetronomePage::showFirstUseTip(QWidget* anchor, const QString& text, double seconds, bool& shown) {
    if (shown || !anchor || !m_visible || !isVisible() || m_app.practiceSession().onboardingShowing()) return;
    // A tip waits while a popover is open: it would stand over it and swallow the click meant for it.
    if (Presentation::top(window())) return;
    shown = true;
    m_app.settingsChanged();
    Presentation::tip(text, anchor, seconds);
}

void MetronomePage::viewWillDisappear() {
    if (m_panels) m_panels->hideAll();
    deactivate(true);
}

void MetronomePage::activate(bool fromShow) {
    if (fromShow) m_visible = true;
    if (m_display) m_display->setDisplayMode(m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv);
    updateState();
    beginBeatTimer();
    updateBeatDisplay(m_clock.now());
}

void MetronomePage::deactivate(bool fromHide) {
    stopBeatTimer();
    m_tempoTimer.reset();
    hideTempoPopup(false);
    if (m_menu) m_menu->dismiss(false);
    if (fromHide) m_visible = false;
}

void MetronomePage::didShow() { layoutControls(); }

bool MetronomePage::canStopTuner() const {
    return (m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv) != kTunerDisplayMode || !m_display;
}

void MetronomePage::installBeatDisplay() {
    if (m_display) return;
    m_display = new BeatDisplay(m_config, m_displaySlot);
    m_display->setAdvancedMode(!m_basic);
    connectBeatDisplay(*m_display, m_app);
    m_display->setDisplayMode(m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv);
    m_display->setIdle(!m_metronome.isRunning());
    m_display->setGeometry(m_displaySlot->rect());
    m_display->show();
    m_grid->hide();
    m_polyGrid->hide();
    layoutControls();
}

// ---- beat timer ----

void MetronomePage::beginBeatTimer() {
    stopBeatTimer();
    const int mode = m_basic ? m_config.met_display_mode : m_config.met_display_mode_adv;
    const bool running = m_metronome.isRunning();
    const bool oneBeat = m_config.metro_beats_per_bar == 1;
    m_beatInterval = 0;
    if (running) {
        // While the clicks play the display follows every frame.
        m_beatLink = DisplayLink::subscribe(this, [this](double) { tick(); });
        return;
    }
    m_beatInterval = mode == kTunerDisplayMode ? (oneBeat ? kOneBeatTick : kTunerTick) : kStoppedTick;
    m_beatTimer = uiScheduler().callEvery(m_beatInterval, [this] { tick(); });
}

void MetronomePage::stopBeatTimer() {
    m_beatLink.reset();
    m_beatTimer.reset();
    m_beatInterval = 0;
    for (int i = 0; i < m_grid->items(); ++i)
        m_grid->setActive(false, i);
    for (int i = 0; i < m_polyGrid->items(); ++i)
        m_polyGrid->setActive(false, i);
    m_shownBeat = -1;
}

void MetronomePage::metronomeStateChanged() {
    if (!m_metronome.isRunning()) {
        m_flashingTempo = m_flashingMeter = m_flashingSubdiv = false;
        updatePulses(false, false, false);
    }
    m_follower.reset();
    m_followedItem = m_followedMeterIndex = -1;
    if (m_display) m_display->setIdle(!m_metronome.isRunning());
    if (m_visible || m_beatLink || m_beatTimer.active()) beginBeatTimer();
}

void MetronomePage::tick() { updateBeatDisplay(m_clock.now()); }

void MetronomePage::updateBeatDisplay(double now) {
    if (m_config.use_basic_met != m_basic && m_topLevel) {
        // Switched elsewhere (the tab's menu): the tab shows the other page.
        emit variantSwitched();
        return;
    }
    if (m_display && m_display->displayMode() == kTunerDisplayMode) updateAnimatedTuner();
    QuilAudio::MetronomeDisplayState d = m_metronome.displayState();
    const bool running = m_metronome.isRunning();
    d.running = d.running && running;  // the last block's state may still say running just after a stop
    if (m_start->isSelected() != running) {
        updateState();
        return;
    }
    const BeatFrame f = m_follower.tick(d, now, m_config.metro_subdiv_code, m_config.metro_curr_beat);
    const int count = std::min(m_grid->items(), f.position.count > 0 ? f.position.count : m_grid->items());
    if (f.mainChanged || f.polyChanged) {
        for (int i = 0; i < count; ++i)
            m_grid->setActive(i == f.beat, i, f.silenced);
        if (m_config.polybeat_enabled)
            for (int i = 0; i < std::min(f.position.polyCount, m_polyGrid->items()); ++i)
                m_polyGrid->setActive(i == f.polyBeat, i, f.silenced);
    }
    if (f.mainLoneOff) m_grid->setActive(false, 0);
    if (f.polyLoneOff) m_polyGrid->setActive(false, 0);
    m_shownBeat = f.beat;

    if (running && m_config.metro_sequence_active) followSequence(d);
    if (running && tempoFollowsEngine() && std::abs(d.playingTempo - m_followedTempoShown) >= kFollowedTempoStep) {
        m_followedTempoShown = d.playingTempo;
        updateTempoText(shownTempo(d));
    }

    // Labels: the item's time as heard, the bar, the run's end.
    if (running && (f.mainChanged || m_lastBar != d.bar)) {
        const double latency = m_app.engine().outputLatency.load();
        const double item = d.itemSeconds - latency;
        const auto& preset = m_config.getCurrentMetroGroup().getPreset(d.sequenceIndex);
        const bool withLimit = m_config.metro_sequence_active && preset.usetimelimit;
        m_elapsedLabel->setText(item > 0 ? elapsedText(item, d.runSeconds - latency, withLimit) : QString());
        if (d.bar != m_lastBar) {
            m_lastBar = d.bar;
            m_barLabel->setText(barText(d));
        }
    }
    // An exercise playing along the clicks changes the key as it goes; the configuration follows it.
    if (running && m_app.engine().droneSequenceActive.load()) m_app.drones().updateKeyFromCurrentSequence();
    // The run ends by itself at its limit, and when the exercise it plays alone (no set list) has played to its end.
    const bool exerciseDone = m_app.engine().droneSequenceActive.load() && !m_controller.isMetronomeSequenceActive() &&
                              m_app.engine().droneSequencer().state().finished;
    if (running && (d.endReached || exerciseDone)) {
        m_app.setMetronomeEnabled(false);
        updateState();
        return;
    }

    // Pending changes pulse until the bar line takes them.
    const bool meterPending = running && (m_metronome.requestedBeatsPerBar() != d.beatsPerBar ||
                                          std::abs(m_metronome.requestedBeatScale() - d.beatScale) > 0.0001);
    if (m_flashingMeter && !meterPending) {
        updateBeatButtons(false);
        if (m_config.polybeat_enabled) updateBeatButtons(true);
    }
    m_flashingMeter = meterPending;
    m_flashingTempo = running && !m_metronome.settings().followLink &&
                      (m_metronome.tempoChanged() || d.tempoRampBeatStep != 0.0 || d.tempoMapAdjust >= 1.0);
    m_flashingSubdiv = running && m_metronome.subdivision() != d.pulsesPerBeat;
    updatePulses(m_flashingTempo, m_flashingMeter, m_flashingSubdiv);

    if (now - m_lastLabelsTime > kLabelsRefreshSeconds) {
        m_lastLabelsTime = now;
        updatePracticeTime();
    }
    // The tap readout goes after a while (at once without its ring).
    if (m_tapDeviation->isVisible() && (!m_config.tap_tempo_show_circle || now - m_lastTapTime > kTapReadoutSeconds))
        hideTapReadout();
}

void MetronomePage::updateAnimatedTuner() {
    // The tuner bar of the beat display shows what the tuner page would: the same reading of the main tuner.
    const QuilAudio::TunerState state = m_app.mainTuner().state();
    const NoteReading r = readNote(state, noteReadingSettings(m_config), &m_app.theory());
    if (!r.steady) {
        // No note to name yet: the bar rests and keeps the last note it showed.
        if (!m_display->pitchTunerBar()->isIdle()) m_display->pitchTunerBar()->setIdle(true);
        return;
    }
    m_display->updateTunerNote(float(r.note + r.cents / 100.0), float(r.cents), !r.sounding, float(r.consistency),
                               float(r.onsetCents), float(state.onsetTimbre));
}

// ---- state ----

void MetronomePage::updateState() {
    const bool running = m_metronome.isRunning();
    const int rows = m_grid->segments(), polyRows = m_polyGrid->segments();
    const bool polyShown = m_polyGrid->isVisibleTo(this);
    updateBeatButtons(false);
    if (m_config.polybeat_enabled) updateBeatButtons(true);
    m_polyGrid->setVisible(m_config.polybeat_enabled && !m_display);
    if (rows != m_grid->segments() || polyRows != m_polyGrid->segments() || polyShown != m_config.polybeat_enabled)
        layoutControls();

    auto& group = m_config.getCurrentMetroGroup();
    updateTempoText(shownTempo(m_metronome.displayState()));
    // While an outside clock sets the tempo, the field says so and is refreshed twice a second.
    const bool clock = m_app.midi().isClockSyncActive();
    if (clock && !m_tempoTimer.active()) {
        m_tempoTimer = uiScheduler().callEvery(kClockTempoRefresh, [this] {
            updateState();
            if (!m_app.midi().isClockSyncActive()) m_tempoTimer.reset();
        });
    }
    const bool external = clock || m_app.engine().isLinkConnected();
    QPalette pal = m_tempoField->palette();
    pal.setColor(QPalette::Base, external ? kLinkBackground : kFieldBackground);
    m_tempoField->setPalette(pal);

    const bool timed = m_app.timedEvents().isStarted();
    if (m_start->isSelected() != running || m_timedEventActive != timed) {
        m_start->setSelected(running);
        m_timedEventActive = timed;
        m_start->setText(running ? tr("Stop") : tr("Start"));
        m_start->setIcon(makeIcon(running ? Icon::Stop : Icon::Play, colors::kText));
        metronomeStateChanged();
    }
    m_volume->setValue(float(gainToDb(m_config.metro_gain)));

    // Bar and time labels.
    const QuilAudio::MetronomeDisplayState d = m_metronome.displayState();
    if (running || m_config.metro_sequence_active) {
        m_barLabel->setText(barText(d));
        setOpacity(m_barLabel, 1.0);
        setOpacity(m_elapsedLabel, running ? 1.0 : 0.5);
    } else {
        setOpacity(m_barLabel, 0.0);
        const double run = d.runSeconds;
        m_elapsedLabel->setText(
            run > 0 ? QStringLiteral("%1 / %2").arg(DurationRatioNumberFormatter::durationToString(run, false),
                                                    DurationRatioNumberFormatter::durationToString(
                                                        m_app.practiceSession().metronomePageDuration(), false))
                    : QString());
        setOpacity(m_elapsedLabel, run > 0 ? 0.6 : 0.0);
    }

    // Switches.
    m_countIn->setSelected(group.do_countin);
    m_accent->setSelected(group.accent_allowed);
    m_flash->setSelected(m_config.metro_visual_beat);
    m_flash->selectedBackgroundColor = m_config.metro_visual_bar ? kVisBarColor : kVisBeatColor;
    m_flash->update();
    if (m_eighth) m_eighth->setSelected(group.eighth_equals_eighth);
    const auto& automate = m_config.activeAutomatePreset();
    m_assistant->setSelected(automate.overrideDuration || automate.bar_silence_enabled ||
                             automate.random_beat_silence || automate.usetempo);

    // Meter and subdivision.
    const int meter = m_config.metro_meter_code;
    const int subdiv = m_config.metro_subdiv_code;
    const auto codes = subdivCodes();
    const auto it = std::find(codes.begin(), codes.end(), subdiv);
    if (it != codes.end()) m_subdivRow = int(it - codes.begin());
    m_meterRow = m_info.meterIndexForCode(meter);
    if (m_meterButton) {
        m_meterButton->setText(meterTitle());
        m_meterButton->setAccessibleName(tr("Meter: %1").arg(meterTitle()));
        const QString subdivName = QString::fromStdString(m_info.textForSubdiv(subdiv, meter));
        m_subdivButton->setIcon(rhythmIcon(subdivPicture(m_info, subdiv, meter), kPictureInk));
        m_subdivButton->setText(m_subdivButton->icon().isNull() ? subdivName : QString());
        m_subdivButton->setAccessibleName(tr("Subdivision: %1").arg(subdivName));
        m_subdivButton->setToolTip(m_subdivButton->accessibleName());
        int beatCode = meter;
        if (meter == 0) {
            const int base = int(m_config.metro_notebase);
            beatCode = base == 8 ? 300 : base == 16 ? 501 : base == 2 ? 100 : 203;
        }
        m_poly->setIcon(rhythmIcon(beatPicture(beatCode, m_config.metro_beat_scale), kPictureInk));
        m_poly->setSelected(m_config.polybeat_enabled || m_config.polysubdiv_enabled);
    }
    updateSubdivButtons();

    const auto& preset = group.getPreset(d.nextSequenceIndex);
    const QString presetName =
        preset.name.empty() ? QString::number(d.nextSequenceIndex + 1) : QString::fromStdString(preset.name);
    m_presetLabel->setText(m_config.metro_sequence_active
                               ? tr("Presets - %1 : %2").arg(QString::fromStdString(group.name), presetName)
                               : QString());

    // The basic page steps back while it plays, so the display stands out.
    if (m_basic) {
        const double alpha = running ? kBasicRunningAlpha : 1.0;
        for (QWidget* w :
             {static_cast<QWidget*>(m_minus), static_cast<QWidget*>(m_plus), static_cast<QWidget*>(m_countIn),
              static_cast<QWidget*>(m_mode), static_cast<QWidget*>(m_tap)})
            fade(w, alpha, kFade);
        for (QuilButton* b : m_subdivButtons)
            fade(b, alpha, kFade);
    }
    updatePracticeTime();
    if (m_display) m_display->updateBasicState();
    update();
}

bool MetronomePage::tempoFollowsEngine() const {
    return m_app.midi().isClockSyncActive() ||
           (m_controller.isAutomatePresetSequenceActive() && m_config.activeAutomatePreset().usetempo);
}

double MetronomePage::shownTempo(const QuilAudio::MetronomeDisplayState& d) const {
    const bool followed = tempoFollowsEngine() && m_metronome.isRunning() && d.running;
    return followed ? d.playingTempo : m_metronome.requestedTempo();
}

void MetronomePage::fitTempoFont() {
    // Three digits always fit at the layout's size; a longer text ("138.5") shrinks to fit the field.
    QFont font = Theme::font(FontRole::Hero, m_tempoFontSize);
    const QFontMetricsF metrics(font);
    const double room = m_tempoField->width() - kTempoFieldPadding;
    const double wide =
        std::max(metrics.horizontalAdvance(QStringLiteral("888")), metrics.horizontalAdvance(m_tempoField->text()));
    if (room > 0 && wide > room) font.setPixelSize(std::max(1, int(m_tempoFontSize * room / wide)));
    if (font != m_tempoField->font()) m_tempoField->setFont(font);
}

void MetronomePage::updateTempoText(double tempo) {
    double shown = tempo;
    const auto& group = m_config.getCurrentMetroGroup();
    const auto& preset = group.getPreset(m_metronome.displayState().nextSequenceIndex);
    const bool adjusted =
        m_config.metro_sequence_active && group.hasLinkedPreset(0, -1) && hasTempoAdjustment(preset.tempo_adjust_ratio);
    if (adjusted) {
        m_masterTempo->setText(masterTempoTitle(tempo, preset.tempo_adjust_ratio));
        shown = tempo * preset.tempo_adjust_ratio;
    }
    m_masterTempo->setVisible(adjusted && !m_tempoField->hasFocus());
    if (!m_tempoField->hasFocus()) {
        m_tempoField->setValue(shown);
        m_tempoField->setText(tempoText(shown));
        fitTempoFont();
        m_tempoField->setAccessibleDescription(tempoText(shown));
    }
}

void MetronomePage::updatePracticeTime() {
    auto& events = m_app.timedEvents();
    QString text;
    if (events.isStarted()) {
        const double duration = events.currentDuration(), target = events.targetDuration();
        text = target > 0 ? QStringLiteral("%1 (-%2)")
                                .arg(PositionRatioNumberFormatter::positionToString(duration, false),
                                     PositionRatioNumberFormatter::positionToString(target - duration, false))
                          : DurationRatioNumberFormatter::durationToString(duration, false, true);
        m_timer->normalBackgroundColor = colors::rgb(0.2, 0.4, 0.6, 0.45);
    } else {
        text = DurationRatioNumberFormatter::durationToString(m_app.practiceSession().currentDayElapsed(), false, true);
        m_timer->normalBackgroundColor = QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.7f);
    }
    if (m_shortLayout) text.clear();
    if (m_timer->text() != text) m_timer->setText(text);
}

QString MetronomePage::meterTitle() const {
    const int meter = m_config.metro_meter_code;
    if (m_config.metro_beats_only || meter == 0) {
        MetroMeterMapInfo main;
        main.meter = 0;
        main.beatsonly = true;
        main.topcount = m_config.metro_topcount;
        main.notebase = m_config.metro_notebase;
        if (m_config.polybeat_enabled) {
            MetroMeterMapInfo poly;
            poly.meter = m_config.polymetercode;
            poly.beatsonly = true;
            poly.topcount = m_config.polybeats_per_bar;
            poly.notebase = m_config.metro_notebase;
            return QString::fromStdString(meterStringForCustomMeter(m_info, main, poly, !m_config.polymeter_by_count));
        }
        return QString::fromStdString(meterStringForCustomMeter(m_info, main));
    }
    return QString::fromStdString(m_info.meterStringForCode(meter));
}

std::vector<int> MetronomePage::subdivCodes() const {
    const SubdivChoices c = subdivChoicesFor(m_info, m_config.metro_meter_code, int(m_config.metro_notebase), m_basic);
    return c.codes ? *c.codes : std::vector<int>{};
}

void MetronomePage::followSequence(const QuilAudio::MetronomeDisplayState& d) {
    // While a preset sequence plays, the working values show the entry that plays, so that the grids, the menus
    // and the tempo follow it.
    const int playing = d.countingIn && d.sequencePending ? d.nextSequenceIndex : d.sequenceIndex;
    if (playing == m_followedItem && d.meterMapIndex == m_followedMeterIndex) return;
    m_followedItem = playing;
    m_followedMeterIndex = d.meterMapIndex;
    const MetroPreset& preset = m_config.getCurrentMetroGroup().getPreset(playing);
    const int index = d.meterMapIndex;
    if (index < 0 || index >= int(preset.meterMap.size())) return;
    const MetroMeterMapInfo& e = preset.meterMap[std::size_t(index)];
    m_config.tempo = m_metronome.requestedTempo();
    m_config.metro_meter_code = e.meter;
    if (!m_config.use_basic_met) m_config.last_main_metro_meter_code = e.meter;
    m_config.metro_subdiv_code = e.subdiv;
    m_config.beatmask = e.beatmask64;
    m_config.accentmask = e.accentmask64;
    m_config.metro_beats_per_bar = d.beatsPerBar;
    const double unit =
        e.meter < 300 && countsInThirds(e.subdiv) ? 3.0 : MeterSubdivInfo::defaultBeatUnitForMeter(e.meter);
    m_config.metro_beat_scale = std::abs(unit - e.beatscale) < 0.00001 ? 0.0 : e.beatscale;
    if (index < int(preset.polyMeterMap.size())) {
        const MetroMeterMapInfo& p = preset.polyMeterMap[std::size_t(index)];
        m_config.polymetercode = p.meter;
        m_config.polysubdiv_code = p.subdiv;
        m_config.polybeatmask = p.beatmask64;
        m_config.polyaccentmask = p.accentmask64;
    }
    if (d.polyBeatsPerBar > 0) m_config.polybeats_per_bar = d.polyBeatsPerBar;
    m_config.polybeat_enabled = preset.usePolybeat;
    m_config.polysubdiv_enabled = preset.usePolysubdiv;
    m_config.polybeat_mix = preset.poly_beat_mix;
    m_config.polysubdiv_mix = preset.poly_subdiv_mix;
    m_config.polybeat_mix_mode = preset.poly_beat_mixmod;
    m_config.polysubdiv_mix_mode = preset.poly_subdiv_mixmod;
    updateState();
}

QString MetronomePage::barText(const QuilAudio::MetronomeDisplayState& d) const {
    const bool running = m_metronome.isRunning();
    if (!m_config.metro_sequence_active) return running && d.bar >= 1 ? numberLocale().toString(d.bar) : QString();
    auto& group = const_cast<OVConfig&>(m_config).getCurrentMetroGroup();
    const auto& preset = group.getPreset(running ? d.sequenceIndex : d.nextSequenceIndex);
    // Bars count over the whole sequence: the item's first bar plus the bars played in it.
    const int measure = running ? d.itemBars + int(d.itemStartBarNumber) - 1 : int(preset.start_bar);
    return sequenceBarText(preset.section_number, preset.section_index, preset.linked, measure);
}

void MetronomePage::updatePulses(bool tempo, bool meter, bool subdiv) {
    // A control whose change waits for the bar line pulses until it takes effect.
    const bool any = tempo || meter || subdiv;
    const QList<std::pair<QWidget*, bool>> views = {
        {m_tempoField, tempo}, {m_meterButton, meter}, {m_subdivButton, subdiv}};
    if (!any) {
        for (const auto& [w, on] : views) {
            if (!w || !w->property("pulsing").toBool()) continue;
            w->setProperty("pulsing", false);
            setOpacity(w, 1.0);
        }
        m_pulseTimer.reset();
        return;
    }
    if (!m_pulseTimer.active()) {
        m_pulseStart = uiScheduler().now();
        m_pulseTimer = uiScheduler().callEvery(DisplayLink::kInterval * 2, [this] {
            const double phase = std::fmod(uiScheduler().now() - m_pulseStart, 2 * kPulseSeconds) / kPulseSeconds;
            const double t = phase < 1 ? phase : 2 - phase;  // there and back
            const double alpha = kPulseLow + (1.0 - kPulseLow) * (0.5 - 0.5 * std::cos(t * 3.14159265358979));
            for (QWidget* w : {static_cast<QWidget*>(m_tempoField), static_cast<QWidget*>(m_meterButton),
                               static_cast<QWidget*>(m_subdivButton)})
                if (w && w->property("pulsing").toBool()) setOpacity(w, alpha);
        });
    }
    for (const auto& [w, on] : views) {
        if (!w) continue;
        if (!on && w->property("pulsing").toBool()) setOpacity(w, 1.0);
        w->setProperty("pulsing", on);
    }
}

// ---- start, stop and tempo ----

void MetronomePage::startStopPressed() {
    const bool on = !m_start->isSelected();
    m_follower.reset();
    m_app.setMetronomeEnabled(on);
    hideTapReadout();
    updateState();
}

void MetronomePage::setTempo(double bpm) {
    m_app.setTempo(bpm);
    updateTempoText(bpm);
}

void MetronomePage::tempoCommitted(double typed) {
    double tempo = 0;
    if (typedTempo(typed, &tempo)) m_app.setTempo(tempo);
    updateState();
}

bool MetronomePage::linkedSequenceMode() const {
    auto& group = const_cast<OVConfig&>(m_config).getCurrentMetroGroup();
    return m_config.metro_sequence_active && group.hasLinkedPreset(0, -1);
}

double MetronomePage::basePercent() const {
    auto& group = const_cast<OVConfig&>(m_config).getCurrentMetroGroup();
    return (group.getPreset(m_metronome.displayState().nextSequenceIndex).tempo_adjust_ratio - 1.0) * 100.0;
}

void MetronomePage::setMasterPercent(double percent) {
    m_controller.setMasterTempoScale(1.0 + percent * 0.01, true);
    updateTempoText(m_metronome.requestedTempo());
}

void MetronomePage::stepTempo(double step) {
    if (linkedSequenceMode()) return setMasterPercent(steppedPercent(basePercent(), step));
    setTempo(steppedTempo(m_metronome.requestedTempo(), step));
}

void MetronomePage::repeatTempo() {
    if (m_stepCancelled) return;
    if (linkedSequenceMode())
        setMasterPercent(repeatedPercent(basePercent(), m_step));
    else
        setTempo(repeatedTempo(m_metronome.requestedTempo(), m_step));
    if (m_stepInterval > kRepeatSteadyInterval) {
        m_stepInterval *= kRepeatShrink;
        m_fastRepeat = uiScheduler().callAfter(m_stepInterval, [this] { repeatTempo(); });
    } else if (m_stepInterval > 0) {
        m_stepInterval = 0;
        m_fastRepeat = uiScheduler().callEvery(kRepeatSteadyInterval, [this] { repeatTempo(); });
    }
}

void MetronomePage::stepPressed(QuilButton* button) {
    const double sign = button == m_plus ? 1.0 : -1.0;
    m_heldButton = button;
    m_longPressing = false;
    m_controlPressed = true;
    m_stepCancelled = false;
    m_step = sign;
    if (m_config.tempo_popup_mode == TempoPopupMode::StepButtons) stepTempo(sign);
    m_firstRepeat = uiScheduler().callAfter(kFirstRepeatSeconds, [this] {
        m_waitingForFirstRepeat = false;
        if (m_stepCancelled || !m_heldButton) return;
        stepLongPressBegan(m_heldButton, m_pressPos);
    });
    m_waitingForFirstRepeat = true;
}

void MetronomePage::stepLongPressBegan(QuilButton*, QPointF at) {
    m_longPressing = true;
    if (m_config.tempo_popup_mode == TempoPopupMode::StepButtons) {
        m_fastRepeat.reset();
        m_stepInterval = kRepeatStartInterval;
        m_step *= 10;
        m_fastRepeat = uiScheduler().callAfter(m_stepInterval, [this] { repeatTempo(); });
    } else {
        showTempoPopup(at);
    }
    showTempoChoice(true);
}

void MetronomePage::stepLongPressMoved(QPointF at) {
    if (!m_longPressing || m_config.tempo_popup_mode == TempoPopupMode::StepButtons) return;
    const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
    if (wheel)
        m_wheel->touchMoved(at);
    else
        m_slider->touchMoved(m_slider->mapFrom(this, at));
    if (linkedSequenceMode()) {
        m_controller.setMasterTempoScale(1.0 + (wheel ? m_wheel->scaleValue() : m_slider->scaleValue()) * 0.01, true);
        return;
    }
    const double v = wheel ? m_wheel->value() : m_slider->value();
    if (v != 0 && v != m_config.tempo) setTempo(v);
}

void MetronomePage::stepLongPressEnded() {
    if (m_config.tempo_popup_mode != TempoPopupMode::StepButtons) {
        const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
        hideTempoPopup(false);
        if (linkedSequenceMode())
            setMasterPercent(wheel ? m_wheel->scaleValue() : m_slider->scaleValue());
        else if (const double v = wheel ? m_wheel->value() : m_slider->value(); v != 0)
            setTempo(v);
    } else {
        m_fastRepeat.reset();
        m_stepCancelled = true;
        showTempoChoice(false);
    }
}

void MetronomePage::stepReleased(QuilButton* button) {
    m_firstRepeat.reset();
    m_waitingForFirstRepeat = false;
    if (m_longPressing) {
        stepLongPressEnded();
    } else if (m_config.tempo_popup_mode != TempoPopupMode::StepButtons) {
        stepTempo(button == m_plus ? 1.0 : -1.0);
    }
    m_fastRepeat.reset();
    m_stepCancelled = true;
    m_longPressing = false;
    m_controlPressed = false;
    m_heldButton = nullptr;
    updateState();
}

void MetronomePage::showTempoPopup(QPointF at) {
    const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
    const bool linked = linkedSequenceMode();
    QWidget* shown = wheel ? static_cast<QWidget*>(m_wheel) : m_slider;
    QWidget* other = wheel ? static_cast<QWidget*>(m_slider) : m_wheel;
    const QSize size = wheel ? QSize(kWheelSize, kWheelSize) : kSliderSize;
    QRect r(QPoint(int(at.x()) - size.width() / 2, int(at.y()) - size.height() / 2), size);
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, width() - size.width())));
    r.moveTop(std::clamp(r.top(), 0, std::max(0, height() - size.height())));
    shown->setGeometry(r);
    if (wheel) {
        m_wheel->setValue(m_config.tempo);
        m_wheel->setScaleValue((m_metronome.tempoScale() - 1.0) * 100.0);
        m_wheel->setScaleMode(linked);
        m_wheel->touchStarted(at);
    } else {
        m_slider->setValue(m_config.tempo);
        m_slider->setScaleValue((m_metronome.tempoScale() - 1.0) * 100.0);
        m_slider->setScaleMode(linked);
        m_slider->touchStarted(m_slider->mapFrom(this, at));
    }
    shown->raise();
    fade(shown, 1.0, durations::kShort);
    fade(other, 0.0, durations::kShort);
}

void MetronomePage::hideTempoPopup(bool keepChoice) {
    fade(m_wheel, 0.0, durations::kShort);
    fade(m_slider, 0.0, durations::kShort);
    if (!keepChoice) showTempoChoice(false);
}

void MetronomePage::showTempoChoice(bool show) {
    m_tempoChoice->setCurrentIndex(int(m_config.tempo_popup_mode));
    if (show) m_tempoChoice->raise();
    fade(m_tempoChoice, show ? 1.0 : 0.0, durations::kShort);
}

void MetronomePage::tempoChoiceChanged(int mode) {
    if (mode == int(m_config.tempo_popup_mode)) return;
    m_config.tempo_popup_mode = TempoPopupMode(mode);
    m_app.settingsChanged();
    m_fastRepeat.reset();
    m_stepCancelled = true;
    showTempoChoice(false);
}

void MetronomePage::tapPressed() {
    const double now = m_clock.now();
    const double current = m_metronome.requestedTempo();
    const TapTempo::Result r =
        m_tapTempo.tap(now, current, {m_config.tap_tempo_average, m_config.tap_tempo_update_every, m_tapLocked});
    m_lastTapTime = now;
    if (!r.counted || !r.apply) return;
    if (m_tapLocked) {
        m_tapStatus->show();
    } else if (linkedSequenceMode()) {
        const double scale =
            std::clamp(double(r.tapped) / current, 1 + kMinTempoAdjust * 0.01, 1 + kMaxTempoAdjust * 0.01);
        m_controller.setMasterTempoScale(scale, true);
        updateTempoText(m_metronome.requestedTempo());
    } else {
        m_app.setTempo(r.tapped);
        m_tempoField->setText(tempoText(r.tapped));
        m_tapStatus->hide();
    }
    m_tapDeviation->setText(TapTempo::deviationText(r.deviation));
    m_tapPercent->setText(TapTempo::percentText(r.deviation, current).replace('\n', ' '));
    m_tapDeviation->show();
    m_tapPercent->show();
    if (m_config.tap_tempo_show_circle) {
        m_tapRing->setRing(m_tapTempo.ring());
        m_tapRing->show();
        setOpacity(m_elapsedLabel, 0.0);
        setOpacity(m_barLabel, 0.0);
    }
    layoutControls();
}

void MetronomePage::hideTapReadout() {
    for (QWidget* w : {static_cast<QWidget*>(m_tapStatus), static_cast<QWidget*>(m_tapDeviation),
                       static_cast<QWidget*>(m_tapPercent), static_cast<QWidget*>(m_tapRing)})
        w->hide();
    if (m_metronome.isRunning()) {
        setOpacity(m_elapsedLabel, 1.0);
        setOpacity(m_barLabel, 1.0);
    }
}

void MetronomePage::volumeChanged(float db) {
    const float gain = float(dbToGain(db));
    m_config.metro_gain = gain;
    m_metronome.setGain(!m_metronome.isRunning(), gain);
    m_app.settingsChanged();
}

void MetronomePage::countInPressed() {
    auto& group = m_config.getCurrentMetroGroup();
    group.do_countin = !group.do_countin;
    m_controller.configMetroCountInFromSettings();
    group.modified = true;
    updateState();
}

void MetronomePage::accentPressed() {
    auto& group = m_config.getCurrentMetroGroup();
    group.accent_allowed = !group.accent_allowed;
    group.modified = true;
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.accentAllowed = group.accent_allowed; });
    updateState();
}

void MetronomePage::modePressed() {
    if (m_basic)
        m_controller.switchToMetronomeModeNormal();
    else
        m_controller.switchToMetronomeModeBasic();
    if (m_controller.onMetronomePageChanged) m_controller.onMetronomePageChanged(m_config.use_basic_met);
    emit variantSwitched();
}

// ---- grids ----

bool MetronomePage::sequencePlaying() const { return m_config.metro_sequence_active && m_metronome.isRunning(); }

void MetronomePage::updateBeatButtons(bool poly) {
    BeatToggleGrid* grid = poly ? m_polyGrid : m_grid;
    const std::uint64_t beats = poly ? m_config.polybeatmask : m_config.beatmask;
    const std::uint64_t accents = poly ? m_config.polyaccentmask : m_config.accentmask;
    const bool byCount = poly ? m_config.polymeter_by_count : m_config.metro_beats_only;
    const int top = poly ? m_config.polybeats_per_bar : m_config.metro_topcount;
    const int meter = poly ? m_config.polymetercode : m_config.metro_meter_code;
    const int subdiv = poly ? m_config.polysubdiv_code : m_config.metro_subdiv_code;
    const bool running = m_metronome.isRunning();
    const QuilAudio::MetronomeDisplayState d = m_metronome.displayState();
    const bool immediate = m_metronome.settings().applyAtOnce;
    // While a change waits for the bar line the grid keeps the bar that plays.
    if (running && !immediate &&
        (m_metronome.requestedBeatsPerBar() != d.beatsPerBar ||
         std::abs(m_metronome.requestedBeatScale() - d.beatScale) > 0.0001))
        return;
    int n = poly ? m_config.polybeats_per_bar : m_config.metro_beats_per_bar;
    if (running && (!immediate || m_config.metro_sequence_active))
        n = poly ? std::max(1, d.polyBeatsPerBar) : d.beatsPerBar;
    else if (meter != 0 && !byCount)
        n = MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
    n = std::clamp(n, 1, 64);
    const std::vector<int> rows = gridRows(n, m_config.polybeat_enabled, grid->width(), byCount, top);
    if (rows.empty()) {
        grid->setupSegmentsForMeter(meter, n);
    } else {
        grid->setSegments(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i)
            grid->setSegmentSize(rows[std::size_t(i)], i);
    }
    const int pads = std::clamp(std::max(n, byCount ? top : 0), 1, 64);
    grid->hideLabels = pads == 1 && m_basic;
    grid->dimAccents = !m_config.getCurrentMetroGroup().accent_allowed;
    grid->refreshGrid(false);
    const std::uint64_t inactive = poly ? d.polySilentBeats : d.silentBeats;
    for (int i = 0; i < pads; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const bool off = !countsInThirds(subdiv) && running && (inactive & bit) && !(beats & bit);
        grid->setSelected(!off && (beats & bit), i);
        grid->setAccented(!off && (accents & bit), i);
    }
    grid->updateAllPadItems();
}

void MetronomePage::padPressed(bool poly, int item) {
    if (sequencePlaying()) return showEditWarning(poly ? m_polyGrid : m_grid);
    std::uint64_t& beats = poly ? m_config.polybeatmask : m_config.beatmask;
    std::uint64_t& accents = poly ? m_config.polyaccentmask : m_config.accentmask;
    togglePadInMasks(beats, accents, item);
    BeatToggleGrid* grid = poly ? m_polyGrid : m_grid;
    const std::uint64_t bit = item >= 0 && item < 64 ? std::uint64_t{1} << item : 0;
    grid->setSelected((beats & bit) != 0, item);
    grid->setAccented((accents & bit) != 0, item);
    m_controller.configMetroFromSettings();
    updateBeatButtons(poly);
}

void MetronomePage::showEditWarning(QWidget* anchor) {
    // While a preset sequence plays, the settings are the preset's: offer to turn the sequence off instead.
    auto* menu = new DropdownMenu();
    if (onEditActivePreset) menu->addItem(tr("Edit Active Preset"), onEditActivePreset);
    menu->addItem(tr("Turn Off Advanced Mode"), [this] {
        m_app.setMetronomeSequenceActive(false);
        updateState();
    });
    menu->popup(anchor);
}

// ---- menus ----

void MetronomePage::showMeterMenu() {
    if (sequencePlaying()) return showEditWarning(m_meterButton);
    auto* menu = new RhythmMenu();
    QList<RhythmMenu::Row> rows;
    for (const auto& t : m_info.meterTitles)
        rows.append({QString::fromStdString(t), {}});
    menu->setRows(rows, m_info.commonMeterCount,
                  m_config.metro_beats_only || m_config.metro_meter_code == 0 ? -1 : m_meterRow);
    menu->setAutoHide(m_config.auto_hide_meter);
    menu->onChosen = [this](int row) { chooseMeterRow(row); };
    menu->onAutoHideChanged = [this](bool on) {
        m_config.auto_hide_meter = on;
        m_app.settingsChanged();
    };
    m_menu = menu;
    PopoverOptions o;
    o.anchor = m_meterButton;
    o.arrows = PopoverArrow::UpOrDown;
    o.passThrough = {m_start, m_tap, m_minus, m_plus, m_tempoField};
    Presentation::popover(menu, o);
    menu->scrollToCurrent();
    menu->setFocus();
}

void MetronomePage::chooseMeterRow(int row) {
    const int code = m_info.meterCodeForIndex(row);
    m_meterRow = row;
    m_controller.setMetroMeterCode(code, true, 0.0, 0, code == 0);
    updateState();
    if (m_config.auto_hide_meter && m_menu) m_menu->dismiss();
}

void MetronomePage::showSubdivMenu() {
    if (sequencePlaying()) return showEditWarning(m_subdivButton);
    auto* menu = new RhythmMenu();
    const int meter = m_config.metro_meter_code;
    const SubdivChoices c = subdivChoicesFor(m_info, meter, int(m_config.metro_notebase), m_basic);
    QList<RhythmMenu::Row> rows;
    for (int code : *c.codes) {
        auto glyphs = subdivPicture(m_info, code, meter);
        RhythmMenu::Picture picture;
        if (!glyphs.empty())
            picture = [glyphs](QPainter& p, const QRectF& r, const QColor& ink) { paintGlyphs(p, r, glyphs, ink); };
        rows.append({QString::fromStdString(m_info.textForSubdiv(code, meter)), picture});
    }
    const auto codes = *c.codes;
    const auto it = std::find(codes.begin(), codes.end(), m_config.metro_subdiv_code);
    menu->setRows(rows, c.commonCount, it == codes.end() ? -1 : int(it - codes.begin()));
    menu->setAutoHide(m_config.auto_hide_subdiv);
    menu->onChosen = [this](int row) { chooseSubdivRow(row); };
    menu->onAutoHideChanged = [this](bool on) {
        m_config.auto_hide_subdiv = on;
        m_app.settingsChanged();
    };
    m_menu = menu;
    PopoverOptions o;
    o.anchor = m_subdivButton;
    o.arrows = PopoverArrow::UpOrDown;
    o.passThrough = {m_start, m_tap, m_minus, m_plus, m_tempoField};
    Presentation::popover(menu, o);
    menu->scrollToCurrent();
    menu->setFocus();
}

void MetronomePage::chooseSubdivRow(int row) {
    const auto codes = subdivCodes();
    if (row < 0 || row >= int(codes.size())) return;
    m_subdivRow = row;
    m_controller.setMetroSubdivisionCode(codes[std::size_t(row)], m_metronome.isRunning());
    updateState();
    if (m_config.auto_hide_subdiv && m_menu) m_menu->dismiss();
}

void MetronomePage::chooseBasicSubdivision(int index) {
    const BasicSubdiv& s = kBasicSubdivs[index];
    m_config.metro_subdiv_rest = s.rest;
    m_controller.setMetroSubdivisionCode(s.code, m_metronome.isRunning());
    m_config.metro_subdiv = s.pulses;
    updateState();
}

void MetronomePage::updateSubdivButtons() {
    if (m_subdivButtons.isEmpty()) return;
    for (int i = 0; i < m_subdivButtons.size(); ++i) {
        const BasicSubdiv& s = kBasicSubdivs[i];
        const bool chosen = m_config.metro_subdiv_code == s.code ||
                            (m_config.metro_subdiv == s.pulses && m_config.metro_subdiv_rest == s.rest &&
                             std::none_of(std::begin(kBasicSubdivs), std::end(kBasicSubdivs),
                                          [&](const BasicSubdiv& b) { return b.code == m_config.metro_subdiv_code; }));
        m_subdivButtons[i]->setSelected(chosen);
    }
}

void MetronomePage::showMeterSelector() {
    if (sequencePlaying()) return showEditWarning(m_meterSelect);
    if (!m_selector) {
        m_selector = new MeterSelectorViewController();
        m_selector->onMeterChanged = [this](MeterChoice c, bool shouldDismiss) {
            applySelectorMeter(c.code, c.top, c.bottom);
            if (m_config.auto_hide_meter && shouldDismiss && m_selector && m_selector->presentation())
                m_selector->presentation()->dismiss();
        };
        m_selector->onModeChanged = [this](bool listMode) { m_config.meter_select_topbot = !listMode; };
        m_selector->onDismissOnSelectChanged = [this](bool on) { m_config.auto_hide_meter = on; };
    }
    m_selector->setShowDismissToggle(true);
    m_selector->setMeterListMode(!m_config.meter_select_topbot);
    m_selector->setDismissOnSelect(m_config.auto_hide_meter);
    if (m_config.metro_beats_only || m_config.metro_meter_code == 0)
        m_selector->updateWithTop(m_config.metro_topcount, int(m_config.metro_notebase));
    else
        m_selector->updateWithMeterCode(m_config.metro_meter_code);
    int h = m_selector->preferredHeight();
    if (m_topLevel) {
        // Never over the start button.
        const int space = m_start->mapTo(window(), QPoint(0, 0)).y() -
                          m_meterSelect->mapTo(window(), QPoint(0, m_meterSelect->height())).y() - 2 * kGap;
        const int above = m_meterSelect->mapTo(window(), QPoint(0, 0)).y() - 2 * kGap;
        h = std::min(h, std::max(space, above));
    }
    const int w = std::min(MeterSelectorViewController::kPreferredWidth, window()->width() - 2 * kGap);
    m_selector->setPreferredContentSize({w, std::max(h, 200)});
    PopoverOptions o;
    o.anchor = m_meterSelect;
    o.arrows = PopoverArrow::UpOrDown;
    o.passThrough = {m_start, m_tap, m_minus, m_plus, m_tempoField, m_subdivButton};
    o.onDismiss = [] {};
    // The popover owns its content: the selector is handed over and made again next time.
    auto* selector = m_selector.data();
    Presentation::popover(selector, o);
    selector->updateSelections(true);
}

void MetronomePage::applySelectorMeter(int code, int top, int bottom) {
    if (code != 0) {
        m_controller.setMetroMeterCode(code, true, 0.0, bottom, false);
    } else {
        m_config.metro_topcount = top;
        m_config.metro_beats_only = true;
        m_controller.setMetroMeterCode(0, true, 0.0, bottom, true);
    }
    updateState();
}

bool MetronomePage::applyPresetMeter(int index) {
    auto& group = m_config.getCurrentMetroGroup();
    if (index < 0 || index >= group.count()) return false;
    const MetroPreset& preset = group.getPreset(index);
    if (preset.meterMap.empty()) return false;
    const MetroMeterMapInfo& entry = preset.meterMap.front();
    m_controller.setMetroMeterCode(entry.meter, false);
    m_controller.setMetroSubdivisionCode(entry.subdiv, true, false);
    m_config.beatmask = entry.beatmask64;
    m_config.accentmask = entry.accentmask64;
    if (m_config.restore_preset_tempo && preset.usetempo && !preset.tempoMap.empty() &&
        preset.tempoMap.front().tempo > 0)
        m_app.setTempo(preset.tempoMap.front().tempo);
    m_controller.configMetroFromSettings();
    updateState();
    return true;
}

bool MetronomePage::storeMeterInPreset(int index) {
    auto& group = m_config.getCurrentMetroGroup();
    if (index < 0 || index >= group.count()) return false;
    MetroPreset& preset = group.getPreset(index);
    if (preset.meterMap.empty() || preset.tempoMap.empty()) return false;
    MetroMeterMapInfo& entry = preset.meterMap.front();
    entry.meter = m_config.metro_meter_code;
    entry.subdiv = m_config.metro_subdiv_code;
    entry.beatmask64 = m_config.beatmask;
    entry.accentmask64 = m_config.accentmask;
    preset.tempoMap.front().tempo = m_config.tempo;
    group.modified = true;
    updateState();
    return true;
}

void MetronomePage::showVisualBeatMenu() {
    auto* menu = new DropdownMenu();
    const bool beat = m_config.metro_visual_beat, bar = m_config.metro_visual_bar;
    auto set = [this](bool b, bool r) {
        return [this, b, r] {
            m_config.metro_visual_beat = b;
            m_config.metro_visual_bar = r;
            m_app.settingsChanged();
            updateState();
        };
    };
    menu->addItem(tr("Visual Flash OFF"), set(false, false), !beat, Icon::Visibility);
    menu->addItem(tr("Visual Flash Beats"), set(true, false), beat && !bar, Icon::Visibility);
    menu->addItem(tr("Visual Flash Bars"), set(true, true), beat && bar, Icon::Visibility);
    menu->addItem(
        tr("Show Current Beat"),
        [this] {
            m_config.metro_curr_beat = !m_config.metro_curr_beat;
            m_app.settingsChanged();
            updateState();
        },
        m_config.metro_curr_beat);
    menu->popup(m_flash);
}

void MetronomePage::showTapTempoOptions() {
    auto* screen = new TapTempoOptionsViewController(
        m_app, [this] { return m_tapLocked; }, [this](bool on) { m_tapLocked = on; });
    PopoverOptions o;
    o.anchor = m_tap;
    o.arrows = PopoverArrow::Any;
    // The user can keep tapping while the options are open.
    o.passThrough = {m_start, m_tap, m_minus, m_plus, m_tempoField};
    Presentation::popover(screen, o);
}

bool MetronomePage::presetOwnsTempo() const {
    auto& group = const_cast<OVConfig&>(m_config).getCurrentMetroGroup();
    return m_config.metro_sequence_active && group.getPreset(m_metronome.displayState().nextSequenceIndex).usetempo;
}

void MetronomePage::showMasterTempoAdjust() {
    auto* screen = new MasterTempoAdjustController(m_app);
    PopoverOptions o;
    o.anchor = m_tempoField;
    o.arrows = PopoverArrow::Any;
    o.onDismiss = [this] { updateState(); };
    Presentation::popover(screen, o);
}

void MetronomePage::showPracticeTimer() {
    auto* content = new ViewController();
    content->setTitle(tr("Practice Timer"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TimerDisplayView(content);
    panel->setShowTitle(false);
    layout->addWidget(panel);
    auto& events = m_app.timedEvents();
    panel->setTimeLimit(events.targetDuration() > 0 ? events.targetDuration() : 600.0);
    panel->setTimerActive(events.isStarted());
    panel->onTimerStarted = [this, panel](bool met) {
        m_app.timedEvents().practiceTimerStarted(met);
        panel->setTimerActive(m_app.timedEvents().isStarted());
        updateState();
    };
    panel->onTimerCancelled = [this, panel](bool met) {
        m_app.timedEvents().practiceTimerCancelled(met);
        panel->setTimerActive(m_app.timedEvents().isStarted());
        updateState();
    };
    panel->onLimitChanged = [this](double s) { m_app.timedEvents().practiceTimerLimitChanged(s); };
    // The panel is fed from the page's own ticks while it is open.
    auto feed = std::make_shared<TimerHandle>(uiScheduler().callEvery(kLabelsRefreshSeconds, [this, panel] {
        panel->updateElapsedTime(m_app.timedEvents().currentDuration(), 0.0);
        panel->setTimerActive(m_app.timedEvents().isStarted());
    }));
    content->setPreferredContentSize(kTimerPopoverSize);
    PopoverOptions o;
    o.anchor = m_timer;
    o.arrows = PopoverArrow::UpOrDown;
    o.onDismiss = [feed] { feed->reset(); };
    Presentation::popover(content, o);
}

// ---- input ----

bool MetronomePage::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QuilButton*>(watched);
    if ((button == m_plus || button == m_minus) && button) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::RightButton) {
                    showTempoChoice(!isShown(m_tempoChoice));
                    return true;
                }
                if (me->button() == Qt::LeftButton) {
                    m_pressPos = button->mapTo(this, me->position().toPoint());
                    stepPressed(button);
                }
                break;
            }
            case QEvent::MouseMove:
                if (m_longPressing)
                    stepLongPressMoved(button->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
                break;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_heldButton) stepReleased(button);
                break;
            default:
                break;
        }
    } else if (watched == m_tap && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        showTapTempoOptions();
        return true;
    } else if (watched == m_countIn && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (onShowCountInOptions) onShowCountInOptions();
        return true;
    } else if (watched == m_tempoField && event->type() == QEvent::MouseButtonPress && presetOwnsTempo()) {
        // The playing preset sets the tempo: the adjustment of the presets is what can change.
        showMasterTempoAdjust();
        return true;
    } else if (watched == m_volume) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_controlPressed = true;
            m_volume->raise();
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
            stepTempo(1);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Down:
            stepTempo(-1);
            return;
        case Qt::Key_T:
            tapPressed();
            return;
        default:
            ViewController::keyPressEvent(e);
    }
}

void MetronomePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), colors::kPage); }

// ---- layout ----

void MetronomePage::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    layoutControls();
}

void MetronomePage::layoutControls() {
    const bool wasShort = m_shortLayout;
    // The recorder side bar takes its room from the left.
    // In a narrow window the side bar lies over the page instead, which keeps its width.
    int inset = m_panels ? m_panels->sidebarInset() : 0;
    if (width() - inset < kMinWidthBesideSidebar) inset = 0;
    const QRect area = rect().adjusted(kGap + inset, kGap, -kGap, -kGap);
    if (height() < kShortLayoutHeight && width() < kStackedLayoutWidth)
        layoutStacked(area);
    else if (height() < kLowLayoutHeight && width() > height())
        layoutLow(rect().adjusted(kGap / 2 + inset, kGap / 2, -kGap / 2, -kGap / 2));
    else if (height() < kShortLayoutHeight && width() > height())
        layoutShort(area);
    else
        layoutTall(area);
    if (m_display) m_display->setGeometry(m_displaySlot->rect());
    const QRect vf = m_volume->geometry();
    m_volume->setShrunkenFrame(vf);
    m_volume->setExpandedFrame(QRect(vf.left(), vf.bottom() + 1 - std::max(kVolumeExpanded, vf.height()), vf.width(),
                                     std::max(kVolumeExpanded, vf.height())));
    updateBeatButtons(false);
    if (m_config.polybeat_enabled) updateBeatButtons(true);
    if (wasShort != m_shortLayout) updatePracticeTime();
}

namespace {
/// Lays buttons out in one row of equal widths, or two when they don't fit at their least width.
int placeRow(const QList<QuilButton*>& buttons, QRect area, int rowHeight, int minWidth) {
    const int n = int(buttons.size());
    if (n == 0) return 0;
    const int fits = std::clamp((area.width() + kGap) / (minWidth + kGap), 1, n);
    const int rows = (n + fits - 1) / fits;
    const int perRow = (n + rows - 1) / rows;  // balanced rows
    const int w = (area.width() - (perRow - 1) * kGap) / perRow;
    if (rows == 1) {
        // Words need more room than icons: buttons showing words take up to half as much again, as long as the
        // icon buttons keep their least width.
        constexpr double kWordShare = 1.5;
        auto showsWords = [](QuilButton* b) { return b->icon().isNull() || !b->text().isEmpty(); };
        const int words = int(std::count_if(buttons.begin(), buttons.end(), showsWords));
        const int room = area.width() - (n - 1) * kGap;
        int iconW = w, wordW = w;
        if (words > 0 && words < n) {
            iconW = std::max(minWidth, int(room / (n - words + kWordShare * words)));
            wordW = (room - (n - words) * iconW) / words;
        }
        int x = area.left();
        for (QuilButton* b : buttons) {
            const int bw = showsWords(b) ? wordW : iconW;
            b->setGeometry(x, area.top(), bw, rowHeight);
            x += bw + kGap;
        }
        return rowHeight;
    }
    // The last row shares the whole width too, so that no hole is left at its end.
    const int lastCount = n - (rows - 1) * perRow;
    const int lastW = (area.width() - (lastCount - 1) * kGap) / lastCount;
    for (int i = 0; i < n; ++i) {
        const int r = i / perRow, c = i % perRow;
        const int bw = r == rows - 1 ? lastW : w;
        buttons[i]->setGeometry(area.left() + c * (bw + kGap), area.top() + r * (rowHeight + kGap), bw, rowHeight);
    }
    return rows * rowHeight + (rows - 1) * kGap;
}
}  // namespace

void MetronomePage::layoutTall(QRect a) {
    m_shortLayout = false;
    m_mode->setText(m_mode->property("label").toString());
    const bool compact = a.width() < 700;
    const bool wide = a.width() >= 900;
    for (QuilButton* b : m_rowButtons)
        b->setText(compact && !b->icon().isNull() ? QString() : b->property("label").toString());
    const int hero = compact ? metrics::kHeroCompact : metrics::kHeroRegular;
    int y = a.top();
    // Top line: mode, bar and time, practice time.
    const int sideW = compact ? 96 : 136;
    m_mode->setGeometry(a.left(), y, sideW, kRow);
    m_timer->setGeometry(a.right() + 1 - sideW, y, sideW, kRow);
    const int labelsLeft = a.left() + sideW + kGap, labelsW = a.width() - 2 * (sideW + kGap);
    m_barLabel->setGeometry(labelsLeft, y, labelsW / 2, kRow);
    m_elapsedLabel->setGeometry(labelsLeft + labelsW / 2, y, labelsW - labelsW / 2, kRow);
    y += kRow + kGap;

    // From the bottom up: the preset strip's place, the button rows, start and tempo, the meter choosers.
    int bottom = a.bottom() + 1;
    // The preset strip's place is kept only once it holds something; an empty band would unbalance the page.
    if (m_presetStrip->isVisible() && !m_presetStrip->children().isEmpty()) {
        m_presetStrip->setGeometry(a.left(), bottom - kPresetStripHeight, a.width(), kPresetStripHeight);
        bottom -= kPresetStripHeight + kGap;
    }
    const int minButton = compact ? 80 : 104;
    const int perRow = std::clamp((a.width() + kGap) / (minButton + kGap), 1, int(m_rowButtons.size()));
    const int buttonRows = (int(m_rowButtons.size()) + perRow - 1) / perRow;
    const int buttonsH = buttonRows * kRow + (buttonRows - 1) * kGap;
    placeRow(m_rowButtons, QRect(a.left(), bottom - buttonsH, a.width(), buttonsH), kRow, minButton);
    bottom -= buttonsH + kGap;

    const int tempoRow = hero + 20 + 16;
    const int right = a.right() + 1 - kVolumeWidth - kGap;  // the volume bar stands right of everything
    const int startTop = bottom - kBigRow;
    const int tempoTop = startTop - kGap - tempoRow;
    m_volume->setGeometry(right + kGap, tempoTop, kVolumeWidth, bottom - tempoTop);
    const int fieldW = compact ? 160 : 232;
    const int groupW = fieldW + 2 * (kBigRow + kGap);
    const int metersW = wide ? std::min(a.width(), 440) : a.width();  // beside the tempo, or a row of their own
    int tempoLeft = a.left(), tempoRight = right;
    if (wide && !m_basic) tempoLeft = a.left() + metersW + kGap;
    // Beside the tempo (wide) or beside Start (narrow), the tap button's column is left out, so that the tempo
    // stands centred over Start.
    tempoRight = right - kTapWidth - kGap;
    const int tempoCenter = (tempoLeft + tempoRight) / 2;
    // Narrow, the master tempo button left of the group keeps its room.
    const int groupLeft = std::max(tempoCenter - groupW / 2, std::min(a.left() + 48 + kGap, right - groupW));
    m_minus->setGeometry(groupLeft, tempoTop + (tempoRow - 16 - kBigRow) / 2, kBigRow, kBigRow);
    m_tempoFontSize = hero;
    m_tempoField->setGeometry(groupLeft + kBigRow + kGap, tempoTop, fieldW, tempoRow - 16);
    fitTempoFont();
    m_bpmLabel->setGeometry(groupLeft + kBigRow + kGap, tempoTop + tempoRow - 16, fieldW, 16);
    m_plus->setGeometry(groupLeft + groupW - kBigRow, tempoTop + (tempoRow - 16 - kBigRow) / 2, kBigRow, kBigRow);
    m_masterTempo->setGeometry(groupLeft - kGap - 48, tempoTop + (tempoRow - 16 - 56) / 2, 48, 56);
    if (wide) {
        m_tap->setGeometry(right - kTapWidth, tempoTop + (tempoRow - 16 - kBigRow) / 2, kTapWidth, kBigRow);
        m_start->setGeometry(groupLeft, startTop, groupW, kBigRow);
    } else {
        m_tap->setGeometry(right - kTapWidth, startTop, kTapWidth, kBigRow);
        const int startW = std::min(right - kTapWidth - kGap - a.left(), 520);
        m_start->setGeometry(a.left() + (right - kTapWidth - kGap - a.left() - startW) / 2, startTop, startW, kBigRow);
    }
    bottom = tempoTop - kGap;
    if (!m_basic) {
        const int metersTop = wide ? tempoTop + (tempoRow - 16 - kRow) / 2 : bottom - kRow;
        const int u = (metersW - 3 * kGap) * 2 / 11;  // the meter 4 parts, subdivision 3, the others 2 each
        m_meterButton->setGeometry(a.left(), metersTop, 2 * u, kRow);
        m_subdivButton->setGeometry(a.left() + 2 * u + kGap, metersTop, u * 3 / 2, kRow);
        m_meterSelect->setGeometry(m_subdivButton->geometry().right() + 1 + kGap, metersTop, u, kRow);
        m_poly->setGeometry(m_meterSelect->geometry().right() + 1 + kGap, metersTop,
                            a.left() + metersW - m_meterSelect->geometry().right() - 1 - kGap, kRow);
        if (!wide) bottom -= kRow + kGap;
    } else {
        const int rowW = std::min(a.width(), 7 * 96);
        bottom -= placeRow(m_subdivButtons, QRect(a.left() + (a.width() - rowW) / 2, bottom - kBigRow, rowW, kBigRow),
                           kBigRow, 40) +
                  kGap;
    }
    // The display and the grids take what is left.
    const int rest = std::max(0, bottom - y);
    const int gridRows = m_display ? 0 : std::max(1, m_grid->segments());  // the display holds its own grids
    const int polyRows = m_config.polybeat_enabled && !m_display ? std::max(1, m_polyGrid->segments()) : 0;
    const int gridRow = std::min(kGridRow, std::max(32, rest / 4 / std::max(1, gridRows + polyRows)));
    const int gridH = gridRows * gridRow;
    const int polyH = polyRows * gridRow;
    const int displayH = std::max(0, rest - gridH - polyH - (polyRows ? 2 : 1) * kGap);
    m_displaySlot->setGeometry(a.left(), y, a.width(), displayH);
    y += displayH + kGap;
    m_grid->setGeometry(a.left(), y, a.width(), gridH);
    y += gridH + kGap;
    m_polyGrid->setGeometry(a.left(), y, a.width(), polyH);
    m_presetLabel->setGeometry(m_displaySlot->x() + kGap, m_displaySlot->y() + kGap, m_displaySlot->width() - 2 * kGap,
                               20);
    m_tempoChoice->setGeometry(m_tempoField->x() - 40, m_tempoField->y() - kRow - kGap, m_tempoField->width() + 80,
                               kRow);
    // The tap readout sits over the bar and time line.
    const QRect labels(labelsLeft, a.top(), labelsW, kRow);
    m_tapStatus->setGeometry(labels.left(), labels.top(), labels.width() / 3, kRow);
    m_tapDeviation->setGeometry(labels.left() + labels.width() / 3, labels.top(), labels.width() / 3 - kRow, kRow);
    m_tapPercent->setGeometry(m_tapDeviation->geometry().right() + 1, labels.top(), kRow, kRow);
    m_tapRing->setGeometry(labels.right() + 1 - kRow, labels.top(), kRow, kRow);
}

void MetronomePage::layoutLow(QRect a) {
    // Three rows beside the display: tempo and start, the meter choosers, the switches.
    m_shortLayout = true;
    constexpr int g = kGap / 2;
    const int leftW = a.width() * 40 / 100;
    const QRect L(a.left(), a.top(), leftW, a.height());
    const QRect R(a.left() + leftW + kGap, a.top(), a.width() - leftW - kGap, a.height());
    const int gridRows = m_display ? 0 : std::max(1, m_grid->segments());  // the display holds its own grids
    const int polyRows = m_config.polybeat_enabled && !m_display ? std::max(1, m_polyGrid->segments()) : 0;
    const int gridRow = std::max(20, std::min(kGridRow, L.height() / 2 / std::max(1, gridRows + polyRows)));
    const int gridsH = (gridRows + polyRows) * gridRow + (polyRows ? g : 0);
    const int displayH = std::max(0, L.height() - gridsH - g);
    m_displaySlot->setGeometry(L.left(), L.top(), L.width(), displayH);
    m_grid->setGeometry(L.left(), L.top() + displayH + g, L.width(), gridRows * gridRow);
    m_polyGrid->setGeometry(L.left(), m_grid->geometry().bottom() + 1 + g, L.width(), polyRows * gridRow);
    m_barLabel->setGeometry(m_displaySlot->x() + kGap, m_displaySlot->y(), m_displaySlot->width() / 2 - kGap, kRow);
    m_elapsedLabel->setGeometry(m_displaySlot->x() + m_displaySlot->width() / 2, m_displaySlot->y(),
                                m_displaySlot->width() / 2 - kGap, kRow);
    m_presetLabel->setGeometry(0, 0, 0, 0);

    const int rowA = std::min(kBigRow, std::max(kRow, R.height() - 2 * kRow - 2 * g));
    // The other two rows grow a little into spare height; what is still left goes above and below.
    const int rowB = std::clamp((R.height() - rowA - 2 * g) / 2, kRow, kGridRow);
    int y = R.top() + std::max(0, (R.height() - rowA - 2 * rowB - 2 * g) / 2);
    int x = R.left();
    m_minus->setGeometry(x, y, rowA, rowA);
    x += rowA + g;
    m_tempoFontSize = std::min(metrics::kHeroCompact, rowA - 8);
    m_tempoField->setGeometry(x, y, 120, rowA - 12);
    fitTempoFont();
    m_bpmLabel->setGeometry(x, y + rowA - 12, 120, 12);
    m_masterTempo->setGeometry(x, y, 40, rowA - 12);
    x += 120 + g;
    m_plus->setGeometry(x, y, rowA, rowA);
    x += rowA + g;
    const int volumeLeft = R.right() + 1 - kVolumeWidth;
    m_volume->setGeometry(volumeLeft, y, kVolumeWidth, rowA);
    const int rest = volumeLeft - g - x;
    m_tap->setGeometry(x, y, rest * 2 / 5, rowA);
    m_start->setGeometry(x + rest * 2 / 5 + g, y, rest - rest * 2 / 5 - g, rowA);
    y += rowA + g;
    if (!m_basic) {
        const int u = (R.width() - 3 * g) * 2 / 11;
        m_meterButton->setGeometry(R.left(), y, 2 * u, rowB);
        m_subdivButton->setGeometry(R.left() + 2 * u + g, y, u * 3 / 2, rowB);
        m_meterSelect->setGeometry(m_subdivButton->geometry().right() + 1 + g, y, u, rowB);
        m_poly->setGeometry(m_meterSelect->geometry().right() + 1 + g, y,
                            R.right() - m_meterSelect->geometry().right() - g, rowB);
    } else {
        placeRow(m_subdivButtons, QRect(R.left(), y, R.width(), rowB), rowB, 32);
    }
    y += rowB + g;
    QList<QuilButton*> row = {m_mode};
    row << m_rowButtons << m_timer;
    for (QuilButton* b : row)
        b->setText(b->icon().isNull() ? b->property("label").toString() : QString());
    m_mode->setText(m_basic ? tr("Adv.") : tr("Basic"));
    placeRow(row, QRect(R.left(), y, R.width(), rowB), rowB, kRow);
    m_presetStrip->setGeometry(0, 0, 0, 0);
    m_tempoChoice->setGeometry(R.left(), R.top(), R.width() - kVolumeWidth - g, kRow);
    m_tapRing->setGeometry(m_displaySlot->geometry().right() - kRow, m_displaySlot->y(), kRow, kRow);
    m_tapStatus->setGeometry(m_barLabel->geometry());
    m_tapDeviation->setGeometry(m_elapsedLabel->geometry().adjusted(0, 0, -kRow, 0));
    m_tapPercent->setGeometry(m_tapDeviation->geometry());
}

void MetronomePage::layoutShort(QRect a) {
    m_shortLayout = true;
    m_mode->setText(m_mode->property("label").toString());
    const int hero = metrics::kHeroCompact;
    // The right column keeps room for minus, the tempo, plus, tap and the volume side by side.
    const int rightNeed = 2 * kBigRow + kCompactFieldWidth + kBigRow + kVolumeWidth + 4 * kGap;
    const int leftW = std::min(a.width() * 45 / 100, a.width() - kGap - rightNeed);
    const QRect L(a.left(), a.top(), leftW, a.height());
    const QRect R(a.left() + leftW + kGap, a.top(), a.width() - leftW - kGap, a.height());
    // Left: labels, display and grids.
    int y = L.top();
    m_mode->setGeometry(L.left(), y, 96, kRow);
    m_barLabel->setGeometry(L.left() + 96 + kGap, y, (L.width() - 96 - kGap) / 2, kRow);
    m_elapsedLabel->setGeometry(m_barLabel->geometry().right() + 1, y, (L.width() - 96 - kGap) / 2, kRow);
    y += kRow + kGap;
    const int gridRows = m_display ? 0 : std::max(1, m_grid->segments());  // the display holds its own grids
    const int polyRows = m_config.polybeat_enabled && !m_display ? std::max(1, m_polyGrid->segments()) : 0;
    const int gridRow = std::min(kGridRow, std::max(28, (L.bottom() - y) / 3 / std::max(1, gridRows + polyRows)));
    const int gridsH = (gridRows + polyRows) * gridRow + (polyRows ? kGap : 0);
    const int displayH = std::max(0, L.bottom() + 1 - y - gridsH - kGap);
    m_displaySlot->setGeometry(L.left(), y, L.width(), displayH);
    y += displayH + kGap;
    m_grid->setGeometry(L.left(), y, L.width(), gridRows * gridRow);
    y += gridRows * gridRow + kGap;
    m_polyGrid->setGeometry(L.left(), y, L.width(), polyRows * gridRow);
    m_presetLabel->setGeometry(m_displaySlot->x() + kGap, m_displaySlot->y() + kGap, m_displaySlot->width() - 2 * kGap,
                               20);

    // Right: meter row, tempo, start, buttons.
    y = R.top();
    const int right = R.right() + 1 - kVolumeWidth - kGap;
    if (!m_basic) {
        const int u = (right - R.left() - 3 * kGap) * 2 / 11;
        m_meterButton->setGeometry(R.left(), y, 2 * u, kRow);
        m_subdivButton->setGeometry(R.left() + 2 * u + kGap, y, u * 3 / 2, kRow);
        m_meterSelect->setGeometry(m_subdivButton->geometry().right() + 1 + kGap, y, u, kRow);
        m_poly->setGeometry(m_meterSelect->geometry().right() + 1 + kGap, y,
                            right - m_meterSelect->geometry().right() - 1 - kGap, kRow);
        m_eighth->setGeometry(m_poly->geometry().right() + 1 + kGap, y, right - m_poly->geometry().right() - 1 - kGap,
                              kRow);
        m_timer->setGeometry(R.right() + 1 - kVolumeWidth, y, kVolumeWidth, kRow);
    } else {
        // Seven subdivisions need the whole width; the timer joins the switches below.
        placeRow(m_subdivButtons, QRect(R.left(), y, R.width(), kRow), kRow, 32);
    }
    y += kRow + kGap;
    const int tempoRow = hero + 12;
    const int tapW =
        std::clamp(right - R.left() - 2 * (kBigRow + kGap) - kCompactFieldWidth - kGap, kBigRow, kTapWidth);
    const int fieldW = std::clamp(right - R.left() - 2 * (kBigRow + kGap) - tapW - kGap, kCompactFieldWidth, 160);
    const int tempoLeft = R.left() + kBigRow + kGap;
    // The switches keep to the bottom edge; tempo and start stand in the middle of the room between.
    const int switchesTop = R.bottom() + 1 - kRow;
    y += std::max(0, (switchesTop - kGap - y - (tempoRow + kGap + kBigRow)) / 2);
    m_minus->setGeometry(R.left(), y + (tempoRow - kBigRow) / 2, kBigRow, kBigRow);
    m_tempoFontSize = hero;
    m_tempoField->setGeometry(tempoLeft, y, fieldW, tempoRow - 12);
    fitTempoFont();
    m_bpmLabel->setGeometry(tempoLeft, y + tempoRow - 14, fieldW, 14);
    m_plus->setGeometry(tempoLeft + fieldW + kGap, y + (tempoRow - kBigRow) / 2, kBigRow, kBigRow);
    m_tap->setGeometry(right - tapW, y + (tempoRow - kBigRow) / 2, tapW, kBigRow);
    m_masterTempo->setGeometry(m_tempoField->x(), y - 4, 48, 56);
    const int tempoTop = y;
    y += tempoRow + kGap;
    m_start->setGeometry(R.left(), y, right - R.left(), kBigRow);
    m_volume->setGeometry(R.right() + 1 - kVolumeWidth, tempoTop, kVolumeWidth, y + kBigRow - tempoTop);
    // Buttons with icons lose their words here; the tooltips stay.
    for (QuilButton* b : m_rowButtons)
        b->setText(b->icon().isNull() ? b->property("label").toString() : QString());
    QList<QuilButton*> row = m_rowButtons;
    if (m_basic) row << m_timer;
    placeRow(row, QRect(R.left(), std::max(switchesTop, y + kBigRow + kGap), R.width(), kRow), kRow, kRow);
    m_presetStrip->setGeometry(0, 0, 0, 0);
    m_tempoChoice->setGeometry(R.left(), tempoTop - 4, right - R.left(), kRow);
    m_tapRing->setGeometry(m_elapsedLabel->geometry().right() - kRow, m_elapsedLabel->y(), kRow, kRow);
    m_tapStatus->setGeometry(m_barLabel->geometry());
    m_tapDeviation->setGeometry(m_elapsedLabel->geometry().adjusted(0, 0, -kRow, 0));
    m_tapPercent->setGeometry(m_tapDeviation->geometry());
}

void MetronomePage::layoutStacked(QRect a) {
    // A narrow, low page (the slide-down panel in portrait): the choosers, the display and grids, the tempo
    // with tap and the volume, start between the mode and timer buttons, and the switches, one above the other.
    m_shortLayout = true;
    int y = a.top();
    if (!m_basic) {
        const int u = (a.width() - 3 * kGap) * 2 / 11;
        m_meterButton->setGeometry(a.left(), y, 2 * u, kRow);
        m_subdivButton->setGeometry(a.left() + 2 * u + kGap, y, u * 3 / 2, kRow);
        m_meterSelect->setGeometry(m_subdivButton->geometry().right() + 1 + kGap, y, u, kRow);
        m_poly->setGeometry(m_meterSelect->geometry().right() + 1 + kGap, y,
                            a.right() - m_meterSelect->geometry().right() - kGap, kRow);
    } else {
        placeRow(m_subdivButtons, QRect(a.left(), y, a.width(), kRow), kRow, 32);
    }
    y += kRow + kGap;

    int bottom = a.bottom() + 1;
    for (QuilButton* b : m_rowButtons)
        b->setText(b->icon().isNull() ? b->property("label").toString() : QString());
    placeRow(m_rowButtons, QRect(a.left(), bottom - kRow, a.width(), kRow), kRow, kRow);
    bottom -= kRow + kGap;
    const int right = a.right() + 1 - kVolumeWidth - kGap;
    const int startTop = bottom - kRow;
    const int tempoTop = startTop - kGap - kBigRow;
    m_volume->setGeometry(right + kGap, tempoTop, kVolumeWidth, bottom - tempoTop);
    m_mode->setText(m_basic ? tr("Adv.") : tr("Basic"));
    m_mode->setGeometry(a.left(), startTop, kBigRow, kRow);
    m_timer->setGeometry(right - kRow, startTop, kRow, kRow);
    m_start->setGeometry(a.left() + kBigRow + kGap, startTop, right - kRow - kGap - (a.left() + kBigRow + kGap) - kGap,
                         kRow);
    const int fieldW = kCompactFieldWidth;
    constexpr int step = kGridRow;  // a little smaller than elsewhere, so tap keeps a finger's width
    m_minus->setGeometry(a.left(), tempoTop + (kBigRow - step) / 2, step, step);
    m_tempoFontSize = std::min(metrics::kHeroCompact, kBigRow - 12);
    m_tempoField->setGeometry(a.left() + step + kGap, tempoTop, fieldW, kBigRow - 12);
    fitTempoFont();
    m_bpmLabel->setGeometry(a.left() + step + kGap, tempoTop + kBigRow - 12, fieldW, 12);
    m_masterTempo->setGeometry(m_tempoField->x(), tempoTop, 40, kBigRow - 12);
    const int plusLeft = m_tempoField->geometry().right() + 1 + kGap;
    m_plus->setGeometry(plusLeft, tempoTop + (kBigRow - step) / 2, step, step);
    const int tapLeft = plusLeft + step + kGap;
    m_tap->setGeometry(tapLeft, tempoTop, right - tapLeft, kBigRow);
    bottom = tempoTop - kGap;

    const int rest = std::max(0, bottom - y);
    const int gridRows = m_display ? 0 : std::max(1, m_grid->segments());  // the display holds its own grids
    const int polyRows = m_config.polybeat_enabled && !m_display ? std::max(1, m_polyGrid->segments()) : 0;
    const int gridRow = std::min(kGridRow, std::max(24, rest / 2 / std::max(1, gridRows + polyRows)));
    const int gridsH = (gridRows + polyRows) * gridRow + (polyRows ? kGap : 0);
    const int displayH = std::max(0, rest - gridsH - (gridsH ? kGap : 0));
    m_displaySlot->setGeometry(a.left(), y, a.width(), displayH);
    y += displayH + (gridsH ? kGap : 0);
    m_grid->setGeometry(a.left(), y, a.width(), gridRows * gridRow);
    m_polyGrid->setGeometry(a.left(), m_grid->geometry().bottom() + 1 + kGap, a.width(), polyRows * gridRow);
    m_barLabel->setGeometry(m_displaySlot->x() + kGap, m_displaySlot->y(), m_displaySlot->width() / 2 - kGap, kRow);
    m_elapsedLabel->setGeometry(m_displaySlot->x() + m_displaySlot->width() / 2, m_displaySlot->y(),
                                m_displaySlot->width() / 2 - kGap, kRow);
    m_presetLabel->setGeometry(0, 0, 0, 0);
    m_presetStrip->setGeometry(0, 0, 0, 0);
    m_tempoChoice->setGeometry(a.left(), tempoTop, right - a.left(), kRow);
    m_tapRing->setGeometry(m_displaySlot->geometry().right() - kRow, m_displaySlot->y(), kRow, kRow);
    m_tapStatus->setGeometry(m_barLabel->geometry());
    m_tapDeviation->setGeometry(m_elapsedLabel->geometry().adjusted(0, 0, -kRow, 0));
    m_tapPercent->setGeometry(m_tapDeviation->geometry());
}

}  // namespace ov::ui
