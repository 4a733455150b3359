#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class MainTabBarController;
struct AnalysisServices;
struct ExternalDisplayServices;
struct MixerServices;
struct SoundsPageServices;
struct StringTunerServices;
struct TunerPageServices;

/// Builds the main pages into the tab bar's containers.
void installPages(MainTabBarController& tabs, TunerAppDelegate& app);

/// What each page reads of the application and asks of it.
AnalysisServices makeAnalysisServices(TunerAppDelegate& app);
TunerPageServices makeTunerServices(TunerAppDelegate& app);
SoundsPageServices makeSoundsServices(TunerAppDelegate& app);
StringTunerServices makeStringTunerServices(TunerAppDelegate& app);
MixerServices makeMixerServices(TunerAppDelegate& app);
ExternalDisplayServices makeExternalDisplayServices(TunerAppDelegate& app);

}  // namespace ov::ui
