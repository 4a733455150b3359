#include "ui/analysis/AnalysisPage.h"

#include "app/media/CameraControl.h"
#include "app/media/VideoBackgroundRule.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "ui/common/VideoView.h"

#include "app/InstrumentLoader.h"
#include "app/SessionState.h"
#include "app/transport/PlotTransport.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/plots/IntervalTrainer.h"
#include "ui/common/ButtonRow.h"
#include "ui/common/ListenStrip.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteInput.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PageContext.h"
#include "ui/common/PanelHooks.h"
#include "ui/common/SidePanels.h"
#include "ui/common/StatsHint.h"
#include "ui/common/StatusTexts.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

constexpr int kGrid = metrics::kGrid;
constexpr int kWheelSlots = 3;
constexpr double kTimeLabelsInterval = 0.5;
constexpr int kHeaderRegular = 200, kHeaderCompact = 112;
/// The smallest target that still reads from a music stand, with the tone wheel's hint line under it: a compact
/// window gives its header this much, and a column beside the plot lets the read-out give way to it.
constexpr int kTargetReadable = 144, kWheelHint = 24;
constexpr double kPulseFrom = 1.0, kPulseTo = 1.3, kPulseSeconds = 0.5;

QLabel* caption(QWidget* parent, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(l, colors::kCaption);
    return l;
}

void setShown(QWidget* w, bool shown) {
    if (w && w->isHidden() == shown) w->setVisible(shown);
}

QString notAvailableYet() { return QCoreApplication::translate("AnalysisPage", "not available yet"); }

}  // namespace

AnalysisPage::AnalysisPage(const PageContext&, AnalysisServices services, AnalysisPageParts parts, QWidget* parent)
    : ViewController(parent), m_services(std::move(services)), m_config(m_services.config), m_parts(std::move(parts)) {
    setTitle(tr("Analysis"));
    setNavigationBarHidden(true);
}

AnalysisPage::~AnalysisPage() = default;

// ---- building --------------------------------------------------------------------------------------------------

void AnalysisPage::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::kPage);
    setPalette(pal);
    buildHeader();
    buildTopBar();
    buildPlots();
    buildPanels();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    setActivePlotType(m_config.active_plot);
    updateMisc();
    updateButtons();
    relayout();
}

void AnalysisPage::buildTopBar() {
    m_topLeft = new ButtonRow(ButtonRow::Direction::Row, this);
    m_topRight = new ButtonRow(ButtonRow::Direction::Row, this);
    m_temperamentButton = m_topLeft->addValue(tr("Equal"), tr("Temperament: a tap switches, a hold chooses"), [this] {
        // The first press only tells what the button does.
        if (!m_config.shown_temp_tooltip) {
            m_config.shown_temp_tooltip.set(true);
            m_temperamentButton->setChecked(m_config.use_custom_temperament);
            showTip(m_temperamentButton,
                    temperamentTip(m_config.tap_switch_temperament || !m_parts.keyTemperamentChooser, true));
            return;
        }
        if (m_config.tap_switch_temperament || !m_parts.keyTemperamentChooser) {
            if (m_services.toggleTemperament) m_services.toggleTemperament();
            updateButtons();
        } else {
            presentScreen(m_parts.keyTemperamentChooser, m_temperamentButton);
        }
    });
    m_temperamentButton->setCheckable(true);
    auto* hold = new LongPressGesture(m_temperamentButton);
    hold->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Began) return;
        if (m_config.tap_switch_temperament && m_parts.keyTemperamentChooser)
            presentScreen(m_parts.keyTemperamentChooser, m_temperamentButton);
        else if (m_services.toggleTemperament) {
            m_services.toggleTemperament();
            updateButtons();
        }
    };
    m_keyButton = m_topLeft->addValue(QString(), tr("Reference and transposition"),
                                      [this] { presentScreen(m_parts.transposePicker, m_keyButton); });
    // The transposition stands beside the reference, each in the warning colour while it is not the usual one.
    m_transposeButton = m_topLeft->addValue(QString(), tr("Transposition"),
                                            [this] { presentScreen(m_parts.transposePicker, m_transposeButton); });
    if (!m_parts.transposePicker) {
        ButtonRow::setUnavailable(m_keyButton, notAvailableYet());
        ButtonRow::setUnavailable(m_transposeButton, notAvailableYet());
    }
    m_modeButton = m_topLeft->addValue(QString(), tr("Instrument and skill (right click: next family)"),
                                       [this] { presentScreen(m_parts.modeSkillChooser, m_modeButton); });
    auto* modeHold = new LongPressGesture(m_modeButton);
    modeHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) cycleInstrumentFamily();
    };
    auto* modeSwipe = new SwipeGesture(m_modeButton, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    modeSwipe->handler = [this, modeSwipe](Gesture& g) {
        if (g.state() == Gesture::State::Ended) skillSwiped(modeSwipe->direction() == Qt::TopEdge);
    };

    m_listen = new ListenStrip(m_config, m_services.sessionState, m_services.listen, m_services.audio,
                               m_services.voices, m_topRight);
    m_listen->setVertical(false);
    connect(m_listen, &ListenStrip::changed, this, [this] { updateButtons(); });
    m_topRight->addWidget(m_listen);
    m_metronomeButton =
        m_topRight->addValue(QString(), tr("Metronome (pull down for its panel)"), [this] { toggleMetronome(); });
    m_metronomeButton->setCheckable(true);
    m_recordButton =
        new Button(Icon::Record, tr("Record (opens the recorder; swipe right: the record panel)"), m_topRight);
    m_recordButton->setCheckable(true);
    m_recordButton->setKind(Button::Kind::Destructive);
    m_recordButton->onClick([this] { recordPressed(); });
    auto* recordSwipe = new SwipeGesture(m_recordButton, Qt::RightEdge);
    recordSwipe->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Ended) showRecordPanel();
    };
    m_topRight->addWidget(m_recordButton);
    if (!m_parts.recorderPanel) ButtonRow::setUnavailable(m_recordButton, notAvailableYet());
    m_overlayButton = m_topRight->addIcon(Icon::Layers, tr("Document overlay"),
                                          [this] { m_config.doc_overlay_enabled.set(!m_config.doc_overlay_enabled); });
    m_overlayButton->setCheckable(true);
}

