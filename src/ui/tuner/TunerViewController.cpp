#include "ui/tuner/TunerViewController.h"

#include "app/media/CameraControl.h"
#include "app/media/VideoBackgroundRule.h"
#include "ui/common/VideoView.h"

#include "app/DroneController.h"
#include "app/InstrumentLoader.h"
#include "app/PracticeSession.h"
#include "app/SessionState.h"
#include "app/TuningController.h"
#include "app/media/TuningCapture.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/ButtonRow.h"
#include "ui/common/ListenStrip.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteInput.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PageContext.h"
#include "ui/common/PanelHooks.h"
#include "ui/common/Screens.h"
#include "ui/common/SidePanels.h"
#include "ui/common/StatsChoiceMenu.h"
#include "ui/common/StatsHint.h"
#include "ui/common/StatusTexts.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/ToneWheelMath.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PitchOffsetIndicator.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

constexpr double kTipForever = 24 * 3600.0;  ///< a tip that stays until it is tapped
constexpr double kTargetOverPicture = 0.65;  ///< the target's opacity over the camera or a movie
constexpr double kPictureVeil = 0.55;        ///< how far the picture is darkened, so that the target reads over it
constexpr int kModeTipWidth = 220, kTipWidth = 200;
constexpr double kModeTipSeconds = 30.0;
constexpr double kTunerTypeTipSeconds = 10.0;
constexpr double kTimeLabelsInterval = 0.5;
/// The detector's level is in 16-bit sample units; the level read-out is in decibels of full scale + 100.
constexpr int kCenterTextSize = 28;
constexpr int kOffsetIndicatorHeight = metrics::kGrid;
/// The voice slots the reference wheel plays and marks.
constexpr int kWheelSlots = 3;
constexpr double kCenterOpacity = 0.8;
/// Below the target's centre, as shares of its side: the bottom of the face drawn in the middle, and the top of
/// the flat sign that stands on the rim when the pitch is far flat.
constexpr double kFaceBelowCentre = 0.18;
constexpr double kRimBelowCentre = 0.37;
constexpr double kStatsShownAfter = 0.8;  ///< seconds of tuning group before the statistics show
/// The statistics bar is a strip: stretched over a tall card it read as an empty box while nothing was tuned.
constexpr int kStatsBarHeight = 6 * metrics::kGrid;
constexpr int kCompactStatsBarHeight = 4 * metrics::kGrid;

QLabel* caption(QWidget* parent, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(l, colors::kCaption);
    return l;
}

void setWarning(QLabel* label, bool warning) {
    Theme::setTextColor(label, warning ? kStatusWarningColor : kStatusNormalColor);
}

/// Shows or hides a widget only when that changes, so that the poll step costs nothing at rest.
void setShown(QWidget* w, bool shown) {
    if (w->isHidden() == shown) w->setVisible(shown);
}

QString notAvailableYet() { return QCoreApplication::translate("TunerViewController", "not available yet"); }

}  // namespace

/// Tells when a screen reader starts or stops.
class TunerViewController::ScreenReaderObserver : public QAccessible::ActivationObserver {
public:
    explicit ScreenReaderObserver(std::function<void(bool)> changed) : m_changed(std::move(changed)) {
        QAccessible::installActivationObserver(this);
    }
    ~ScreenReaderObserver() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override { m_changed(active); }

private:
    std::function<void(bool)> m_changed;
};

TunerViewController::TunerViewController(Screens& screens, TunerPageServices services, TunerPageParts parts,
                                         QWidget* parent)
    : ViewController(parent),
      m_services(std::move(services)),
      m_screens(screens),
      m_config(m_services.config),
      m_parts(std::move(parts)) {
    setTitle(tr("Tuner"));
    setNavigationBarHidden(true);
    // The option screens the shell offers, where the parts name none.
    auto fromShell = [this](std::function<ViewController*()>& slot, TunerOptionScreen which) {
        if (slot) return;
        std::unique_ptr<ViewController> probe(m_screens.makeTunerOptionScreen(which));
        if (probe) slot = [this, which] { return m_screens.makeTunerOptionScreen(which); };
    };
    fromShell(m_parts.modeSkillChooser, TunerOptionScreen::ModeAndRange);
    fromShell(m_parts.keyTemperamentChooser, TunerOptionScreen::KeyAndTemperament);
    fromShell(m_parts.transposePicker, TunerOptionScreen::Transposition);
}

TunerViewController::~TunerViewController() = default;

// ---- building --------------------------------------------------------------------------------------------------

void TunerViewController::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::kPage);
    setPalette(pal);
    buildReadoutCard();
    buildStatsCard();
    buildDisplay();
    buildTopBar();
    buildButtons();
    buildPanels();
    // The transport tells when a take or playback starts or ends (and the lifecycle when playback runs out).
    if (m_services.transportStateChanged)
        m_services.transportStateChanged(this, [this] {
            m_panels->updateSidebarShownState(true);
            updateTransportStuff();
            updateButtons();
        });
    // With a screen reader the recorder side bar opens, so that its controls can be reached in order. The tuning
    // capture is started from the wheel only while one runs, and ends with it.
    m_screenReader = std::make_unique<ScreenReaderObserver>([this](bool active) {
        if (!active) {
            m_services.capture.stop();
            return;
        }
        m_services.sessionState.avMode.set(RecorderMode::Microphone);
        m_panels->updateSidebarShownState(false);
    });
    // The page is already on screen when it loads: show what was not hidden on purpose.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    // Option screens change settings while they are open: the page shows each change at once.
    if (m_services.viewStatesChanged)
        m_services.viewStatesChanged(this, [this] {
            if (m_visible) updateViewStates();
        });
    updateMisc();
    updateButtons();
    relayout();
}

