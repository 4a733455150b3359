/*
 * Keeps at most one frameless window on a screen other than the main window's, and rebuilds or
 * removes it as screens and settings change. Screen signals and setting watches lead to
 * startVideoOut, which finds the screen, deletes the old window, has the factory make a page in a
 * new one and places it before showing. Lighter changes, such as theme, plots and the television
 * margin, act on the existing page. m_window and m_page turn null when their widgets die, so the
 * handlers test them to learn whether output is running.
 */
#include "ui/shell/ExternalDisplay.h"

#include "model/OVConfig.h"
#include "ui/analysis/ExternalDisplayPage.h"
#include "ui/kit/ScreenList.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ov::ui {
namespace {

/// The window on the external screen: dark grey where the page doesn't reach; it takes no input.
class ExternalWindow : public QWidget {
public:
    // It has no parent, so Qt never deletes it for us; stopVideoOut does.
    ExternalWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // paintEvent fills the whole rectangle, so Qt needn't erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle(QObject::tr("External Display"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgbF(0.2f, 0.2f, 0.2f)); }
};

int widthLimit(int res) { return res == 1 ? 1024 : res == 2 ? 1280 : 720; }

}  // namespace

ExternalDisplay::ExternalDisplay(ScreenList& screens, OVConfig& config, const QWidget* mainWindow, PageFactory makePage,
                                 QObject* parent)
    : QObject(parent), m_screens(screens), m_config(config), m_main(mainWindow), m_makePage(std::move(makePage)) {
    // A further screen doesn't move an output that is already running.
    connect(&m_screens, &ScreenList::screenAdded, this, [this] {
        if (!m_window) startVideoOut();
    });
    // At once, before the window is moved onto a screen that remains.
    connect(
        &m_screens, &ScreenList::screenRemoved, this,
        [this](const QString& name) {
            if (name == m_screen) stopVideoOut();
        },
        Qt::DirectConnection);
    // The window is built for one geometry, so a change of its screen means a new window. Without
    // a window, the change may have made a screen usable.
    connect(&m_screens, &ScreenList::screenChanged, this, [this](const QString& name) {
        if (name == m_screen || !m_window) startVideoOut();
    });
    m_watches.emplace_back(
        [this] {
            if (m_config.external_video_enabled)
                startVideoOut();
            else
                stopVideoOut();
        },
        config.external_video_enabled);
    // With no window there is nothing to redo: the next start reads the resolution itself.
    m_watches.emplace_back(
        [this] {
            if (m_window) startVideoOut();
        },
        config.external_video_res);
    m_watches.emplace_back(
        [this] {
            if (m_page) m_page->setLightTheme(m_config.external_video_light_theme);
        },
        config.external_video_light_theme);
    m_watches.emplace_back([this] { updateViews(); }, config.external_video_waveform_shown,
                           config.external_video_spectrum_shown, config.external_video_metro,
                           config.show_partials_plot);
    startVideoOut();
}

ExternalDisplay::~ExternalDisplay() { stopVideoOut(); }

// The first listed screen that isn't the main window's. When the main window's screen is unknown,
// the first in the list counts as the main one. An empty name in the result means there is none.
ExternalDisplay::Screen ExternalDisplay::externalScreen() const {
    const std::vector<ScreenInfo> list = m_screens.screens();
    if (list.size() < 2) return {};
    const QString mainScreen = m_screens.screenOf(m_main);
    for (const ScreenInfo& s : list)
        if (s.name != (mainScreen.isEmpty() ? list.front().name : mainScreen)) return {s.name, s.geometry};
    return {};
}

bool ExternalDisplay::hasHD() const { return externalScreen().geometry.width() >= 1024; }
bool ExternalDisplay::hasWideHD() const { return externalScreen().geometry.width() >= 1280; }

// For a 1920 x 1080 screen, `res` 1 gives 1024 x 576 and `res` 2 gives 1280 x 720. A screen
// without area comes back unchanged, as does one so flat that the height rounds to 0.
QSize ExternalDisplay::contentSize(QSize screen, int res) {
    const int width = std::min(widthLimit(res), screen.width());
    if (width <= 0 || screen.height() <= 0) return screen;
    // The screen's proportions at that width; a screen narrower than the choice is filled.
    const int height =
        width == screen.width() ? screen.height() : int(std::lround(double(width) * screen.height() / screen.width()));
    const QSize size(width, std::min(height, screen.height()));
    return size.isEmpty() ? screen : size;
}

void ExternalDisplay::startVideoOut() {
    const Screen screen = externalScreen();
    if (screen.name.isEmpty() || !m_config.external_video_enabled) return;
    // Must come before m_screen is set, because it clears that name.
    stopVideoOut();
    m_screen = screen.name;
    auto* window = new ExternalWindow;
    m_window = window;
    m_page = m_makePage(window);
    m_page->setLightTheme(m_config.external_video_light_theme);
    m_window->resize(screen.geometry.size());
    // Reads the window's size, so it follows the resize.
    placePage();
    m_screens.showOn(window, screen.name, screen.geometry);
}

void ExternalDisplay::placePage() {
    if (!m_window || !m_page) return;
    const QSize screen = m_window->size();
    QSize size = contentSize(screen, int(m_config.external_video_res.get()));
    // 1024 x 576 becomes 819 x 461, which on a 1920 x 1080 screen starts at (550, 309).
    if (m_tvSafe)
        size = QSize(int(std::lround(size.width() * kTvSafeScale)), int(std::lround(size.height() * kTvSafeScale)));
    m_page->setGeometry(
        QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size));
}

void ExternalDisplay::stopVideoOut() {
    // Gone at once: a window left on a removed screen would be moved onto the main one.
    delete m_window.data();
    m_screen.clear();
}

void ExternalDisplay::updateViews() {
    if (m_page) m_page->updateViews();
}

// The choice is kept without a window too, and placePage applies it at the next start.
void ExternalDisplay::setTvSafeMode(bool on) {
    m_tvSafe = on;
    placePage();
}

}  // namespace ov::ui
