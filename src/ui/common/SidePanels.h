#pragma once

#include "base/Scheduler.h"
#include "model/ConfigEnums.h"
#include "ui/kit/Animation.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

namespace ov {
class OVConfig;
struct SessionState;
}  // namespace ov

namespace ov::ui {

class PanGesture;
class Gesture;

/// The decisions of the pulled-in panels, free of widgets.
namespace panels {

/// Whether a pull that ends here goes all the way: further than a quarter of the panel, or flung faster than
/// 500 px/s the way it was going. `revealSign` is the sign of a revealing movement on the pull's axis (+1 for
/// the metronome pulled down, −1 for the mixer pulled left). A cancelled pull never commits.
bool pullCommits(double translation, double velocity, double extent, bool revealing, double revealSign, bool cancelled);
/// A pull ends with the panel shown when a reveal commits or a hide does not.
constexpr bool pullEndsShown(bool revealing, bool committed) { return revealing == committed; }

inline constexpr double kCommitShare = 0.25;
inline constexpr double kFlingSpeed = 500;  ///< px/s

enum class SidebarChange { None, Open, Close };
/// A flick on the recorder side bar: leftwards faster than 50 px/s closes it unless `busy` (recording, and on
/// some pages playing); rightwards faster than 100 px/s opens it. Only a mostly horizontal flick counts.
SidebarChange sidebarFlick(bool open, QPointF velocity, bool busy);
/// A pull at the edge or a click on the handle: opens a closed side bar; closes an open one unless `busy`.
SidebarChange sidebarToggle(bool open, bool busy);

inline constexpr double kFlickCloseSpeed = 50;
inline constexpr double kFlickOpenSpeed = 100;

/// The skill level after a swipe on the mode button: upwards one back (Medium wraps to Wide), otherwise one on.
SkillLevel skillAfterSwipe(SkillLevel skill, bool upwards);

}  // namespace panels

/// The three panels a page pulls in over itself: the metronome from the top, the sound mixer from the right and
/// the recorder side bar at the left. Each has a slim handle at its edge that a click toggles, and each closes
/// with Esc or a press beside it (the side bar only while nothing records or plays); a finger (or the
/// mouse) pulls them by the page's edges, with the same thresholds and springs on every page. The side bar
/// follows the configuration's recorder mode; the page reserves room for it through `sidebarInset()`. The
/// panels show whatever content the page gives them. Brief hints slide in from the edges to show where the
/// panels are. Main thread only.
class SidePanels : public QObject {
    Q_OBJECT
public:
    /// Where the pages differ.
    struct Options {
        bool metronome = true, mixer = true, recorder = true;
        /// A pull-down begins only above `metroPullFactor` × (the metronome anchor's bottom + `metroPullExtra`),
        /// and at least `metroPullMinX` from the left.
        double metroPullFactor = 1.5;
        double metroPullExtra = 0;
        double metroPullMinX = 80;
        double mixerEdge = 60;     ///< px from the right edge where a mixer pull begins
        double recorderEdge = 50;  ///< px from the left edge where a recorder flick begins
        double recorderHintDelay = 0.5;
        double mixerHintDelay = 2.25;
        /// Closing the side bar is refused while playing too, not only while recording.
        bool refuseCloseWhilePlaying = false;
        /// The frozen mode (3) keeps the side bar from being flicked shut.
        bool frozenKeepsSidebar = false;
        /// The side bar lies over the page at every width, so that the page's display keeps its size.
        bool sidebarCovers = false;
        double metroHeightShare = 0.45;
        int mixerWidth = 320;
        int sidebarWidth = 264;
    };

    /// What the panels ask of the page and the application. Every hook may be left empty.
    struct Hooks {
        std::function<bool()> preventSwipe;  ///< a finger on a control that owns pulls (the tone wheel)
        std::function<bool()> recording;     ///< audio or video
        std::function<bool()> playing;
        std::function<void()> stopPlaying;
        std::function<void()> stopAllNotes;
        /// A pull closed a panel (refresh the buttons).
        std::function<void()> panelClosed;
        /// A control inside a panel is being dragged, so a pull must not start there.
        std::function<bool()> metronomeControlActive;
        std::function<bool()> basicMetronomeControlActive;
        std::function<bool()> mixerControlActive;
        /// A mixer pull must not start here (a strip of the page's own that scrolls sideways).
        std::function<bool(QPointF pagePos)> mixerPullBlockedAt;
        /// The metronome panel is coming into view (true) or has gone (false); `basic` says which one.
        std::function<void(bool basic, bool active)> metronomeActivated;
        /// The metronome panel has come fully into view.
        std::function<void(bool basic)> metronomeShown;
        std::function<void()> mixerWillShow;
        /// The room the side bar takes changed (the page lays itself out).
        std::function<void()> layoutChanged;
    };

    SidePanels(QWidget* page, OVConfig& config, SessionState& session, Options options, Hooks hooks);
    ~SidePanels() override;

    void setMetronomeContent(QWidget* full, QWidget* basic);
    void setMixerContent(QWidget* mixer);
    void setRecorderContent(QWidget* sidebar);
    /// The recorder side bar with its frame: the title "Recorder" and a close button over `controls` (the
    /// recorder's own controls; null leaves the room under the title empty).
    void setRecorderPanel(QWidget* controls);
    /// The control under which a metronome pull-down may start (the page's metronome button).
    void setMetronomeAnchor(QWidget* anchor);
    /// The page's metronome button: the anchor of the pull-down, and a press on it shows the pull hint
    /// (`metronomeButtonPressed`) until it is let go.
    void followMetronomeButton(QAbstractButton* button);