void TunerViewController::buildTopBar() {
    m_topBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_topBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(metrics::kGrid);
    m_topLeft = new ButtonRow(ButtonRow::Direction::Row, m_topBar);
    m_topRight = new ButtonRow(ButtonRow::Direction::Row, m_topBar);

    m_temperamentButton = m_topLeft->addValue(tr("Equal"), tr("Temperament"), [this] {
        if (!m_config.shown_temp_tooltip) {
            m_config.shown_temp_tooltip.set(true);
            showTip(m_temperamentButton,
                    temperamentTip(m_config.tap_switch_temperament || !m_parts.keyTemperamentChooser, true),
                    kTipForever, TipSide::Below, kTipWidth);
            return;
        }
        if (m_config.tap_switch_temperament || !m_parts.keyTemperamentChooser)
            toggleTemperament();
        else
            presentScreen(m_parts.keyTemperamentChooser, m_temperamentButton, OptionPopover::Done::None);
    });
    m_temperamentButton->setCheckable(true);
    auto* hold = new LongPressGesture(m_temperamentButton);
    hold->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Began) return;
        if (m_config.tap_switch_temperament && m_parts.keyTemperamentChooser)
            presentScreen(m_parts.keyTemperamentChooser, m_temperamentButton, OptionPopover::Done::None);
        else
            toggleTemperament();
    };

    m_keyButton = m_topLeft->addValue(QString(), tr("Key and temperament"), [this] {
        presentScreen(m_parts.keyTemperamentChooser, m_keyButton, OptionPopover::Done::None);
    });
    if (!m_parts.keyTemperamentChooser) ButtonRow::setUnavailable(m_keyButton, notAvailableYet());

    m_modeButton = m_topRight->addValue(QString(), tr("Instrument mode and in-tune range"), [this] {
        if (auto* tip = Presentation::top(window()); tip && tip->kind() == Presentation::Kind::Tip) tip->dismiss(false);
        if (m_popover.isPresenting())
            hideChooser();
        else if (m_parts.modeSkillChooser)
            presentScreen(m_parts.modeSkillChooser, m_modeButton, OptionPopover::Done::Right);
        else
            cycleInstrumentFamily();  // wind, strings, voice, until the chooser is there
    });
    // Swipes on the mode button step the in-tune range.
    auto* swipe = new SwipeGesture(m_modeButton, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    swipe->handler = [this, swipe](Gesture& g) {
        if (g.state() == Gesture::State::Ended) skillSwiped(swipe->direction() == Qt::TopEdge);
    };
    if (!m_parts.modeSkillChooser)
        m_modeButton->setToolTip(
            tr("Instrument mode and in-tune range: click for the next instrument, swipe up or down for the range"));

    m_metronomeButton = m_topRight->addValue(QString(), tr("Metronome"), [this] { toggleMetronome(); });
    m_metronomeButton->setCheckable(true);

    row->addWidget(m_topLeft, 1);
    row->addWidget(m_topRight, 0, Qt::AlignRight | Qt::AlignTop);
}

void TunerViewController::buildReadoutCard() {
    m_readoutCard = new Card(this);
    auto* col = new QVBoxLayout(m_readoutCard);
    col->setContentsMargins(metrics::kGrid, metrics::kGrid, metrics::kGrid, metrics::kGrid);
    col->setSpacing(metrics::kGrid / 2);
    m_readout = new NoteReadout(m_readoutCard);
    col->addWidget(m_readout, 1);
    // Under the note, the halves flash on the flat or the sharp side, faster the further off; both lit in tune.
    m_offsetIndicator = new PitchOffsetIndicator(m_readoutCard);
    m_offsetIndicator->setFixedHeight(kOffsetIndicatorHeight);
    m_offsetIndicator->setIdle(true);
    col->addWidget(m_offsetIndicator);
    auto* status = new QHBoxLayout;
    status->setSpacing(metrics::kGrid * 2);
    m_referenceLabel = caption(m_readoutCard);
    m_transposeLabel = caption(m_readoutCard);
    m_transposeLabel->setToolTip(tr("Transposition"));
    m_temperamentLabel = caption(m_readoutCard);
    m_levelLabel = caption(m_readoutCard);
    m_levelLabel->setToolTip(tr("Input level"));
    status->addWidget(m_referenceLabel);
    status->addWidget(m_transposeLabel);
    status->addStretch();
    col->addLayout(status);
    auto* second = new QHBoxLayout;
    second->addWidget(m_temperamentLabel);
    second->addStretch();
    second->addWidget(m_levelLabel);
    col->addLayout(second);
    // A tap on the transposition opens its picker (or closes the screen that is open).
    auto* tap = new TapGesture(m_transposeLabel);
    tap->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        if (m_popover.isPresenting())
            hideChooser();
        else
            presentScreen(m_parts.transposePicker, m_transposeLabel, OptionPopover::Done::Right);
    };
}