void AnalysisPage::buildHeader() {
    m_header = new QWidget(this);
    m_readout = new NoteReadout(m_header);
    m_readout->setOptions({true, true, false, true});
    m_readout->setToolTip(tr("Press to hear the note; hold to keep it sounding"));
    m_readout->installEventFilter(this);

    m_levelLabel = new QLabel(m_header);
    m_levelLabel->setFont(Theme::font(FontRole::Body, 17));
    Theme::setTextColor(m_levelLabel, colors::kText);
    m_levelLabel->setToolTip(tr("Click to start or stop a loudness average"));
    m_levelLabel->installEventFilter(this);
    m_levelLabel->setAccessibleName(tr("Level"));

    m_statsSlot = new QWidget(m_header);
    if (m_parts.statisticsBar) {
        m_statsBar = m_parts.statisticsBar(m_statsSlot);
        m_statsBar->widget()->setToolTip(tr("Share of the notes in tune (hold: its options)"));
        m_statsBar->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, false);  // it answers taps and holds
        auto* hold = new LongPressGesture(m_statsBar->widget(), 0.5);
        hold->handler = [this](Gesture& g) {
            if (g.state() == Gesture::State::Began) presentScreen(m_parts.statisticsBarConfig, m_statsSlot);
        };
        // A tap on the bar opens the statistics menu, as the hint on it says.
        auto* tap = new TapGesture(m_statsBar->widget());
        tap->handler = [this](Gesture& g) {
            if (g.state() == Gesture::State::Ended && m_services.showStatsChoices)
                m_services.showStatsChoices(m_statsBar->widget());
        };
        m_statsHint = std::make_unique<StatsHint>(m_statsSlot);
    }
    m_timeLabel = caption(m_header);
    m_timeLabel->setToolTip(tr("Practice time today and days in a row (click: the diary's menu)"));
    m_timeLabel->installEventFilter(this);
    m_statusLabel = caption(m_header);
    m_noiseButton = new Button(tr("Noise filter"), m_header);
    m_noiseButton->setCheckable(true);
    m_noiseButton->setToolTipAndName(tr("Noise filter: measures the background, then filters it out"));
    m_noiseButton->onClick([this] { setNoiseFilter(m_noiseButton->isChecked()); });
    m_displayButton = new Button(Icon::Tune, tr("Tuning display options"), m_header);
    m_displayButton->onClick([this] { presentScreen(m_parts.targetConfig, m_displayButton); });
    if (!m_parts.targetConfig) ButtonRow::setUnavailable(m_displayButton, notAvailableYet());

    m_displaySlot = new QWidget(m_header);
    m_displaySlot->setAccessibleName(tr("Tuning display"));
    // The camera's or the movie's picture, fitted, in place of the display while it shows.
    m_video = new VideoView(m_displaySlot);
    m_video->setScale(VideoView::Scale::Fit);
    m_video->hide();
    if (m_parts.targetDisplay) m_target = m_parts.targetDisplay(m_displaySlot);
    m_noteInput = new NoteInput(m_config, m_services.voices, m_services.clock,
                                NoteInput::patchRange(m_services.instruments.currentPatch()), kWheelSlots, this);
    m_toneWheel =
        new ToneWheel(*m_noteInput, ToneWheelOptions::reference(&m_services.sessionState.avMode), m_displaySlot);
    m_toneWheel->fadeAway();
    // The wheel fades in over the target when it is played, and away again after a while.
    m_toneWheel->raise();
    if (m_parts.tunerBar) m_bar = m_parts.tunerBar(m_displaySlot);
}

void AnalysisPage::buildPlots() {
    AnalysisPlots::Hooks hooks;
    hooks.choose = [this](PlotType type) { setActivePlotType(type); };
    hooks.optionsChanged = [this] { updateButtons(); };
    hooks.expandedChanged = [this](bool expanded) { plotExpanded(expanded); };
    hooks.transportChanged = [this] { updateTransportStuff(); };
    hooks.relayout = [this] { relayout(); };
    m_plots = new AnalysisPlots(m_services, m_parts, m_toneWheel->player(), this, std::move(hooks));
}

void AnalysisPage::buildPanels() {
    SidePanels::Hooks hooks;
    // A finger on the tone wheel or on the trainer's cells owns its pulls.
    hooks.preventSwipe = [this] {
        for (int k = 0; k < m_noteInput->slotCount(); ++k)
            if (m_noteInput->record(k).finger != kNoFinger) return true;
        return m_plots->trainer()->shouldPreventDrag();
    };
    hooks.panelClosed = [this] { updateButtons(); };
    hooks.layoutChanged = [this] { relayout(); };
    // The transport row follows the recorder's mode, whoever sets it.
    m_recorderModeWatch = m_services.sessionState.avMode.onChange([this] { updateTransportStuff(); });
    buildTuningPanels(this, m_config, m_services.sessionState, m_parts, m_metronomeButton, std::move(hooks),
                      m_services.recorder, m_services.transport, m_services.voices, m_panels, m_mixer);
}

