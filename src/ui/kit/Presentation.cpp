#include "ui/kit/Presentation.h"

#include "ui/kit/Animation.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <tuple>

namespace ov::ui {

namespace {

constexpr int kMargin = 8;
constexpr int kArrow = 10;
constexpr int kPadding = 0;
/// A popover keeps the side of its anchor it was placed on while that side has this much room (or all it asks
/// for): content that grows, or a window that shrinks, moves and shrinks it there rather than flipping it over.
constexpr int kLeastRoomKept = 120;

QList<QPointer<Presentation>>& registry() {
    static QList<QPointer<Presentation>> all;
    return all;
}

/// The room between an anchor and the window's margins, less the arrow, on each side.
struct RoomAround {
    int below = 0, above = 0, right = 0, left = 0;
};

bool arrowAllowed(PopoverArrow allowed, PopoverArrow arrow) {
    switch (allowed) {
        case PopoverArrow::Any:
            return true;
        case PopoverArrow::UpOrDown:
            return arrow == PopoverArrow::Up || arrow == PopoverArrow::Down;
        default:
            return arrow == allowed;
    }
}

/// The room on the side an arrow puts the card, and what the card asks for across it.
std::pair<int, int> roomFor(PopoverArrow arrow, RoomAround room, QSize want) {
    switch (arrow) {
        case PopoverArrow::Up:
            return {room.below, want.height()};
        case PopoverArrow::Down:
            return {room.above, want.height()};
        case PopoverArrow::Left:
            return {room.right, want.width()};
        case PopoverArrow::Right:
            return {room.left, want.width()};
        default:
            return {0, 1};
    }
}

/// Where the card stands: on the side it stood on while that keeps some room, else below, above, right or left
/// of the anchor, the first where it fits whole, else where most room is.
PopoverArrow chooseArrow(PopoverArrow allowed, RoomAround room, QSize want, PopoverArrow kept) {
    if (kept != PopoverArrow::None && arrowAllowed(allowed, kept)) {
        // It keeps its side while the room there holds it, or holds some of it and is not much the smaller side
        // (a long list that has grown beyond a strip at the window's foot goes where most of it shows).
        const auto [space, asked] = roomFor(kept, room, want);
        const PopoverArrow opposite = kept == PopoverArrow::Up     ? PopoverArrow::Down
                                      : kept == PopoverArrow::Down ? PopoverArrow::Up
                                      : kept == PopoverArrow::Left ? PopoverArrow::Right
                                                                   : PopoverArrow::Left;
        const int otherSpace = arrowAllowed(allowed, opposite) ? roomFor(opposite, room, want).first : 0;
        if (space >= asked || (space >= std::min(asked, kLeastRoomKept) && 2 * space >= otherSpace)) return kept;
    }
    for (PopoverArrow arrow : {PopoverArrow::Up, PopoverArrow::Down, PopoverArrow::Left, PopoverArrow::Right}) {
        const auto [space, asked] = roomFor(arrow, room, want);
        if (arrowAllowed(allowed, arrow) && space >= asked) return arrow;
    }
    const bool up = arrowAllowed(allowed, PopoverArrow::Up), down = arrowAllowed(allowed, PopoverArrow::Down);
    if (up || down) return (room.below >= room.above && up) || !down ? PopoverArrow::Up : PopoverArrow::Down;
    return room.right >= room.left ? PopoverArrow::Left : PopoverArrow::Right;
}

/// The card that holds the content: rounded, in the popover colour, with an arrow towards the anchor.
class Frame : public QWidget {
public:
    Frame(QWidget* parent, QColor background) : QWidget(parent), m_background(background) {}
    void setArrow(PopoverArrow arrow, double position) {
        m_arrow = arrow;
        m_arrowPos = position;
        update();
    }
    QRect contentRect() const {
        QRect r = rect();
        switch (m_arrow) {
            case PopoverArrow::Up:
                r.setTop(r.top() + kArrow);
                break;
            case PopoverArrow::Down:
                r.setBottom(r.bottom() - kArrow);
                break;
            case PopoverArrow::Left:
                r.setLeft(r.left() + kArrow);
                break;
            case PopoverArrow::Right:
                r.setRight(r.right() - kArrow);
                break;
            default:
                break;
        }
        return r.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    }
    bool hasArrow() const {
        return m_arrow == PopoverArrow::Up || m_arrow == PopoverArrow::Down || m_arrow == PopoverArrow::Left ||
               m_arrow == PopoverArrow::Right;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(contentRect()).adjusted(-kPadding, -kPadding, kPadding, kPadding);
        QPainterPath path;
        path.addRoundedRect(body, metrics::kRadius, metrics::kRadius);
        if (hasArrow()) {
            QPolygonF tri;
            const double a = m_arrowPos;
            switch (m_arrow) {
                case PopoverArrow::Up:
                    tri << QPointF(a - kArrow, body.top() + 1) << QPointF(a, 0) << QPointF(a + kArrow, body.top() + 1);
                    break;
                case PopoverArrow::Down:
                    tri << QPointF(a - kArrow, body.bottom() - 1) << QPointF(a, height())
                        << QPointF(a + kArrow, body.bottom() - 1);
                    break;
                case PopoverArrow::Left:
                    tri << QPointF(body.left() + 1, a - kArrow) << QPointF(0, a)
                        << QPointF(body.left() + 1, a + kArrow);
                    break;
                default:
                    tri << QPointF(body.right() - 1, a - kArrow) << QPointF(width(), a)
                        << QPointF(body.right() - 1, a + kArrow);
                    break;
            }
            QPainterPath t;
            t.addPolygon(tri);
            path = path.united(t);
        }
        p.setPen(QPen(colors::grey(1.0, 0.12), 1));
        p.setBrush(m_background);
        p.drawPath(path);
    }

private:
    QColor m_background;
    PopoverArrow m_arrow = PopoverArrow::None;
    double m_arrowPos = 0;
};

Frame* frameOf(QWidget* w) { return static_cast<Frame*>(w); }

/// The screen that what is opened from `from` belongs to: the nearest screen holding it, or, for a button of a
/// navigation stack's bars, the screen on top of that stack, whose items the bars show. None for a view outside
/// every screen (the window). A screen in a presentation that is already closing still owns what it opens: a tap
/// on it as it fades out may open a sheet, and the screen goes soon after.
QWidget* screenOf(QWidget* from) {
    ViewController* screen = nullptr;
    for (QWidget* w = from; w && !screen && !qobject_cast<Presentation*>(w); w = w->parentWidget())
        screen = qobject_cast<ViewController*>(w);
    if (auto* nav = qobject_cast<NavigationController*>(screen); nav && nav->topController())
        return nav->topController();
    return screen;
}

/// A tip's text, painted once into a picture that later frames copy. A tip stands over displays that repaint many
/// times a second, and its emoji are colour bitmaps that the font engine would otherwise decode again for each of
/// those frames. Plain text only, drawn as the label would draw it.
class TipLabel : public QLabel {
public:
    TipLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (m_picture.size() != pixels || m_pictureText != text()) {
            m_picture = QPixmap(pixels);
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(Qt::transparent);
            QPainter p(&m_picture);
            p.setFont(font());
            const int flags =
                int(QStyle::visualAlignment(layoutDirection(), alignment())) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
            style()->drawItemText(&p, contentsRect(), flags, palette(), isEnabled(), text(), foregroundRole());
            m_pictureText = text();
        }
        QPainter(this).drawPixmap(0, 0, m_picture);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) m_picture = {};
        QLabel::changeEvent(e);
    }

private:
    QPixmap m_picture;
    QString m_pictureText;
};

}  // namespace