void TunerViewController::buildStatsCard() {
    m_statsCard = new Card(this);
    auto* stats = new QVBoxLayout(m_statsCard);
    stats->setContentsMargins(metrics::kGrid * 2, metrics::kGrid, metrics::kGrid * 2, metrics::kGrid);
    stats->setSpacing(metrics::kGrid / 2);
    if (m_parts.statisticsBar) {
        m_statsBar = m_parts.statisticsBar(m_statsCard);
        m_statsBar->widget()->setFixedHeight(kStatsBarHeight);
        stats->addWidget(m_statsBar->widget());
    }
    // A tap on the practice time opens the statistics menu; holding it, the statistics bar's options.
    auto* statsTap = new TapGesture(m_statsCard);
    statsTap->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Ended) presentStatsChoiceMenu(m_services.timedEvents, m_statsCard);
    };
    auto* statsHold = new LongPressGesture(m_statsCard, 0.6);
    statsHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began)
            presentScreen(m_parts.statisticsBarConfig, m_statsCard, OptionPopover::Done::Right);
    };
    m_groupLabel = caption(m_statsCard);
    m_statsHint = std::make_unique<StatsHint>(m_statsCard);
    auto* group = new QHBoxLayout;
    group->addWidget(m_groupLabel);
    group->addWidget(m_statsHint->label(), 1);
    stats->addLayout(group);
    auto* times = new QHBoxLayout;
    m_timeLabel = caption(m_statsCard);
    m_timeLabel->setToolTip(tr("Practice time today"));
    m_streakLabel = caption(m_statsCard);
    m_streakLabel->setToolTip(tr("Days in a row"));
    times->addWidget(m_timeLabel);
    times->addStretch();
    times->addWidget(m_streakLabel);
    stats->addLayout(times);
    m_statusLabel = caption(m_statsCard);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->hide();  // its line is taken only while something records or plays
    stats->addWidget(m_statusLabel);
    stats->addStretch();
}

void TunerViewController::buildDisplay() {
    m_displaySlot = new QWidget(this);
    m_displaySlot->setAccessibleName(tr("Tuning display"));
    // The picture lies under everything the slot shows.
    m_video = new VideoView(m_displaySlot);
    m_video->setScale(VideoView::Scale::Fill);
    m_video->setVeil(kPictureVeil);
    m_video->hide();
    if (m_parts.targetDisplay) m_target = m_parts.targetDisplay(m_displaySlot);
    // The wheel of reference notes lies around the target.
    m_noteInput = new NoteInput(m_config, m_services.voices, m_services.clock,
                                NoteInput::patchRange(m_services.instruments.currentPatch()), kWheelSlots, this);
    m_toneWheel =
        new ToneWheel(*m_noteInput, ToneWheelOptions::reference(&m_services.sessionState.avMode), m_displaySlot);
    m_toneWheel->fadeAway();  // it shows when touched, and fades again after a while
    connect(m_toneWheel, &ToneWheel::revealedChanged, this, [this] { placeCentreLabel(); });
    if (m_parts.tunerBar) m_bar = m_parts.tunerBar(m_displaySlot);
    m_displayOffLabel = caption(m_displaySlot, tr("Tuning display off"));
    m_displayOffLabel->setAlignment(Qt::AlignCenter);
    m_centerLabel = new QLabel(m_displaySlot);
    m_centerLabel->setAlignment(Qt::AlignCenter);
    m_centerLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_centerLabel->setFont(Theme::font(FontRole::Title, kCenterTextSize));
    // Translucent through its colour: an opacity effect would render it (and the target under it) off screen on
    // every frame.
    QColor centreText = colors::kText;
    centreText.setAlphaF(float(kCenterOpacity));
    Theme::setTextColor(m_centerLabel, centreText);
}

void TunerViewController::buildButtons() {
    m_buttonArea = new QWidget(this);
    m_listen = new ListenStrip(m_config, m_services.sessionState, m_services.listen, m_services.audio,
                               m_services.voices, m_buttonArea);
    connect(m_listen, &ListenStrip::changed, this, [this] { updateButtons(); });
    m_pageButtons = new ButtonRow(ButtonRow::Direction::Column, m_buttonArea);
    m_displayButton = m_pageButtons->addIcon(Icon::Tune, tr("Display options"), [this] {
        if (m_popover.isPresenting())
            hideChooser();
        else
            presentScreen(m_parts.targetConfig, m_displayButton, OptionPopover::Done::Right);
    });
    if (!m_parts.targetConfig) ButtonRow::setUnavailable(m_displayButton, notAvailableYet());
    m_stringsButton = m_pageButtons->addIcon(Icon::TuningPeg, tr("String tuner"), [this] {
        // The page switches to the string tuner as the pages are told of the change.
        m_config.tuning_page_type.set(TuningPageType::StringTuner);
    });
    if (!m_parts.stringTuner) ButtonRow::setUnavailable(m_stringsButton, notAvailableYet());
    m_overlayButton = m_pageButtons->addIcon(Icon::Layers, tr("Document overlay"), [this] {
        m_config.doc_overlay_enabled.set(!m_config.doc_overlay_enabled);
    });
    m_overlayButton->setCheckable(true);
    m_recordButton = new Button(Icon::Record, tr("Record"), this);
    m_recordButton->setCheckable(true);
    m_recordButton->setKind(Button::Kind::Destructive);
    m_recordButton->onClick([this] { recordPressed(); });
    auto* recordSwipe = new SwipeGesture(m_recordButton, Qt::RightEdge);
    recordSwipe->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Ended) showRecordPanel();
    };
    showRecordAvailability(false);
}

void TunerViewController::showRecordAvailability(bool recording) {
    // Without the recorder's panel a take can't be started here; one started elsewhere can still be stopped.
    if (m_parts.recorderPanel || recording)
        m_recordButton->setEnabled(true);
    else
        ButtonRow::setUnavailable(m_recordButton, notAvailableYet());
}

void TunerViewController::buildPanels() {
    SidePanels::Hooks hooks;
    // A finger on the tone wheel owns its pulls.
    hooks.preventSwipe = [this] {
        for (int k = 0; k < m_noteInput->slotCount(); ++k)
            if (m_noteInput->record(k).finger != kNoFinger) return true;
        return false;
    };
    hooks.panelClosed = [this] { updateButtons(); };
    // The record button and the status follow the recorder's mode, whoever sets it.
    m_recorderModeWatch = m_services.sessionState.avMode.onChange([this] { updateTransportStuff(); });
    buildTuningPanels(this, m_config, m_services.sessionState, m_parts, m_metronomeButton, std::move(hooks),
                      m_services.recorder, m_services.transport, m_services.voices, m_panels, m_mixer,
                      /*sidebarCovers=*/true);  // as the other panels do: the reading and the ring keep their size
    if (m_parts.stringTuner) {
        m_stringTuner = m_parts.stringTuner(this);
        m_stringTuner->hide();
    }
}

