#pragma once

#include "app/AppGlobals.h"
#include "app/InstrumentLoader.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "ui/common/InstrumentChooser.h"
#include "ui/common/NoteInput.h"

#include <memory>

namespace ov::ui {

/// The parts of a test's application as the program hands them to the shared page pieces.
inline instruments::InstrumentParts instrumentParts(TunerAppDelegate& app) {
    return {app.globals().config, app.globals().session, app.instruments(), app.voices()};
}

inline std::unique_ptr<NoteInput> appNoteInput(TunerAppDelegate& app, int slotCount) {
    const Clock& clock = app.environment().clock ? *app.environment().clock : SystemClock::instance();
    return std::make_unique<NoteInput>(app.globals().config, app.voices(), clock,
                                       NoteInput::patchRange(app.instruments().currentPatch()), slotCount);
}

}  // namespace ov::ui
