/*
 * Runs the panels that slide in around a page: a metronome from the top, a sound mixer from the
 * right and a recorder side bar from the left. Pans, handles and direct calls lead to shared show,
 * hide and settle methods, which drive a spring (metronome, mixer) or a tween (side bar); the
 * place methods turn its value into geometry. The side bar's state is the session's avMode, while
 * the other two go by their containers' visibility. An event filter closes open panels on a press
 * outside or Esc, and lays everything out again when the page is resized.
 */
#include "ui/common/SidePanels.h"

#include "ui/common/PanelPieces.h"

#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "ui/kit/Button.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ov::ui {

// ---------------------------------------------------------------------------------------------------------------
// Decisions

namespace panels {

// A pull commits by distance in either direction or by a fling the right way. `revealSign` turns
// the velocity so that positive means revealing: the mixer opens leftwards, so -900 with sign -1
// gives 900, a fling that opens. When hiding, the fling must go the other way, below -kFlingSpeed.
// A cancelled pull doesn't commit, however far it went.
bool pullCommits(double translation, double velocity, double extent, bool revealing, double revealSign,
                 bool cancelled) {
    if (cancelled) return false;
    const double along = velocity * revealSign;
    return std::abs(translation) > kCommitShare * extent || (revealing && along > kFlingSpeed) ||
           (!revealing && along < -kFlingSpeed);
}

// A flick as steep as it is wide counts as vertical and changes nothing. `busy` holds back closing
// only; opening is allowed while something records or plays.
SidebarChange sidebarFlick(bool open, QPointF v, bool busy) {
    if (std::abs(v.x()) <= std::abs(v.y())) return SidebarChange::None;
    if (open) return v.x() < -kFlickCloseSpeed && !busy ? SidebarChange::Close : SidebarChange::None;
    return v.x() > kFlickOpenSpeed ? SidebarChange::Open : SidebarChange::None;
}

SidebarChange sidebarToggle(bool open, bool busy) {
    if (!open) return SidebarChange::Open;
    return busy ? SidebarChange::None : SidebarChange::Close;
}

// Steps through the levels in a ring. Adding kSkillLevelCount - 1 instead of subtracting 1 keeps
// the remainder from going negative: upwards from 0 gives the last level, and downwards from the
// last gives 0.
SkillLevel skillAfterSwipe(SkillLevel skill, bool upwards) {
    const int s = int(skill);
    return SkillLevel(upwards ? (s + kSkillLevelCount - 1) % kSkillLevelCount : (s + 1) % kSkillLevelCount);
}

}  // namespace panels

using panels::EdgeHandle;
using panels::HintView;
using panels::kTopHandleRestOpacity;
using panels::PanelCard;