// ---- layout ----------------------------------------------------------------------------------------------------

void AnalysisPage::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    relayout();
}

void AnalysisPage::traitsChanged(SizeClass sizeClass) {
    m_compact = sizeClass == SizeClass::Compact;
    if (m_readout) m_readout->setCompact(m_compact);
    updateMisc();
}

/// How the page is laid out at its present size: the area inside the margins (beside the recorder's side bar
/// when it pushes the page aside), and which arrangement that area takes.
struct AnalysisPage::PageLayout {
    QRect page;
    bool compact = false;        ///< the width beside the side bar, or the height, of a compact window
    bool narrow = false;         ///< taller than wide: the plot's switches go in a row of their own
    bool side = false;           ///< a low window: the read-out stands in a column beside the plot
    bool readoutHidden = false;  ///< a low window with the side bar open: the plot takes the read-out's column
    int body = 0;                ///< top of what lies under the top buttons
};

/// Where the read-out's parts went.
struct AnalysisPage::HeaderLayout {
    QRect header;      ///< in the page
    QRect display;     ///< the tuning display, in the header
    QRect readout;     ///< the rest in the header
    QRect line;        ///< level, statistics, practice time and noise filter
    int statusTop;     ///< the transport's status under them
    bool stacked;      ///< the noise filter under the level, with the display button beside it
    bool buttonUnder;  ///< the display button under the read-out's right end, not beside its name
};

namespace {
constexpr int kLineHeight = 32;          ///< the line under the read-out
constexpr int kStatusHeight = 20;        ///< "Recording From Mic [0:12]", "Playing: History"
constexpr int kLowestWithReadout = 540;  ///< px: a lower window beside the open side bar hides the read-out
}  // namespace

void AnalysisPage::relayout() {
    if (!m_readout || !m_panels || !m_plots) return;
    PageLayout l;
    const int inset = m_panels->sidebarInset();
    l.page = rect().adjusted(inset + 2 * kGrid, kGrid, -2 * kGrid, -kGrid);
    // The side bar pushes the page aside: what is left of the width decides the layout, as a window of that
    // width would.
    const int usableWidth = width() - inset;
    l.compact = usableWidth < 700 || height() < 600;
    l.narrow = usableWidth < height();
    l.side = l.compact && width() > height();
    // Beside an open side bar a low window has no room for both the read-out's column and a plot of a usable
    // height (its switches would wrap under the chooser): the read-out gives way while the side bar is open.
    l.readoutHidden = l.side && inset > 0 && height() < kLowestWithReadout;
    m_header->setVisible(!l.readoutHidden);
    m_compact = l.compact;
    m_readout->setCompact(l.compact);
    m_plots->setTablet(!l.compact);
    // The overlay's button is for regular windows only, and only once it is asked for in the settings.
    m_overlayButton->setVisible(m_config.doc_overlay_button_shown && !l.compact);
    // A compact window names the transposition only while there is one.
    m_transposeButton->setVisible(!l.compact || m_config.transposenote != 0);

    l.body = layOutTopBar(l) + kGrid;
    const HeaderLayout h = layOutHeader(l);
    layOutDisplay(h, l.compact);
    layOutReadoutLine(h, l.compact);
    layOutPlotCard(l, h.header);
}

int AnalysisPage::layOutTopBar(const PageLayout& l) {
    const QRect& page = l.page;
    // The metronome's handle hangs from the top edge, over the top buttons' row: it stands in the gap between
    // the two groups where that is wide enough, else the buttons start under it.
    QWidget* handle = m_panels->handle(Qt::TopEdge);
    const bool handleShown = handle && !handle->isHidden();
    const int handleWidth = handle ? handle->width() : 0;
    const int rightNatural = m_topRight->naturalWidth(), leftNatural = m_topLeft->naturalWidth();
    const bool oneRow = leftNatural + kGrid + rightNatural <= page.width() || !l.compact;
    const int rightWidth = oneRow ? std::min(rightNatural, page.width() / 2) : std::min(rightNatural, page.width());
    const int gapLeft =
        page.left() + (oneRow ? std::min(leftNatural, page.width() - rightWidth - kGrid) : page.width());
    const int gapRight = page.right() + 1 - rightWidth;
    int top = page.top();
    if (handleShown) {
        if (oneRow && gapRight - gapLeft >= handleWidth + 2 * kGrid) {
            m_panels->setTopHandleCentre((gapLeft + gapRight) / 2);
        } else {
            m_panels->setTopHandleCentre(std::nullopt);
            top = std::max(top, handle->geometry().bottom() + 1 + kGrid / 2);
        }
    }
    if (oneRow) {
        const int leftWidth = std::max(1, page.width() - rightWidth - kGrid);
        const int height = std::max(m_topLeft->heightForWidth(leftWidth), m_topRight->heightForWidth(rightWidth));
        m_topLeft->setGeometry(page.left(), top, leftWidth, height);
        m_topRight->setGeometry(page.right() + 1 - rightWidth, top, rightWidth, height);
        return top + height;
    }
    // The right-hand group in a row under the left one.
    const int leftHeight = m_topLeft->heightForWidth(page.width());
    const int rightHeight = m_topRight->heightForWidth(rightWidth);
    m_topLeft->setGeometry(page.left(), top, page.width(), leftHeight);
    m_topRight->setGeometry(page.right() + 1 - rightWidth, top + leftHeight + kGrid, rightWidth, rightHeight);
    return top + leftHeight + kGrid + rightHeight;
}

