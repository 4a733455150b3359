#include <gtest/gtest.h>

#include "app/TunerAppDelegate.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

// The tempo chosen while stopped is the tempo that plays, not the one the metronome was last set up with.
TEST(WorkingTempo, TempoSetBeforeStartPlays) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    app.setTempo(97);
    app.setMetronomeEnabled(true);
    h.play(0, 1.0);
    EXPECT_DOUBLE_EQ(app.engine().metronome().displayState().playingTempo, 97.0);
}

}  // namespace
}  // namespace ov