// ---- layout ----------------------------------------------------------------------------------------------------

void TunerViewController::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    relayout();
}

void TunerViewController::traitsChanged(SizeClass sizeClass) {
    if (m_readout) m_readout->setCompact(sizeClass == SizeClass::Compact);
}

void TunerViewController::relayout() {
    if (!m_readout) return;
    const bool landscape = prefersLandscape(size());
    const int inset = m_panels ? m_panels->sidebarInset() : 0;
    const int innerWidth = std::max(1, width() - inset - 6 * metrics::kGrid);
    // The right-hand group keeps its natural width while it fits beside the left one; else both wrap.
    const int rightWidth = std::min(m_topRight->naturalWidth(), innerWidth / 2);
    m_topRight->setFixedWidth(rightWidth);
    const int leftWidth = std::max(1, innerWidth - rightWidth - metrics::kGrid);
    const int topHeight = std::max(m_topLeft->heightForWidth(leftWidth), m_topRight->heightForWidth(rightWidth));
    m_listen->setVertical(landscape);
    m_pageButtons->setDirection(landscape ? ButtonRow::Direction::Column : ButtonRow::Direction::Row);
    if (landscape) {
        m_pageButtons->setMinimumWidth(0);
        m_pageButtons->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_pageButtons->setFixedWidth(m_pageButtons->naturalWidth());
    }
    auto* area = m_buttonArea;
    delete area->layout();
    QBoxLayout* box = new QBoxLayout(landscape ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, area);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(metrics::kGrid);
    box->addWidget(m_listen, 0, Qt::AlignTop);
    box->addWidget(m_pageButtons, 0, Qt::AlignTop);
    box->addStretch();
    // In rows, the page's buttons are as high as they are at the width they were given (their hint is a column's).
    const int rowsHeight = m_pageButtons->hasHeightForWidth()
                               ? m_pageButtons->heightForWidth(m_pageButtons->naturalWidth())
                               : m_pageButtons->sizeHint().height();
    const int extent = landscape ? std::max(m_listen->sizeHint().width(), m_pageButtons->sizeHint().width())
                                 : std::max(m_listen->sizeHint().height(), rowsHeight);
    const bool bar = m_bar && m_config.show_tunerpage_tuner && m_config.show_tunerbar_tuner;
    m_readout->setCompact(compactTunerPage(size()));  // the card's height follows the note name's size
    m_layout = layoutTunerPage(size(), inset, topHeight, extent, m_readoutCard->sizeHint().height(), bar);
    if (m_statsBar) m_statsBar->widget()->setFixedHeight(m_layout.compact ? kCompactStatsBarHeight : kStatsBarHeight);
    m_topBar->setGeometry(m_layout.topBar);
    m_readoutCard->setGeometry(m_layout.readout);
    placeStatsCard();
    m_displaySlot->setGeometry(m_layout.display);
    m_video->setGeometry(m_displaySlot->rect());
    m_video->lower();
    // The wheel of reference notes lies over the target, its circle on the target's; the target shows through its
    // middle, and all of it once the wheel has faded.
    const bool wheelOn = wheelShown();
    m_toneWheel->setGeometry(m_displaySlot->rect());
    m_toneWheel->setVisible(wheelOn);
    if (m_target)
        m_target->widget()->setGeometry(wheelOn ? m_toneWheel->wheelRect() : centredSquare(m_displaySlot->rect()));
    if (m_bar) m_bar->widget()->setGeometry(m_displaySlot->rect());
    m_toneWheel->raise();
    m_displayOffLabel->setGeometry(m_displaySlot->rect());
    placeCentreLabel();
    m_buttonArea->setGeometry(m_layout.buttons);
    m_recordButton->setGeometry(m_layout.record);
    if (m_stringTuner) {
        // Within the panel handles at the edges, like the page's own parts; its own button leads back.
        m_stringTuner->setGeometry(m_layout.topBar.left(), m_layout.topBar.top(), m_layout.topBar.width(),
                                   height() - m_layout.topBar.top());
    }
    if (m_panels) m_panels->handle(Qt::TopEdge)->raise();
}

void TunerViewController::placeCentreLabel() {
    // Between the face in the middle of the target and the target's rim, where nothing else is drawn; only as
    // large as its text, so that it repaints little. While the wheel of notes shows, its ring covers the rim:
    // the text keeps inside the ring's hole, between it and the face.
    const QRect face = m_target ? m_target->widget()->geometry() : centredSquare(m_displaySlot->rect());
    const int side = std::min(face.width(), face.height());
    const bool inHole = wheelShown() && m_toneWheel->isRevealed();
    const double outer =
        inHole ? double(wheel::kCentreRatio) * m_toneWheel->wheelRect().width() / side : kRimBelowCentre;
    const int room = int(side * (outer - kFaceBelowCentre));
    int textSize = std::clamp(int(side * 0.07), int(metrics::kCaptionSize), kCenterTextSize);
    if (inHole) textSize = std::clamp(room / 2, int(metrics::kCaptionSize), textSize);
    m_centerLabel->setFont(Theme::font(FontRole::Title, textSize));
    const QSize centre(std::min(face.width(), 8 * textSize), std::min(2 * textSize, std::max(room, textSize)));
    // Below the face while the ring bends up (sharp), above it while it bends down (flat): never under the ring
    // or its sign.
    // In the hole the text stands nearer the face, where the round hole is widest.
    const int away =
        int(side * (inHole ? kFaceBelowCentre + 0.4 * (outer - kFaceBelowCentre) : (outer + kFaceBelowCentre) / 2));
    const QPoint half(centre.width() / 2, centre.height() / 2);
    m_centerBelow = QRect(face.center() + QPoint(0, away) - half, centre);
    m_centerAbove = QRect(face.center() - QPoint(0, away) - half, centre);
    m_centerLabel->setGeometry(m_centerAboveShown ? m_centerAbove : m_centerBelow);
    m_centerLabel->raise();
}