namespace {

/// The springs of the panels: about 0.4 s with a light bounce.
constexpr Spring::Params kPanelSpring{250.0, 16.0, 0.5};
// The thickness is measured away from the edge and the length along it; the top handle has
// kTopHandleWidth for its length instead.
constexpr int kHandleThickness = 24;
constexpr int kHandleLength = 88;
constexpr int kTopHandleWidth = 144;
constexpr double kHintInSeconds = 1.0;
constexpr double kHintHoldSeconds = 0.75;
constexpr double kHintOutSeconds = 0.25;
constexpr double kMixerHintOpacity = 0.8;
constexpr double kPanelShadow = 0.5;
constexpr double kMinMetronomeHeight = 240;
/// Below this page width the side bar covers the page.
constexpr int kMinWidthToPush = 700;

// Puts a pan on `target` with a test for whether it may begin and a handler for its states. The
// casts rely on a callback being handed the gesture it is installed on.
PanGesture* makePan(QWidget* target, std::function<bool(PanGesture&)> may, std::function<void(PanGesture&)> act) {
    auto* pan = new PanGesture(target);
    pan->shouldBegin = [may = std::move(may)](Gesture& g) { return may(static_cast<PanGesture&>(g)); };
    pan->handler = [act = std::move(act)](Gesture& g) { act(static_cast<PanGesture&>(g)); };
    return pan;
}

// A tie counts as horizontal: (30, 30) gives false. The pans test this or its negation, so one
// movement can't satisfy both a vertical and a horizontal pan on the page.
bool mostlyVertical(QPointF t) { return std::abs(t.y()) > std::abs(t.x()); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// SidePanels

SidePanels::SidePanels(QWidget* page, OVConfig& config, SessionState& session, Options options, Hooks hooks)
    : QObject(page),
      m_page(page),
      m_config(config),
      m_session(session),
      m_options(options),
      m_hooks(std::move(hooks)),
      m_metroSpring(kPanelSpring),
      m_mixerSpring(kPanelSpring) {
    // The filters go in after build(), since eventFilter() asks the containers made there whether
    // they are visible.
    build();
    page->installEventFilter(this);
    // A press anywhere in the window and Esc close an open panel; the window's other widgets see them first here.
    qApp->installEventFilter(this);
    relayout();
}

SidePanels::~SidePanels() = default;

void SidePanels::build() {
    QWidget* page = m_page;
    // Both springs hold an offset in pixels. The metronome's runs from minus its height (hidden
    // above the page) to 0; the mixer's from 0 (just past the right edge) to mixerShownOffset().
    m_metroSpring.setOwner(page);
    m_mixerSpring.setOwner(page);
    m_metroSpring.onUpdate = [this](double) { placeMetronome(); };
    m_mixerSpring.onUpdate = [this](double) { placeMixer(); };

    // The four cards are made whatever the options say, so the other methods can ask for their
    // visibility without null checks. The options decide which handles show and which pans are
    // installed.
    m_sidebarContainer = new PanelCard(page, tr("Recorder"));
    m_metroContainer = new PanelCard(page, tr("Metronome"));
    m_basicContainer = new PanelCard(page, tr("Basic metronome"));
    m_mixerContainer = new PanelCard(page, tr("Sound mixer"));

    m_leftHandle = new EdgeHandle(page, Qt::LeftEdge, tr("Recorder panel"), [this] { toggleSidebar(); });
    m_rightHandle =
        new EdgeHandle(page, Qt::RightEdge, tr("Sound mixer"), [this] { mixerShown() ? hideMixer() : showMixer(); });
    m_topHandle = new EdgeHandle(page, Qt::TopEdge, tr("Metronome panel"),
                                 [this] { metronomeShown() ? hideMetronome() : showMetronome(); });
    m_leftHandle->setVisible(m_options.recorder);
    m_rightHandle->setVisible(m_options.mixer);
    m_topHandle->setVisible(m_options.metronome);
    m_recordHint.view = new HintView(page, true);
    m_mixerHint.view = new HintView(page, false);

    // Pulls on the page itself.
    if (m_options.metronome) {
        makePan(
            page,
            [this](PanGesture& g) {
                // Position minus translation is where the finger went down: at (200, 90) after
                // moving (0, 60) it started at (200, 30). The start decides, because by now the
                // finger may have left the area where a pull is allowed.
                return metronomePullMayBegin(g.position() - g.translation()) && mostlyVertical(g.translation());
            },
            [this](PanGesture& g) { metroPan(g); });
        for (QWidget* c : {m_metroContainer, m_basicContainer}) {
            const bool basic = c == m_basicContainer;
            makePan(
                c,
                [this, basic](PanGesture& g) {
                    // The hook is looked up when the pan wants to begin, so a knob or slider in
                    // use at that moment keeps the drag to itself. An unset hook blocks nothing.
                    auto active = basic ? m_hooks.basicMetronomeControlActive : m_hooks.metronomeControlActive;
                    return !(active && active()) && mostlyVertical(g.translation());
                },
                [this](PanGesture& g) { metroPan(g); });
        }
        // The top handle pulls as the page does.
        makePan(
            m_topHandle, [this](PanGesture& g) { return !metronomeShown() && mostlyVertical(g.translation()); },
            [this](PanGesture& g) { metroPan(g); });
    }
    if (m_options.mixer) {
        makePan(
            page,
            [this](PanGesture& g) {
                return mixerPullMayBegin(g.position() - g.translation()) && !mostlyVertical(g.translation());
            },
            [this](PanGesture& g) { mixerPan(g); });
        makePan(
            m_mixerContainer,
            [this](PanGesture& g) {
                return !(m_hooks.mixerControlActive && m_hooks.mixerControlActive()) &&
                       !mostlyVertical(g.translation());
            },
            [this](PanGesture& g) { mixerPan(g); });
        makePan(
            m_rightHandle, [this](PanGesture& g) { return !mixerShown() && !mostlyVertical(g.translation()); },
            [this](PanGesture& g) { mixerPan(g); });
    }
    if (m_options.recorder) {
        makePan(
            page,
            [this](PanGesture& g) {
                return recorderFlickMayBegin(g.position() - g.translation()) && !mostlyVertical(g.translation());
            },
            [this](PanGesture& g) { recorderFlick(g); });
        makePan(
            m_sidebarContainer, [this](PanGesture& g) { return !mostlyVertical(g.translation()); },
            [this](PanGesture& g) {
                // A flick on the side bar itself needs no test of where it began; the flag makes
                // recorderFlick() skip recorderFlickMayBegin().
                m_pendingRecorderFlick = true;
                recorderFlick(g);
            });
        // A pull on the handle toggles, like a pull from the screen's edge.
        makePan(
            m_leftHandle, [](PanGesture& g) { return !mostlyVertical(g.translation()); },
            [this](PanGesture& g) {
                // Acting on Began alone gives one toggle for each pull, however long the drag goes
                // on.
                if (g.state() == Gesture::State::Began) toggleSidebar();
            });
    }

    // The share is 0 for a closed side bar and 1 for an open one. It starts from the session, so a
    // recorder mode that is already set gives an open bar without a slide.
    m_sidebarShare = m_session.avMode != RecorderMode::Closed ? 1.0 : 0.0;
    m_metroSpring.snapTo(-metronomeHeight());
    m_mixerSpring.snapTo(0);
}

void SidePanels::setMetronomeContent(QWidget* full, QWidget* basic) {
    static_cast<PanelCard*>(m_metroContainer)->setContent(full);
    static_cast<PanelCard*>(m_basicContainer)->setContent(basic);
}
void SidePanels::setMixerContent(QWidget* mixer) { static_cast<PanelCard*>(m_mixerContainer)->setContent(mixer); }
void SidePanels::setRecorderContent(QWidget* sidebar) {
    static_cast<PanelCard*>(m_sidebarContainer)->setContent(sidebar);
}
void SidePanels::setMetronomeAnchor(QWidget* anchor) { m_anchor = anchor; }

// Wraps `controls` in a panel with a title and a close button. Without controls a stretch keeps
// that header at the top. The close button goes through closeSidebar(), so it does nothing while
// busy() holds.
void SidePanels::setRecorderPanel(QWidget* controls) {
    auto* panel = new QWidget;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(metrics::kGrid * 2, metrics::kGrid, metrics::kGrid, metrics::kGrid);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(tr("Recorder"), panel);
    title->setFont(Theme::font(FontRole::Title));
    Theme::setTextColor(title, colors::kText);
    auto* close = new Button(Icon::Close, tr("Close the recorder"), panel);
    close->onClick([this] { closeSidebar(); });
    head->addWidget(title);
    head->addStretch();
    head->addWidget(close);
    col->addLayout(head);
    if (controls)
        col->addWidget(controls, 1);
    else
        col->addStretch();
    setRecorderContent(panel);
    // A panel over a narrow page is as tall as what it holds, and follows it.
    m_recorderPanel = panel;
    // Watching the panel lets eventFilter() see its LayoutRequest and fit the side bar's height
    // again when the controls grow or shrink.
    panel->installEventFilter(this);
}

// The button serves two ends: its lower edge sets how far down a metronome pull may start, and
// pressing it lights up the top handle.
void SidePanels::followMetronomeButton(QAbstractButton* button) {
    setMetronomeAnchor(button);
    connect(button, &QAbstractButton::pressed, this, &SidePanels::metronomeButtonPressed);
    connect(button, &QAbstractButton::released, this, &SidePanels::metronomeButtonReleased);
}

QWidget* SidePanels::handle(Qt::Edge edge) const {
    switch (edge) {
        case Qt::LeftEdge:
            return m_leftHandle;
        case Qt::RightEdge:
            return m_rightHandle;
        case Qt::TopEdge:
            return m_topHandle;
        default:
            return nullptr;
    }
}

// The setting is read anew at each use and may change while a panel is out. Hiding therefore asks
// both containers what was visible instead of relying on this.
bool SidePanels::useBasic() const { return m_config.use_basic_met; }

// What keeps the side bar from closing. Recording does so wherever the hook reports it; playing
// only where refuseCloseWhilePlaying is set. Unset hooks count as idle.
bool SidePanels::busy() const {
    const bool rec = m_hooks.recording && m_hooks.recording();
    const bool play = m_options.refuseCloseWhilePlaying && m_hooks.playing && m_hooks.playing();
    return rec || play;
}

// Judged by the window, not the page: 599 high is compact, 600 is not. It stops the mixer's pull
// from the page, while the handle and showMixer() still work.
bool SidePanels::verticallyCompact() const {
    const QWidget* w = m_page ? m_page->window() : nullptr;
    return w && w->height() < 600;
}

// A share of the page's height, but not under 240: with a share of 0.5 a page 400 high gives 240
// and one 800 high gives 400. It changes with the page, so the hidden offset derived from it must
// be set again after a resize.
int SidePanels::metronomeHeight() const {
    return m_page ? int(std::max(kMinMetronomeHeight, m_page->height() * m_options.metroHeightShare)) : 0;
}

int SidePanels::mixerWidth() const {
    return m_page ? std::min(m_options.mixerWidth, m_page->width() - 2 * metrics::kGrid) : m_options.mixerWidth;
}

// The resting card reaches one grid step past the page: its left edge is at page width -
// mixerWidth() + kGrid, so its right edge lies kGrid beyond the page's.
double SidePanels::mixerShownOffset() const { return -mixerWidth() + metrics::kGrid; }

// Still true while the panel slides out, because the container is hidden only when the spring
// settles. panelOpen() looks at the spring's target to tell a closing panel from an open one.
bool SidePanels::metronomeShown() const { return m_metroContainer->isVisible() || m_basicContainer->isVisible(); }
bool SidePanels::mixerShown() const { return m_mixerContainer->isVisible(); }
// Changes as soon as the mode is set, before the slide has moved anything; m_sidebarShare says how
// far the bar is actually out.
bool SidePanels::sidebarOpen() const { return m_session.avMode != RecorderMode::Closed; }
int SidePanels::sidebarInset() const {
    // On a narrow page the side bar lies over the page instead of pushing it aside.
    if (!m_options.recorder || !m_page || m_options.sidebarCovers || m_page->width() < kMinWidthToPush) return 0;
    // How far the page's content has to move aside. It follows the slide: halfway through, a bar
    // 320 wide asks for half of 320 + kGrid.
    return int(std::lround(m_sidebarShare * (m_options.sidebarWidth + metrics::kGrid)));
}

// The pull must start near the top. The limit scales with the anchor's lower edge: bottom 50,
// extra 10 and factor 1.5 allow starts down to y = 90. Without an anchor the height of one touch
// target stands in for the bottom.
bool SidePanels::metronomePullMayBegin(QPointF p) const {
    if (!m_options.metronome || (m_hooks.preventSwipe && m_hooks.preventSwipe()) || metronomeShown()) return false;
    double bottom = metrics::kTouch;
    if (m_anchor && m_page) bottom = m_anchor->mapTo(m_page, QPoint(0, m_anchor->height())).y();
    return p.y() <= m_options.metroPullFactor * (bottom + m_options.metroPullExtra) && p.x() >= m_options.metroPullMinX;
}

bool SidePanels::mixerPullMayBegin(QPointF p) const {
    if (!m_options.mixer || !m_page) return false;
    if (m_hooks.metronomeControlActive && m_hooks.metronomeControlActive()) return false;
    if ((m_hooks.preventSwipe && m_hooks.preventSwipe()) || mixerShown() || verticallyCompact()) return false;
    if (m_hooks.mixerPullBlockedAt && m_hooks.mixerPullBlockedAt(p)) return false;
    // placeMixer() keeps the hidden card's geometry up to date, so its vertical span can be used
    // here before it is shown. QRect::bottom() is top + height - 1, hence the + 1: top 50 and
    // height 400 give 449, and starts down to 450 are accepted.
    const QRect frame = m_mixerContainer->geometry();
    return p.x() >= m_page->width() - m_options.mixerEdge && p.y() >= frame.top() && p.y() <= frame.bottom() + 1;
}

// An open bar can be flicked shut from anywhere within twice its width, so also from the page
// beside it; a closed one opens only from the strip at the left edge. In the frozen history the
// bar may be pinned, and then the page's flick doesn't begin.
bool SidePanels::recorderFlickMayBegin(QPointF p) const {
    if (!m_options.recorder || (m_hooks.preventSwipe && m_hooks.preventSwipe())) return false;
    if (sidebarOpen()) {
        if (m_options.frozenKeepsSidebar && m_session.avMode == RecorderMode::FrozenHistory) return false;
        return p.x() < 2 * m_options.sidebarWidth;
    }
    return p.x() < m_options.recorderEdge;
}

// ---- metronome -------------------------------------------------------------------------------------------------

void SidePanels::metroPan(PanGesture& g) {
    // Handles the pulls on the page, on both cards and on the top handle. Whether the current card
    // is visible at the start decides if this pull reveals or hides, and a start in the wrong
    // direction cancels it.
    const bool basic = useBasic();
    QWidget* current = basic ? m_basicContainer : m_metroContainer;
    QWidget* other = basic ? m_metroContainer : m_basicContainer;
    const double height = metronomeHeight();
    switch (g.state()) {
        case Gesture::State::Began: {
            // These two flags record what this pull did: moved the card, or brought it out of
            // hiding. A reveal that is cancelled right at its start leaves both false, so there is
            // nothing to slide back.
            m_metroChanged = false;
            m_metroUnhidden = false;
            const double v = g.velocity().y();
            if (!current->isVisible()) {
                m_metroRevealing = true;
                // A mouse drag may have no speed yet when it begins, so the direction it has moved
                // in counts as well.
                if (v > 0 || (g.fromMouse() && g.translation().y() > 0)) {
                    other->hide();
                    current->show();
                    current->raise();
                    // Raising the card puts it above the handle, so the handle has to be raised
                    // again after it.
                    m_topHandle->raise();
                    m_metroUnhidden = true;
                    if (m_hooks.metronomeActivated) m_hooks.metronomeActivated(basic, true);
                    // The pull starts from where the spring is, which may be partway through a
                    // slide, so a panel caught in motion doesn't jump.
                    m_origMetroY = m_metroSpring.value();
                    static_cast<EdgeHandle*>(m_topHandle)->setOpacity(0);
                } else {
                    g.cancel();
                }
            } else {
                m_metroRevealing = false;
                if (v < 0 || (g.fromMouse() && g.translation().y() < 0))
                    m_origMetroY = m_metroSpring.value();
                else
                    g.cancel();
            }
            break;
        }
        case Gesture::State::Changed:
            // The card follows the finger but stops at the page's top: from -300 a drag of 120
            // gives -180, and one of 350 gives 0 instead of 50.
            m_metroSpring.snapTo(std::min(g.translation().y() + m_origMetroY, 0.0));
            placeMetronome();
            m_metroChanged = true;
            break;
        case Gesture::State::Ended:
        case Gesture::State::Cancelled: {
            // Revealing moves down, towards positive y, hence the sign +1; mixerPan() passes -1
            // for its leftward pull.
            const bool committed = panels::pullCommits(g.translation().y(), g.velocity().y(), height, m_metroRevealing,
                                                       +1, g.state() == Gesture::State::Cancelled);
            if (panels::pullEndsShown(m_metroRevealing, committed))
                settleMetronome(true);
            else if (m_metroChanged || m_metroUnhidden)
                settleMetronome(false);
            break;
        }
        default:
            break;
    }
}

// Sends the panel to one of its two resting places from wherever it is. Each call replaces
// onSettled, so a panel called back while it slides out isn't hidden by the earlier call's
// handler.
void SidePanels::settleMetronome(bool shown) {
    const bool basic = useBasic();
    if (shown) {
        m_metroSpring.onSettled = [this, basic] {
            if (m_hooks.metronomeShown) m_hooks.metronomeShown(basic);
        };
        m_metroSpring.setTarget(0);
        return;
    }
    // panelClosed runs as the slide out starts; the container is hidden and reported inactive only
    // when it has ended.
    if (m_hooks.panelClosed) m_hooks.panelClosed();
    m_metroSpring.onSettled = [this] {
        // Visibility is read before hide() clears it, and from the containers, because the
        // basic/full setting may have changed since the panel was shown.
        const bool wasBasic = m_basicContainer->isVisible();
        const bool wasFull = m_metroContainer->isVisible();
        m_metroContainer->hide();
        m_basicContainer->hide();
        static_cast<EdgeHandle*>(m_topHandle)->setOpacity(kTopHandleRestOpacity);
        if (m_hooks.metronomeActivated) {
            if (wasFull) m_hooks.metronomeActivated(false, false);
            if (wasBasic) m_hooks.metronomeActivated(true, false);
        }
    };
    m_metroSpring.setTarget(-metronomeHeight());
}

// Can be called again while the panel is out: metronomeActivated runs only if the container was
// hidden, but the panel is sent to its place and metronomeShown reported once more.
void SidePanels::showMetronome(bool animated) {
    if (!m_options.metronome) return;
    const bool basic = useBasic();
    QWidget* current = basic ? m_basicContainer : m_metroContainer;
    (basic ? m_metroContainer : m_basicContainer)->hide();
    if (!current->isVisible()) {
        current->show();
        current->raise();
        m_topHandle->raise();
        if (m_hooks.metronomeActivated) m_hooks.metronomeActivated(basic, true);
    }
    static_cast<EdgeHandle*>(m_topHandle)->setOpacity(0);
    if (animated) {
        settleMetronome(true);
    } else {
        m_metroSpring.snapTo(0);
        placeMetronome();
        // Without a slide there is no settling to wait for, so the hook is called here directly.
        if (m_hooks.metronomeShown) m_hooks.metronomeShown(basic);
    }
}

void SidePanels::hideMetronome(bool animated) {
    if (!metronomeShown()) return;
    if (animated) {
        settleMetronome(false);
        return;
    }
    // Drops the handler of a slide under way, so its own hook or hiding doesn't come on top of
    // what is done by hand below.
    m_metroSpring.onSettled = nullptr;
    m_metroSpring.snapTo(-metronomeHeight());
    placeMetronome();
    const bool wasBasic = m_basicContainer->isVisible(), wasFull = m_metroContainer->isVisible();
    m_metroContainer->hide();
    m_basicContainer->hide();
    static_cast<EdgeHandle*>(m_topHandle)->setOpacity(kTopHandleRestOpacity);
    if (m_hooks.metronomeActivated) {
        if (wasFull) m_hooks.metronomeActivated(false, false);
        if (wasBasic) m_hooks.metronomeActivated(true, false);
    }
}

// Press and release share one fade and start it from the handle's present opacity, so a quick tap
// turns round midway without a jump: 0.3 s up to full, 0.6 s back to rest.
void SidePanels::metronomeButtonPressed() {
    auto* h = static_cast<EdgeHandle*>(m_topHandle);
    m_topHandleFade.start(m_page, h->opacity(), 1.0, 0.3, [h](double o) { h->setOpacity(o); });
}

void SidePanels::metronomeButtonReleased() {
    auto* h = static_cast<EdgeHandle*>(m_topHandle);
    m_topHandleFade.start(m_page, h->opacity(), kTopHandleRestOpacity, 0.6, [h](double o) { h->setOpacity(o); });
}

// ---- mixer -----------------------------------------------------------------------------------------------------

void SidePanels::mixerPan(PanGesture& g) {
    // The mirror image of metroPan() along x: revealing goes left, towards negative values. Unlike
    // the metronome, this pull also gives way to a control of the mixer that becomes active after
    // it has begun.
    const double w = mixerWidth();
    const bool controlActive = m_hooks.mixerControlActive && m_hooks.mixerControlActive();
    switch (g.state()) {
        case Gesture::State::Began: {
            m_mixerChanged = false;
            const double v = g.velocity().x();
            if (!mixerShown()) {
                m_mixerRevealing = true;
                if (v < 0 || (g.fromMouse() && g.translation().x() < 0)) {
                    m_mixerContainer->show();
                    m_mixerContainer->raise();
                    if (m_hooks.mixerWillShow) m_hooks.mixerWillShow();
                    m_origMixerX = m_mixerSpring.value();
                } else {
                    g.cancel();
                }
            } else {
                m_mixerRevealing = false;
                if ((v > 0 || (g.fromMouse() && g.translation().x() > 0)) && !controlActive)
                    m_origMixerX = m_mixerSpring.value();
                else
                    g.cancel();
            }
            break;
        }
        case Gesture::State::Changed:
            // A control taken hold of during the pull wins: the pull is cancelled, so the card
            // doesn't move along with a fader.
            if (controlActive) {
                g.cancel();
                break;
            }
            // Keeps the card between the page's edge and its full width: with w = 300, a drag of
            // -120 from 0 gives -120 and one of -400 gives -300. That limit is a grid step beyond
            // the resting offset, so a full pull slides back a little when it settles.
            m_mixerSpring.snapTo(std::min(0.0, std::max(g.translation().x() + m_origMixerX, -w)));
            placeMixer();
            m_mixerChanged = true;
            break;
        case Gesture::State::Ended:
        case Gesture::State::Cancelled: {
            const bool committed = panels::pullCommits(g.translation().x(), g.velocity().x(), w, m_mixerRevealing, -1,
                                                       g.state() == Gesture::State::Cancelled);
            if (panels::pullEndsShown(m_mixerRevealing, committed)) {
                // A pull to the right with the mixer hidden is cancelled before anything is shown,
                // so a hidden card is not sent to its open place.
                if (mixerShown()) settleMixer(true);
            } else if (m_mixerChanged || (m_mixerRevealing && mixerShown())) {
                settleMixer(false);
            }
            break;
        }
        default:
            break;
    }
}

void SidePanels::settleMixer(bool shown) {
    if (shown) {
        // Clears the hide handler of a slide out that this one interrupts; otherwise the mixer
        // would vanish on reaching its open place.
        m_mixerSpring.onSettled = nullptr;
        m_mixerSpring.setTarget(mixerShownOffset());
        return;
    }
    if (m_hooks.panelClosed) m_hooks.panelClosed();
    // The card stays visible until it is past the edge, so the slide out can be seen.
    m_mixerSpring.onSettled = [this] { m_mixerContainer->hide(); };
    m_mixerSpring.setTarget(0);
}

void SidePanels::showMixer(bool animated) {
    if (!m_options.mixer) return;
    if (!mixerShown()) {
        m_mixerContainer->show();
        m_mixerContainer->raise();
        // The hook runs when a hidden mixer comes up, not again for one that is already out,
        // perhaps still sliding away.
        if (m_hooks.mixerWillShow) m_hooks.mixerWillShow();
    }
    if (animated) {
        settleMixer(true);
    } else {
        m_mixerSpring.snapTo(mixerShownOffset());
        placeMixer();
    }
}

void SidePanels::hideMixer(bool animated) {
    if (!mixerShown()) return;
    if (animated) {
        settleMixer(false);
        return;
    }
    // Removes the handler of an animated slide, since the card is placed and hidden here at once.
    m_mixerSpring.onSettled = nullptr;
    m_mixerSpring.snapTo(0);
    placeMixer();
    m_mixerContainer->hide();
}

// ---- recorder side bar -----------------------------------------------------------------------------------------

void SidePanels::recorderFlick(PanGesture& g) {
    // The side bar doesn't follow the finger: the whole decision falls when the pan begins, from
    // its direction and speed.
    if (g.state() != Gesture::State::Began) return;
    QPointF v = g.velocity();
    // A mouse drag has no speed to speak of at its start; its direction is what the user means.
    if (g.fromMouse() && v.manhattanLength() < 1) v = g.translation() * 20;
    if (m_pendingRecorderFlick || recorderFlickMayBegin(g.position() - g.translation())) {
        switch (panels::sidebarFlick(sidebarOpen(), v, busy())) {
            case panels::SidebarChange::Close:
                closeSidebar();
                break;
            case panels::SidebarChange::Open:
                if (m_hooks.stopAllNotes) m_hooks.stopAllNotes();
                openSidebar();
                break;
            case panels::SidebarChange::None:
                break;
        }
    }
    m_pendingRecorderFlick = false;
    // Ending the gesture here means the rest of the drag can't flip the bar back.
    g.cancel();
}

// False means that recording or playing kept the bar open, so a caller can tell a refusal from a
// change.
bool SidePanels::toggleSidebar() {
    switch (panels::sidebarToggle(sidebarOpen(), busy())) {
        case panels::SidebarChange::Open:
            openSidebar();
            return true;
        case panels::SidebarChange::Close:
            return closeSidebar();
        case panels::SidebarChange::None:
            return false;
    }
    return false;
}

void SidePanels::openSidebar() {
    if (!m_options.recorder || sidebarOpen()) return;
    // Reopens in the mode the bar was last closed in, or with the microphone if none was stored.
    // The mode is set before updateSidebarShownState(), which reads it to know which way to slide.
    m_session.avMode.set(m_session.lastAvMode != RecorderMode::Closed ? m_session.lastAvMode.get()
                                                                      : RecorderMode::Microphone);
    // The hints lie at the page's edges, so they are taken away before the bar slides in.
    stopHints();
    updateSidebarShownState(true);
}

// True means that the bar is closed, also when it already was; false that busy() kept it open.
bool SidePanels::closeSidebar() {
    if (!sidebarOpen()) return true;
    if (busy()) return false;
    // What plays stops with the bar, before its mode tells the page that the bar closed.
    if (m_hooks.stopPlaying) m_hooks.stopPlaying();
    // The mode is remembered before it is overwritten. The other way round, lastAvMode would hold
    // Closed and the next opening would fall back to the microphone.
    m_session.lastAvMode.set(m_session.avMode);
    m_session.avMode.set(RecorderMode::Closed);
    updateSidebarShownState(true);
    return true;
}

// Slides the bar to match the session's mode, so the mode has to be set first. A turn during the
// slide starts from the present share and doesn't jump.
void SidePanels::updateSidebarShownState(bool animated) {
    const double target = m_session.avMode != RecorderMode::Closed ? 1.0 : 0.0;
    // The card must be visible before the first step, or the slide in would run unseen.
    if (target > 0) m_sidebarContainer->show();
    auto apply = [this](double share) {
        m_sidebarShare = share;
        placeSidebar();
        // Called at each step, so the page can read sidebarInset() and move its content along with
        // the bar.
        if (m_hooks.layoutChanged) m_hooks.layoutChanged();
    };
    // Only a slide that ran its course hides the bar: one stopped by the next (the bar opened again at once)
    // must not hide what that one shows.
    auto done = [this](bool finished) {
        if (finished && m_sidebarShare <= 0) m_sidebarContainer->hide();
    };
    if (animated && m_page && m_page->isVisible()) {
        m_sidebarTween.start(m_page, m_sidebarShare, target, kSidebarSeconds, apply, done);
    } else {
        // On a hidden page the bar jumps to its place. An earlier slide is stopped first, or its
        // next step would overwrite the share set here.
        m_sidebarTween.stop();
        apply(target);
        done(true);
    }
}

// ---- layout, hints ---------------------------------------------------------------------------------------------

void SidePanels::stopHints() {
    // A hint may be waiting on its timer or moving with its tween, so both are stopped. `running`
    // is cleared by hand because a stopped slide in returns without doing so, and runHint() would
    // then refuse the hint from there on.
    for (Hint* h : {&m_recordHint, &m_mixerHint}) {
        h->timer.reset();
        h->tween.stop();
        if (h->view) h->view->hide();
        h->running = false;
    }
}

// Takes away the metronome, the mixer and the hints without a slide. The recorder bar stays as it
// is, since it belongs to the session's mode.
void SidePanels::hideAll() {
    stopHints();
    hideMetronome(false);
    hideMixer(false);
}

void SidePanels::placeMetronome() {
    if (!m_page) return;
    const int h = metronomeHeight();
    // The spring may bounce past 0; capping it there keeps a gap from opening above the card.
    const int y = int(std::lround(std::min(0.0, m_metroSpring.value())));
    const QRect r(metrics::kGrid, y, m_page->width() - 2 * metrics::kGrid, h);
    m_metroContainer->setGeometry(r);
    // Both cards get the same place, so a switch between the basic and the full metronome needs no
    // move.
    m_basicContainer->setGeometry(r);
    const int hx =
        m_topHandleCentre ? *m_topHandleCentre - kTopHandleWidth / 2 : (m_page->width() - kTopHandleWidth) / 2;
    // The handle hangs on the card's lower edge: with a height of 300 it sits at 0 while the card
    // is hidden at -300, at 120 when the card is at -180 and at 300 when it is fully out.
    m_topHandle->setGeometry(hx, std::max(0, y + h), kTopHandleWidth, kHandleThickness);
}

// Moves the top handle to centre on `x`, or back to the middle of the page when no value is given.
// A centre of 500 puts its left edge at 428.
void SidePanels::setTopHandleCentre(std::optional<int> x) {
    if (x == m_topHandleCentre) return;
    m_topHandleCentre = x;
    placeMetronome();
}

void SidePanels::placeMixer() {
    if (!m_page) return;
    const int w = mixerWidth();
    const int top = metrics::kGrid * 7;
    const int h = std::max(200, m_page->height() - top - metrics::kGrid * 2);
    // The offset counts from the page's right edge: 0 puts the card just outside, negative values
    // bring it in.
    const int x = m_page->width() + int(std::lround(m_mixerSpring.value()));
    m_mixerContainer->setGeometry(x, top, w, h);
    // If the spring swings past the edge while closing, the handle stays on the page: at page
    // width 1000 and an offset of 6 the card is at 1006, but the handle remains at 976.
    m_rightHandle->setGeometry(std::min(x, m_page->width()) - kHandleThickness, top + (h - kHandleLength) / 2,
                               kHandleThickness, kHandleLength);
}

void SidePanels::placeSidebar() {
    if (!m_page) return;
    // However wide the bar is asked to be, two touch widths of the page stay free beside it, room
    // for a press that closes it.
    const int w = std::min(m_options.sidebarWidth, m_page->width() - 2 * metrics::kTouch);
    // At share 0 this gives x = -w, just outside the page, and at share 1 it gives kGrid, the
    // margin of the open bar.
    const int x = int(std::lround((m_sidebarShare - 1.0) * (w + metrics::kGrid))) + metrics::kGrid;
    // Beside a page that makes room it runs the page's height; over a narrow one it ends below its buttons, so that
    // what the page shows under them (a frozen plot, say) stays in sight.
    int h = m_page->height() - 2 * metrics::kGrid;
    if (m_recorderPanel && m_page->width() < kMinWidthToPush) h = std::min(h, m_recorderPanel->sizeHint().height());
    m_sidebarContainer->setGeometry(x, metrics::kGrid, w, h);
    // Raised at each placement, so the bar covers the page's content; relayout() therefore lifts
    // the handles after it.
    m_sidebarContainer->raise();
    // The handle rests at the middle of the page's edge and goes with the panel to the middle of its side.
    const double middle = m_page->height() / 2.0 +
                          m_sidebarShare * (m_sidebarContainer->geometry().center().y() - m_page->height() / 2.0);
    // QRect::right() is the last column inside the card, so + 1 puts the handle right against it.
    // On a page 800 high with the card's centre at 200, half a slide puts the handle's middle at
    // 300.
    m_leftHandle->setGeometry(m_sidebarShare > 0 ? m_sidebarContainer->geometry().right() + 1 : 0,
                              int(std::lround(middle)) - kHandleLength / 2, kHandleThickness, kHandleLength);
}

// The handles are raised last because placeSidebar() lifts its card above them.
void SidePanels::relayout() {
    placeSidebar();
    placeMixer();
    placeMetronome();
    for (QWidget* w : {m_leftHandle, m_rightHandle, m_topHandle})
        w->raise();
}

// Whether a press outside or Esc may close the bar. Stricter than closeSidebar(): playing holds
// the bar open here even where refuseCloseWhilePlaying is off.
bool SidePanels::sidebarMayCloseByItself() const {
    // Not while it records or plays (closing would stop the take that is heard), nor where the frozen history
    // keeps it.
    if (!m_options.recorder || !sidebarOpen() || busy() || (m_hooks.playing && m_hooks.playing())) return false;
    return !(m_options.frozenKeepsSidebar && m_session.avMode == RecorderMode::FrozenHistory);
}

// Goes by where the springs are heading, so a panel already on its way out doesn't count and a
// second press isn't swallowed for it. The half pixel is slack for comparing the metronome's
// target with its hidden offset.
bool SidePanels::panelOpen() const {
    return (metronomeShown() && m_metroSpring.target() > -metronomeHeight() + 0.5) ||
           (mixerShown() && m_mixerSpring.target() != 0.0) || sidebarMayCloseByItself();
}

void SidePanels::closeOpenPanel() {
    if (metronomeShown()) hideMetronome();
    if (mixerShown()) hideMixer();
    if (sidebarMayCloseByItself()) closeSidebar();
}

// Judges a press while a panel is open and returns true when the press must go no further. With
// two panels open, a press in either one closes neither.
bool SidePanels::outsidePress(QWidget* target) {
    // What a popover or an alert shows is theirs to handle.
    for (QWidget* w = target; w; w = w->parentWidget())
        if (qobject_cast<Presentation*>(w)) return false;
    // A widget counts as inside when it is `w` or lies within it, and only while `w` is visible,
    // so a hidden card's area doesn't catch presses.
    const auto inside = [target](QWidget* w) {
        return w && w->isVisible() && (w == target || w->isAncestorOf(target));
    };
    // A handle counts as inside only with its own panel out. With just the metronome open, a press
    // on the mixer's handle closes the metronome and still reaches the handle.
    const bool metro = metronomeShown(), mixer = mixerShown(), sidebar = sidebarOpen();
    if ((metro && (inside(m_metroContainer) || inside(m_basicContainer) || inside(m_topHandle))) ||
        (mixer && (inside(m_mixerContainer) || inside(m_rightHandle))) ||
        (sidebar && (inside(m_sidebarContainer) || inside(m_leftHandle))))
        return false;
    closeOpenPanel();
    // Another panel's handle, the tab bar and what else lies outside the page still get the press; on the page
    // itself it only closes the panel, as a press beside a popover does.
    return inside(m_page) && !inside(m_topHandle) && !inside(m_rightHandle) && !inside(m_leftHandle);
}

bool SidePanels::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Sees events of the whole application, hence the narrowing to widgets of the page's own
    // window, while the page is visible and something is open to close. Presses in other windows
    // close nothing.
    if (watched->isWidgetType() && m_page->isVisible() &&
        (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || type == QEvent::KeyPress) && panelOpen() &&
        static_cast<QWidget*>(watched)->window() == m_page->window()) {
        if (type != QEvent::KeyPress) {
            // The press is judged by what lies under it, not by the widget it travels up to.
            const QPointF global = type == QEvent::TouchBegin
                                       ? static_cast<QTouchEvent*>(event)->points().value(0).globalPosition()
                                       : static_cast<QMouseEvent*>(event)->globalPosition();
            QWidget* window = m_page->window();
            QWidget* hit = window->childAt(window->mapFromGlobal(global.toPoint()));
            // childAt() gives null where no child lies under the point; the press then counts as
            // one on the window itself.
            return outsidePress(hit ? hit : window);
        }
        // Esc closes the open panel wherever the keyboard is, unless a popover or an alert takes it.
        const Presentation* top = Presentation::top(m_page->window());
        // A tip or notice on top doesn't claim Esc, so the panel beneath closes; any other kind of
        // presentation keeps the key for itself. Once used here, Esc is swallowed.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            (!top || top->kind() == Presentation::Kind::Tip || top->kind() == Presentation::Kind::Notice)) {
            closeOpenPanel();
            return true;
        }
    }
    // On a narrow page the bar's height comes from the panel's size hint, so a changed layout
    // means placing it again.
    if (watched == m_recorderPanel && type == QEvent::LayoutRequest) placeSidebar();
    if (watched == m_page && event->type() == QEvent::Resize) {
        // The first size the page gets is only noted. A later change puts the metronome and mixer
        // away at once, since their offsets were worked out for the old size.
        if (m_lastSize.isValid() && m_lastSize != m_page->size()) hideAll();
        m_lastSize = m_page->size();
        // The hidden offset depends on the page's height. If the metronome grew from 400 to 500
        // and the offset stayed at -400, the top handle would hang at y = 100 instead of the
        // page's edge.
        if (!metronomeShown()) m_metroSpring.snapTo(-metronomeHeight());
        relayout();
    }
    return QObject::eventFilter(watched, event);
}

