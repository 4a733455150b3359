/*
 * Lays out the pages above a row of tab buttons and decides what a tap does: switch page, open the
 * tab's small menu or close what is open. A tap runs through tapTab and shouldSelect, which
 * records the page and sets the tuner feed, and then setCurrent, which swaps the containers. Menu
 * choices go to the host. Separately, a repeating timer asks the host for the metronome's state
 * and flashes two coloured sheets over the bar. m_current is the one record of the selection, and
 * the buttons' checked states are made to follow it.
 */
#include "ui/shell/MainTabBarController.h"

#include "app/PracticeSession.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/BeatPosition.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/PageContainer.h"
#include "ui/shell/ShellHost.h"

#include <QPainter>

#include <cmath>

namespace ov::ui {

namespace {

// Tints, so that the tab labels stay readable through a flash.
const QColor kBeatFlashColor = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.22f);
const QColor kBarFlashColor = QColor::fromRgbF(0.5f, 0.7f, 1.0f, 0.45f);
constexpr int kMenuWidth = 200;

/// A plain coloured sheet laid over the tab bar; it never takes input.
class FlashView : public QWidget {
public:
    // Both the mouse and the focus setting are needed: the sheet lies over the tab buttons, which
    // must stay usable during a flash.
    FlashView(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

// `title` is the untranslated text; the constructor passes it through tr() when it builds the
// button.
struct TabInfo {
    Icon icon;
    const char* title;
    const char* shortcut;
};
// Indexed by tab number, so the order must match the tab constants. MainPage values are cast to
// and from the same numbers.
constexpr std::array<TabInfo, MainTabBarController::TabCount> kTabs{{
    {Icon::Tune, QT_TRANSLATE_NOOP("MainTabBarController", "Tuner"), "Ctrl+1"},
    {Icon::MusicNote, QT_TRANSLATE_NOOP("MainTabBarController", "Sounds"), "Ctrl+2"},
    {Icon::Equalizer, QT_TRANSLATE_NOOP("MainTabBarController", "Analysis"), "Ctrl+3"},
    {Icon::Metronome, QT_TRANSLATE_NOOP("MainTabBarController", "Metronome"), "Ctrl+4"},
    {Icon::Settings, QT_TRANSLATE_NOOP("MainTabBarController", "Settings"), "Ctrl+5"},
}};

// The pictures the application names for the tabs, in the kit's drawing.
std::optional<Icon> tabIcon(const QString& name) {
    static const std::pair<const char*, Icon> kPictures[] = {
        {"wheel_icon.png", Icon::ToneWheel},      {"guitar_icon.png", Icon::TuningPeg},
        {"grandpiano_icon.png", Icon::Keyboard},  {"grid_icon2.png", Icon::Grid},
        {"tuningpegs_mono.png", Icon::TuningPeg}, {"target_tuner_mono_icon.png", Icon::Target},
    };
    // An unknown name gives no icon, and updatePageIcons then leaves the button's picture as it
    // was.
    for (const auto& [file, icon] : kPictures)
        if (name == QLatin1String(file)) return icon;
    return std::nullopt;
}

}  // namespace

// The flash sheets are made after the buttons so that they stack above them, and place() comes
// last because it sets the geometry of all of these.
MainTabBarController::MainTabBarController(ShellHost& host, QWidget* parent) : ViewController(parent), m_host(host) {
    for (int i = 0; i < TabCount; ++i) {
        auto* c = new PageContainer(this);
        c->hide();
        m_containers[std::size_t(i)] = c;
        const QString title = tr(kTabs[std::size_t(i)].title);
        auto* b = new Button(kTabs[std::size_t(i)].icon, title, this);
        b->setText(title);
        b->setCheckable(true);
        b->setKind(Button::Kind::Tab);
        b->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
        b->setToolTip(tr("%1 (%2)").arg(title, QString::fromLatin1(kTabs[std::size_t(i)].shortcut)));
        // Tapping the selected tab makes its checkable button uncheck itself, and setCurrent
        // returns early for an unchanged tab. Without this loop the bar would then show no
        // selection.
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            tapTab(i);
            // The button's own toggle is not the selection: show what the rule decided.
            for (int k = 0; k < TabCount; ++k)
                m_buttons[std::size_t(k)]->setChecked(k == m_current);
        });
        m_buttons[std::size_t(i)] = b;
    }
    // Its page comes later; until then the tab holds its place.
    setTabEnabled(SettingsTab, false);

