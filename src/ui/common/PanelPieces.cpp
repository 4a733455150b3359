/*
 * Draws and handles the small widgets from which side panels are built: a card that stretches its
 * content, an edge handle that runs a callback, and a hint that is only painted. The card and the
 * hint start hidden, and whoever owns them shows and places them. The handle replaces the base
 * button's mouse and key handling with its own, so one user action runs the callback once.
 */
#include "ui/common/PanelPieces.h"

#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ov::ui::panels {

// ---- the card ---------------------------------------------------------------------------------------------------

PanelCard::PanelCard(QWidget* parent, const QString& name) : QWidget(parent) {
    setAccessibleName(name);
    setAutoFillBackground(false);
    hide();
}

void PanelCard::setContent(QWidget* w) {
    if (m_content == w) return;
    // The old content loses its parent and with it its owner, so whoever supplied it has to keep
    // or delete it. The member is a QPointer, so content deleted elsewhere reads as null here.
    if (m_content) m_content->setParent(nullptr);
    m_content = w;
    if (w) {
        w->setParent(this);
        w->setGeometry(rect());
        // Changing the parent hides a widget, so it has to be shown again.
        w->show();
    }
}

void PanelCard::resizeEvent(QResizeEvent*) {
    if (m_content) m_content->setGeometry(rect());
}

void PanelCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::kCard);
    p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
    p.setPen(colors::kSeparator);
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), metrics::kRadius, metrics::kRadius);
}

void PanelCard::mousePressEvent(QMouseEvent* e) { e->accept(); }

// ---- the handle -------------------------------------------------------------------------------------------------

EdgeHandle::EdgeHandle(QWidget* parent, Qt::Edge edge, const QString& name, std::function<void()> click)
    : QAbstractButton(parent), m_edge(edge), m_click(std::move(click)) {
    // Mouse and keys are handled below; the button's own click comes only from the screen reader's press.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_click) m_click();
    });
    setAccessibleName(name);
    setToolTip(name);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void EdgeHandle::setOpacity(double o) {
    m_opacity = o;
    update();
}

void EdgeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() || m_down;
    p.setOpacity(hot ? 1.0 : m_opacity);
    const QRectF r = rect();
    QColor c = hot ? colors::kText : colors::kCaption;
    if (m_edge == Qt::TopEdge) {
        // "▾ metronome" on a tab hanging from the top edge.
        p.setPen(Qt::NoPen);
        p.setBrush(colors::grey(0.12, 0.9));
        // The shape starts one radius above the widget, so its upper rounded corners are cut off
        // and the tab seems to hang from the edge.
        p.drawRoundedRect(r.adjusted(0, -metrics::kRadius, 0, 0), metrics::kRadius, metrics::kRadius);
        QPainterPath chevron;
        const double cx = r.left() + 18, cy = r.center().y();
        chevron.moveTo(cx - 4, cy - 2);
        chevron.lineTo(cx, cy + 2);
        chevron.lineTo(cx + 4, cy - 2);
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
        p.setPen(c);
        p.setFont(Theme::font(FontRole::Caption));
        p.drawText(r.adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QCoreApplication::translate("SidePanels", "metronome"));
    } else {
        // Both pills are 4 wide and 40 high with a gap of 4 to their edge: in a handle 20 wide,
        // the right one spans 12 to 16.
        const QRectF pill = m_edge == Qt::LeftEdge ? QRectF(r.left() + 4, r.center().y() - 20, 4, 40)
                                                   : QRectF(r.right() - 8, r.center().y() - 20, 4, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(pill, 2, 2);
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, r.adjusted(1, 1, -1, -1), 4);
}

void EdgeHandle::mousePressEvent(QMouseEvent* e) {
    // The base class is not called, so it emits no clicked() for the mouse, which would run the
    // callback a second time.
    m_down = true;
    m_pressPos = e->position();
    update();
}

void EdgeHandle::mouseReleaseEvent(QMouseEvent* e) {
    // The distance is the sum of both axes: 4 across and 3 down still clicks, 5 across and 3 down
    // does not.
    const bool click = m_down && (e->position() - m_pressPos).manhattanLength() < 8 && rect().contains(e->pos());
    m_down = false;
    update();
    // The callback comes last, when the pressed state is already reset.
    if (click && m_click) m_click();
}

void EdgeHandle::keyPressEvent(QKeyEvent* e) {
    // Other keys go to QWidget, passing over QAbstractButton, whose own handling of Space would
    // end in another clicked().
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_click)
        m_click();
    else
        QWidget::keyPressEvent(e);
}

void EdgeHandle::keyReleaseEvent(QKeyEvent* e) { QWidget::keyReleaseEvent(e); }

// The colours depend on underMouse(), so entering and leaving both need a repaint.
void EdgeHandle::leaveEvent(QEvent*) { update(); }
void EdgeHandle::enterEvent(QEnterEvent*) { update(); }

// ---- the hints --------------------------------------------------------------------------------------------------

HintView::HintView(QWidget* parent, bool recorder) : QWidget(parent), m_recorder(recorder) {
    // Presses go through the hint to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(recorder ? 56 : 40, 48);
    hide();
}

void HintView::setOpacity(double o) {
    m_opacity = o;
    update();
}

void HintView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const double s = 24;
    if (m_recorder) {
        p.setPen(colors::grey(0.7, 0.5));
        p.setFont(Theme::font(FontRole::Body, 1.5 * s));
        // The two glyph boxes overlap a little: at a width of 56 the bracket has 0 to 25.2 and the
        // disc 22.4 to 56.
        p.drawText(QRectF(0, 0.1 * s, width() * 0.45, height()), Qt::AlignCenter, QStringLiteral("⟩"));
        p.setPen(colors::rgb(0.9, 0.2, 0.2, 0.8));
        p.setFont(Theme::font(FontRole::Body, s));
        p.drawText(QRectF(width() * 0.4, 0, width() * 0.6, height()), Qt::AlignCenter, QStringLiteral("◉"));
    } else {
        QPainterPath chevron;
        const double cx = width() / 2.0, cy = height() / 2.0;
        chevron.moveTo(cx + 6, cy - 12);
        chevron.lineTo(cx - 6, cy);
        chevron.lineTo(cx + 6, cy + 12);
        p.setPen(QPen(colors::grey(0.9), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(chevron);
    }
}

}  // namespace ov::ui::panels
