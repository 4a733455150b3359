#include "ui/sounds/SoundsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "app/AudioSessionPolicy.h"
#include "app/InstrumentLoader.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ListenMode.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/common/InstrumentChooser.h"
#include "ui/common/ListenStrip.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteInput.h"
#include "ui/common/NoteReading.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PageContext.h"
#include "ui/common/ScaleChooser.h"
#include "ui/common/SidePanels.h"
#include "ui/common/ToneWheel.h"
#include "ui/controls/ArrayChoiceTableViewController.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/KeyboardSurface.h"
#include "ui/sounds/NoteGridSurface.h"
#include "ui/sounds/PianoKeyboard.h"
#include "ui/sounds/PlayTypes.h"
#include "ui/sounds/SoundsTexts.h"
#include "ui/sounds/Sustain.h"
#include "ui/sounds/WheelSurface.h"

namespace ov::ui {

namespace {
constexpr int kRowHeight = metrics::kTouch + metrics::kGrid;
constexpr int kMargin = metrics::kGrid * 2;
constexpr int kReadoutWidth = 360;
constexpr int kTemperamentWidth = 120;
constexpr int kOneRowWidth = 600;  ///< narrower, the play-type switch goes under the buttons
constexpr int kSideColumn = 200;   ///< room for the buttons and captions beside the read-out
constexpr int kLowPage = 600;      ///< lower, a wide page puts the read-out beside the wheel
}  // namespace

SoundsPage::SoundsPage(const PageContext& context, QWidget* parent)
    : ViewController(parent),
      m_app(context.app),
      m_input(std::make_unique<NoteInput>(context.app, ToneVoices::kManualSlots)),
      m_sustainSwitch(std::make_unique<Sustain>(*m_input)) {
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
    buildControls();
    buildPanels();
    // Built on the first showing: children made now are shown by hand.
    m_topRow->show();
    m_readout->show();
    m_bottomRow->show();
    m_switch->show();
    connect(&m_app.voices(), &ToneVoices::playedNotesChanged, this, &SoundsPage::updateButtons);
    connect(&m_app.instruments(), &InstrumentLoader::samplesetChanged, this, &SoundsPage::instrumentLoaded);
    if (const auto& patch = m_app.globals().currentPatch) m_previousDefaultOctave = patch->default_octave;
    connect(m_input.get(), &NoteInput::keyChanged, this, [this] {
        m_app.settingsChanged();
        updateButtons();
    });
}

void SoundsPage::buildControls() {
    OVConfig& config = m_app.globals().config;

    m_topRow = new QWidget(this);
    auto* top = new QHBoxLayout(m_topRow);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(metrics::kGrid);
    m_temperament = new Button(QString(), m_topRow);
    m_temperament->setCheckable(true);
    m_temperament->setToolTipAndName(tr("Temperament"));
    m_temperament->onClick([this] {
        OVConfig& c = m_app.globals().config;
        c.use_custom_temperament = !c.use_custom_temperament;
        m_input->setKey(c.key_note - float(m_input->displayTransposition()));  // the detectors follow
        m_app.voices().replayAllNotes(0.0f, false);                            // sounding notes take the new tuning
        updateButtons();
    });
    m_temperament->setMinimumWidth(kTemperamentWidth);
    m_readout = new NoteReadout(this);
    NoteReadout::Options ro;
    ro.showInterval = false;
    m_readout->setOptions(ro);
    m_key = new QLabel(m_topRow);
    m_key->setFont(Theme::font(FontRole::Title));
    m_key->setToolTip(tr("Key"));
    m_instrument = new Button(QString(), m_topRow);
    m_instrument->setToolTipAndName(tr("Instrument"));
    m_instrument->onClick([this] { showInstrumentChooser(); });
    m_reference = new QLabel(m_topRow);
    m_reference->setFont(Theme::font(FontRole::Caption));
    m_reference->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_reference->setToolTip(tr("Reference pitch"));
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(m_temperament);
    left->addWidget(m_key);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(m_instrument);
    right->addWidget(m_reference);
    right->addStretch();
    left->addStretch();
    top->addLayout(left);
    top->addStretch();
    top->addLayout(right);

    m_bottomRow = new QWidget(this);
    auto* bottom = new QHBoxLayout(m_bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(metrics::kGrid);
    m_sustain = new Button(tr("Sustain"), m_bottomRow);
    m_sustain->setCheckable(true);
    m_sustain->setToolTipAndName(tr("Sustain"));
    m_sustain->onClick([this] {
        m_sustainSwitch->toggle();
        updateButtons();
    });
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
    m_listen = new ListenStrip(m_app, m_bottomRow);
    m_listen->setVertical(false);
    connect(m_listen, &ListenStrip::changed, this, &SoundsPage::updateButtons);
    m_switch = new SegmentedControl({tr("Pitch Wheel"), tr("Keyboard"), tr("Pitch Grid")}, this);
    m_hint = new QLabel(m_bottomRow);
    m_hint->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_hint, colors::kCaption);
    m_switch->setAccessibleName(tr("Play type"));
    connect(m_switch, &SegmentedControl::activated, this,
            [this](int index) { setPlayType(sounds::playTypeAtSwitchIndex(index)); });
    bottom->addWidget(m_sustain);
    bottom->addWidget(m_listen);
    m_scale = new Button(QString(), m_bottomRow);
    m_scale->setToolTipAndName(tr("Scale"));
    m_scale->onClick([this] { showScaleChooser(); });
    bottom->addWidget(m_scale);
    // The surface's own controls: how sustain treats a key pressed again, scrolling, the keys' width.
    m_sustainMode = new Button(QString(), m_bottomRow);
    m_sustainMode->setToolTipAndName(tr("Sustain mode"));
    m_sustainMode->onClick([this] {
        OVConfig& c = m_app.globals().config;
        c.piano_sustain_mode =
            c.piano_sustain_mode == PianoSustainMode::Replace ? PianoSustainMode::Toggle : PianoSustainMode::Replace;
        m_app.settingsChanged();
        updateButtons();
    });
    m_scrollLock = new Button(Icon::Lock, tr("Lock scrolling"), m_bottomRow);
    m_scrollLock->setCheckable(true);
    m_scrollLock->onClick([this] {
        OVConfig& c = m_app.globals().config;
        bool& lock = m_type == TonePlayType::NoteGrid ? c.grid_scroll_lock : c.piano_scroll_lock;
        lock = !lock;
        m_app.settingsChanged();
        updateButtons();
    });
    m_keyWidth = new SegmentedControl({tr("Narrow"), tr("Normal"), tr("Wide"), tr("Widest")}, m_bottomRow);
    m_keyWidth->setAccessibleName(tr("Key width"));
    connect(m_keyWidth, &SegmentedControl::activated, this, [this](int mode) {
        m_app.globals().config.piano_key_width_mode = KeyWidthMode(mode);
        m_keyboard->keyboard().setKeyWidthMode(mode);
        m_app.settingsChanged();
    });
    connect(&m_keyboard->keyboard(), &PianoKeyboard::keyWidthModeChanged, m_keyWidth,
            &SegmentedControl::setCurrentIndex);
    bottom->addWidget(m_sustainMode);
    bottom->addWidget(m_scrollLock);
    bottom->addWidget(m_keyWidth);
    bottom->addWidget(m_hint, 1);
    (void)config;
}

void SoundsPage::buildPanels() {
    // The mixer slides in from the right edge; the metronome and recorder panels join when their contents exist.
    SidePanels::Options options;
    options.metronome = false;
    options.recorder = false;
    SidePanels::Hooks hooks;
    hooks.preventSwipe = [this] {
        for (int k = 0; k < m_input->slotCount(); ++k)
            if (m_input->record(k).finger != kNoFinger) return true;
        return false;
    };
    hooks.stopAllNotes = [this] { m_input->stopAll(); };
    hooks.mixerControlActive = [this] { return m_mixer && m_mixer->isControlActive(); };
    hooks.mixerWillShow = [this] {
        if (m_mixer) m_mixer->updateState();
    };
    m_panels = std::make_unique<SidePanels>(this, m_app.globals().config, options, std::move(hooks));
    m_mixer = new MixerPanel(m_app);
    m_panels->setMixerContent(m_mixer);
}

void SoundsPage::showInstrumentChooser() {
    ArrayChoiceTableViewController* list = instruments::makeChooser(m_app, [this] { updateButtons(); });
    PopoverOptions options;
    options.anchor = m_instrument;
    Presentation::popover(list, options);
    list->scrollToFirstSelected(false);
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
    const auto& patch = m_app.globals().currentPatch;
    if (!patch) return;
    ToneWheelPlayer& wheel = m_wheel->wheel().player();
    const float c = float(wheel.octave() * 12);
    const float d = patch->default_octave;
    const bool refit = (c < patch->min_pitch || c > patch->max_pitch) && d > -3 && d < 10;
    if (refit) {
        wheel.setOctave(int(d));
        m_app.globals().config.tone_octave = std::clamp(int(d), 0, 9);
    }
    wheel.setLastClass(-1);
    m_grid->setupGrid();
    m_grid->scrollToMiddle();
    setupKeyboardRange(refit);
    if (m_app.voices().isSustained())
        m_app.voices().replayAllNotes(refit ? (d - m_previousDefaultOctave) * 12.0f : 0.0f, false);
    m_previousDefaultOctave = d;
    updateButtons();
}

void SoundsPage::showScaleChooser() {
    ArrayChoiceTableViewController* list = scales::makeChooser(m_app, [this] { updateButtons(); });
    PopoverOptions options;
    options.anchor = m_scale;
    Presentation::popover(list, options);
    list->scrollToFirstSelected(false);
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
    OVConfig& config = m_app.globals().config;
    if (config.tone_play_type != type) {
        config.tone_play_type = type;
        m_app.settingsChanged();
    }
    if (type == m_type && surface() && surface()->isVisible()) return true;
    if (PlaySurface* old = surface()) old->cancelTouches();
    m_input->stopAll();
    m_type = type;
    if (isLoaded()) showSurface(isAppeared());
    return true;
}

void SoundsPage::showSurface(bool animated) {
    if (!m_wheel) return;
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
    }
    if (animated)
        fadeIn(shown, kSwitchSeconds);
    else
        setOpacity(shown, 1.0);
    shown->raise();
    shown->showSounding();
    m_switch->setCurrentIndex(sounds::switchIndexOf(m_type));
    updateButtons();
}

