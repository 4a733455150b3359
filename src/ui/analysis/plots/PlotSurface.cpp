/*
 * Paints a plot in layers and turns clicks and taps into freezing and expanding. The grid, the
 * overlay and the laid-out hint texts are cached by rebuildCaches; paintFrame renews them when
 * they are marked or no longer fit, then copies the grid and lets the subclass draw its data over
 * the copy. Setters that alter something cached go through updateGrid or set m_gridChanged, as a
 * plain update() would reuse the old pictures. Mouse and touch input end in the same two calls,
 * setFrozen and setExpanded.
 */
#include "ui/analysis/plots/PlotSurface.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ov::ui {

namespace {
constexpr double kTapSeconds = 0.3;  ///< longest touch that is a tap, and longest pause inside a double tap
constexpr double kTapSlop = 12.0;    ///< px a tapping finger may wander
constexpr int kHintBottomRegular = 30, kHintBottomCompact = 22;
constexpr int kHintGap = 16;  ///< px at least between the two hints
}  // namespace

PlotSurface::PlotSurface(QWidget* parent) : QWidget(parent) {
    // Qt then skips clearing the widget before a paint, so paintFrame has to cover every pixel
    // itself; the opaque canvas drawn over the whole area does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this attribute Qt delivers no touch events to the widget, and the tap handling in
    // event() would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
}

PlotSurface::~PlotSurface() = default;

void PlotSurface::updateData() {
    const std::int64_t stamp = dataStamp();
    // A stamp equal to the last painted one means that the same data is already on screen, so the
    // tick costs no repaint. A negative stamp gives no such knowledge and paints each time.
    if (stamp < 0 || stamp != m_paintedStamp) update();
}

void PlotSurface::updateGrid() {
    m_gridChanged = true;
    update();
}

void PlotSurface::setFrozen(bool frozen) {
    // The state is stored before freezeChanged, since subclasses read frozen() there, and
    // listeners hear of it after the plot has reacted. An unchanged value is not filtered out:
    // freezing again lets the subclass take a new copy.
    m_frozen = frozen;
    m_gridChanged = true;  // the hint changes
    freezeChanged();
    emit frozenChanged(frozen);
    update();
}

void PlotSurface::setExpanded(bool expanded) {
    // An unchanged value returns before the signal, so a listener that sets the property back to
    // the same value starts no loop.
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    updateGrid();
    emit expandedChanged(expanded);
}

void PlotSurface::setLightTheme(bool light) {
    if (light == m_light) return;
    m_light = light;
    updateGrid();
}

QString PlotSurface::freezeHint() const {
    return m_frozen ? tr("Double-Tap or Click to Unfreeze") : tr("Double-Tap or Click to Freeze");
}

QString PlotSurface::shortFreezeHint() const { return m_frozen ? tr("Click to Unfreeze") : tr("Click to Freeze"); }

QString PlotSurface::shortExpandHint() const {
    return m_expanded ? tr("Double-Click to Shrink") : tr("Double-Click to Expand");
}

QString PlotSurface::expandHint() const {
    return m_expanded ? tr("Two-Finger Tap or Double-Click to Shrink") : tr("Two-Finger Tap or Double-Click to Expand");
}

QColor PlotSurface::background() const { return m_light ? colors::grey(0.8) : colors::grey(0.1); }

QColor PlotSurface::borderColor() const { return m_light ? colors::grey(0.66) : colors::grey(0.16); }

// Marking is enough here, because Qt sends a paint event after a resize that needs one.
void PlotSurface::resizeEvent(QResizeEvent*) { m_gridChanged = true; }