// ---- life cycle ------------------------------------------------------------------------------------------------

void TunerViewController::viewWillAppear() {
    m_visible = true;
    m_panels->updateSidebarShownState(false);
    if (m_config.tuning_page_type == TuningPageType::StringTuner && m_stringTuner && !isStringTunerShown())
        showStringTuner();
    else if (m_config.tuning_page_type == TuningPageType::Target && isStringTunerShown())
        showTargetTuner();
    else
        activateStuff();
}

void TunerViewController::showStringTuner() {
    if (!m_stringTuner) return;
    deactivateStuff();
    m_stringTuner->show();
    m_stringTuner->raise();
    showOwnParts(false);  // the string tuner is see-through, and the keyboard must not reach what lies under it
    for (Qt::Edge e : {Qt::TopEdge, Qt::LeftEdge, Qt::RightEdge})
        m_panels->handle(e)->raise();
}

void TunerViewController::showTargetTuner() {
    if (m_stringTuner) m_stringTuner->hide();
    showOwnParts(true);
    activateStuff();
}

void TunerViewController::showOwnParts(bool shown) {
    for (QWidget* w : {m_topBar, m_readoutCard, m_displaySlot, m_buttonArea, static_cast<QWidget*>(m_recordButton)})
        w->setVisible(shown);
    placeStatsCard();
}

void TunerViewController::placeStatsCard() {
    m_statsCard->setGeometry(statsCardRect());
    // With the percentage and the practice time both switched off the card would be an empty box: it goes, and
    // comes back for a take's status line.
    const bool content =
        (m_statsBar && m_config.show_percent_intune) || m_config.show_time_streaks || !m_statusLabel->isHidden();
    setShown(m_statsCard, !isStringTunerShown() && statisticsFit() && content);
}

QRect TunerViewController::statsCardRect() const {
    // Without its bar the card holds a line or two: it is as tall as they are (a touch target at least), at the
    // top of its place, rather than an empty box.
    QRect card = m_layout.stats;
    if (m_statsBar && m_config.show_percent_intune) return card;
    const QLayout* content = m_statsCard->layout();
    const int tall =
        content->hasHeightForWidth() ? content->totalHeightForWidth(card.width()) : content->totalSizeHint().height();
    card.setHeight(std::min(card.height(), std::max(int(metrics::kTouch), tall)));
    return card;
}

bool TunerViewController::statisticsFit() const {
    return m_layout.stats.height() >= 2 * metrics::kTouch && m_layout.stats.width() > 0;
}

bool TunerViewController::isStringTunerShown() const { return m_stringTuner && !m_stringTuner->isHidden(); }

void TunerViewController::viewDidAppear() {
    m_visible = true;
    activateStuff();  // a second time replaces the poll timer, nothing more
    m_panels->scheduleHints();
    m_tipTimer = uiScheduler().callAfter(kTipDelay, [this] { showModeTipIfNecessary(); });
}

void TunerViewController::viewWillDisappear() {
    m_panels->hideAll();
    m_popover.hide(false);
    m_recordPopup = false;
    deactivateStuff();
    // The camera goes back as the page goes; a video take keeps it running for itself.
    if (m_cameraShown) {
        if (CameraControl* camera = m_services.recorder.camera()) camera->stop();
        m_cameraShown = false;
    }
    m_video->clear();
    m_video->hide();
    m_visible = false;
    m_tipTimer.reset();
}

void TunerViewController::activateStuff() {
    relayout();
    if (isStringTunerShown()) return;  // the string tuner listens for itself
    if (!m_inBackground) startPolling();
    updateMisc();
    setupThresholds();
    // The sounds page's string tuner may have set the detector up for itself.
    m_services.tuning.applyFamilySettings();
    updateTransportStuff();
    updateButtons();
}

void TunerViewController::setInBackground(bool background) {
    m_inBackground = background;
    if (background) {
        m_poll.reset();
        m_noteWatch.reset();
    } else if (m_visible && !isStringTunerShown() && !m_poll.active())
        startPolling();
}

void TunerViewController::startPolling() {
    m_poll = uiScheduler().callEvery(kPollInterval, [this] { updateNoteDisplay(); });
    m_notesNamedSeen = m_services.tuner.notesNamed();
    m_noteWatch = uiScheduler().callEvery(kNoteWatchInterval, [this] {
        if (m_services.tuner.notesNamed() != m_notesNamedSeen) updateNoteDisplay();
    });
}

void TunerViewController::deactivateStuff() {
    m_poll.reset();
    m_noteWatch.reset();
    m_toneWheel->cancelTouches();
    // Sustained notes are a drone to tune against on the other pages, as the sounds page leaves them: they sound
    // on until released.
    if (!m_services.voices.isSustained()) m_services.voices.stopAllNotes();
    for (TunerDisplayFeed* d : {m_target.get(), m_bar.get()})
        if (d) d->setIdle(true);
}

void TunerViewController::setupThresholds() {
    for (TunerDisplayFeed* d : {m_target.get(), m_bar.get()})
        if (d) d->setupCentThresholds(m_config, m_config.damp_mode);
}

