/*
 * Launches the application afresh for each stored options text, or none, and checks that the
 * manager's enabled flag and the session object on its endpoints agree with what was stored.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/MidiParts.h"
#include "app/TunerAppDelegate.h"
#include "midi/MidiEndpoints.h"
#include "midi/OSCManager.h"
#include "platform/MidiPorts.h"
#include "support/app/AppHarness.h"

namespace ov::test {
namespace {

TEST(AppLaunch, TheNetworkSessionOpensAtLaunchOnlyWhereTheStoredOptionsSwitchedItOn) {
    const struct {
        const char* stored;  // the options file, or none
        bool open;
    } cases[] = {
        {nullptr, false},
        {"<OscOptions enable_network_session=\"1\"/>", true},
        {"<OscOptions enable_network_session=\"0\"/>", false},
        {"<OscOptions send_osc=\"0\"/>", false},
    };
    for (const auto& c : cases) {
        AppHarness h;
        MidiPorts::Options options;
        options.useAlsa = false;
        options.useJack = false;
        MidiPorts ports(h.scheduler, options);
        h.midiPorts = &ports;
        // The file has to exist before the launch, because the options are checked right after it
        // with no further load.
        if (c.stored) {
            std::filesystem::create_directories(h.documents());
            std::ofstream(h.documents() / ".midi_prefs.xml") << "<?xml version=\"1.0\"?>\n" << c.stored << "\n";
        }
        h.launch();
        QuilAudio::OSCManager& midi = h.app->midi().manager();
        EXPECT_EQ(midi.isNetworkSessionEnabled(), c.open) << (c.stored ? c.stored : "no file");
        EXPECT_EQ(midi.endpoints()->networkSession() != nullptr, c.open) << (c.stored ? c.stored : "no file");
        // ports is declared after h and so destroyed first; ending the application here keeps it
        // from outliving the ports it was given.
        h.app.reset();
    }
}

}  // namespace
}  // namespace ov::test
