#pragma once

#include "ui/shell/ShellHost.h"

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class MainTabBarController;

/// The window's view of the running application. Main thread only.
class AppShellHost final : public ShellHost {
public:
    explicit AppShellHost(TunerAppDelegate& delegate) : m_delegate(delegate) {}
    OVConfig& config() override;
    QuilAudio::MetronomeDisplayState metronomeDisplay() const override;
    double outputLatency() const override;
    bool mainTunerFeed() const override;
    void setMainTunerFeed(bool on) override;
    bool watchLinkActive() const override;
    void updatePageSessionDurations() override;
    void showStringTuner() override;
    void showTargetTuner() override;
    void switchToMetronomeModeBasic() override;
    void switchToMetronomeModeNormal() override;
    void setTonePlayType(TonePlayType type) override;

    /// The tab bar follows the application: its visual metronome starts and stops with the clicks, and the pages
    /// that actions and later launches ask for are shown. The application follows the window into the
    /// background and out of it.
    void follow(MainTabBarController& tabs);

private:
    TunerAppDelegate& m_delegate;
};

}  // namespace ov::ui