void SoundsPage::setSustained(bool on) {
    m_sustainSwitch->set(on);
    updateButtons();
}

void SoundsPage::updateButtons() {
    if (!m_sustain) return;
    const OVConfig& config = m_app.globals().config;
    m_sustain->setChecked(m_app.voices().isSustained());
    m_listen->refresh();
    m_temperament->setChecked(config.use_custom_temperament);
    const std::string name = m_app.theory().getTemperamentShortName();
    m_temperament->setText(config.use_custom_temperament && !name.empty() ? QString::fromStdString(name) : tr("Equal"));
    const int r = config.transposenote;
    m_key->setText(tr("Key %1").arg(sounds::keyName(config.key_note, r, config.key_note_sharp)));
    m_key->setVisible(config.use_custom_temperament);
    Theme::setTextColor(m_key, colors::kText);
    const auto* set = m_app.renderer().sampleSet(0).get();
    const auto& patch = m_app.globals().currentPatch;
    const QString instrument = !set || m_app.renderer().silenced.load() || !patch ? tr("Silent (MIDI Out)")
                                                                                  : QString::fromStdString(patch->name);
    m_instrument->setText(
        QStringLiteral("%1 · %2").arg(instrument, sounds::transpositionTitle(r, int(config.notation_type))));
    m_instrument->setAccessibleDescription(m_instrument->text());
    m_reference->setText(sounds::referenceText(config.reference_freq));
    Theme::setTextColor(m_reference,
                        sounds::isStandardReference(config.reference_freq) ? colors::kCaption : colors::kNearlyInTune);
    m_hint->setText(m_sustainSwitch->hint(m_app.voices().isPlayingAnyNote(), config.use_custom_temperament));
    // The keyboard marks the key's root while a temperament that follows it is in use.
    PianoKeyboard& keys = m_keyboard->keyboard();
    keys.setRootNote(int(config.key_note) - r);
    keys.setShowRootNote(config.use_custom_temperament);
    keys.setTransposition(r);
    const bool onKeys = m_type == TonePlayType::Keyboard, onGrid = m_type == TonePlayType::NoteGrid;
    m_sustainMode->setVisible((onKeys || onGrid) && m_app.voices().isSustained());
    m_sustainMode->setText(config.piano_sustain_mode == PianoSustainMode::Replace ? tr("Replace") : tr("Toggle"));
    m_scrollLock->setVisible(onGrid);
    m_scrollLock->setChecked(config.grid_scroll_lock);
    m_grid->refreshScrolling();
    m_keyWidth->setVisible(onKeys && width() >= kOneRowWidth);
    m_keyWidth->setCurrentIndex(int(config.piano_key_width_mode));
    // The grid marks the notes of the application's scale; the scale button is the grid's.
    m_scale->setVisible(m_type == TonePlayType::NoteGrid);
    if (config.scale_name != m_shownScale) {
        m_shownScale = config.scale_name;
        m_grid->setScale(m_app.currentScale());
    }
    m_scale->setText(QString::fromStdString(m_app.currentScale().m_name));
    // A new display transposition moves the grid's range.
    const int d = m_input->displayTransposition();
    if (d != m_shownTransposition) {
        m_shownTransposition = d;
        m_grid->setupGrid();
        setupKeyboardRange(false);
    }
}

