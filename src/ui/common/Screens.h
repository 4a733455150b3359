#pragma once

#include "model/ConfigEnums.h"

namespace ov::ui {

class ViewController;

/// The tuner page's option screens that other pages (the settings page) open too.
enum class TunerOptionScreen {
    ModeAndRange,
    KeyAndTemperament,
    Temperaments,
    Transposition,
    NoteNames,
    TrackerReset,
    Calibration,
    KeyboardDisplay,  ///< the tuner displays shown with the sounds page's keyboard
};

/// How pages open each other's screens without knowing each other: the shell implements it and hands it to every
/// page it builds. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;
    /// Selects a main page as a tap on its tab would (menus are not opened).
    virtual void showPage(MainPage page) = 0;
    /// Closes whatever is presented on top of the window, if anything.
    virtual void dismissTop() = 0;
    /// A new option screen of the tuner page, for the caller to push or present (it takes ownership); null while
    /// the tuner page is not installed.
    virtual ViewController* makeTunerOptionScreen(TunerOptionScreen) { return nullptr; }
    /// A new recordings browser, for the caller to present (it takes ownership); null while there is none.
    virtual ViewController* makeRecordingsBrowser() { return nullptr; }
};

}  // namespace ov::ui