void PlotSurface::rebuildCaches(QSizeF size, qreal dpr) {
    // Sized in device pixels, with the ratio set so that painters still work in logical
    // coordinates. The 32-bit opaque format is the one blendPixel reads and writes; the canvas
    // gets the same size and format so that the grid can be copied into it byte for byte.
    m_grid = QImage((size * dpr).toSize(), QImage::Format_RGB32);
    m_grid.setDevicePixelRatio(dpr);
    m_grid.fill(background());
    m_canvas = QImage(m_grid.size(), QImage::Format_RGB32);
    m_canvas.setDevicePixelRatio(dpr);
    {
        QPainter g(&m_grid);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        paintGrid(g, size);
    }
    // Clipped to the plot, so that a small window does not allocate overlay pixels it cannot show.
    m_overlayRect = overlayRect(size).intersected(QRectF(QPointF(0, 0), size));
    m_overlay = {};
    if (!m_overlayRect.isEmpty()) {
        m_overlay = QPixmap((m_overlayRect.size() * dpr).toSize());
        m_overlay.setDevicePixelRatio(dpr);
        m_overlay.fill(Qt::transparent);
        QPainter o(&m_overlay);
        o.setRenderHint(QPainter::Antialiasing);
        o.setRenderHint(QPainter::TextAntialiasing);
        // The picture begins at the rectangle's corner; the shift lets paintOverlay draw in the
        // coordinates of the whole plot.
        o.translate(-m_overlayRect.topLeft());
        paintOverlay(o, size);
    }
    // The hints as static texts: laid out once, drawn each frame. Where both don't fit side by side with a gap,
    // the shorter mouse-only wording is taken, and only then are they cut.
    const bool regular = size.width() >= 700 && size.height() >= 300;
    const QFont f = Theme::font(FontRole::Caption, regular ? 12 : 11);
    const QFontMetrics fm(f);
    const double left = hintLeft(size), right = size.width() - 14;
    // With a width of 300 and the default left edge of 14, the hints run from 14 to 286 and the
    // room is 272 - 16 = 256. A plot too narrow for any text gets 0 rather than a negative width.
    const int room = std::max(0, int(right - left) - kHintGap);
    QString freeze = freezeHint(), expand = expandHint();
    if (fm.horizontalAdvance(freeze) + fm.horizontalAdvance(expand) > room) {
        freeze = shortFreezeHint();
        expand = shortExpandHint();
    }
    int freezeWidth = fm.horizontalAdvance(freeze), expandWidth = fm.horizontalAdvance(expand);
    if (freezeWidth + expandWidth > room) {
        // The freeze hint keeps its width up to half the room and the expand hint gets the rest.
        // With a room of 100, widths of 40 and 90 become 40 and 60, and widths of 80 and 30 become
        // 50 and 50.
        freezeWidth = std::min(freezeWidth, room / 2);
        expandWidth = room - freezeWidth;
        freeze = fm.elidedText(freeze, Qt::ElideRight, freezeWidth);
        expand = fm.elidedText(expand, Qt::ElideRight, expandWidth);
        // Measured again because the cut text can be narrower than its limit, and the expand hint
        // is placed by its width from the right edge.
        freezeWidth = fm.horizontalAdvance(freeze);
        expandWidth = fm.horizontalAdvance(expand);
    }
    m_freezeText = QStaticText(freeze);
    m_expandText = QStaticText(expand);
    // Prepared with the font that paintHints sets; a different font there would make Qt lay the
    // texts out again while drawing.
    for (QStaticText* t : {&m_freezeText, &m_expandText}) {
        t->setTextFormat(Qt::PlainText);
        t->prepare(QTransform(), f);
    }
    // The same height as in paintHints, so the reported rectangles match where the texts are
    // drawn. Change both together.
    const double y = size.height() - (regular ? kHintBottomRegular : kHintBottomCompact) + 2;
    m_freezeRect = freeze.isEmpty() ? QRectF() : QRectF(left, y, freezeWidth, fm.height());
    m_expandRect = expand.isEmpty() ? QRectF() : QRectF(right - expandWidth, y, expandWidth, fm.height());
    m_gridChanged = false;
}