void SoundsPage::tick() {
    const OVConfig& config = m_app.globals().config;
    // The tab bar's page menu stores the play type; follow it.
    if (sounds::shownPlayType(config.tone_play_type) != m_type)
        setPlayType(sounds::shownPlayType(config.tone_play_type));
    if (++m_ticks % kTicksPerStateRefresh == 0) updateButtons();
    const NoteReadingSettings settings = noteReadingSettings(config);
    const NoteReading reading = readNote(m_app.mainTuner().state(), settings, &m_app.theory());
    m_readout->setReading(reading);
    if (reading.hasNote && reading.steady && reading.stableNote > 0) m_lastStableNote = float(reading.stableNote);
    m_wheel->wheel().setLastStableNote(m_lastStableNote);
    m_wheel->wheel().setDetectedNote(reading.hasNote && reading.sounding, reading.wheelDegrees, reading.inTune);
    PianoKeyboard& keys = m_keyboard->keyboard();
    keys.setShowTuneNote(config.show_keyboard_note_tuner && reading.hasNote && reading.sounding);
    if (reading.hasNote) {
        const auto family = size_t(settings.family), skill = size_t(settings.skill);
        keys.setTuneNote(reading.note);
        keys.setTuneNoteOffset(float(reading.cents), OVConfig::intune_cents[family][skill],
                               OVConfig::near_cents[family][skill], m_app.voices().isPlayingAnyNote());
    }
}