bool TunerViewController::wheelShown() const {
    return m_config.show_tuner_wheel && m_config.show_tunerpage_tuner && !m_config.show_tunerbar_tuner;
}

TunerDisplayFeed* TunerViewController::shownDisplay() const {
    if (!m_config.show_tunerpage_tuner) return nullptr;
    return m_config.show_tunerbar_tuner ? m_bar.get() : m_target.get();
}

// ---- the poll step ---------------------------------------------------------------------------------------------

void TunerViewController::updateNoteDisplay() {
    const QuilAudio::AudioTuner& tuner = m_services.tuner;
    m_notesNamedSeen = tuner.notesNamed();  // before the state: a note named meanwhile is looked at again
    const QuilAudio::TunerState state = tuner.state();
    const NoteReadingSettings settings = noteReadingSettings(m_config, m_services.sessionState);
    const QuilAudio::QuilUtility& theory = m_services.theory;
    const NoteReading r = readNote(state, settings, &theory);

    if (std::lround(m_keyNote) != std::lround(m_config.key_note)) {
        m_keyNote = m_config.key_note;
        updateButtons();
    }

    const float magnitude = displayMagnitude(state.level, m_config);

    // Store first, then draw: the displays see this step's reading.
    m_reading = r;
    m_readout->setReading(r);
    if (m_config.show_delta_interval) {
        const int count = tuner.noteHistoryCount();
        QuilAudio::NoteHistoryEntry previous, latest;
        const bool hasPrevious = count >= 2 && tuner.getNoteHistoryEntry(count - 2, previous);
        const bool hasLatest = count >= 1 && tuner.getNoteHistoryEntry(count - 1, latest);
        m_readout->setInterval(
            readInterval(hasPrevious ? &previous : nullptr, hasLatest ? &latest : nullptr, settings, &theory));
    }
    if (r.hasNote && r.steady) m_toneWheel->setLastStableNote(float(r.stableNote));
    m_toneWheel->setDetectedNote(wheelShown() && r.hasNote && r.sounding, r.wheelDegrees, r.inTune);
    if (TunerDisplayFeed* d = shownDisplay()) {
        d->show(r, state, magnitude);
        d->setIdle(!r.sounding);
    }
    if (m_statsBar && r.steady) m_statsBar->show(r, state, magnitude);
    m_offsetIndicator->setIdle(!(r.sounding && r.steady));
    if (r.steady) m_offsetIndicator->setOffsetCents(float(r.cents));
    m_offsetIndicator->refresh();
    const double groupSeconds = double(state.tuneGroupSamples) / state.analysisRate;
    if (r.steady) m_groupLabel->setText(groupSeconds > kStatsShownAfter ? groupSecondsText(groupSeconds) : QString());
    m_statsHint->follow(r.steady, groupSeconds);

    // The middle of the target: the level, or the cents while they are worth reading; nothing over a picture.
    const bool overPicture = m_video->isVisible() && (m_video->showsCamera() || m_video->showsMovie());
    const bool targetShown = m_target && m_config.show_tunerpage_tuner && !m_config.show_tunerbar_tuner && !overPicture;
    // Well in tune, the target's face fills it and smiles below the middle, with no sign: the text goes to its
    // forehead.
    const bool above = r.cents < 0 || (r.sounding && r.inTune && r.withinSmile);
    if (r.steady && above != m_centerAboveShown) {
        m_centerAboveShown = above;
        m_centerLabel->setGeometry(m_centerAboveShown ? m_centerAbove : m_centerBelow);
    }
    if (targetShown && m_config.show_target_volume_center) {
        m_centerLabel->setText(levelText(state.level / kLevelFullScale, m_config.measurement_mode));
        setShown(m_centerLabel, true);
    } else if (targetShown && m_config.show_cents_display && r.hasNote && !(r.inTune && r.withinSmile) &&
               !r.beyondRange) {
        m_centerLabel->setText(centsText(r.cents, r.tenths));
        setShown(m_centerLabel, r.sounding);
    } else {
        setShown(m_centerLabel, false);
    }
    if (m_levelLabel->isVisibleTo(this))
        m_levelLabel->setText(levelText(state.level / kLevelFullScale, m_config.measurement_mode));
    if (m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo())
        m_statusLabel->setText(recordingStatus());
    // A take started or ended elsewhere (a desktop action, the companion) shows on the record button.
    const bool recording = m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo();
    if (recording != m_recordButton->isChecked()) updateTransportStuff();

    const double tempo = m_services.engine.metronome().requestedTempo();
    if (std::abs(tempo - m_lastTempo) > 0.01) updateMetronomeView();
    // An exercise playing along the clicks may change the key as it goes: the key button follows.
    if (m_services.engine.droneSequenceActive.load() && m_services.metronomeRunning() &&
        m_services.drones.updateKeyFromCurrentSequence())
        updateButtons();

    const double now = uiScheduler().now();
    if (m_config.show_time_streaks && now > m_lastTimeLabels + kTimeLabelsInterval) {
        m_lastTimeLabels = now;
        updateSessionTimeLabels();
    }
}

void TunerViewController::updateSessionTimeLabels() {
    PracticeSession& session = m_services.session;
    session.checkUsageGoals();
    m_timeLabel->setText(practiceTimeText(session.currentDayElapsed()));
    m_streakLabel->setText(streakText(session.currentStreakDays()));
}

