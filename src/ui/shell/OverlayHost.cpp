/*
 * Connects the document overlay to the settings, the stored document and the window's input.
 * Switches and sliders write a setting first; the watches made in the constructor then carry the
 * change to the overlay, which is made lazily by ensureOverlay. Keys, mouse and touch arrive
 * through an application-wide event filter, which leaves them alone unless the overlay exists and
 * is switched on. Placement follows the tab bar controller, whose own events are filtered too.
 */
#include "ui/shell/OverlayHost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTouchEvent>

#include <cmath>

#include "app/AppGlobals.h"
#include "app/AppPresenter.h"
#include "app/TunerAppDelegate.h"
#include "app/media/OverlayDocument.h"
#include "model/OVConfig.h"
#include "ui/kit/Presentation.h"
#include "ui/overlay/DocumentOverlay.h"
#include "ui/overlay/OverlayOptionsPanel.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"

namespace ov::ui {

// No overlay is made here, so the callbacks check for one first. A setting changed before the
// first use is not lost: ensureOverlay reads the current values when it makes the overlay.
OverlayHost::OverlayHost(TunerAppDelegate& app, MainTabBarController& tabs) : QObject(&tabs), m_app(app), m_tabs(tabs) {
    OVConfig& c = app.globals().config;
    m_watch.add(c.doc_overlay_enabled.onChange([this] { enabledChanged(); }));
    m_watch.add(c.doc_overlay_opacity.onChange([this, &c] {
        if (m_overlay) m_overlay->setDocOpacity(c.doc_overlay_opacity);
    }));
    // The options panel's rows: each flag goes to the overlay, and its layout follows at once.
    m_watch.add(c.doc_overlay_2up.onChange([this, &c] {
        if (!m_overlay) return;
        m_overlay->setUseTwoUp(c.doc_overlay_2up);
        m_overlay->updateState();
    }));
    m_watch.add(c.doc_overlay_horiz.onChange([this, &c] {
        if (!m_overlay) return;
        m_overlay->setUseHorizontalScrolling(c.doc_overlay_horiz);
        m_overlay->updateState();
    }));
    m_watch.add(c.doc_overlay_autohide.onChange([this, &c] {
        if (!m_overlay) return;
        m_overlay->setAutoHideControls(c.doc_overlay_autohide);
        m_overlay->updateState();
    }));
    // Only the sign of the step counts: 3 turns one page forward, and zero or less turns one back.
    connect(&app.overlayDocument(), &OverlayDocument::pageTurnRequested, this, [this](int step) {
        if (!m_overlay) return;
        if (step > 0)
            m_overlay->nextPage();
        else
            m_overlay->prevPage();
    });
    // After the reset the overlay shows nothing: the stored file is gone.
    connect(&app.overlayDocument(), &OverlayDocument::documentReset, this, [this] {
        // loadStored would make an overlay, so the check keeps a reset from creating one that
        // nobody has used.
        if (m_overlay) loadStored();
    });
    connect(&tabs, &MainTabBarController::currentChanged, this, [this] {
        if (m_overlay) m_overlay->raise();
    });
    tabs.installEventFilter(this);
    qApp->installEventFilter(this);
}

OverlayHost::~OverlayHost() {
    qApp->removeEventFilter(this);
    // Closed while the overlay is still there, because the popover's anchor is a widget the
    // overlay handed to showOptions.
    m_options.hide(false);
}

DocumentOverlay& OverlayHost::ensureOverlay() {
    if (m_overlay) return *m_overlay;
    OVConfig& c = m_app.globals().config;
    DocumentOverlay::Hooks hooks;
    // These hooks write settings and never touch the overlay directly, so a change from its strip
    // takes the same way back through the watches as one made elsewhere.
    hooks.setEnabled = [&c](bool on) { c.doc_overlay_enabled.set(on); };
    hooks.setOpacity = [&c](double opacity) { c.doc_overlay_opacity.set(float(opacity)); };
    hooks.storedOpacity = [&c] { return double(c.doc_overlay_opacity); };
    hooks.showOptions = [this, &c](QWidget* anchor) {
        OptionPopover::Request request;
        request.anchor = anchor;
        request.arrows = PopoverArrow::Up;
        m_options.present(new OverlayOptionsPanel(c), request);
    };
    hooks.picked = [this](const QString& file) { openPicked(file); };
    hooks.pageChanged = [&c](int page) { c.doc_overlay_page.set(page); };
    // It lies in the window, above the pages: switched on from a screen over them (the set-list editor's button
    // row), it comes up over that screen too.
    m_overlay = std::make_unique<DocumentOverlay>(m_tabs.window(), *m_app.environment().scheduler, std::move(hooks));
    m_overlay->setUseHorizontalScrolling(c.doc_overlay_horiz);
    m_overlay->setUseTwoUp(c.doc_overlay_2up);
    m_overlay->setAutoHideControls(c.doc_overlay_autohide);
    m_overlay->setDocOpacity(c.doc_overlay_opacity);
    m_overlay->updateState();
    place();
    // It starts invisible and without a document: enabledChanged fades it in, and loadStored or
    // openPicked fills it.
    m_overlay->fadeTo(0, false);
    return *m_overlay;
}

void OverlayHost::loadStored() {
    const OVConfig& c = m_app.globals().config;
    ensureOverlay().loadDocument(m_app.overlayDocument().storedFile(), c.doc_overlay_page);
}

// Works in a fixed order: check the file, copy it, show the copy from its first page, then switch
// the overlay on. Either failure returns before the overlay is touched.
void OverlayHost::openPicked(const QString& file) {
    auto refuse = [this](const QString& why) {
        if (AppPresenter* presenter = m_app.environment().presenter)
            presenter->showAlert({tr("The document was not opened"), why, {tr("OK")}});
    };
    // A file that can't be shown never replaces the one the overlay keeps.
    if (const QString problem = DocumentOverlay::problemWith(file.toStdString()); !problem.isEmpty()) {
        refuse(problem);
        return;
    }
    std::string error;
    const auto stored = m_app.overlayDocument().store(file.toStdString(), &error);
    if (!stored) {
        refuse(tr("It could not be copied for the overlay: %1.").arg(QString::fromStdString(error)));
        return;
    }
    // Loading comes before switching on: the overlay then exists, so enabledChanged does not take
    // this for the first use and load the stored document a second time.
    ensureOverlay().loadDocument(*stored, 0);
    OVConfig& c = m_app.globals().config;
    if (c.doc_overlay_enabled)
        ensureOverlay().wakeUpControls();
    else
        c.doc_overlay_enabled.set(true);
}

void OverlayHost::enabledChanged() {
    const OVConfig& c = m_app.globals().config;
    if (c.doc_overlay_enabled) {
        // Has to be read before ensureOverlay, which makes the overlay. Later switch-ons keep the
        // document and page already loaded.
        const bool first = !m_overlay;
        DocumentOverlay& overlay = ensureOverlay();
        if (first) loadStored();
        place();
        overlay.raise();
        overlay.setDocOpacity(c.doc_overlay_opacity);
        overlay.updateState();
        overlay.fadeTo(1);
        overlay.wakeUpControls();
    } else if (m_overlay) {
        m_options.hide(false);
        // Switching off only fades the overlay out; the object and its document stay for the next
        // time.
        m_overlay->fadeTo(0);
    }
    // The pages' overlay buttons follow the setting through the display applier.
}

// With a controller 768 high, a tab bar of 60 and pages starting at 0, the height is 768 - 60 - 2
// - 0 = 706. A window too low for that gives 0, not a negative height.
QRect OverlayHost::area() const {
    const int top = m_tabs.container(0) ? m_tabs.container(0)->geometry().top() : 0;
    const int height = m_tabs.height() - m_tabs.tabBarRect().height() - kAboveTabBar - top;
    return QRect(0, top, m_tabs.width(), std::max(0, height));
}

void OverlayHost::place() {
    if (!m_overlay) return;
    // The overlay's views are the window's children.
    const QWidget* host = m_tabs.window();
    const QRect r = area();
    // area() is in the controller's coordinates, the overlay in the window's: a controller 30 px
    // down in its window moves the rectangle down by 30.
    m_overlay->setGeometry(host != &m_tabs ? r.translated(m_tabs.mapTo(host, QPoint(0, 0))) : r);
}

// Needs an existing overlay and a KeyPress event, which eventFilter ensures. Returning true
// consumes the key. Combinations with Ctrl, Alt or Meta are passed on, so the window's shortcuts
// keep working; Shift makes no difference.
bool OverlayHost::handleKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QWidget* focus = QApplication::focusWidget();
    // The casts give null when nothing has the focus, which counts as not typing. Only the arrows
    // depend on this, since they move the cursor in a text field.
    const bool typing = qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
                        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
    switch (key->key()) {
        case Qt::Key_PageDown:
            m_overlay->nextPage();
            return true;
        case Qt::Key_PageUp:
            m_overlay->prevPage();
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (typing) return false;
            m_overlay->nextPage();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (typing) return false;
            m_overlay->prevPage();
            return true;
        default:
            return false;
    }
}