    m_flash = new FlashView(kBeatFlashColor, this);
    m_barFlash = new FlashView(kBarFlashColor, this);
    setOpacity(m_flash, 0.0);
    setOpacity(m_barFlash, 0.0);
    updatePageIcons();
    place();
}

// The tuner and sounds tabs picture the kind of page chosen in the settings; the other tabs keep
// their icons from kTabs.
void MainTabBarController::updatePageIcons() {
    const OVConfig& c = m_host.config();
    if (const auto icon = tabIcon(tunerPageIconName(int(c.tuning_page_type.get()))))
        m_buttons[TunerTab]->setIcon(*icon);
    if (const auto name = soundPageIconName(int(c.tone_play_type.get())))
        if (const auto icon = tabIcon(*name)) m_buttons[SoundsTab]->setIcon(*icon);
}

bool MainTabBarController::screenOverCurrentPage() const {
    const PageContainer* shown = m_current >= 0 && m_current < TabCount ? container(m_current) : nullptr;
    // A page not made yet has nothing over it; asking for it would make it.
    const auto* nav = shown && shown->isVisible() ? qobject_cast<const NavigationController*>(shown->page()) : nullptr;
    // Depth 1 is the page's own root screen, so only a pushed screen counts.
    return nav && nav->depth() > 1;
}

MainTabBarController::~MainTabBarController() = default;

// Arms the delayed menu that the first tap on the sounds tab brings.
void MainTabBarController::viewDidLoad() { m_firstShow = true; }

void MainTabBarController::setTabEnabled(int tab, bool enabled) {
    if (tab >= 0 && tab < TabCount) m_buttons[std::size_t(tab)]->setEnabled(enabled);
}
bool MainTabBarController::isTabEnabled(int tab) const {
    return tab >= 0 && tab < TabCount && m_buttons[std::size_t(tab)]->isEnabled();
}

// A menu that is on its way out already counts as closed.
Presentation* MainTabBarController::menu() const { return m_menu && !m_menu->isDismissing() ? m_menu.data() : nullptr; }

// Goes straight to setCurrent, so restoring the page opens no menu, records nothing and leaves the
// tuner feed alone. A stored page that is out of range or disabled falls back to the tuner.
void MainTabBarController::selectStoredPage() {
    int tab = int(m_host.config().last_used_page.get());
    if (!isTabEnabled(tab)) tab = TunerTab;
    setCurrent(tab);
}

void MainTabBarController::showPage(MainPage page) {
    // A second tap on the selected tab opens its menu; showing the page that is already shown must not.
    if (int(page) != m_current) tapTab(int(page));
}

ViewController* MainTabBarController::makeTunerOptionScreen(TunerOptionScreen screen) {
    return m_tunerOptionScreens ? m_tunerOptionScreens(screen) : nullptr;
}

void MainTabBarController::showActivityStats(QWidget* anchor, std::int64_t eventId) {
    if (m_diary) m_diary->showActivityStats(anchor, eventId);
}

void MainTabBarController::showStreakGreeting(bool atLaunch) {
    if (m_diary) m_diary->showStreakGreeting(atLaunch);
}

// Without a diary, `done` is still called, with false, so the caller isn't left waiting.
void MainTabBarController::saveStreakShareCard(const std::filesystem::path& file,
                                               std::function<void(bool, QString)> done) {
    if (m_diary)
        m_diary->saveStreakShareCard(file, std::move(done));
    else if (done)
        done(false, {});
}