Presentation::Presentation(Kind kind, ViewController* content, QWidget* window, QWidget* from, PopoverOptions options)
    : QWidget(window), m_kind(kind), m_content(content), m_options(std::move(options)) {
    if (kind != Kind::Tip) m_openedFrom = screenOf(from);
    m_screen = m_openedFrom;
    if (m_openedFrom) connect(m_openedFrom, &QObject::destroyed, this, &Presentation::closeOpenedFrom);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(kind == Kind::Tip || kind == Kind::Notice ? Qt::NoFocus : Qt::StrongFocus);
    QColor bg = m_options.background.isValid() ? m_options.background : colors::kPopover;
    if (kind == Kind::FullScreen) bg = colors::kPage;
    m_frame = new Frame(this, bg);
    content->setParent(m_frame);
    content->setAutoFillBackground(false);
    connect(content, &ViewController::preferredContentSizeChanged, this, [this] { place(); });
    connect(content, &QObject::destroyed, this, [this] {
        if (!m_dismissing) dismiss(false);
    });
    window->installEventFilter(this);
    registry().append(this);
    setGeometry(window->rect());
    place();
    show();
    raise();
    if (m_underNotice) hide();
    content->show();
    // It follows its anchor when a layout moves the anchor or what holds it, and a tip closes at the next press
    // anywhere in its window. It starts to watch once the event that opened it has been handled: a filter added
    // to a widget while that widget's filters run (a gesture's) would be handed the same event again, and a press
    // that opens a tip would close it on its way up the parents.
    QMetaObject::invokeMethod(
        this, [this] { watchAnchor(); }, Qt::QueuedConnection);
    // An alert or a screen over the whole window is read first: the tips wait under it, and show again after it.
    if (blocksTips(kind))
        for (Presentation* p : stackOf(window))
            if (p != this && p->kind() == Kind::Tip && !p->m_waiting) p->waitForTurn();
    // The tips showing make way for a notice.
    if (kind == Kind::Notice) relayoutTips(window);
    // A tip is read, not used, and a notice must not take the keys from the page: the keyboard stays where it was.
    if (kind == Kind::Tip || kind == Kind::Notice) return;
    // Keyboard focus moves into the presentation so that Esc and typing reach it: to its first control, or to the
    // content itself when that takes the keys (a menu's rows), else to the presentation.
    if (QWidget* f = content->nextInFocusChain(); f && content->isAncestorOf(f))
        f->setFocus();
    else if (content->focusPolicy() != Qt::NoFocus)
        content->setFocus();
    else
        setFocus();
}

