#pragma once

#include "model/Setting.h"
#include "ui/analysis/ExternalDisplayPage.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace ov {
class OVConfig;
}

namespace ov::ui {

class ScreenList;

/// The second screen: while its output is switched on (`external_video_enabled`) and a screen other than the main
/// window's is attached, a window fills that screen in dark grey with the external page centred in it, as wide as
/// the chosen resolution (720, 1024 or 1280) where the screen is that wide, in the screen's proportions. It
/// follows the settings: the switch, the resolution (a new window), the theme and what the page shows. A screen
/// that goes takes the window with it at once, so that nothing ever shows on the main screen. Main thread only.
class ExternalDisplay : public QObject {
    Q_OBJECT
public:
    using PageFactory = std::function<ExternalDisplayPage*(QWidget* parent)>;
    /// `mainWindow` is the window whose screen is never used.
    ExternalDisplay(ScreenList& screens, OVConfig& config, const QWidget* mainWindow, PageFactory makePage,
                    QObject* parent = nullptr);
    ~ExternalDisplay() override;

    /// A screen for the output is attached.
    bool outputAvailable() const { return !externalScreen().name.isEmpty(); }
    /// The window is shown.
    bool outputActive() const { return m_window; }
    /// The screen is at least 1024, or 1280, points wide.
    bool hasHD() const;
    bool hasWideHD() const;
    /// The page follows the plot and metronome settings again.
    void updateViews();
    /// Television safe area: the page is drawn at 80 % of its size, centred.
    void setTvSafeMode(bool on);
    bool tvSafeMode() const { return m_tvSafe; }

    QWidget* window() const { return m_window; }
    ExternalDisplayPage* page() const { return m_page; }
    /// The screen the window goes on and its name.
    QString screenName() const { return m_screen; }

    /// The page's size for a screen of `screen` at resolution `res` (0, 1 or 2; else 0).
    static QSize contentSize(QSize screen, int res);
    static constexpr double kTvSafeScale = 0.8;

private:
    struct Screen {
        QString name;
        QRect geometry;
    };
    Screen externalScreen() const;
    void startVideoOut();
    void stopVideoOut();
    void placePage();

    ScreenList& m_screens;
    OVConfig& m_config;
    QPointer<const QWidget> m_main;
    PageFactory m_makePage;
    QPointer<QWidget> m_window;
    QPointer<ExternalDisplayPage> m_page;
    QString m_screen;
    bool m_tvSafe = false;
    std::vector<SettingWatch> m_watches;
};

}  // namespace ov::ui