AnalysisPage::HeaderLayout AnalysisPage::layOutHeader(const PageLayout& l) {
    // The read-out and the tuning display: above the plot, or in a column beside it where the window is low.
    // Under the line with the level goes the transport's status, within the header.
    const QRect& page = l.page;
    const int levelWidth = l.compact ? 128 : 180;
    const int noiseWidth = l.compact ? 104 : 120;
    HeaderLayout h{};
    QRect& display = h.display;
    const bool targetShown = m_target && m_config.show_analysis_tuner && !m_config.show_tunerbar_analysis;
    const int columnWidth = std::min(320, page.width() / 3);
    const int readoutWidth = m_readout->minimumSizeHint().width();
    // The target beside the read-out takes a wider column, while it leaves the plot most of the width.
    const int besideWidth = readoutWidth + kGrid + kTargetReadable;
    const int columnRow = page.bottom() + 1 - l.body - (kLineHeight + kStatusHeight + kGrid);
    if (l.side && targetShown && besideWidth <= page.width() * 2 / 5 && columnRow >= kTargetReadable + kWheelHint &&
        columnRow >= m_readout->minimumSizeHint().height() + metrics::kTouch) {
        // The target beside the read-out, the line and the status under both: the name keeps its compact size
        // and the target a size that reads from a music stand.
        const int besideSide = kTargetReadable;
        const int w = besideWidth;
        h.header = QRect(page.left(), l.body, w, page.bottom() + 1 - l.body);
        const int side = besideSide + kWheelHint;
        display = QRect(w - besideSide, (columnRow - side) / 2, besideSide, side);
        const int readoutHeight = std::min(m_readout->sizeHint().height() + 7, columnRow - metrics::kTouch);
        h.readout = QRect(0, (columnRow - readoutHeight - metrics::kTouch) / 2, w - besideSide - kGrid, readoutHeight);
        h.buttonUnder = true;
        h.line = QRect(0, columnRow, w, kLineHeight + 8);
        h.statusTop = h.line.top() + kLineHeight;
    } else if (l.side) {
        const int w = columnWidth;
        // A column too narrow for the level and the noise filter in one line (the recorder's side bar pushes the
        // page aside) stacks them, with the display button beside the noise filter.
        h.stacked = w < levelWidth + noiseWidth + 2 * kGrid;
        h.header = QRect(page.left(), l.body, w, page.bottom() + 1 - l.body);
        // The name at its compact size where the column is tall enough, else what half the column gives; a shown
        // target keeps a readable size below it while the name can still shrink.
        const int wanted = m_readout->sizeHint().height() + 7;  // the noise filter stands 6 above the line
        const int underReadout = kLineHeight + kStatusHeight + kGrid + (h.stacked ? kGrid + metrics::kTouch + 4 : 0);
        const int forTarget = targetShown ? kTargetReadable + kWheelHint : 0;
        const int room = h.header.height() - underReadout - forTarget;
        h.readout = QRect(0, 0, w, std::max(72, std::min({wanted, h.header.height() / 2, room})));
        h.line = QRect(0, h.readout.bottom() + 1, w, kLineHeight + 8);
        h.statusTop = h.stacked ? h.line.bottom() + 1 + metrics::kTouch + 4 : h.line.top() + kLineHeight;
        const int below = h.statusTop + kStatusHeight + kGrid;
        display = QRect(0, below, w, h.header.height() - below);
    } else if (l.compact) {
        // The target beside the read-out, as large as reads from a music stand while the read-out keeps the width
        // its texts need; the display button goes under the read-out where the row has become tall enough.
        const int hh = kHeaderCompact;
        const int readoutNeeds = m_readout->minimumSizeHint().width() + kGrid;
        const int side = targetShown ? std::clamp(page.width() - readoutNeeds, hh, kTargetReadable + kWheelHint) : hh;
        h.buttonUnder = side >= hh + metrics::kTouch;
        h.header = QRect(page.left(), l.body, page.width(), side + kLineHeight + 8 + kStatusHeight);
        display = QRect(h.header.width() - side, 0, side, side);
        h.readout = QRect(0, 0, h.header.width() - side - kGrid, hh);
        h.line = QRect(0, side + 4, h.header.width(), kLineHeight + 4);
        h.statusTop = h.line.top() + kLineHeight;
    } else {
        const int hh = kHeaderRegular;
        h.header = QRect(page.left(), l.body, page.width(), hh);
        const int side = hh + 2 * (metrics::kTouch + kGrid);
        display = QRect(h.header.width() - side, 0, side, hh);
        const int left = h.header.width() - side - kGrid;
        h.readout = QRect(0, 0, left, hh - kLineHeight - 16 - kStatusHeight / 2);
        h.line = QRect(0, h.readout.bottom() + 5, left, kLineHeight + 8);
        h.statusTop = h.line.top() + kLineHeight;
    }
    m_header->setGeometry(h.header);
    m_statusLabel->setGeometry(h.line.left(), h.statusTop, h.line.width(), kStatusHeight);
    return h;
}

