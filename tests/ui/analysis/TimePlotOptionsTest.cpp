#include "ui/analysis/TimePlotOptions.h"

#include "model/OVConfig.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

// Whatever is switched, each time plot keeps something to show: the waveform plot its pitch line, wave or tone,
// the staff its notes (so its own wave and tone may both go).
TEST(TimePlotOptions, TheLastThingAPlotShowsCannotBeSwitchedOff) {
    OVConfig config;
    TimePlotOptions wave(config, false);
    ASSERT_TRUE(wave.pitchLine() && wave.wave() && !wave.tone());
    // With the wave on, the pitch line may go; the wave is then the last and stays on when pressed.
    wave.hidePitchLine();
    EXPECT_FALSE(wave.pitchLine());
    wave.toggleWave();
    EXPECT_TRUE(wave.wave()) << "the last thing shown";
    // The tone comes on: now the wave may go, and then the tone is the last.
    wave.toggleTone();
    wave.toggleWave();
    EXPECT_TRUE(wave.tone());
    EXPECT_FALSE(wave.wave());
    wave.toggleTone();
    EXPECT_TRUE(wave.tone()) << "the last thing shown";
    // Neither wave nor tone can leave the plot empty through the pitch menu either.
    wave.toggleWave();
    wave.toggleTone();
    EXPECT_FALSE(wave.tone());
    wave.hidePitchLine();
    EXPECT_TRUE(wave.pitchLine() || wave.wave()) << "something still shows";
    // A size chosen brings the pitch line back at that size.
    wave.showPitchLine(PitchPlotSize::Bar);
    EXPECT_TRUE(wave.pitchLine());
    EXPECT_EQ(config.pitch_plot_size.get(), PitchPlotSize::Bar);

    // The staff's switches are its own: the waveform plot's stay as they are.
    TimePlotOptions staff(config, true);
    const bool waveBefore = wave.wave(), toneBefore = wave.tone();
    staff.toggleTone();
    staff.toggleTone();
    staff.toggleWave();
    EXPECT_TRUE(staff.wave());
    staff.toggleWave();
    EXPECT_FALSE(staff.wave()) << "the staff's notes still show";
    staff.toggleTone();
    EXPECT_FALSE(staff.tone());
    EXPECT_EQ(wave.wave(), waveBefore);
    EXPECT_EQ(wave.tone(), toneBefore);
    // Beats and the race track are shared; the staff's colours flip between dark and light.
    staff.toggleBeats();
    EXPECT_EQ(wave.beats(), staff.beats());
    EXPECT_FALSE(staff.lightStaff());
    staff.toggleStaffColours();
    EXPECT_TRUE(staff.lightStaff());
    staff.toggleStaffColours();
    EXPECT_FALSE(staff.lightStaff());
}