void PlotSurface::paintFrame(QPainter& p) {
    // Remembered for updateData, which compares the next stamp with it.
    m_paintedStamp = dataStamp();
    const QSizeF size = QSizeF(this->size());
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Besides an explicit mark, the caches are renewed when the subclass finds them outdated, when
    // the plot moves to a screen with another pixel ratio, or when the painted size differs from
    // the cached one.
    if (m_grid.isNull() || m_gridChanged || gridStale() || m_grid.devicePixelRatioF() != dpr ||
        m_grid.size() != (size * dpr).toSize())
        rebuildCaches(size, dpr);
    // The data's large areas are blended into a copy of the grid by hand, which costs a fraction of what the
    // painter's fills of the same areas do; its lines and marks are drawn over the copy.
    if (m_canvas.sizeInBytes() == m_grid.sizeInBytes())
        std::memcpy(m_canvas.bits(), m_grid.constBits(), std::size_t(m_grid.sizeInBytes()));
    paintPixels(m_canvas, size);
    p.drawImage(0, 0, m_canvas);
    p.setRenderHint(QPainter::Antialiasing);
    paintData(p, size);
    if (!m_overlay.isNull()) p.drawPixmap(m_overlayRect.topLeft(), m_overlay);
    // The border: the frame inset by 2, 8 wide (so the outer 6 px), as four bands.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double w = size.width(), h = size.height(), b = kBorderInset + kBorderWidth / 2;
    const QColor border = borderColor();
    p.fillRect(QRectF(0, 0, w, b), border);
    p.fillRect(QRectF(0, h - b, w, b), border);
    p.fillRect(QRectF(0, b, b, h - 2 * b), border);
    p.fillRect(QRectF(w - b, b, b, h - 2 * b), border);
    paintHints(p, size);
}

void PlotSurface::setHintsShown(bool shown) {
    if (shown == m_hints) return;
    m_hints = shown;
    updateGrid();
}

void PlotSurface::paintHints(QPainter& p, QSizeF size) {
    // The rectangles are computed in rebuildCaches alone. Clearing them here reports that no hint
    // is shown; setHintsShown marks the grid, so showing the hints again brings the rectangles
    // back.
    if (!m_hints) {
        m_freezeRect = m_expandRect = QRectF();
        return;
    }
    const bool regular = size.width() >= 700 && size.height() >= 300;
    const double y = size.height() - (regular ? kHintBottomRegular : kHintBottomCompact) + 2;
    p.setFont(Theme::font(FontRole::Caption, regular ? 12 : 11));
    const QColor freeze = m_light ? (m_frozen ? colors::rgb(0.8, 0, 0, 0.8) : colors::grey(0, 0.3))
                                  : (m_frozen ? colors::rgb(1, 0.5, 0.5, 0.8) : colors::grey(1, 0.3));
    p.setPen(freeze);
    p.drawStaticText(QPointF(m_freezeRect.left(), y), m_freezeText);
    p.setPen(m_light ? colors::grey(0, 0.3) : colors::grey(1, 0.3));
    p.drawStaticText(QPointF(m_expandRect.left(), y), m_expandText);
}

namespace {
/// `colour` at alpha `a` (0..256) over an opaque pixel, two channels a multiply.
inline QRgb blendPixel(QRgb d, QRgb srb, QRgb sg, std::uint32_t a) {
    // Red and blue share one word with a gap of eight bits between them, and green is handled
    // alone. Differences may wrap below zero, which unsigned arithmetic and the masks undo. A
    // channel going from 64 to 192 at a = 128 becomes 64 + (128 * 128 >> 8) = 128.
    const std::uint32_t drb = d & 0xff00ffu, dg = d & 0x00ff00u;
    const std::uint32_t rb = (drb + (((srb - drb) * a) >> 8)) & 0xff00ffu;
    const std::uint32_t g = (dg + (((sg - dg) * a) >> 8)) & 0x00ff00u;
    return 0xff000000u | rb | g;
}
}  // namespace

void PlotSurface::blendRect(QImage& canvas, const QRectF& rect, const QColor& colour) {
    const qreal dpr = canvas.devicePixelRatio();
    // Both edges are rounded and the last pixel is one before the right or bottom edge, so
    // rectangles that share an edge neither overlap nor leave a gap. At a ratio of 1.5, 10 to 20
    // covers pixels 15 to 29. The intersection keeps the loops inside the canvas.
    const QRect r = QRect(QPoint(int(std::lround(rect.left() * dpr)), int(std::lround(rect.top() * dpr))),
                          QPoint(int(std::lround(rect.right() * dpr)) - 1, int(std::lround(rect.bottom() * dpr)) - 1))
                        .intersected(canvas.rect());
    if (r.isEmpty()) return;
    // Stretches 0..255 to 0..256, so that the shift by 8 gives exact ends: 255 becomes 256 and
    // yields the colour itself, while 0 leaves the pixel unchanged.
    const std::uint32_t a = std::uint32_t(colour.alpha()) + (colour.alpha() > 127 ? 1 : 0);
    const QRgb src = colour.rgb();
    const QRgb srb = src & 0xff00ffu, sg = src & 0x00ff00u;
    uchar* bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = blendPixel(line[x], srb, sg, a);
    }
}