void Presentation::watchAnchor() {
    if (m_dismissing || !parentWidget()) return;
    if (m_kind == Kind::Tip) {
        // Its control went while the tip was on its way.
        if (m_options.anchor && !m_options.anchor->isVisible()) {
            dismiss(false);
            return;
        }
        qApp->installEventFilter(this);
    }
    for (QWidget* w = m_options.anchor; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_anchorChain.append(w);
    }
    place();
}

Presentation::~Presentation() {
    // The content goes with this widget; its destruction must not call back into a half-destroyed presentation,
    // nor may a screen closing among its children find it still registered.
    registry().removeAll(this);
    if (m_content) disconnect(m_content, nullptr, this, nullptr);
}

Presentation* Presentation::popover(ViewController* content, PopoverOptions options) {
    QWidget* window = options.anchor ? options.anchor->window() : nullptr;
    if (!window) return nullptr;
    // An anchor scrolled out of sight comes into view first, so that the arrow points at it.
    for (QWidget* w = options.anchor->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(options.anchor, 8, 8);
            break;
        }
    QWidget* from = options.anchor;
    return new Presentation(Kind::Popover, content, window, from, std::move(options));
}

Presentation* Presentation::modal(ViewController* content, QWidget* over, bool dismissOnOutsideTap) {
    PopoverOptions o;
    o.dismissOnOutsideTap = dismissOnOutsideTap;
    return new Presentation(Kind::Modal, content, over->window(), over, std::move(o));
}