// stopHints() doesn't touch this timer, so a panel may open during the wait; showHints() checks
// again what is open when it fires.
void SidePanels::scheduleHints() {
    m_hintsTimer = uiScheduler().callAfter(kHintsDelay, [this] { showHints(); });
}

void SidePanels::showHints() {
    // The flag skips one showing and is then used up.
    if (m_skipHints) {
        m_skipHints = false;
        return;
    }
    if (m_options.recorder && !sidebarOpen()) runHint(m_recordHint, m_options.recorderHintDelay, 1.0, true);
    if (m_options.mixer && !mixerShown()) runHint(m_mixerHint, m_options.mixerHintDelay, kMixerHintOpacity, false);
}

// Finds where a hint comes to rest against its edge without covering the page's buttons. Gives an
// empty rectangle while there is no hint view or page.
QRect SidePanels::hintRestingRect(bool left) const {
    const QWidget* view = hintView(left);
    if (!view || !m_page) return {};
    const int w = view->width(), h = view->height();
    const int x = left ? sidebarInset() : m_page->width() - w;
    const int middle = (m_page->height() - h) / 2;
    // What the page shows that a hint must not hide: its buttons and what it names, where they show now.
    QList<QRect> taken;
    // isVisibleTo() also counts buttons on a page that isn't on screen yet. The panels' own
    // handles are left out, as they sit at the very edges where the hints appear.
    for (QAbstractButton* b : m_page->findChildren<QAbstractButton*>())
        if (b != m_leftHandle && b != m_rightHandle && b != m_topHandle && b->isVisibleTo(m_page))
            taken.append(QRect(b->mapTo(m_page.data(), QPoint(0, 0)), b->size()));
    if (m_hintsKeepClear)
        for (QWidget* widget : m_hintsKeepClear())
            if (widget && widget->isVisibleTo(m_page))
                taken.append(QRect(widget->mapTo(m_page.data(), QPoint(0, 0)), widget->size()));
    const auto freeAt = [&](int y) {
        const QRect r(x, y, w, h);
        return std::none_of(taken.begin(), taken.end(), [&r](const QRect& t) { return t.intersects(r); });
    };
    // The free place nearest the middle, above or below it, a grid step at a time.
    const int lowest = metrics::kGrid, highest = m_page->height() - h - metrics::kGrid;
    // The step is half of kGrid: from a middle of 250 and a step s it tries 250, 250 - s, 250 + s,
    // 250 - 2s and so on, the higher place first. The loop goes on while either side still has
    // room, and each side checks both limits.
    for (int d = 0; middle - d >= lowest || middle + d <= highest; d += metrics::kGrid / 2) {
        if (middle - d >= lowest && middle - d <= highest && freeAt(middle - d)) return QRect(x, middle - d, w, h);
        if (middle + d <= highest && middle + d >= lowest && freeAt(middle + d)) return QRect(x, middle + d, w, h);
    }
    // With no free place, or a page too short for the margins, the hint goes to the middle and may
    // cover something.
    return QRect(x, middle, w, h);
}