void TunerViewController::updateMisc() {
    NoteReadout::Options o;
    o.showName = m_config.show_notename_display;
    o.showCents = m_config.show_cents_display;
    o.showInterval = m_config.show_delta_interval;
    m_readout->setOptions(o);
    for (TunerDisplayFeed* d : {m_target.get(), m_bar.get()})
        if (d) d->updateOptions(m_config);
    setupThresholds();
    const bool targetShown = m_target && m_config.show_tunerpage_tuner && !m_config.show_tunerbar_tuner;
    const bool barShown = m_bar && m_config.show_tunerpage_tuner && m_config.show_tunerbar_tuner;
    if (m_target) m_target->widget()->setVisible(targetShown);
    if (m_bar) m_bar->widget()->setVisible(barShown);
    // Only a display the user switched off says so; a missing one leaves its place empty.
    m_displayOffLabel->setVisible(!m_config.show_tunerpage_tuner && !m_config.doc_overlay_enabled);
    // With the level in the display's centre, the display shows it instead.
    m_levelLabel->setVisible(m_config.show_target_volume && !m_config.show_target_volume_center);
    m_groupLabel->setVisible(m_config.show_percent_intune);
    m_statsHint->setAllowed(m_config.show_percent_intune);
    if (m_statsBar) m_statsBar->widget()->setVisible(m_config.show_percent_intune);
    m_timeLabel->setVisible(m_config.show_time_streaks);
    m_streakLabel->setVisible(m_config.show_time_streaks);
    relayout();
}

// ---- buttons ---------------------------------------------------------------------------------------------------

void TunerViewController::updateButtons() {
    const InstrumentFamily family = m_config.damp_mode;
    const ModeTitle mode = modeTitle(family, m_config.skillFor(family));
    m_modeButton->setText(mode.title);
    m_modeButton->setAccessibleDescription(mode.accessibleValue);

    const QuilAudio::QuilUtility& theory = m_services.theory;
    const bool custom = m_config.use_custom_temperament;
    const QString shortName = QString::fromStdString(theory.getTemperamentShortName());
    m_temperamentButton->setChecked(custom);
    m_temperamentButton->setText(custom && !shortName.isEmpty() ? shortName : tr("Equal"));
    m_temperamentButton->setAccessibleDescription(temperamentAccessibleValue(custom, shortName));

    updateMetronomeView();

    // With no temperament chosen yet the notes stay equal, and the label says so.
    const QString fullName = QString::fromStdString(theory.getTemperament());
    const StatusText temperament = temperamentText(custom && !fullName.isEmpty(), fullName);
    m_temperamentLabel->setText(temperament.text);
    setWarning(m_temperamentLabel, temperament.warning);
    const QString key = keyText(m_config.key_note, m_config.transposenote, m_config.key_note_sharp);
    const StatusText reference = referenceText(m_config.reference_freq);
    m_referenceLabel->setText(reference.text);
    setWarning(m_referenceLabel, reference.warning);
    m_keyButton->setText(referenceKeyTitle(m_config.reference_freq, key));
    const StatusText transpose = transposeText(m_config.transposenote, m_config.notation_type);
    m_transposeLabel->setText(transpose.text);
    setWarning(m_transposeLabel, transpose.warning);

    m_overlayButton->setVisible(m_config.doc_overlay_button_shown);
    m_overlayButton->setChecked(m_config.doc_overlay_enabled);
    m_listen->refresh();
    m_timeLabel->setVisible(m_config.show_time_streaks);
    m_streakLabel->setVisible(m_config.show_time_streaks);
}

void TunerViewController::updateMetronomeView() {
    const QuilAudio::Metronome& metronome = m_services.engine.metronome();
    m_metronomeButton->setChecked(m_services.engine.metronomeRunning.load());
    m_metronomeButton->setText(QStringLiteral("♩ ") + tempoTitle(metronome.requestedTempo(), metronome.tempoScale()));
    m_lastTempo = metronome.requestedTempo();
}

void TunerViewController::setStatus(const QString& text) {
    m_statusLabel->setText(text);
    setShown(m_statusLabel, !text.isEmpty());
    placeStatsCard();  // a card without its bar grows by the status's lines
}

QString TunerViewController::recordingStatus() const {
    // A take of the tone generator's output records what the program plays, not the microphone.
    const bool internal = m_services.engine.recordInstrumentOutput.load();
    return recordingText(m_services.recorder.isRecordingVideo(), internal, m_services.recorder.getRecordedDuration());
}

void TunerViewController::pictureLayout(bool picture) {
    // Over a picture the target is see-through and takes no touches, and the text in its middle goes.
    if (m_target) {
        setOpacity(m_target->widget(), picture ? kTargetOverPicture : 1.0);
        m_target->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, picture);
    }
    if (picture) m_centerLabel->hide();
}

void TunerViewController::setupVideoBackground() {
    if (!m_visible) return;
    CameraControl* camera = m_services.recorder.camera();
    VideoBackgroundFacts facts;
    facts.recordingVideo = m_services.recorder.isRecordingVideo();
    facts.playingVideo = m_services.transport.isPlayingVideo();
    facts.videoLoaded = m_services.transport.isVideoLoaded();
    facts.recordingAudio = m_services.recorder.isRecordingAudio();
    facts.videoMode = m_services.sessionState.avMode == RecorderMode::Video;
    facts.recordPopover = m_recordPopup;
    facts.cameraShown = m_cameraShown;
    if (const auto picture = m_video->showBackground(facts, camera, m_cameraShown, m_services.transport)) {
        pictureLayout(*picture);
        if (!*picture) updateMisc();
    }
}