Presentation* Presentation::fullScreen(ViewController* content, QWidget* over, bool animated) {
    PopoverOptions o;
    o.dismissOnOutsideTap = false;
    auto* p = new Presentation(Kind::FullScreen, content, over->window(), over, std::move(o));
    if (animated) {
        setOpacity(p, 0.0);
        fadeIn(p, durations::kMedium);
    }
    return p;
}

Presentation* Presentation::notice(ViewController* content, QWidget* over) {
    PopoverOptions o;
    o.dismissOnOutsideTap = false;
    return new Presentation(Kind::Notice, content, over->window(), over, std::move(o));
}

Presentation* Presentation::sheet(ViewController* content, QWidget* over) {
    PopoverOptions o;
    return new Presentation(Kind::Sheet, content, over->window(), over, std::move(o));
}

Presentation* Presentation::tip(const QString& text, QWidget* anchor, double seconds, PopoverArrow arrows, int maxWidth,
                                QWidget* keepClear) {
    if (!anchor || !anchor->window()) return nullptr;
    for (Presentation* p : stackOf(anchor->window()))
        if (p->kind() == Kind::Tip) p->dismiss(false);
    auto* vc = new ViewController;
    auto* layout = new QVBoxLayout(vc);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* label = new TipLabel(text, vc);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(label, QColor(Qt::white));
    label->setFont(Theme::font(FontRole::Body));
    layout->addWidget(label);
    const QFontMetrics fm(label->font());
    const int w = std::min(maxWidth, fm.horizontalAdvance(text) + 32);
    vc->setPreferredContentSize(QSize(w, label->heightForWidth(w - 24) + 16));
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = anchor == anchor->window() ? PopoverArrow::None : arrows;
    o.background = colors::kAccent.darker(230);
    o.keepClear = keepClear;
    auto* p = new Presentation(Kind::Tip, vc, anchor->window(), anchor, std::move(o));
    p->m_seconds = seconds;
    const auto shown = stackOf(anchor->window());
    if (std::any_of(shown.begin(), shown.end(), [](const Presentation* q) { return blocksTips(q->kind()); }))
        p->waitForTurn();
    else if (!p->m_underNotice)
        p->startTipTimer();
    return p;
}

bool Presentation::blocksTips(Kind kind) {
    return kind == Kind::Modal || kind == Kind::Sheet || kind == Kind::FullScreen;
}

void Presentation::waitForTurn() {
    m_waiting = true;
    m_timer.reset();
    hide();
}

void Presentation::startTipTimer() {
    QPointer<Presentation> guard(this);
    m_timer = uiScheduler().callAfter(m_seconds, [guard] {
        if (guard) guard->dismiss();
    });
}

QList<Presentation*> Presentation::stackOf(const QWidget* window) {
    QList<Presentation*> out;
    for (auto& p : registry())
        if (p && p->parentWidget() == window && !p->m_dismissing) out.append(p);
    return out;
}

Presentation* Presentation::top(const QWidget* window) {
    auto s = stackOf(window);
    return s.isEmpty() ? nullptr : s.last();
}

