#include "ui/shell/AppShellHost.h"

#include "app/AppGlobals.h"
#include "app/AudioSessionPolicy.h"
#include "app/MetronomeController.h"
#include "app/PracticeSession.h"
#include "app/RemoteCommands.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "ui/common/RemoteKeys.h"
#include "ui/shell/MainTabBarController.h"

#include <utility>

namespace ov::ui {

OVConfig& AppShellHost::config() { return m_delegate.globals().config; }

QuilAudio::MetronomeDisplayState AppShellHost::metronomeDisplay() const {
    QuilAudio::MetronomeDisplayState d = m_delegate.engine().metronome().displayState();
    // Running as asked: a start is seen before the audio side's first block plays it.
    d.running = m_delegate.isMetronomeEnabled();
    return d;
}

double AppShellHost::outputLatency() const { return m_delegate.engine().outputLatency.load(); }

bool AppShellHost::mainTunerFeed() const { return m_delegate.audioPolicy().mainTunerFeed(); }

void AppShellHost::setMainTunerFeed(bool on) { m_delegate.audioPolicy().setMainTunerFeed(on); }

bool AppShellHost::watchLinkActive() const { return m_delegate.globals().watchActive.load(); }

void AppShellHost::updatePageSessionDurations() { m_delegate.practiceSession().updatePageDurations(); }

// The menus' choices are stored settings: a tuner page on screen and the tab's picture follow them at once.
void AppShellHost::showStringTuner() { config().tuning_page_type.set(TuningPageType::StringTuner); }
void AppShellHost::showTargetTuner() { config().tuning_page_type.set(TuningPageType::Target); }
// The switch is a stored setting, and its edits of the basic page's group go through the group document: each is
// saved on its own.
void AppShellHost::switchToMetronomeModeBasic() { m_delegate.metronome().switchToMetronomeModeBasic(); }
void AppShellHost::switchToMetronomeModeNormal() { m_delegate.metronome().switchToMetronomeModeNormal(); }
void AppShellHost::follow(MainTabBarController& tabs) {
    QObject::connect(&m_delegate, &TunerAppDelegate::metronomeRunningChanged, &tabs,
                     [&tabs](bool) { tabs.metronomeStateChanged(); });
    QObject::connect(&m_delegate, &TunerAppDelegate::pageIconsChanged, &tabs, [&tabs] { tabs.updatePageIcons(); });
    tabs.updatePageIcons();
    QObject::connect(&m_delegate, &TunerAppDelegate::pageRequested, &tabs,
                     [&tabs](int page) { tabs.showPage(MainPage(page)); });
    // Minimised or hidden is the application's background: what need not go on stops until the window is back.
    QObject::connect(&tabs, &MainTabBarController::backgroundChanged, &m_delegate, [this](bool background) {
        if (background)
            m_delegate.enteredBackground();
        else
            m_delegate.enteredForeground();
    });
    // Keys pressed anywhere in the window reach the remote control for as long as the tab bar lives.
    new RemoteKeys(m_delegate.remoteCommands().manager(), &tabs);
}

void AppShellHost::setTonePlayType(TonePlayType type) { config().tone_play_type.set(type); }

}  // namespace ov::ui