void MainTabBarController::copyStreakShareCard() {
    if (m_diary) m_diary->copyStreakShareCard();
}

void MainTabBarController::dismissTop() {
    if (auto* top = Presentation::top(window())) top->dismiss();
}

// Out-of-range and disabled tabs are ignored here, before any of shouldSelect's side effects.
void MainTabBarController::tapTab(int tab) {
    if (tab < 0 || tab >= TabCount || !isTabEnabled(tab)) return;
    if (shouldSelect(tab)) setCurrent(tab);
}

// Expects a valid tab number, which both callers check. The new container is shown before the old
// one is hidden, so some page is visible throughout.
void MainTabBarController::setCurrent(int tab) {
    if (tab == m_current) return;
    const int previous = m_current;
    m_current = tab;
    for (int i = 0; i < TabCount; ++i)
        m_buttons[std::size_t(i)]->setChecked(i == tab);
    m_containers[std::size_t(tab)]->show();
    m_containers[std::size_t(tab)]->raise();
    if (previous >= 0) m_containers[std::size_t(previous)]->hide();
    // raise() has just put the container above all its siblings, so the sheets have to go back on
    // top.
    m_flash->raise();
    m_barFlash->raise();
    // Sent last, so that listeners find m_current, the buttons and the containers already changed.
    emit currentChanged(tab);
}

// The durations are updated first, while last_used_page still holds the page being left.
void MainTabBarController::recordPage(int tab) {
    m_host.updatePageSessionDurations();
    m_host.config().last_used_page.set(MainPage(tab));
}

void MainTabBarController::feedOn() {
    if (!m_host.mainTunerFeed()) m_host.setMainTunerFeed(true);
}

// Switches the feed off only if the external video setting is off, no watch link is active and the
// metronome page allows it. Otherwise the feed stays as it is; this never turns it on.
void MainTabBarController::metronomeFeedRule() {
    if (!m_host.config().external_video_enabled && !m_host.watchLinkActive() &&
        m_containers[MetronomeTab]->canStopTuner())
        m_host.setMainTunerFeed(false);
}

// Each branch returns true, so what matters is the work done on the way. It runs before
// setCurrent, so m_current still names the tab shown until now, which is how a second tap on the
// same tab is recognised.
bool MainTabBarController::shouldSelect(int tab) {
    switch (tab) {
        case SoundsTab:
            // The first tap on this tab opens the menu after a delay, even if the tab was already
            // showing from the stored page. Later taps open or close it only when the tab is
            // current, so arriving from another page just switches.
            if (m_current == SoundsTab && !m_firstShow) {
                menuOrClose(SoundsTab);
            } else if (m_firstShow) {
                m_firstMenuTimer = uiScheduler().callAfter(kFirstSoundsMenuDelay, [this] { openMenu(SoundsTab); });
            }
            m_firstShow = false;
            recordPage(SoundsTab);
            feedOn();
            return true;
        case TunerTab:
            if (m_current == TunerTab) menuOrClose(TunerTab);
            recordPage(TunerTab);
            feedOn();
            return true;
        case MetronomeTab:
            if (m_current == MetronomeTab) menuOrClose(MetronomeTab);
            recordPage(MetronomeTab);
            metronomeFeedRule();
            return true;
        default:
            // The analysis page.
            dismissTop();
            recordPage(tab);
            // Of the tabs that end up here, analysis lies below MetronomeTab and needs the feed.
            // Settings lies above it and leaves the feed unchanged.
            if (tab < MetronomeTab) feedOn();
            return true;
    }
}

// Whatever is on top gets closed, not just this tab's menu, and nothing new opens on that tap.
void MainTabBarController::menuOrClose(int tab) {
    if (auto* top = Presentation::top(window())) {
        top->dismiss();
        return;
    }
    openMenu(tab);
}