void Presentation::dismiss(bool animated) {
    if (m_dismissing) return;
    // What was presented above this one goes first. A tip stands apart from that nesting: what opened while it
    // showed does not go with it, and it goes only with its anchor. A notice stands apart in the same way.
    if (m_kind != Kind::Tip && m_kind != Kind::Notice) {
        auto stack = stackOf(parentWidget());
        for (int i = int(stack.size()) - 1; i >= 0 && stack[i] != this; --i) {
            Presentation* above = stack[i];
            if (above->kind() == Kind::Notice) continue;
            if (above->kind() != Kind::Tip || !above->m_options.anchor || isAncestorOf(above->m_options.anchor))
                above->dismiss(false);
        }
    }
    m_dismissing = true;
    m_timer.reset();
    registry().removeAll(this);
    if (blocksTips(m_kind) && parentWidget()) {
        const auto rest = stackOf(parentWidget());
        if (std::none_of(rest.begin(), rest.end(), [](const Presentation* p) { return blocksTips(p->kind()); }))
            for (Presentation* p : rest)
                if (p->kind() == Kind::Tip && p->m_waiting) {
                    p->m_waiting = false;
                    if (p->m_underNotice) continue;
                    p->show();
                    p->raise();
                    p->startTipTimer();
                }
    }
    // The tips may take back the places it kept them from (it no longer counts among the window's presentations).
    if (m_kind == Kind::Notice && parentWidget()) relayoutTips(parentWidget());
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    for (const auto& w : std::as_const(m_anchorChain))
        if (w) w->removeEventFilter(this);
    if (m_kind == Kind::Tip) qApp->removeEventFilter(this);
    auto onDismiss = std::move(m_options.onDismiss);
    m_options.onDismiss = {};
    if (!m_quiet) {
        emit dismissed();
        if (onDismiss) onDismiss();
    }
    if (m_kind != Kind::Tip) {
        const auto rest = stackOf(parentWidget());
        for (auto it = rest.rbegin(); it != rest.rend(); ++it)
            if ((*it)->kind() != Kind::Tip) {
                (*it)->setFocus();
                break;
            }
    }
    if (animated && isVisible()) {
        // A tip or a notice is a card masked out of a widget over the whole window, and a fading widget is drawn
        // without its mask, at its own origin: the card itself fades, where it stands.
        QWidget* fading = m_kind == Kind::Tip || m_kind == Kind::Notice ? m_frame : static_cast<QWidget*>(this);
        QPointer<Presentation> self(this);
        fadeOut(fading, durations::kShort, [self](bool) {
            if (self) self->deleteLater();
        });
    } else {
        hide();
        deleteLater();
    }
}

void Presentation::closeOpenedFrom(QObject* screen) {
    // The screen's own members are gone by now: everything of it closes before any dismissal runs, so that one
    // closing does not hand a handler of another (above it) to the screen.
    // It is compared, never called: it is half destroyed.
    const auto within = [screen](const QWidget* w) {
        for (; w; w = w->parentWidget())
            if (w == screen) return true;
        return false;
    };
    QList<Presentation*> closing;
    for (const QPointer<Presentation>& p : std::as_const(registry()))
        if (p && !p->m_dismissing && (p->m_screen == screen || within(p->m_openedFrom))) {
            p->m_quiet = true;
            closing.append(p);
        }
    for (auto it = closing.rbegin(); it != closing.rend(); ++it)
        if (!(*it)->m_dismissing) (*it)->dismiss(false);
}

QRect Presentation::anchorRectInWindow() const {
    if (!m_options.anchor) return QRect(rect().center(), QSize(1, 1));
    QRect r = m_options.anchorRect.isEmpty() ? m_options.anchor->rect() : m_options.anchorRect;
    return QRect(m_options.anchor->mapTo(parentWidget(), r.topLeft()), r.size());
}

void Presentation::relayout() { place(); }

void Presentation::relayoutTips(const QWidget* window) {
    for (Presentation* p : stackOf(window))
        if (p->kind() == Kind::Tip) p->place();
}

namespace {
constexpr const char* kReservedBottom = "ovPresentationReservedBottom";
}  // namespace

void Presentation::setReservedBottom(QWidget* window, int pixels) {
    if (!window || window->property(kReservedBottom).toInt() == pixels) return;
    window->setProperty(kReservedBottom, pixels);
    for (Presentation* p : stackOf(window))
        p->relayout();
}

