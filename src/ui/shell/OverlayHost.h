#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>

#include "model/Setting.h"
#include "ui/common/OptionPopover.h"

class QEvent;

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class DocumentOverlay;
class MainTabBarController;

/// Hosts the sheet-music overlay over the pages: makes it on first use, lays it in the window over the pages clear
/// of the tab bar (2 px above it) and, each time it is switched on, over a screen presented on them (the set-list
/// editor's switch brings it up there), as also over a screen that fills the window and opens while it shows,
/// fades it in and out as `doc_overlay_enabled` says, passes the other `doc_overlay_*` settings on, and keeps the
/// stored document and its page. While it shows, PgUp/PgDn and the arrow keys (unless a text field has the focus) and
/// two-finger swipes turn its pages, a three-finger drag or Ctrl + drag changes its opacity, and any touch or mouse
/// movement wakes its strip. Main thread only.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    static constexpr int kAboveTabBar = 2;
    static constexpr double kSwipeDistance = 40;

    OverlayHost(TunerAppDelegate& app, MainTabBarController& tabs);
    ~OverlayHost() override;

    /// The overlay, or null before its first use.
    DocumentOverlay* overlay() const { return m_overlay.get(); }
    /// Makes the overlay (hidden) if there is none yet.
    DocumentOverlay& ensureOverlay();
    /// Where the overlay lies, in the tab bar controller's view.
    QRect area() const;
    /// Loads a picked file: copied into the caches, then shown. A file that can't be shown, or can't be copied,
    /// gets an alert and leaves the document shown before in place.
    void openPicked(const QString& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enabledChanged();
    void place();
    void loadStored();
    bool handleKey(QEvent* event);
    bool handlePointer(QObject* watched, QEvent* event);

    TunerAppDelegate& m_app;
    MainTabBarController& m_tabs;
    std::unique_ptr<DocumentOverlay> m_overlay;
    SettingWatch m_watch;
    OptionPopover m_options;
    bool m_panning = false;
    QPointF m_panStart, m_swipeStart;
    int m_swipeFingers = 0;
};

}  // namespace ov::ui
