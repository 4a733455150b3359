/*
 * Turns the metronome's display state into a count-in poll and shows the result as a square widget
 * over its parent. A timer runs pollNow, which fetches a poll from the source, feeds it to the
 * overlay state and shows, hides or repaints the widget when that state reports a change. Painting
 * reads its label and progress from the same state. Placement depends on the presentations stacked
 * over the parent, so it is worked out again at polls while visible, before showing and when the
 * parent resizes.
 */
#include "ui/metronome/displays/CountInOverlay.h"

#include "app/MetronomeGroupDocument.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ov::ui {

namespace {
constexpr double kPollSeconds = 0.05;
constexpr int kSideRegular = 220;
constexpr int kSideCompact = 150;
/// The least side it takes beside a card rather than hide under it.
constexpr int kSideBeside = 120;
constexpr double kProgressHeight = 6;
const QColor kBackground = colors::grey(0.12);  // opaque: the tempo behind it must not show through the count
const QColor kBorder = colors::grey(0.5, 0.3);
const QColor kTrack = colors::grey(1.0, 0.12);
}  // namespace

CountInPoll CountInOverlay::pollMetronome(const OVConfig& config, const MetronomeGroupDocument& groups,
                                          const QuilAudio::Metronome& m, const Clock* clock) {
    // One snapshot supplies the counting flag, the beat and its time, so that these three belong
    // together.
    const QuilAudio::MetronomeDisplayState s = m.displayState();
    const MetroCountIn& c = groups.currentGroup().countIn;
    CountInPoll poll;
    poll.visualCountIn = config.show_visual_countin;
    poll.running = m.isRunning();
    poll.countInEnabled = m.settings().countInEnabled;
    poll.countingIn = s.countingIn;
    poll.unit = c.unit;
    poll.lengthBeats = c.beatcount;
    poll.lengthBars = c.barcount;
    poll.lengthEighths = c.eighthcount;
    poll.codes = m.settings().countInList;
    // In bars the list holds one bar of the count-in, played once a bar.
    poll.beatsPerBar = int(poll.codes.size());
    // The beat heard: the latest count-in beat counts back from the downbeat (−1 is the last), and it counts only
    // once it is heard.
    const int total =
        c.unit == CountUnit::Bars ? poll.beatsPerBar * std::max(1, m.settings().countInBars) : int(poll.codes.size());
    // A negative beat becomes a count from 1: with a total of 4, −4 gives 1 and −1 gives 4. In
    // bars, 4 codes over 2 bars make a total of 8, so −8 gives 1. When the beat is not negative,
    // the engine's own count-in beat is taken.
    int heard = s.lastBeatInBar < 0 ? total + s.lastBeatInBar + 1 : s.countInBeat;
    const double now = clock ? clock->now() : hostTimeSeconds();
    // A host time still ahead means the beat has been reported but not yet sounded, so the number
    // stays on the one before. The test for more than 0 keeps the result from becoming −1.
    if (heard > 0 && s.lastBeatHostTime > now) --heard;
    poll.beat = heard;
    return poll;
}

CountInOverlay::CountInOverlay(std::function<CountInPoll()> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)) {
    setAccessibleName(tr("Count-in"));
    setToolTip(tr("Tap to hide the count-in"));
    hide();
    // A child widget gets no event of its own when its parent resizes, so the parent's events are
    // watched to keep the square placed.
    if (parent) parent->installEventFilter(this);
    place();
}

void CountInOverlay::startUpdates() {
    m_timer = uiScheduler().callEvery(kPollSeconds, [this] { pollNow(); });
}

void CountInOverlay::stopUpdates() { m_timer.reset(); }

void CountInOverlay::pollNow() {
    if (!m_source) return;
    const bool changed = m_state.poll(m_source());
    // The cards over the window may come, go or move while it counts.
    if (isVisible()) place();
    if (!changed) return;
    // Placed before it is shown, since the cards may have moved while it was hidden and the poll
    // above places it only when visible.
    if (m_state.shown() && !isVisible()) {
        place();
        show();
    } else if (!m_state.shown() && isVisible()) {
        hide();
    }
    setAccessibleDescription(m_state.label());
    update();
}

void CountInOverlay::mousePressEvent(QMouseEvent* e) {
    // An accepted press does not travel on to the parent widget beneath.
    e->accept();
    // The state must learn of the tap: hide() alone would leave shown() as it was, and the next
    // changed poll could bring the widget back.
    m_state.touchHide();
    hide();
}