void Presentation::place() {
    if (!parentWidget() || !m_content) return;
    setGeometry(parentWidget()->rect());
    const int reserved = std::clamp(parentWidget()->property(kReservedBottom).toInt(), 0, height() / 2);
    const QRect bounds = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin - reserved);
    const QSize want = m_content->preferredContentSize();
    auto* frame = frameOf(m_frame);
    switch (m_kind) {
        case Kind::FullScreen:
            frame->setArrow(PopoverArrow::None, 0);
            m_frame->setGeometry(rect());
            break;
        case Kind::Modal: {
            frame->setArrow(PopoverArrow::None, 0);
            const QSize s = want.boundedTo(bounds.size());
            m_frame->setGeometry(
                QRect(QPoint(0, 0), s).translated(bounds.center() - QPoint(s.width() / 2, s.height() / 2)));
            break;
        }
        case Kind::Notice: {
            frame->setArrow(PopoverArrow::None, 0);
            const QSize s = want.boundedTo(bounds.size());
            m_frame->setGeometry(QRect(QPoint((width() - s.width()) / 2, bounds.top()), s));
            break;
        }
        case Kind::Sheet: {
            frame->setArrow(PopoverArrow::None, 0);
            const QSize s(std::min(bounds.width(), std::max(want.width(), 320)),
                          std::min(want.height(), bounds.height()));
            m_frame->setGeometry((width() - s.width()) / 2, bounds.bottom() - s.height(), s.width(), s.height());
            break;
        }
        case Kind::Popover:
        case Kind::Tip:
            placeAtAnchor(bounds, want);
            break;
    }
    m_content->setGeometry(frame->contentRect());
    if (m_kind != Kind::FullScreen) {
        // Content that paints its own background keeps the card's rounded corners.
        QPainterPath round;
        round.addRoundedRect(QRectF(m_content->rect()), metrics::kRadius, metrics::kRadius);
        m_content->setMask(QRegion(round.toFillPolygon().toPolygon()));
    }
    updateMask();
    update();
}

namespace {

/// A card placed beside its anchor, and where along its edge its arrow meets it.
struct CardPlace {
    QRect card;
    double arrowAt = 0;
};

/// Places a card on the sides of one anchor within the window's bounds.
struct AnchorPlacing {
    QRect anchor, bounds;
    RoomAround room;
    QSize want;
    /// The card's height at a width (a tip's text squeezed narrower runs onto more lines).
    std::function<int(int)> heightAt;

    /// The card on the side of the anchor that `arrow` puts it, as large as the room there allows. `slide` moves
    /// it along that edge, from -1 (the arrow at the card's far end) through 0 (centred on the anchor as far as the
    /// window lets) to 1.
    CardPlace on(PopoverArrow arrow, int slide = 0) const {
        return arrow == PopoverArrow::Up || arrow == PopoverArrow::Down ? belowOrAbove(arrow, slide)
                                                                        : beside(arrow, slide);
    }

    /// How near the card's corner its arrow may come.
    static constexpr int kReach = metrics::kRadius + kArrow;

    CardPlace belowOrAbove(PopoverArrow arrow, int slide) const {
        const int space = arrow == PopoverArrow::Up ? room.below : room.above;
        const int w = std::min(want.width(), bounds.width());
        const QSize s(w, std::clamp(heightAt(w), 0, std::max(space, 48)) + kArrow);
        const int along = slide < 0   ? anchor.center().x() - (s.width() - kReach)
                          : slide > 0 ? anchor.center().x() - kReach
                                      : anchor.center().x() - s.width() / 2;
        const int x = std::clamp(along, bounds.left(), bounds.right() - s.width() + 1);
        int y = arrow == PopoverArrow::Up ? anchor.bottom() + 1 : anchor.top() - s.height();
        y = std::clamp(y, bounds.top(), std::max(bounds.top(), bounds.bottom() - s.height() + 1));
        return {QRect(x, y, s.width(), s.height()),
                std::clamp(double(anchor.center().x() - x), double(kReach), double(s.width() - kReach))};
    }