void PlotSurface::blendUnder(QImage& canvas, const std::vector<int>& tops, int bottom, const QColor& colour) {
    const std::uint32_t a = std::uint32_t(colour.alpha()) + (colour.alpha() > 127 ? 1 : 0);
    const QRgb src = colour.rgb();
    const QRgb srb = src & 0xff00ffu, sg = src & 0x00ff00u;
    uchar* bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    // Bounded by both the curve and the canvas, so neither is indexed past its end.
    const int width = std::min(int(tops.size()), canvas.width());
    bottom = std::min(bottom, canvas.height());
    // Finds the topmost row that any column reaches, to skip the empty rows above it. With tops of
    // 5 and 20 and a bottom of 10, rows 5 to 9 are walked and the second column is left alone.
    // Negative tops count as row 0.
    int highest = bottom;
    for (int x = 0; x < width; ++x)
        highest = std::min(highest, std::max(tops[std::size_t(x)], 0));
    // Row by row, so that the canvas is walked in its own order.
    for (int y = highest; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            if (tops[std::size_t(x)] <= y) line[x] = blendPixel(line[x], srb, sg, a);
    }
}

void PlotSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p);
}

void PlotSurface::toggleFreeze() { setFrozen(!m_frozen); }

void PlotSurface::mousePressEvent(QMouseEvent* e) {
    // Qt can synthesize mouse events from touches. Those are passed on, so that one touch does not
    // act both as a tap in event() and as a click here.
    if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized) {
        QWidget::mousePressEvent(e);
        return;
    }
    // A click freezes, unless a second one makes it a double click (which expands).
    m_clickTimer = uiScheduler().callAfter(kClickWait, [this] { toggleFreeze(); });
}

void PlotSurface::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    // The press that came before the double click has started the freeze timer; dropping its
    // handle calls that freeze off.
    m_clickTimer = {};
    setExpanded(!m_expanded);
}

bool PlotSurface::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* t = static_cast<QTouchEvent*>(e);
            const double now = uiScheduler().now();
            if (e->type() == QEvent::TouchBegin) {
                m_touchStart = now;
                m_touchFingers = 0;
                m_touchMoved = false;
                if (!t->points().isEmpty()) m_touchStartPos = t->points().first().position();
            }
            // The fingers of a two-finger tap may land in separate events, so the largest number
            // seen during the touch decides, not the number at its start or end.
            m_touchFingers = std::max(m_touchFingers, int(t->points().size()));
            for (const QEventPoint& point : t->points())
                if (point.id() == t->points().first().id() &&
                    QLineF(point.position(), m_touchStartPos).length() > kTapSlop)
                    m_touchMoved = true;
            if (e->type() == QEvent::TouchEnd) {
                // A touch that lasts longer than 0.3 s or wanders more than 12 px is no tap, which
                // keeps drags and pinches from toggling anything.
                const bool tap = !m_touchMoved && now - m_touchStart <= kTapSeconds;
                if (tap && m_touchFingers == 2) {
                    setExpanded(!m_expanded);
                    // Forgets an earlier one-finger tap, so that it cannot pair up with a later
                    // one across this gesture.
                    m_lastTapEnd = -1;
                } else if (tap && m_touchFingers == 1) {
                    // Measured from the end of one tap to the end of the next: ends at 1.00 and
                    // 1.25 s make a double tap. The mark is then cleared, so a third quick tap
                    // begins a new pair.
                    if (m_lastTapEnd >= 0 && now - m_lastTapEnd <= kTapSeconds) {
                        toggleFreeze();
                        m_lastTapEnd = -1;
                    } else {
                        m_lastTapEnd = now;
                    }
                }
            }
            // Qt sends the updates and the end of a touch to the widget that accepted its
            // beginning, so the begin event must be accepted too.
            e->accept();
            return true;
        }
        case QEvent::TouchCancel:
            // A cancelled touch counts as no tap and also breaks off a double tap that was under
            // way.
            m_lastTapEnd = -1;
            return true;
        default:
            return QWidget::event(e);
    }
}

}  // namespace ov::ui