// Does nothing while something else is presented. This matters for the delayed first menu, since
// the user may have opened something in the meantime.
void MainTabBarController::openMenu(int tab) {
    if (Presentation::top(window())) return;
    QStringList choices;
    switch (tab) {
        case SoundsTab:
            // The players by the names that the sounds page's own switch gives them.
            choices = {tr("Pitch Wheel"), tr("Pitch Grid"), tr("Keyboard")};
            break;
        case TunerTab:
            choices = {tr("Target Tuner"), tr("String Tuner")};
            break;
        case MetronomeTab:
            choices = {tr("Basic Metronome"), tr("Full Metronome")};
            break;
        default:
            return;
    }
    auto* list = new ListView;
    list->setDismissOnSelect(true);
    QList<ListRow> rows;
    for (const QString& c : choices)
        rows.append({.title = c});
    list->setRows(rows);
    // The height comes from the rows, so they must be set first.
    list->setPreferredContentSize(QSize(kMenuWidth, int(list->contentHeight())));
    connect(list, &ListView::selected, this, [this, tab](ListIndex index) { menuChose(tab, index.row); });
    PopoverOptions options;
    options.anchor = m_buttons[std::size_t(tab)];
    options.arrows = PopoverArrow::Down;
    // Taps on the tab buttons get through while the menu is open, so a second tap reaches
    // menuOrClose and closes it.
    for (auto* b : m_buttons)
        options.passThrough.append(b);
    m_menu = Presentation::popover(list, options);
    // Each menu takes a new key. A timer set for an earlier menu finds a different number and
    // leaves the newer one open; a menu with something else on top of it is also left alone.
    const std::int32_t key = ++m_dismissKey;
    m_menuTimer = uiScheduler().callAfter(kMenuAutoCloseSeconds, [this, key] {
        if (key == m_dismissKey && m_menu && Presentation::top(window()) == m_menu) m_menu->dismiss();
    });
}

// Rows are numbered as in openMenu. The last choice of each tab's branch also takes any other row
// number.
void MainTabBarController::menuChose(int tab, int row) {
    switch (tab) {
        case SoundsTab:
            m_host.setTonePlayType(row == 0   ? TonePlayType::ToneWheel
                                   : row == 1 ? TonePlayType::NoteGrid
                                              : TonePlayType::Keyboard);
            break;
        case TunerTab:
            if (row == 1)
                m_host.showStringTuner();
            else
                m_host.showTargetTuner();
            break;
        case MetronomeTab:
            if (row == 0)
                m_host.switchToMetronomeModeBasic();
            else
                m_host.switchToMetronomeModeNormal();
            break;
        default:
            break;
    }
    if (m_menu) m_menu->dismiss();
}

// The visual metronome.

bool MainTabBarController::visualMetronomeRunning() const { return m_screenUpdateTimer.active(); }

// Compares the metronome's state with the timer's and acts only when they differ, so repeated
// calls don't restart a running flash sequence. In the background it does nothing; setInBackground
// calls it again on return.
void MainTabBarController::metronomeStateChanged() {
    if (m_inBackground) return;
    const bool playing = m_host.metronomeDisplay().running;
    if (playing && !visualMetronomeRunning() && m_host.config().metro_visual_beat)
        beginTimer();
    else if (!playing && visualMetronomeRunning())
        stopTimer();
}

void MainTabBarController::setInBackground(bool background) {
    if (background == m_inBackground) return;
    // Has to be set before metronomeStateChanged, which returns at once while the flag is true.
    m_inBackground = background;
    if (background)
        stopTimer();
    else
        metronomeStateChanged();
    emit backgroundChanged(background);
}