void SoundsPage::viewWillAppear() {
    OVConfig& config = m_app.globals().config;
    const TonePlayType shown = sounds::shownPlayType(config.tone_play_type);
    if (shown != config.tone_play_type) config.tone_play_type = shown;  // a stored type this page cannot show
    m_type = shown;
    setupKeyboardRange(false);
    showSurface(false);
    m_tick = uiScheduler().callEvery(kTickSeconds, [this] { tick(); });
    m_panels->scheduleHints();
}

void SoundsPage::viewWillDisappear() {
    m_tick.reset();
    m_panels->hideAll();
    // Listening keeps its state for the other pages; only the tracking of this page's notes ends.
    m_app.listenMode().setAutoToneTrackMode(false);
    m_app.audioPolicy().setResponsiveAudioMode(false);
    for (PlaySurface* s :
         {static_cast<PlaySurface*>(m_wheel), static_cast<PlaySurface*>(m_keyboard), static_cast<PlaySurface*>(m_grid)})
        s->cancelTouches();
    m_input->stopAll();
}

void SoundsPage::traitsChanged(SizeClass size) {
    if (m_readout) m_readout->setCompact(size == SizeClass::Compact);
    layoutParts();
}

void SoundsPage::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    layoutParts();
}

void SoundsPage::layoutParts() {
    if (!m_topRow) return;
    const int w = width(), h = height();
    const bool compact = sizeClassFor(window()->size()) == SizeClass::Compact;
    const int readoutHeight = compact ? 96 : 136;
    const bool narrow = w < kOneRowWidth;
    int below = 0;    // the bottom of the controls and the read-out above the surface
    int besides = 0;  // room the controls keep at either side of the surface
    // On a wide, low page the wheel takes the whole height between the side columns: the read-out goes into the
    // left one, under the temperament.
    const bool wheelBetween = m_type == TonePlayType::ToneWheel && !narrow && h < kLowPage && w >= 1.2 * h;
    if (wheelBetween) {
        const int leftTop = kMargin / 2 + m_temperament->sizeHint().height() + m_key->sizeHint().height();
        m_topRow->setGeometry(kMargin, kMargin / 2, w - 2 * kMargin, leftTop - kMargin / 2);
        const int column = std::max(kSideColumn, m_instrument->sizeHint().width());
        m_readout->setGeometry(kMargin, leftTop, kSideColumn, readoutHeight);
        besides = column + metrics::kGrid;
    } else if (narrow) {
        // The read-out takes a line of its own under the buttons, across the width.
        m_topRow->setGeometry(kMargin, kMargin / 2, w - 2 * kMargin, kRowHeight);
        m_readout->setGeometry(kMargin, kMargin / 2 + kRowHeight, w - 2 * kMargin, readoutHeight);
        below = kMargin / 2 + kRowHeight + readoutHeight;
    } else {
        m_topRow->setGeometry(kMargin, kMargin / 2, w - 2 * kMargin, readoutHeight);
        // Centred on the page, clear of the buttons at either side.
        const int readoutWidth = std::min(kReadoutWidth, w - 2 * kMargin - 2 * kSideColumn);
        m_readout->setGeometry((w - readoutWidth) / 2, kMargin / 2, readoutWidth, readoutHeight);
        below = kMargin / 2 + readoutHeight;
    }
    const int bottomHeight = w < kOneRowWidth ? 2 * kRowHeight : kRowHeight;
    const int bottomTop = h - bottomHeight - kMargin / 2;
    m_bottomRow->setGeometry(kMargin, bottomTop, w - 2 * kMargin, kRowHeight);
    // On a narrow window the switch goes on a line of its own under the buttons, across the width.
    const QSize sw = m_switch->sizeHint();
    if (bottomHeight > kRowHeight)
        m_switch->setGeometry(kMargin, bottomTop + kRowHeight, w - 2 * kMargin, sw.height());
    else
        m_switch->setGeometry(w - kMargin - sw.width(), bottomTop + (kRowHeight - sw.height()) / 2, sw.width(),
                              sw.height());
    const QRect stage(kMargin + besides, below + metrics::kGrid, w - 2 * kMargin - 2 * besides,
                      bottomTop - below - 2 * metrics::kGrid);
    for (PlaySurface* s :
         {static_cast<PlaySurface*>(m_wheel), static_cast<PlaySurface*>(m_keyboard), static_cast<PlaySurface*>(m_grid)})
        s->setGeometry(stage);
}

}  // namespace ov::ui
