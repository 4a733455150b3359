#include "ui/analysis/plots/PlotSurface.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr double kTapSeconds = 0.3;  ///< longest touch that is a tap, and longest pause inside a double tap
constexpr double kTapSlop = 12.0;    ///< px a tapping finger may wander
constexpr int kHintHeight = 20;
constexpr int kHintBottomRegular = 30, kHintBottomCompact = 22;
}  // namespace

PlotSurface::PlotSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
}

PlotSurface::~PlotSurface() = default;

void PlotSurface::updateGrid() {
    m_gridChanged = true;
    update();
}

void PlotSurface::setFrozen(bool frozen) {
    m_frozen = frozen;
    freezeChanged();
    emit frozenChanged(frozen);
    update();
}

void PlotSurface::setExpanded(bool expanded) {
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

QString PlotSurface::expandHint() const {
    return m_expanded ? tr("Two-Finger Tap or Double-Click to Shrink") : tr("Two-Finger Tap or Double-Click to Expand");
}

QColor PlotSurface::background() const { return m_light ? colors::grey(0.8) : colors::grey(0.1); }

QColor PlotSurface::borderColor() const { return m_light ? colors::grey(0.66) : colors::grey(0.16); }

void PlotSurface::resizeEvent(QResizeEvent*) { m_gridChanged = true; }

void PlotSurface::paintFrame(QPainter& p) {
    const QSizeF size = QSizeF(this->size());
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (m_grid.isNull() || m_gridChanged || gridStale() || m_grid.devicePixelRatioF() != dpr ||
        m_grid.size() != (size * dpr).toSize()) {
        m_grid = QPixmap((size * dpr).toSize());
        m_grid.setDevicePixelRatio(dpr);
        m_grid.fill(Qt::transparent);
        QPainter g(&m_grid);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        paintGrid(g, size);
        m_gridChanged = false;
    }
    p.fillRect(QRectF(QPointF(0, 0), size), background());
    if (!gridOnTop()) p.drawPixmap(0, 0, m_grid);
    p.setRenderHint(QPainter::Antialiasing);
    paintData(p, size);
    if (gridOnTop()) p.drawPixmap(0, 0, m_grid);
    // The border: the frame inset by 2, stroked 8 wide.
    p.setPen(QPen(borderColor(), kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(0, 0), size).adjusted(kBorderInset, kBorderInset, -kBorderInset, -kBorderInset));
    paintHints(p, size);
}

void PlotSurface::paintHints(QPainter& p, QSizeF size) {
    const bool regular = size.width() >= 700 && size.height() >= 300;
    const double y = size.height() - (regular ? kHintBottomRegular : kHintBottomCompact);
    QFont f = Theme::font(FontRole::Caption, regular ? 12 : 11);
    p.setFont(f);
    QColor freeze = m_light ? (m_frozen ? colors::rgb(0.8, 0, 0, 0.8) : colors::grey(0, 0.3))
                            : (m_frozen ? colors::rgb(1, 0.5, 0.5, 0.8) : colors::grey(1, 0.3));
    const QColor expand = m_light ? colors::grey(0, 0.3) : colors::grey(1, 0.3);
    const double half = size.width() / 2;
    p.setPen(freeze);
    p.drawText(QRectF(14, y, half - 14, kHintHeight), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(freezeHint(), Qt::ElideRight, int(half - 14)));
    p.setPen(expand);
    p.drawText(QRectF(half, y, half - 14, kHintHeight), Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(expandHint(), Qt::ElideRight, int(half - 14)));
}

void PlotSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p);
}

void PlotSurface::toggleFreeze() { setFrozen(!m_frozen); }

void PlotSurface::mousePressEvent(QMouseEvent* e) {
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
            m_touchFingers = std::max(m_touchFingers, int(t->points().size()));
            for (const QEventPoint& point : t->points())
                if (point.id() == t->points().first().id() &&
                    QLineF(point.position(), m_touchStartPos).length() > kTapSlop)
                    m_touchMoved = true;
            if (e->type() == QEvent::TouchEnd) {
                const bool tap = !m_touchMoved && now - m_touchStart <= kTapSeconds;
                if (tap && m_touchFingers == 2) {
                    setExpanded(!m_expanded);
                    m_lastTapEnd = -1;
                } else if (tap && m_touchFingers == 1) {
                    if (m_lastTapEnd >= 0 && now - m_lastTapEnd <= kTapSeconds) {
                        toggleFreeze();
                        m_lastTapEnd = -1;
                    } else {
                        m_lastTapEnd = now;
                    }
                }
            }
            e->accept();
            return true;
        }
        case QEvent::TouchCancel:
            m_lastTapEnd = -1;
            return true;
        default:
            return QWidget::event(e);
    }
}

}  // namespace ov::ui