void AnalysisPage::layOutDisplay(const HeaderLayout& h, bool compact) {
    QRect display = h.display;
    const bool displayShown = m_config.show_analysis_tuner && (m_target || m_bar);
    const bool barShown = m_config.show_tunerbar_analysis;
    // The wheel around the target keeps its octave steps beside it where there is room.
    m_toneWheel->setOctaveRowVisible(!compact);
    if (!displayShown) display.setWidth(0);
    if (barShown)
        display = QRect(display.left(), display.top() + display.height() / 4, display.width(), display.height() / 2);
    m_displaySlot->setGeometry(display);
    const QRect slot(QPoint(0, 0), display.size());
    m_toneWheel->setGeometry(slot);
    if (m_target) m_target->widget()->setGeometry(m_toneWheel->wheelRect());
    if (m_bar) m_bar->widget()->setGeometry(slot);
    m_video->setGeometry(slot);
    m_video->lower();
}

void AnalysisPage::setupVideoBackground() {
    if (!m_visible || !m_video) return;
    CameraControl* camera = m_services.recorder.camera();
    VideoBackgroundFacts facts;
    facts.recordingVideo = m_services.recorder.isRecordingVideo();
    facts.playingVideo = m_services.transport.isPlayingVideo();
    facts.videoLoaded = m_services.transport.isVideoLoaded();
    facts.recordingAudio = m_services.recorder.isRecordingAudio();
    facts.videoMode = m_services.sessionState.avMode == RecorderMode::Video;
    facts.recordPopover = m_recordPopup;
    facts.cameraShown = m_cameraShown;
    // Over a picture the displays give way to it entirely and take no touches; without one each comes back as it
    // was (the display the settings hide stays hidden, the tone wheel faded away until it is played).
    const auto displays = [this](bool picture) {
        if (picture == m_displaysUnderPicture) return;
        m_displaysUnderPicture = picture;
        QWidget* const shown[] = {m_target ? m_target->widget() : nullptr, m_bar ? m_bar->widget() : nullptr,
                                  static_cast<QWidget*>(m_toneWheel)};
        for (std::size_t i = 0; i < std::size(shown); ++i) {
            QWidget* w = shown[i];
            if (!w) continue;
            if (picture) m_displayOpacity[i] = opacityOf(w);
            setOpacity(w, picture ? 0.0 : m_displayOpacity[i]);
            w->setAttribute(Qt::WA_TransparentForMouseEvents, picture);
        }
    };
    if (const auto picture = m_video->showBackground(facts, camera, m_cameraShown, m_services.transport))
        displays(*picture);
}

void AnalysisPage::layOutReadoutLine(const HeaderLayout& h, bool compact) {
    // The line under the read-out: the level, the statistics, the practice time and the noise filter, each while
    // it has room.
    const QRect& line = h.line;
    const int levelWidth = compact ? 128 : 180;
    const int noiseWidth = compact ? 104 : 120;
    const int buttonWidth = metrics::kTouch;
    m_levelLabel->setFont(Theme::font(FontRole::Body, compact ? 15 : 17));
    m_levelLabel->setGeometry(line.left(), line.top(), std::min(levelWidth, line.width()), kLineHeight);
    if (h.stacked) {
        m_readout->setGeometry(h.readout);
        m_noiseButton->setGeometry(line.left(), line.bottom() + 1, noiseWidth, metrics::kTouch);
        m_displayButton->setGeometry(line.left() + noiseWidth + kGrid, line.bottom() + 1, buttonWidth, buttonWidth);
    } else {
        // The noise filter stands a little above the line: the read-out ends over it.
        QRect readout = h.buttonUnder ? h.readout : h.readout.adjusted(0, 0, -buttonWidth - kGrid, 0);
        readout.setBottom(std::min(readout.bottom(), line.top() - 7));
        m_readout->setGeometry(readout);
        const int buttonTop = h.buttonUnder ? h.readout.bottom() + 1 : h.readout.top();
        m_displayButton->setGeometry(h.readout.right() + 1 - buttonWidth, buttonTop, buttonWidth, buttonWidth);
        m_noiseButton->setGeometry(line.right() + 1 - noiseWidth, line.top() - 6, noiseWidth, metrics::kTouch);
    }
    int room = h.stacked ? 0 : line.width() - levelWidth - noiseWidth - 2 * kGrid;
    const int statsWidth = room >= 260 ? std::min(180, room - 140) : 0;
    m_statsSlot->setGeometry(line.left() + levelWidth + kGrid, line.top() + 4, statsWidth, kLineHeight - 8);
    if (m_statsBar) m_statsBar->widget()->setGeometry(0, 0, statsWidth, kLineHeight - 8);
    if (m_statsHint) {
        m_statsHint->label()->setGeometry(0, 0, statsWidth, kLineHeight - 8);
        m_statsHint->label()->raise();
    }
    room -= statsWidth > 0 ? statsWidth + kGrid : 0;
    room = std::max(room, 0);
    m_timeLabel->setGeometry(line.right() + 1 - noiseWidth - kGrid - room, line.top(), room, kLineHeight);
    fitTimeLabel();
    m_statsSlot->setVisible(statsWidth > 0 && m_config.show_percent_intune && m_statsBar);
}