    // Metronome panel.
    bool metronomeShown() const;
    void showMetronome(bool animated = true);
    void hideMetronome(bool animated = true);
    /// The metronome button is pressed or released: the pull hint fades in or out.
    void metronomeButtonPressed();
    void metronomeButtonReleased();

    // Mixer panel.
    bool mixerShown() const;
    void showMixer(bool animated = true);
    void hideMixer(bool animated = true);

    // Recorder side bar (open while the recorder mode is not 0).
    bool sidebarOpen() const;
    /// Opens with the previous mode, or closes unless busy; false when refused.
    bool toggleSidebar();
    void openSidebar();
    /// Closes unless recording (or playing, where the page asks); false when refused.
    bool closeSidebar();
    /// The recorder mode changed elsewhere: follow it.
    void updateSidebarShownState(bool animated = true);
    /// The width the side bar takes from the page now (animated).
    int sidebarInset() const;

    /// Closes both metronome panels and the mixer at once (leaving the page, size changes).
    void hideAll();
    /// The hints 0.75 s after a page appears; `skipNextHints` suppresses them once.
    void scheduleHints();
    void showHints();
    /// Ends running hints at once.
    void stopHints();
    void setSkipNextHints(bool skip) { m_skipHints = skip; }
    bool recordHintRunning() const { return m_recordHint.running; }
    bool mixerHintRunning() const { return m_mixerHint.running; }
    /// What the hints keep clear of besides the page's buttons: its play surface or display, its bars. A hint
    /// stands along its edge as near the middle as it can without covering any of them (in the middle when no
    /// place along the edge is free).
    void setHintsKeepClear(std::function<QList<QWidget*>()> widgets) { m_hintsKeepClear = std::move(widgets); }
    /// Where the hint of the recorder (`left`) or of the mixer stands once it has slid in, in the page.
    QRect hintRestingRect(bool left) const;
    QWidget* hintView(bool left) const { return left ? m_recordHint.view.data() : m_mixerHint.view.data(); }

    // For tests and the page's layout.
    QWidget* metronomeContainer(bool basic) const { return basic ? m_basicContainer : m_metroContainer; }
    QWidget* mixerContainer() const { return m_mixerContainer; }
    QWidget* sidebarContainer() const { return m_sidebarContainer; }
    QWidget* handle(Qt::Edge edge) const;
    /// The metronome's handle stands centred on `x` of the page (a gap between the page's top buttons), or, by
    /// default, in the middle of the page.
    void setTopHandleCentre(std::optional<int> x);
    /// The panels' offsets: the metronome's top (−height hidden, 0 shown), the mixer's leading offset (0 hidden,
    /// negative pulled in).
    double metronomeOffset() const { return m_metroSpring.value(); }
    double mixerOffset() const { return m_mixerSpring.value(); }
    int metronomeHeight() const;
    int mixerWidth() const;
    /// Where a pull-down may start, for the page's hint and tests.
    bool metronomePullMayBegin(QPointF pagePos) const;
    bool mixerPullMayBegin(QPointF pagePos) const;
    bool recorderFlickMayBegin(QPointF pagePos) const;

    static constexpr double kHintsDelay = 0.75;
    static constexpr double kSidebarSeconds = 0.25;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// The metronome panel or the mixer is open and not on its way out.
    bool panelOpen() const;
    /// The side bar is open and a press outside it or Esc may close it: nothing records or plays.
    bool sidebarMayCloseByItself() const;
    void closeOpenPanel();
    /// A press at `target` while a panel is open: closes it unless it lands on it; true when the press is used up.
    bool outsidePress(QWidget* target);

private:
    struct Hint {
        QPointer<QWidget> view;
        Tween tween;
        bool running = false;
        TimerHandle timer;
    };
    void build();
    void relayout();
    bool useBasic() const;
    bool busy() const;
    bool verticallyCompact() const;
    void metroPan(PanGesture& g);
    void mixerPan(PanGesture& g);
    void recorderFlick(PanGesture& g);
    void settleMetronome(bool shown);
    void settleMixer(bool shown);
    void placeMetronome();
    void placeMixer();
    void placeSidebar();
    void runHint(Hint& hint, double delay, double peakOpacity, bool fromLeft);
    double mixerShownOffset() const;

    QPointer<QWidget> m_page;
    OVConfig& m_config;
    SessionState& m_session;
    Options m_options;
    Hooks m_hooks;
    QPointer<QWidget> m_anchor;

    QWidget* m_metroContainer = nullptr;
    QWidget* m_basicContainer = nullptr;
    QWidget* m_mixerContainer = nullptr;
    QWidget* m_sidebarContainer = nullptr;
    QPointer<QWidget> m_recorderPanel;  ///< the side bar's content: its title and the recorder
    QWidget* m_topHandle = nullptr;
    std::optional<int> m_topHandleCentre;
    QWidget* m_rightHandle = nullptr;
    QWidget* m_leftHandle = nullptr;

    Spring m_metroSpring, m_mixerSpring;
    bool m_metroRevealing = false, m_metroChanged = false, m_metroUnhidden = false;
    double m_origMetroY = 0;
    bool m_mixerRevealing = false, m_mixerChanged = false;
    double m_origMixerX = 0;
    bool m_pendingRecorderFlick = false;

    Tween m_sidebarTween;
    double m_sidebarShare = 0;  ///< 0 closed .. 1 open

    Hint m_recordHint, m_mixerHint;
    std::function<QList<QWidget*>()> m_hintsKeepClear;
    Tween m_topHandleFade;
    bool m_skipHints = false;
    TimerHandle m_hintsTimer;
    QSize m_lastSize;
};

}  // namespace ov::ui