    CardPlace beside(PopoverArrow arrow, int slide) const {
        const int space = arrow == PopoverArrow::Left ? room.right : room.left;
        const int w = std::clamp(want.width(), 0, std::max(space, 120));
        const QSize s(w + kArrow, std::min(heightAt(w), bounds.height()));
        int x = arrow == PopoverArrow::Left ? anchor.right() + 1 : anchor.left() - s.width();
        x = std::clamp(x, bounds.left(), std::max(bounds.left(), bounds.right() - s.width() + 1));
        const int along = slide < 0   ? anchor.center().y() - (s.height() - kReach)
                          : slide > 0 ? anchor.center().y() - kReach
                                      : anchor.center().y() - s.height() / 2;
        const int y = std::clamp(along, bounds.top(), bounds.bottom() - s.height() + 1);
        return {QRect(x, y, s.width(), s.height()),
                std::clamp(double(anchor.center().y() - y), double(kReach), double(s.height() - kReach))};
    }
};

qint64 areaOf(const QRegion& r) {
    qint64 sum = 0;
    for (const QRect& part : r)
        sum += qint64(part.width()) * part.height();
    return sum;
}

// A tip is read beside what else stands over the window: it never lies under a notice, which says something more
// urgent, where it can help it, and it leaves the view it is to keep readable (the page's main display) in sight.
// Where its own place covers either, it takes, of the places where it fits whole on any side of its anchor and slid
// along it, the one that covers the least of the notices, then does not cover the view's middle, then covers the
// least of the view. Returns true when every place lies under a notice.
bool placeTipClear(const AnchorPlacing& placing, const QRegion& notices, const QRect& view, PopoverArrow& arrow,
                   CardPlace& place) {
    const auto cover = [&](const QRect& card) {
        return std::tuple(areaOf(notices.intersected(card)), view.isValid() && card.contains(view.center()),
                          areaOf(QRegion(view).intersected(card)));
    };
    auto least = cover(place.card);
    const PopoverArrow own = arrow;
    for (PopoverArrow other : {own, PopoverArrow::Up, PopoverArrow::Down, PopoverArrow::Left, PopoverArrow::Right}) {
        if (least == std::tuple(0LL, false, 0LL)) break;
        const auto [space, asked] = roomFor(other, placing.room, placing.want);
        if (other != own && space < asked) continue;
        for (int slide : {0, -1, 1}) {
            const CardPlace placed = placing.on(other, slide);
            if (const auto c = cover(placed.card); c < least) {
                least = c;
                arrow = other;
                place = placed;
            }
        }
    }
    return std::get<0>(least) > 0;
}

}  // namespace

void Presentation::placeAtAnchor(const QRect& bounds, QSize want) {
    if (m_options.arrows == PopoverArrow::None) {
        placeLowInTheMiddle(bounds, want);
        return;
    }
    const QRect a = anchorRectInWindow();
    AnchorPlacing placing{a, bounds,
                          RoomAround{bounds.bottom() - a.bottom() - kArrow, a.top() - bounds.top() - kArrow,
                                     bounds.right() - a.right() - kArrow, a.left() - bounds.left() - kArrow},
                          want, [&](int width) {
                              if (m_kind != Kind::Tip || width >= want.width() || !m_content->hasHeightForWidth())
                                  return want.height();
                              return std::max(want.height(), m_content->heightForWidth(width));
                          }};
    // A tip asked to stand on one side that has too little room there goes where it fits whole, not squeezed.
    PopoverArrow allowed = m_options.arrows;
    if (m_kind == Kind::Tip && allowed != PopoverArrow::Any && allowed != PopoverArrow::UpOrDown) {
        const auto [space, asked] = roomFor(allowed, placing.room, want);
        if (space < asked) allowed = PopoverArrow::Any;
    }
    PopoverArrow arrow = chooseArrow(allowed, placing.room, want, m_placedArrow);
    CardPlace place = placing.on(arrow);
    if (m_kind == Kind::Tip) {
        waitUnderNotice(placeTipClear(placing, visibleNotices(), keptClearView(), arrow, place));
    }
    m_placedArrow = arrow;
    frameOf(m_frame)->setArrow(arrow, place.arrowAt);
    m_frame->setGeometry(place.card);
}