bool CountInOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void CountInOverlay::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const QWidget* w = window();
    const int side = sizeClassFor(w ? w->size() : host->size()) == SizeClass::Regular ? kSideRegular : kSideCompact;
    // It stands above the page and any full-window screen, but under the cards opened over them (an options sheet,
    // a menu, an alert), and beside those where the window leaves room enough.
    const QList<Presentation*> stack = Presentation::stackOf(host);
    // Ends one past the last full-window screen, so a stack of sheet, full-window screen, menu
    // gives 2 and only the menu counts as above. It stays 0 without such a screen, and equals the
    // stack's size when nothing lies above.
    qsizetype firstAbove = 0;
    for (qsizetype i = 0; i < stack.size(); ++i)
        if (stack[i]->kind() == Presentation::Kind::FullScreen) firstAbove = i + 1;
    // The bounding rectangle of the cards in the host's coordinates; uniting with the empty start
    // value gives the first card itself. Tips and cards on their way out do not push the count-in
    // aside.
    QRect cards;
    for (qsizetype i = firstAbove; i < stack.size(); ++i)
        if (stack[i]->kind() != Presentation::Kind::Tip && !stack[i]->isDismissing() && stack[i]->frame())
            cards |= QRect(stack[i]->frame()->mapTo(host, QPoint()), stack[i]->frame()->size());
    // The middle of the host is the fallback, kept when there are no cards or no strip beside them
    // is wide enough.
    QRect place((host->width() - side) / 2, (host->height() - side) / 2, side, side);
    if (!cards.isEmpty()) place = countInBeside(host->rect(), cards, side, kSideBeside).value_or(place);
    if (geometry() != place) setGeometry(place);
    // Restacked only when its place in the stack is wrong: this runs at every poll.
    const QObjectList& siblings = host->children();
    // Qt keeps child widgets in stacking order, later ones on top, so the position in this list
    // tells what lies above.
    const qsizetype at = siblings.indexOf(this);
    if (firstAbove < stack.size()) {
        // value() gives null past the end of the list, so being the topmost child also leads to
        // restacking.
        if (siblings.value(at + 1) != stack[firstAbove]) stackUnder(stack[firstAbove]);
    } else {
        // Children that are not widgets have no place on the screen, so one of those later in the
        // list is no reason to raise.
        for (qsizetype i = at + 1; i < siblings.size(); ++i)
            if (siblings[i]->isWidgetType()) {
                raise();
                break;
            }
    }
}

std::optional<QRect> countInBeside(const QRect& window, const QRect& cards, int side, int least) {
    constexpr int kMargin = metrics::kGrid;
    // QRect's right and bottom are the last pixels inside, hence the 1 taken off or added: cards
    // starting at x = 300 in a window starting at 0 leave columns 0 to 299. The strips overlap at
    // the corners, as each spans the window's full height or width.
    const QRect strips[] = {QRect(QPoint(window.left(), window.top()), QPoint(cards.left() - 1, window.bottom())),
                            QRect(QPoint(cards.right() + 1, window.top()), window.bottomRight()),
                            QRect(window.topLeft(), QPoint(window.right(), cards.top() - 1)),
                            QRect(QPoint(window.left(), cards.bottom() + 1), window.bottomRight())};
    std::optional<QRect> best;
    for (const QRect& strip : strips) {
        const int fits = std::min({side, strip.width() - 2 * kMargin, strip.height() - 2 * kMargin});
        // Equal sizes keep the earlier strip, in the order left, right, above, under. Cards
        // touching a window edge leave a strip of no width there, whose size falls below any
        // positive least.
        if (fits < least || (best && fits <= best->width())) continue;
        best = QRect(strip.center().x() - fits / 2, strip.center().y() - fits / 2, fits, fits);
    }
    return best;
}

void CountInOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the 1-pixel border covers whole pixels instead of being blurred or cut
    // at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(kBackground);
    p.drawRoundedRect(r, metrics::kRadius, metrics::kRadius);

    // The label ends 24 above the bottom of r, and the bar's top lies at 16 + 6 = 22 above it, so
    // the two do not meet.
    const QRectF labelBox = r.adjusted(12, 12, -12, -12 - 2 * kProgressHeight);
    QFont font = Theme::font(FontRole::Hero, 0.5 * height(), QFont::DemiBold);
    const QString text = m_state.label();
    const double fits = QFontMetricsF(font).horizontalAdvance(text);
    // Long cue words shrink in proportion: one measured at twice the box's width gets half the
    // pixel size, but not less than 10.
    if (fits > labelBox.width() && fits > 0)
        font.setPixelSize(std::max(10, int(font.pixelSize() * labelBox.width() / fits)));
    p.setFont(font);
    p.setPen(colors::kText);
    p.drawText(labelBox, Qt::AlignCenter, text);

    const QRectF track(r.left() + 16, r.bottom() - 16 - kProgressHeight, r.width() - 32, kProgressHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(kTrack);
    p.drawRoundedRect(track, kProgressHeight / 2, kProgressHeight / 2);
    QRectF done = track;
    // Clamped so that the filled part stays within the track whatever progress the state reports.
    done.setWidth(track.width() * std::clamp(m_state.progress(), 0.0, 1.0));
    p.setBrush(colors::kAccent);
    if (done.width() > 0) p.drawRoundedRect(done, kProgressHeight / 2, kProgressHeight / 2);
}

}  // namespace ov::ui