void TunerViewController::updateTransportStuff() {
    if (!m_visible) return;
    const bool playing = m_services.transport.isPlayingAudio();
    const bool recording = m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo();
    m_recordButton->setChecked(recording);
    m_recordButton->setIcon(recording ? Icon::Stop : Icon::Record);
    m_recordButton->setToolTipAndName(recording             ? tr("Stop recording")
                                      : m_parts.recordPanel ? tr("Record (swipe right: the record panel)")
                                                            : tr("Record"));
    // The open side bar has the record button of its own.
    if (m_topBar->isVisible()) m_recordButton->setVisible(!m_panels || !m_panels->sidebarOpen());
    showRecordAvailability(recording);
    if (playing) {
        // Named after the loaded take; without one the label keeps what it says.
        if (const auto& loaded = m_services.transport.currentLoadedFilename())
            setStatus(playingText(false, QString::fromStdString(loaded->string())));
    } else if (recording) {
        setStatus(recordingStatus());
    } else {
        setStatus({});
    }
    setupVideoBackground();
}

void TunerViewController::updateViewStates() {
    updateMisc();
    updateButtons();
    // The recorder's mode may have changed (video or not), or a camera come or gone.
    setupVideoBackground();
    // The tuner type may change while the page is shown (its button, the string tuner's button back to the target,
    // the menus). Switched last: the string tuner and the edge handles lie over what the page laid out.
    if (m_visible && m_config.tuning_page_type == TuningPageType::StringTuner && m_stringTuner && !isStringTunerShown())
        showStringTuner();
    else if (m_visible && m_config.tuning_page_type == TuningPageType::Target && isStringTunerShown())
        showTargetTuner();
}

void TunerViewController::toggleTemperament() {
    m_config.use_custom_temperament.set(!m_config.use_custom_temperament);
    updateButtons();
}

void TunerViewController::skillSwiped(bool upwards) {
    const InstrumentFamily family = m_config.damp_mode;
    const SkillLevel skill = panels::skillAfterSwipe(m_config.skillFor(family), upwards);
    m_config.setSkillFor(family, skill);
    // Both displays take the new thresholds, shown or not.
    setupThresholds();
    updateButtons();
}

void TunerViewController::cycleInstrumentFamily() {
    const auto family = InstrumentFamily((int(m_config.damp_mode.get()) + 1) % kInstrumentFamilyCount);
    m_config.damp_mode.set(family);
    setupThresholds();
    updateButtons();
}

void TunerViewController::toggleMetronome() {
    // The first press also tells of the metronome's panel; it still starts or stops the metronome, which is what
    // the user pressed for.
    m_services.setMetronomeEnabled(!m_services.engine.metronomeRunning.load());
    updateButtons();
    if (!m_config.shown_met_tooltip) {
        m_config.shown_met_tooltip.set(true);
        showTip(m_metronomeButton, metronomePanelTip(), kTipForever, TipSide::Below, kTipWidth);
    }
}

void TunerViewController::recordPressed() {
    if (m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo()) {
        m_services.recorder.stopRecording();
    } else if (m_parts.recorderPanel) {
        if (m_services.sessionState.lastAvMode == RecorderMode::Closed) m_services.transport.stopPlaying();
        m_panels->openSidebar();
    }
    updateTransportStuff();
}

void TunerViewController::showRecordPanel() {
    if (!m_parts.recordPanel) return;
    // Whatever the page shows gives way at once.
    m_popover.hide(false);
    m_recordPopup = true;
    presentRecordPanel(m_popover, m_parts.recordPanel(), m_recordButton, [this] {
        m_recordPopup = false;
        updateTransportStuff();
    });
    setupVideoBackground();
}

// ---- tips and screens ------------------------------------------------------------------------------------------

void TunerViewController::showTip(QWidget* anchor, const QString& text, double seconds, TipSide side, int width) {
    const PopoverArrow arrows = side == TipSide::Below  ? PopoverArrow::Up
                                : side == TipSide::Left ? PopoverArrow::Right
                                                        : PopoverArrow::Left;
    // The reading stays in view: a tip keeps off the display that shows it, the ring or the bar.
    QWidget* display = m_displaySlot;
    if (m_bar && m_bar->widget()->isVisible())
        display = m_bar->widget();
    else if (m_target && m_target->widget()->isVisible())
        display = m_target->widget();
    Presentation::tip(text, anchor, seconds, arrows, width, display);
}

void TunerViewController::showModeTipIfNecessary() {
    if (!m_visible || !isVisible()) return;
    // A first-use tip doesn't talk over an alert or an open screen: it comes a while after they are closed.
    const auto shown = Presentation::stackOf(window());
    if (std::any_of(shown.begin(), shown.end(),
                    [](const Presentation* p) { return p->kind() != Presentation::Kind::Tip; })) {
        m_tipTimer = uiScheduler().callAfter(kTipDelay, [this] { showModeTipIfNecessary(); });
        return;
    }
    if (!m_config.shown_mode_tooltip) {
        m_config.shown_mode_tooltip.set(true);
        showTip(m_modeButton,
                QStringLiteral("🤔\n") +
                    tr("This button allows for selection of the instrument mode, in-tune range, and damping. Choose "
                       "the setting that best represents the instrument you are tuning. \n\nYou can select the "
                       "transposition by tapping the text area nearby.") +
                    QStringLiteral("\n👉"),
                kModeTipSeconds, TipSide::Left, kModeTipWidth);
    } else if (!m_config.shown_tunertype_tooltip && m_stringsButton->isEnabled()) {
        m_config.shown_tunertype_tooltip.set(true);
        showTip(m_stringsButton, tr("Switch between the string tuner and target tuner with this button."),
                kTunerTypeTipSeconds, TipSide::Right, kTipWidth);
    }
}

void TunerViewController::presentScreen(const std::function<ViewController*()>& make, QWidget* anchor,
                                        OptionPopover::Done done) {
    if (!make) return;
    ViewController* screen = make();
    if (!screen) return;
    connect(screen, &QObject::destroyed, this, [this] {
        if (m_visible) updateViewStates();
    });
    m_popover.present(screen, {anchor, {}, done, PopoverArrow::Any, {}, {}});
}

}  // namespace ov::ui