void AnalysisPage::layOutPlotCard(const PageLayout& l, const QRect& header) {
    // The plot card fills the rest; an expanded plot takes the whole page.
    const QRect& page = l.page;
    const int plotLeft = l.side && !l.readoutHidden ? header.right() + 1 + kGrid : page.left();
    const int plotTop = l.side ? l.body : header.bottom() + 1 + kGrid;
    QRect card(plotLeft, plotTop, page.right() + 1 - plotLeft, page.bottom() + 1 - plotTop);
    if (m_plots->expandedPlot()) card = rect();
    m_plots->card()->setGeometry(card);
    // The card lies over the header (an expanded plot covers the page), under the panels and their handles: a
    // side bar that lies over a narrow page stays whole.
    m_plots->card()->raise();
    // The metronome's handle goes under the side bar, whose header it would cover on a narrow page.
    for (QWidget* w : {m_panels->handle(Qt::TopEdge), m_panels->sidebarContainer(), m_panels->metronomeContainer(false),
                       m_panels->metronomeContainer(true), m_panels->mixerContainer(), m_panels->handle(Qt::LeftEdge),
                       m_panels->handle(Qt::RightEdge)})
        if (w) w->raise();
    if (m_plots->expandedPlot()) m_panels->hideAll();
    m_plots->layOut(card.size(), l.compact, l.narrow);
}

void AnalysisPage::fitTimeLabel() {
    // The practice time, then the streak, as much of them as the label's room shows whole.
    const QString full =
        m_streakText.isEmpty() ? m_practiceText : m_practiceText + QStringLiteral("   ") + m_streakText;
    const QFontMetrics fm(m_timeLabel->font());
    const int room = m_timeLabel->width();
    QString text;
    if (fm.horizontalAdvance(full) <= room)
        text = full;
    else if (fm.horizontalAdvance(m_practiceText) <= room)
        text = m_practiceText;
    if (m_timeLabel->text() != text) m_timeLabel->setText(text);
}

// ---- life ------------------------------------------------------------------------------------------------------

void AnalysisPage::viewWillAppear() {
    m_visible = true;
    m_panels->updateSidebarShownState(false);
    activateStuff();
    m_plots->trainer()->updateStuff(true);
    setupVideoBackground();
}

void AnalysisPage::viewDidAppear() { m_panels->scheduleHints(); }

void AnalysisPage::viewWillDisappear() {
    m_panels->hideAll();
    deactivateStuff();
    m_visible = false;
    m_recordPopup = false;
    // The camera goes back as the page goes; a video take keeps it running for itself.
    if (m_cameraShown) {
        if (CameraControl* camera = m_services.recorder.camera()) camera->stop();
        m_cameraShown = false;
    }
    if (m_video) {
        m_video->clear();
        m_video->hide();
    }
}

void AnalysisPage::setInBackground(bool background) {
    if (background == m_inBackground) return;
    m_inBackground = background;
    if (!m_visible || !m_panels) return;
    if (background) {
        deactivateStuff();
    } else {
        activateStuff();
        m_panels->scheduleHints();
    }
}

void AnalysisPage::activateStuff() {
    m_timer = uiScheduler().callEvery(kTickInterval, [this] { timerCallback(); });
    setupThresholds();
    if (m_target) m_target->setIdle(true);
    m_noiseButton->setChecked(m_services.noiseFilterOn && m_services.noiseFilterOn());
    m_listen->refresh();
    updateButtons();
    updateMisc();
    m_panels->updateSidebarShownState(false);
}

void AnalysisPage::deactivateStuff() {
    m_timer = {};
    releaseHeldNotes();
    m_toneWheel->cancelTouches();
    // Sustained notes are a drone to tune against on the other pages: they sound on until released.
    if (!m_services.voices.isSustained()) m_services.voices.stopAllNonAutoNotes();
    if (m_target) m_target->setIdle(true);
    if (m_bar) m_bar->setIdle(true);
    m_panels->stopHints();
}

void AnalysisPage::setupThresholds() {
    const InstrumentFamily family = m_config.damp_mode;
    if (m_target) m_target->setupCentThresholds(m_config, family);
    if (m_bar) m_bar->setupCentThresholds(m_config, family);
}

void AnalysisPage::releaseHeldNotes() {
    // A press on the note name or a finger on the wheel that the page no longer sees lets its note go.
    m_toneWheel->player().detectedNotePressCancelled();
    m_toneWheel->releaseTouches();
}