// Starts from a clean state: no old timers, both sheets clear, and m_beat reset so that nothing
// carries over from the last run.
void MainTabBarController::beginTimer() {
    stopTimer();
    m_beat.reset();
    m_flash->show();
    m_barFlash->show();
    m_flash->raise();
    m_barFlash->raise();
    m_screenUpdateTimer = uiScheduler().callEvery(kVisualTickSeconds, [this] { updateVisualMetro(); });
}

// Dropping m_screenUpdateTimer is also what makes visualMetronomeRunning false. The pending hide
// goes too, as the sheets are cleared here.
void MainTabBarController::stopTimer() {
    m_screenUpdateTimer = {};
    m_hideTimer = {};
    setOpacity(m_flash, 0.0);
    setOpacity(m_barFlash, 0.0);
}

// Clears the sheets between flashes while the tick goes on, unlike stopTimer.
void MainTabBarController::hideBg() {
    setOpacity(m_flash, 0.0);
    setOpacity(m_barFlash, 0.0);
}

void MainTabBarController::updateVisualMetro() {
    const OVConfig& config = m_host.config();
    // The timer keeps running while the setting is off, so flashes resume on a later tick once it
    // is on again.
    if (!config.metro_visual_beat) return;
    const auto d = m_host.metronomeDisplay();
    // The tick itself notices a stopped metronome, so the timer ends even if no state change was
    // reported.
    if (!d.running) {
        stopTimer();
        return;
    }
    const VisualMetronomeInput in =
        visualMetronomeInput(d, config, m_host.outputLatency(), uiScheduler().now(), kVisualTickSeconds / 2);
    const VisualFlash f = m_beat.tick(in);
    // Ticks without a flash leave the sheets and the pending hide untouched, so the last flash
    // runs its course.
    if (f.view == VisualFlash::View::None) return;
    if (f.view == VisualFlash::View::Bar) setOpacity(m_barFlash, f.alpha);
    if (f.view == VisualFlash::View::Beat) setOpacity(m_flash, f.alpha);
    emit flashed(f.view);
    // A hide still pending from the previous flash would cut this one short.
    m_hideTimer = {};
    // Both sheets are cleared whichever one was lit, so a bar flash can't linger under the next
    // beat's.
    if (f.fade) {
        fade(m_flash, 0.0, f.afterSeconds);
        fade(m_barFlash, 0.0, f.afterSeconds);
    } else {
        m_hideTimer = uiScheduler().callAfter(f.afterSeconds, [this] { hideBg(); });
    }
}

QRect MainTabBarController::tabBarRect() const {
    const int barH = metrics::kTabBarHeight;
    return QRect(0, height() - barH, width(), barH);
}

void MainTabBarController::place() {
    const QRect bar = tabBarRect();
    // When the widget is shorter than the bar, bar.top() is negative; the content height then
    // stops at 0.
    const QRect content(0, 0, width(), std::max(0, bar.top()));
    for (auto* c : m_containers)
        c->setGeometry(content);
    const int w = width() / TabCount;
    // Whole-pixel widths leave a remainder, which is split between the two ends. With five tabs
    // and a width of 1003, each is 200 wide and the first starts at x = 1.
    const int extra = width() - w * TabCount;
    int x = extra / 2;
    for (auto* b : m_buttons) {
        b->setGeometry(x, bar.top() + 4, w, bar.height() - 8);
        x += w;
    }
    m_flash->setGeometry(bar);
    m_barFlash->setGeometry(bar);
    // What opens over a page stands above the tab bar.
    Presentation::setReservedBottom(window(), window()->height() - mapTo(window(), bar.topLeft()).y());
}

void MainTabBarController::resizeEvent(QResizeEvent*) {
    // place() updates the height reserved for the tab bar, which the open presentations need
    // before they are laid out again.
    place();
    for (auto* p : Presentation::stackOf(window()))
        p->relayout();
}

void MainTabBarController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::kPage);
    p.fillRect(QRect(0, tabBarRect().top(), width(), 1), colors::kSeparator);
}

}  // namespace ov::ui