void Presentation::placeLowInTheMiddle(const QRect& bounds, QSize want) {
    // Nothing to point at (a word about the whole window): the card stands whole, low in the middle.
    frameOf(m_frame)->setArrow(PopoverArrow::None, 0);
    m_placedArrow = PopoverArrow::None;
    const QSize s = want.boundedTo(bounds.size());
    const int y = std::clamp(bounds.top() + bounds.height() * 3 / 4 - s.height() / 2, bounds.top(),
                             bounds.bottom() - s.height() + 1);
    m_frame->setGeometry(QRect(QPoint((width() - s.width()) / 2, y), s));
}

QRegion Presentation::visibleNotices() const {
    QRegion notices;
    for (const Presentation* p : stackOf(parentWidget()))
        if (p->kind() == Kind::Notice && p->isVisible()) notices += p->frame()->geometry();
    return notices;
}

QRect Presentation::keptClearView() const {
    if (QWidget* clear = m_options.keepClear; clear && clear->isVisible() && clear->window() == window())
        return QRect(clear->mapTo(window(), QPoint()) - mapTo(window(), QPoint()), clear->size());
    return {};
}

void Presentation::waitUnderNotice(bool underNotice) {
    // Where every place lies under a notice, the tip waits hidden until the notice goes, and its time starts again
    // then.
    if (underNotice == m_underNotice) return;
    m_underNotice = underNotice;
    if (underNotice) {
        m_timer.reset();
        hide();
    } else if (!m_waiting && !m_dismissing && m_seconds > 0) {
        show();
        raise();
        startTipTimer();
    }
}

void Presentation::updateMask() {
    QRegion region(rect());
    if (m_kind == Kind::Tip || m_kind == Kind::Notice) {
        region = QRegion(m_frame->geometry());
    } else {
        for (const auto& w : m_options.passThrough) {
            if (!w || !w->isVisible()) continue;
            region -= QRegion(QRect(w->mapTo(parentWidget(), QPoint(0, 0)), w->size()));
        }
        region += QRegion(m_frame->geometry());
    }
    setMask(region);
}

void Presentation::paintEvent(QPaintEvent*) {
    if (m_kind == Kind::Modal || m_kind == Kind::Sheet) {
        QPainter p(this);
        p.fillRect(rect(), colors::kDim);
    }
}

void Presentation::mousePressEvent(QMouseEvent* e) {
    if (m_kind == Kind::Tip) {
        dismiss();
        return;
    }
    if (m_frame->geometry().contains(e->position().toPoint())) return;
    if (m_options.dismissOnOutsideTap) dismiss();
    e->accept();
}

void Presentation::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && m_kind != Kind::Tip) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool Presentation::focusNextPrevChild(bool next) {
    if (m_kind == Kind::Tip || m_kind == Kind::Notice) return QWidget::focusNextPrevChild(next);
    QList<QWidget*> stops;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) stops.append(w);
    if (stops.isEmpty()) return true;
    const int n = int(stops.size()), at = int(stops.indexOf(QApplication::focusWidget()));
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Presentation::eventFilter(QObject* watched, QEvent* event) {
    if (m_kind == Kind::Tip && !m_dismissing && !m_waiting && !m_underNotice &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin ||
         event->type() == QEvent::TabletPress)) {
        // A press on the tip itself closes it in mousePressEvent; one anywhere else in its window closes it too
        // and still reaches what was pressed (a tip is not modal).
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == window() && w != this && !isAncestorOf(w))
            dismiss();
        return false;
    }
    if (m_dismissing) return QWidget::eventFilter(watched, event);
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType() &&
               m_anchorChain.contains(static_cast<QWidget*>(watched))) {
        place();
    }
    if (m_kind == Kind::Tip && watched == m_options.anchor && event->type() == QEvent::Hide && !m_dismissing)
        dismiss(false);
    return QWidget::eventFilter(watched, event);
}

}  // namespace ov::ui