bool AnalysisPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_readout) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:  // a quick second press comes as this alone
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    m_toneWheel->player().detectedNotePressBegan();
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    m_toneWheel->player().detectedNotePressEnded();
                    return true;
                }
                break;
            case QEvent::Hide:
            case QEvent::UngrabMouse:
                m_toneWheel->player().detectedNotePressCancelled();
                break;
            default:
                break;
        }
    } else if (watched == m_levelLabel && event->type() == QEvent::MouseButtonRelease) {
        toggleLevelAveraging();
        return true;
    } else if (watched == m_timeLabel && event->type() == QEvent::MouseButtonRelease) {
        if (m_services.showStatsChoices) m_services.showStatsChoices(m_timeLabel);
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

// ---- the tick --------------------------------------------------------------------------------------------------

void AnalysisPage::timerCallback() {
    updateNoteDisplay();
    m_plots->tick(m_reading);
    const double now = uiScheduler().now();
    if (m_config.show_time_streaks && now - m_lastTimeLabels > kTimeLabelsInterval) {
        updateSessionTimeLabels();
        m_lastTimeLabels = now;
    }
}

void AnalysisPage::updateNoteDisplay() {
    const QuilAudio::AudioTuner& tuner = m_services.tuner;
    const QuilAudio::TunerState state = tuner.state();
    const NoteReadingSettings settings = noteReadingSettings(m_config, m_services.sessionState);
    const NoteReading r = readNote(state, settings, &m_services.theory);
    if (std::lround(m_keyNote) != std::lround(m_config.key_note)) {
        m_keyNote = m_config.key_note;
        updateButtons();
    }
    const float magnitude = displayMagnitude(state.level, m_config);
    m_reading = r;
    m_readout->setReading(r);
    if (r.hasNote && r.steady) m_toneWheel->setLastStableNote(float(r.stableNote));
    m_toneWheel->setDetectedNote(m_config.show_tuner_wheel && r.hasNote && r.sounding, r.wheelDegrees, r.inTune);
    if (TunerDisplayFeed* d = shownDisplay()) {
        d->show(r, state, magnitude);
        d->setIdle(!r.sounding);
    }
    if (m_statsBar && r.steady) m_statsBar->show(r, state, magnitude);
    if (m_statsHint && state.analysisRate > 0)
        m_statsHint->follow(r.steady, double(state.tuneGroupSamples) / state.analysisRate);
    if (m_config.show_analysis_target_volume) {
        const LevelAverage average{state.levelAverage.weight > 0, float(state.levelAverage.mean) / kLevelFullScale,
                                   state.levelAveraging};
        const AnalysisLevelText t =
            analysisLevelText(state.level / kLevelFullScale, average, m_config.measurement_mode,
                              m_levelLabel->width() < 100, m_header->height() > 115 || state.levelAveraging);
        if (m_levelLabel->text() != t.text) m_levelLabel->setText(t.text);
    }
    // The background is measured: the request for quiet goes.
    if (m_plots->quietLabel()->isVisible() && state.noiseProfileReady) m_plots->showQuietRequest(false);
    const QString status = m_services.transportStatus ? m_services.transportStatus() : QString();
    if (m_statusLabel->text() != status) m_statusLabel->setText(status);
    const bool recording = m_services.recording && m_services.recording();
    const bool playing = m_services.plotTransport && m_services.plotTransport->isPlayingAudio();
    if (recording != m_recordButton->isChecked() || playing != playButton()->isChecked()) updateTransportStuff();
    updateTransportPos();
    const double tempo = m_services.tempo ? m_services.tempo() : 0.0;
    if (std::abs(tempo - m_lastTempo) > 0.01) updateMetronomeView();
}

void AnalysisPage::updateSessionTimeLabels() {
    m_practiceText = m_services.practiceTime ? m_services.practiceTime() : QString();
    m_streakText = m_services.streak ? m_services.streak() : QString();
    fitTimeLabel();
}

TunerDisplayFeed* AnalysisPage::shownDisplay() const {
    if (!m_config.show_analysis_tuner) return nullptr;
    return m_config.show_tunerbar_analysis ? m_bar.get() : m_target.get();
}

// ---- plots -----------------------------------------------------------------------------------------------------

void AnalysisPage::setActivePlotType(PlotType type) {
    m_config.active_plot.set(type);
    m_plots->show(type);
    updateButtons();
    relayout();
}

void AnalysisPage::showPlotChooser() { m_plots->showChooser(); }

void AnalysisPage::plotExpanded(bool expanded) {
    // A press held on the name or the wheel would be lost under the plot: its note goes.
    releaseHeldNotes();
    for (QWidget* w :
         {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_topLeft), static_cast<QWidget*>(m_topRight)})
        w->setVisible(!expanded);
    relayout();
}

// ---- buttons ---------------------------------------------------------------------------------------------------

void AnalysisPage::updateButtons() {
    if (!m_modeButton) return;
    const InstrumentFamily family = m_config.damp_mode;
    const ModeTitle mode = modeTitle(family, m_config.skillFor(family));
    m_modeButton->setText(mode.title);
    m_modeButton->setAccessibleDescription(mode.accessibleValue);
    const bool custom = m_config.use_custom_temperament;
    const QString shortName = QString::fromStdString(m_services.theory.getTemperamentShortName());
    m_temperamentButton->setChecked(custom);
    m_temperamentButton->setText(custom && !shortName.isEmpty() ? shortName : tr("Equal"));
    m_temperamentButton->setAccessibleDescription(temperamentAccessibleValue(custom, shortName));
    const QString key = keyText(m_config.key_note, m_config.transposenote, m_config.key_note_sharp);
    const StatusText transpose = transposeText(m_config.transposenote, m_config.notation_type);
    m_keyButton->setText(referenceKeyTitle(m_config.reference_freq, key));
    m_keyButton->setTextColor(referenceText(m_config.reference_freq).warning ? kStatusWarningColor : QColor());
    m_transposeButton->setText(transpose.text);
    m_transposeButton->setTextColor(transpose.warning ? kStatusWarningColor : QColor());

    m_plots->updateControls();
    m_listen->refresh();
    updateMetronomeView();
}

void AnalysisPage::updateMisc() {
    if (!m_plots) return;
    setShown(m_levelLabel, m_config.show_analysis_target_volume);
    setShown(m_statsSlot, m_config.show_percent_intune && m_statsBar);
    setShown(m_timeLabel, m_config.show_time_streaks);
    const bool targetShown = m_config.show_analysis_tuner && !m_config.show_tunerbar_analysis && m_target;
    const bool barShown = m_config.show_analysis_tuner && m_config.show_tunerbar_analysis && m_bar;
    setShown(m_toneWheel, targetShown && m_config.show_tuner_wheel);
    if (m_target) setShown(m_target->widget(), targetShown);
    if (m_bar) setShown(m_bar->widget(), barShown);
    if (m_target) {
        m_target->updateOptions(m_config);
        m_target->setShowOnset(m_config.show_onsets);
    }
    if (m_bar) {
        m_bar->updateOptions(m_config);
        m_bar->setShowOnset(m_config.show_onsets);
    }
    setupThresholds();
    m_plots->updateFrequencyPlots();
    relayout();
}

