#pragma once

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace ov::ui {

enum class PopoverArrow { Any, UpOrDown, Up, Down, Left, Right, None };

struct PopoverOptions {
    QPointer<QWidget> anchor;  ///< the view the popover points at
    QRect anchorRect;          ///< in the anchor's coordinates; empty: its whole rectangle
    PopoverArrow arrows = PopoverArrow::Any;
    /// Views behind the popover that stay usable while it is open.
    QList<QPointer<QWidget>> passThrough;
    bool dismissOnOutsideTap = true;
    QColor background;  ///< invalid: the popover colour of the look
    /// A tip: the view whose middle it keeps clear of where it can (the page's main display).
    QPointer<QWidget> keepClear;
    std::function<void()> onDismiss;
};

/// Something shown above a window's content, drawn inside the window: a popover, a modal card (alerts), a
/// full-screen screen or a tip. Presentations stack and nest; dismissing one also dismisses those above it.
/// The presentation owns its content controller. Nothing here runs a nested event loop. Main thread only.
///
/// What a screen opens belongs to that screen: the screen that holds the anchor or the view it is shown over (for
/// a bar button, the screen whose items the bar shows). When that screen is destroyed while the presentation
/// still shows (popped, closed or rebuilt under it), the presentation closes at once and quietly: its dismiss
/// handlers, which may call into the screen, do not run. What is shown over the window itself belongs to the
/// window. Tips go with their anchor instead.
class Presentation : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Popover, Modal, FullScreen, Sheet, Tip, Notice };

    ~Presentation() override;

    static Presentation* popover(ViewController* content, PopoverOptions options);
    /// A card centred in `over`'s window on a dimmed backdrop.
    static Presentation* modal(ViewController* content, QWidget* over, bool dismissOnOutsideTap = false);
    static Presentation* fullScreen(ViewController* content, QWidget* over, bool animated = true);
    /// A card at the top of `over`'s window that leaves the rest of the window usable and takes no keyboard focus:
    /// a word about a condition that may end by itself. Only its own buttons close it.
    static Presentation* notice(ViewController* content, QWidget* over);
    /// A card at the bottom edge (action sheets in the compact size class).
    static Presentation* sheet(ViewController* content, QWidget* over);
    /// A bubble at `anchor` that does not block the window; a tap on it or `seconds` later closes it. Any tip
    /// already showing in that window goes at once. `arrows` says where it may stand (an arrow on its right side
    /// puts it to the anchor's left), `maxWidth` how wide its text may run; where that place covers `keepClear` (a
    /// page's main display), it takes the side of its anchor, and the place along it, that covers the least of it,
    /// and above all not its middle, wherever it fits whole; it keeps off notices in the same way, before all else,
    /// moves when one comes or goes, and waits hidden while one leaves it no place. A tip about the whole window (the
    /// window is its anchor) stands whole and without an arrow, low in the middle. While an alert, a sheet or a
    /// full-window screen shows, a tip waits hidden under it, and its time starts when the last of them is closed.
    static Presentation* tip(const QString& text, QWidget* anchor, double seconds = 4.0,
                             PopoverArrow arrows = PopoverArrow::UpOrDown, int maxWidth = 280,
                             QWidget* keepClear = nullptr);

    /// Keeps the bottom `pixels` of `window` (its tab bar) clear: popovers, tips, alerts and sheets stand above
    /// them; full-window screens still cover the whole window.
    static void setReservedBottom(QWidget* window, int pixels);

    /// The presentations of `window`, bottom first; `top` is the last or null.
    static QList<Presentation*> stackOf(const QWidget* window);
    static Presentation* top(const QWidget* window);

    Kind kind() const { return m_kind; }
    ViewController* content() const { return m_content; }
    QWidget* frame() const { return m_frame; }
    /// Starts closing (and closes what is above it). `isDismissing` is true from then on.
    void dismiss(bool animated = true);
    bool isDismissing() const { return m_dismissing; }
    /// Lays the presentation out again, e.g. after its anchor moved.
    void relayout();
    /// The arrow's direction after placement (for tests): Up means the popover is below its anchor.
    PopoverArrow placedArrow() const { return m_placedArrow; }
    /// The screen this presentation belongs to (see above), or null when it belongs to the window.
    QWidget* openedFrom() const { return m_openedFrom; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    /// The keyboard goes round what is presented; only a tip or a notice leave it to the window.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Presentation(Kind kind, ViewController* content, QWidget* window, QWidget* from, PopoverOptions options);
    /// Closes, quietly, every presentation that belongs to `screen` or to a screen inside it.
    static void closeOpenedFrom(QObject* screen);
    void watchAnchor();
    /// Alerts, sheets and full-screen screens: tips wait while one shows.
    static bool blocksTips(Kind kind);
    /// A tip hides until nothing that blocks tips shows; its time starts again then.
    void waitForTurn();
    void startTipTimer();
    /// Places the tips of `window` again (a notice came or went).
    static void relayoutTips(const QWidget* window);
    void place();
    /// A popover or a tip: beside its anchor, or low in the middle when it has none to point at.
    void placeAtAnchor(const QRect& bounds, QSize want);
    void placeLowInTheMiddle(const QRect& bounds, QSize want);
    /// The notices shown over this window, and the view a tip keeps clear of (empty without one), in this
    /// presentation's coordinates.
    QRegion visibleNotices() const;
    QRect keptClearView() const;
    /// A tip hides while it is under a notice, and shows again when it is not.
    void waitUnderNotice(bool underNotice);
    void updateMask();
    QRect anchorRectInWindow() const;

    Kind m_kind;
    QPointer<ViewController> m_content;
    QWidget* m_frame;
    PopoverOptions m_options;
    PopoverArrow m_placedArrow = PopoverArrow::None;
    QList<QPointer<QWidget>> m_anchorChain;  ///< the anchor and what holds it, below the window
    QPointer<QWidget> m_openedFrom;          ///< the screen it belongs to; null: the window
    const QObject* m_screen = nullptr;       ///< the same, known by its address while it is destroyed
    bool m_dismissing = false;
    bool m_quiet = false;        ///< closing because its screen went: no handler may run
    bool m_waiting = false;      ///< a tip hidden under an alert or a screen
    bool m_underNotice = false;  ///< a tip hidden under a notice it finds no place clear of
    double m_seconds = 0;        ///< how long a tip shows
    TimerHandle m_timer;
};

}  // namespace ov::ui