bool OverlayHost::handlePointer(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_overlay->wakeUpControls();
            // Ctrl + drag is the mouse's three-finger drag: it belongs to the overlay, not to the page under it.
            if (event->type() == QEvent::MouseButtonPress && (mouse->modifiers() & Qt::ControlModifier) &&
                mouse->button() == Qt::LeftButton) {
                m_panning = true;
                m_panStart = mouse->globalPosition();
                m_overlay->panBegan();
                return true;
            }
            // Once begun, the drag lasts until a button is released, even if Ctrl is let go
            // earlier, and its events stay hidden from the page.
            if (!m_panning) return false;
            if (event->type() == QEvent::MouseMove) m_overlay->panMoved(mouse->globalPosition().y() - m_panStart.y());
            if (event->type() == QEvent::MouseButtonRelease) m_panning = false;
            return true;
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* touch = static_cast<QTouchEvent*>(event);
            m_overlay->wakeUpControls();
            const auto& points = touch->points();
            QPointF centre;
            for (const auto& p : points)
                centre += p.globalPosition();
            // The mean of the fingers' positions stands for the whole hand; an event without
            // points would otherwise divide by zero.
            if (!points.isEmpty()) centre /= points.size();
            const int fingers = int(points.size());
            // Fingers land one after another, and each new one shifts the centre, so the start is
            // taken again at 1, 2 and 3 fingers. Lifting one does not lower the count.
            if (event->type() != QEvent::TouchEnd && fingers > m_swipeFingers) {
                // The gesture is the most fingers seen: it starts again from where they all are.
                m_swipeFingers = fingers;
                m_swipeStart = centre;
                if (fingers >= 3) m_overlay->panBegan();
            }
            if (m_swipeFingers >= 3 && event->type() == QEvent::TouchUpdate) {
                m_overlay->panMoved(centre.y() - m_swipeStart.y());
                return true;
            }
            if (event->type() == QEvent::TouchEnd) {
                const QPointF d = centre - m_swipeStart;
                const int used = m_swipeFingers;
                m_swipeFingers = 0;
                // A move of (-60, 20) is about 63 long and mostly horizontal to the left, so it
                // turns to the next page; (10, 50) is mostly downward and turns back. (30, 20) is
                // only about 36 long and turns nothing.
                if (used == 2 && std::hypot(d.x(), d.y()) >= kSwipeDistance) {
                    // Left or up: the next page; right or down: the previous.
                    const bool next = std::abs(d.x()) >= std::abs(d.y()) ? d.x() < 0 : d.y() < 0;
                    if (next)
                        m_overlay->nextPage();
                    else
                        m_overlay->prevPage();
                    return true;
                }
                return used >= 3;
            }
            (void)watched;
            return false;
        }
        default:
            return false;
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_tabs) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
        return false;
    }
    // While the overlay is off or not yet made, input reaches the pages untouched.
    if (!m_overlay || !m_app.globals().config.doc_overlay_enabled) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for objects that are not widgets, or for widgets in other windows such as dialogs,
    // are passed on.
    if (!widget || widget->window() != m_tabs.window()) return false;
    if (event->type() == QEvent::Show) {
        // A screen that fills the window (a set-list editor, say) opens under the overlay that shows, as if the
        // overlay had been switched on over it. The screen raises itself once it is shown, so this comes after.
        if (auto* screen = qobject_cast<Presentation*>(widget);
            screen && screen->kind() == Presentation::Kind::FullScreen && screen->parentWidget() == m_tabs.window())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Asked again because the call is queued: the overlay may have been switched
                    // off in the meantime.
                    if (m_overlay && m_app.globals().config.doc_overlay_enabled) m_overlay->raise();
                },
                Qt::QueuedConnection);
        return false;
    }
    if (event->type() == QEvent::KeyPress) return handleKey(event);
    return handlePointer(watched, event);
}

}  // namespace ov::ui