void AnalysisPage::updateViewStates() {
    if (!m_metronomeButton) return;  // the page has not been shown yet
    updateButtons();
    updateMisc();
    m_overlayButton->setChecked(m_config.doc_overlay_enabled);
    // Freezing the history opens the recorder to save it, and resuming closes it again.
    if (m_visible && m_panels->sidebarOpen() != m_sidebarShown) m_panels->updateSidebarShownState(true);
    m_sidebarShown = m_panels->sidebarOpen();
    // The recorder's mode may have changed (video or not), or a camera come or gone.
    setupVideoBackground();
}

void AnalysisPage::updateTimeSpan() { m_plots->updateTimeSpan(); }

void AnalysisPage::updateTransportStuff() {
    if (!m_metronomeButton || !m_plots) return;  // the page has not been shown yet
    updateTimeSpan();
    const bool recording = m_services.recording && m_services.recording();
    m_recordButton->setChecked(recording);
    if (recording)
        m_recordButton->setEnabled(true);
    else if (!m_parts.recorderPanel)
        ButtonRow::setUnavailable(m_recordButton, notAvailableYet());
    if (recording)
        m_recordPulse.start(m_recordButton, kPulseFrom, kPulseTo, kPulseSeconds);
    else
        m_recordPulse.stop();

    // The transport row: for the loaded take, and for the frozen history, which plays as a take of its own.
    m_plots->followTransport(recording);
    setupVideoBackground();
}

void AnalysisPage::updateTransportPos() { m_plots->showPosition(); }

void AnalysisPage::playPausePressed() { m_plots->transportRow()->playPausePressed(); }

void AnalysisPage::backPressed() { m_plots->transportRow()->backPressed(); }

void AnalysisPage::updateMetronomeView() {
    if (!m_metronomeButton) return;  // the page has not been shown yet
    const double tempo = m_services.tempo ? m_services.tempo() : 0.0;
    m_lastTempo = tempo;
    m_metronomeButton->setText(QStringLiteral("♩ ") + QString::asprintf("%.4g", tempo));
    m_metronomeButton->setChecked(m_services.metronomeRunning && m_services.metronomeRunning());
}

void AnalysisPage::toggleMetronome() {
    // The first press only tells of the metronome's panel.
    if (!m_config.shown_met_tooltip) {
        m_config.shown_met_tooltip.set(true);
        updateMetronomeView();
        showTip(m_metronomeButton, metronomePanelTip());
        return;
    }
    const bool on = !(m_services.metronomeRunning && m_services.metronomeRunning());
    if (m_services.setMetronomeEnabled) m_services.setMetronomeEnabled(on);
    updateMetronomeView();
}

void AnalysisPage::cycleInstrumentFamily() {
    const int next = (int(m_config.damp_mode.get()) + 1) % 3;
    m_config.damp_mode.set(static_cast<InstrumentFamily>(next));
    setupThresholds();
    updateButtons();
}

void AnalysisPage::skillSwiped(bool upwards) {
    const InstrumentFamily family = m_config.damp_mode;
    m_config.setSkillFor(family, panels::skillAfterSwipe(m_config.skillFor(family), upwards));
    setupThresholds();
    updateButtons();
}

void AnalysisPage::recordPressed() {
    if (m_services.recording && m_services.recording()) {
        if (m_services.stopRecording) m_services.stopRecording();
    } else if (m_services.playing && m_services.playing()) {
        if (m_services.stopPlaying) m_services.stopPlaying();
    } else {
        m_panels->openSidebar();
    }
    updateTransportStuff();
}

void AnalysisPage::showTip(QWidget* anchor, const QString& text) {
    // It stays until it is tapped, clear of the tuning display.
    constexpr double kUntilTapped = 24 * 3600.0;
    constexpr int kTipWidth = 200;
    Presentation::tip(text, anchor, kUntilTapped, PopoverArrow::UpOrDown, kTipWidth, m_displaySlot);
}

void AnalysisPage::showRecordPanel() {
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

void AnalysisPage::setNoiseFilter(bool on) {
    m_noiseButton->setChecked(on);
    if (on) {
        // The player is asked for quiet first; the filter starts measuring once they had time to stop.
        m_plots->showQuietRequest(true);
        m_noiseDelay = uiScheduler().callAfter(kNoiseFilterDelay, [this] {
            if (m_services.setNoiseFilter) m_services.setNoiseFilter(true);
        });
    } else {
        // Switched off before the delay ran out: the filter must not come on after all.
        m_noiseDelay = {};
        m_plots->showQuietRequest(false);
        if (m_services.setNoiseFilter) m_services.setNoiseFilter(false);
    }
}

void AnalysisPage::toggleLevelAveraging() {
    m_levelAveraging = !m_services.tuner.state().levelAveraging;
    if (m_services.setLevelAveraging) m_services.setLevelAveraging(m_levelAveraging);
    Theme::setTextColor(m_levelLabel, m_levelAveraging ? colors::rgb(0.9, 0.9, 0.3) : colors::kText);
}

void AnalysisPage::presentScreen(const std::function<ViewController*()>& make, QWidget* anchor) {
    if (!make) return;
    if (m_popover.isPresenting()) {
        m_popover.hide();
        return;
    }
    OptionPopover::Request request;
    request.anchor = anchor;
    request.onDismiss = [this] { updateViewStates(); };
    m_popover.present(make(), request);
}

}  // namespace ov::ui