// Runs one hint through its course: wait, slide in for 1 s, hold for 0.75 s, slide out for 0.25 s,
// hide. `hint` is captured by reference and used long after this call returns, so it has to be one
// of the object's own members.
void SidePanels::runHint(Hint& hint, double delay, double peak, bool fromLeft) {
    if (hint.running || !hint.view || !m_page) return;
    auto* view = static_cast<HintView*>(hint.view.data());
    const int w = view->width();
    // The height is chosen once at the start; the left hint's x, though, reads sidebarInset()
    // again at each step.
    const int y = hintRestingRect(fromLeft).y();
    auto place = [this, view, w, y, fromLeft](double share) {
        // share 0: just off the edge, 1: resting against it.
        const double off = (share - 1.0) * w;
        // With w = 120, share 0 gives an offset of -120: the left hint sits 120 beyond its edge
        // and the right one starts at the page's width. Share 1 gives 0, resting against the edge.
        const int x = fromLeft ? int(off) + sidebarInset() : m_page->width() - w - int(off);
        view->move(x, y);
    };
    hint.running = true;
    place(0);
    view->setOpacity(0);
    view->show();
    view->raise();
    hint.timer = uiScheduler().callAfter(delay, [this, &hint, view, place, peak] {
        hint.tween.start(
            m_page, 0.0, 1.0, kHintInSeconds,
            [view, place, peak](double s) {
                place(s);
                // The OutBack curve runs past 1 before it comes back. The position may overshoot
                // with it, but the opacity is clamped so it doesn't exceed `peak`.
                view->setOpacity(std::clamp(s, 0.0, 1.0) * peak);
            },
            [this, &hint, view, place, peak](bool finished) {
                if (!finished) return;  // stopped: the hint is gone already
                // The hold uses the same timer as the first delay, so stopHints() can end either
                // wait.
                hint.timer = uiScheduler().callAfter(kHintHoldSeconds, [this, &hint, view, place, peak] {
                    hint.tween.start(
                        m_page, 1.0, 0.0, kHintOutSeconds,
                        [view, place, peak](double s) {
                            place(s);
                            view->setOpacity(s * peak);
                        },
                        [&hint, view](bool) {
                            // Unlike after the slide in, this cleanup runs whether or not the
                            // slide finished, so the hint ends up hidden and free to run again.
                            view->hide();
                            hint.running = false;
                        },
                        QEasingCurve::InOutQuad);
                });
            },
            QEasingCurve::OutBack);
    });
}

}  // namespace ov::ui
