// What lies behind the tuner and analysis pages' displays, for the states the recorder and the transport can be in.

#include "app/media/VideoBackgroundRule.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(VideoBackgroundRule, PicksThePictureForEachState) {
    using B = VideoBackground;
    struct Case {
        const char* what;
        VideoBackgroundFacts facts;
        B expected;
    };
    // Fields: recording video, playing video, video loaded, recording audio, video mode, popover, camera shown.
    const Case cases[] = {
        {"video mode, nothing loaded: the camera", {false, false, false, false, true, false, false}, B::Camera},
        {"a video take, whatever the mode", {true, false, false, false, false, false, true}, B::Camera},
        {"a movie loaded in video mode replaces the camera", {false, false, true, false, true, false, true}, B::Movie},
        {"the record panel over the camera: plain, camera kept",
         {false, false, false, false, true, true, true},
         B::Plain},
        {"an audio take over a shown movie changes nothing",
         {false, false, true, true, true, false, false},
         B::Unchanged},
        {"leaving video mode while a video take runs keeps the camera",
         {true, false, false, false, false, false, true},
         B::Camera},
        {"the take ends out of video mode: the camera goes",
         {false, false, false, false, false, false, true},
         B::TakeDown},
        {"a movie playing out of video mode stays as it is",
         {false, true, true, false, false, false, false},
         B::Unchanged},
        {"nothing at all: plain", {false, false, false, false, false, false, false}, B::Plain},
        {"an audio take out of video mode: plain", {false, false, false, true, false, false, false}, B::Plain},
        {"a video take under the record panel: plain", {true, false, false, false, true, true, true}, B::Plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoBackgroundFor(c.facts), c.expected) << c.what;
}

}  // namespace
}  // namespace ov
