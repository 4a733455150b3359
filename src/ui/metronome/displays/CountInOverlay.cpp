#include "ui/metronome/displays/CountInOverlay.h"

#include "app/MetronomeGroupDocument.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ov::ui {

namespace {
constexpr double kPollSeconds = 0.05;
constexpr int kSideRegular = 220;
constexpr int kSideCompact = 150;
constexpr double kProgressHeight = 6;
const QColor kBackground = colors::grey(0.12);  // opaque: the tempo behind it must not show through the count
const QColor kBorder = colors::grey(0.5, 0.3);
const QColor kTrack = colors::grey(1.0, 0.12);
}  // namespace

CountInPoll CountInOverlay::pollMetronome(const OVConfig& config, const MetronomeGroupDocument& groups,
                                          const QuilAudio::Metronome& m, const Clock* clock) {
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
    int heard = s.lastBeatInBar < 0 ? total + s.lastBeatInBar + 1 : s.countInBeat;
    const double now = clock ? clock->now() : hostTimeSeconds();
    if (heard > 0 && s.lastBeatHostTime > now) --heard;
    poll.beat = heard;
    return poll;
}

CountInOverlay::CountInOverlay(std::function<CountInPoll()> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)) {
    setAccessibleName(tr("Count-in"));
    setToolTip(tr("Tap to hide the count-in"));
    hide();
    if (parent) parent->installEventFilter(this);
    place();
}

void CountInOverlay::startUpdates() {
    m_timer = uiScheduler().callEvery(kPollSeconds, [this] { pollNow(); });
}

void CountInOverlay::stopUpdates() { m_timer.reset(); }

void CountInOverlay::pollNow() {
    if (!m_source || !m_state.poll(m_source())) return;
    if (m_state.shown() && !isVisible()) {
        place();
        show();
        raise();
    } else if (!m_state.shown() && isVisible()) {
        hide();
    }
    setAccessibleDescription(m_state.label());
    update();
}

void CountInOverlay::mousePressEvent(QMouseEvent* e) {
    e->accept();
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
    setGeometry((host->width() - side) / 2, (host->height() - side) / 2, side, side);
}

void CountInOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(kBackground);
    p.drawRoundedRect(r, metrics::kRadius, metrics::kRadius);

    const QRectF labelBox = r.adjusted(12, 12, -12, -12 - 2 * kProgressHeight);
    QFont font = Theme::font(FontRole::Hero, 0.5 * height(), QFont::DemiBold);
    const QString text = m_state.label();
    const double fits = QFontMetricsF(font).horizontalAdvance(text);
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
    done.setWidth(track.width() * std::clamp(m_state.progress(), 0.0, 1.0));
    p.setBrush(colors::kAccent);
    if (done.width() > 0) p.drawRoundedRect(done, kProgressHeight / 2, kProgressHeight / 2);
}

}  // namespace ov::ui
