#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "../../tunerscreens/ScreenFixture.h"
#include "app/MidiParts.h"
#include "midi/MidiEndpoints.h"
#include "midi/NetworkMidiService.h"
#include "midi/OSCManager.h"
#include "platform/MidiPorts.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Switch.h"
#include "ui/settings/midi/MidiSettingsScreen.h"

namespace ov::test {
namespace {

/// The application's MIDI on no ports of the machine, so that only its network session is there, with no Avahi
/// daemon to announce it; and another program's session on loopback to join.
struct NetworkSessionScreen : ScreenFixture {
    TempDir dir;
    ManualScheduler portsScheduler;
    std::unique_ptr<MidiPorts> ports, otherPorts;
    QuilAudio::OSCManager other;
    ui::MidiSettingsScreen* screen = nullptr;

    void SetUp() override {
        // The bus that a daemon would answer on is nowhere.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QByteArray((dir / "no-bus").c_str()));
        MidiPorts::Options options;
        options.useAlsa = false;
        options.useJack = false;
        ports = std::make_unique<MidiPorts>(portsScheduler, options);
        otherPorts = std::make_unique<MidiPorts>(portsScheduler, options);
        h.midiPorts = ports.get();
        ScreenFixture::SetUp();
        other.startMidi(otherPorts.get());
        other.endpoints()->setNetworkOptions({"Stage", 0, QHostAddress::LocalHost, false});
        other.setNetworkSessionEnabled(true);
        // Off until the user turns it on.
        EXPECT_FALSE(h.app->midi().manager().isNetworkSessionEnabled());
        h.app->midi().manager().setNetworkSessionEnabled(true);
        screen = open(new ui::MidiSettingsScreen(h.app->midi().manager(), config));
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        other.stopSenderThread();
        h.app.reset();
    }
    QuilAudio::OSCManager& midi() { return h.app->midi().manager(); }
    NetworkMidiService* otherSession() { return other.endpoints()->networkSession(); }
    ui::Form* form() { return screen->form(); }
    QString captionOf(const QString& label) {
        QWidget* r = row(form(), label);
        QStringList texts;
        if (r)
            for (QLabel* l : r->findChildren<QLabel*>())
                texts << l->text();
        return texts.join('\n');
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return waitUntil(10.0, [&] {
            settle(0.05);
            return done();
        });
    }
    void typeHost(const QString& text) {
        auto* field = in<QLineEdit>(row(form(), QStringLiteral("Host")));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        click(row(form(), QStringLiteral("Connect")));
        settle(0.1);
    }
};

// The input channel's slider at 0 takes every channel: its row reads "In Channel - OMNI" with no number; moved to 1
// it takes channel 1 alone, and back at 0 it keeps the channel that was chosen for when OMNI goes again.
TEST_F(ScreenFixture, TheInChannelRowNamesOmniAndKeepsTheChannelUnderIt) {
    QuilAudio::OSCManager& m = h.app->midi().manager();
    m.setMidiInChannel(4);
    m.options.omni_in_mode = true;
    auto* screen = open(new ui::MidiSettingsScreen(m, config));
    QWidget* r = row(screen->form(), QStringLiteral("In Channel - OMNI"));
    ASSERT_NE(r, nullptr);
    auto shownNumber = [&r] {
        auto* readout = in<ui::FitLabel>(r);
        return readout ? readout->text() : QStringLiteral("none");
    };
    EXPECT_EQ(shownNumber(), QString());
    auto* slider = in<ui::Slider>(r);
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    QTest::keyClick(slider, Qt::Key_Right);
    settle(0.1);
    EXPECT_FALSE(m.options.omni_in_mode);
    EXPECT_EQ(m.options.midi_in_chan_start, 0);
    EXPECT_EQ(r, row(screen->form(), QStringLiteral("In Channel")));
    EXPECT_EQ(shownNumber(), QStringLiteral("1"));
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Left);
    settle(0.1);
    EXPECT_TRUE(m.options.omni_in_mode);
    EXPECT_EQ(m.options.midi_in_chan_start, 0);
    EXPECT_EQ(r, row(screen->form(), QStringLiteral("In Channel - OMNI")));
    EXPECT_EQ(shownNumber(), QString());
}

TEST_F(NetworkSessionScreen, AHostTypedByAddressIsJoinedShownAndLeftAndTheSwitchTakesTheHostsAway) {
    ASSERT_TRUE(midi().isNetworkSessionEnabled());
    auto* toggle = in<ui::Switch>(row(form(), QStringLiteral("Network Session")));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(captionOf(QStringLiteral("Network Session")).contains(QStringLiteral("No Avahi daemon answers")))
        << captionOf(QStringLiteral("Network Session")).toStdString();
    ASSERT_NE(row(form(), QStringLiteral("Host")), nullptr) << "the remote hosts are shown while the session is on";

    // Bad entries are said where they were typed, and nothing is asked of the network.
    typeHost(QStringLiteral("studio.local:99999"));
    EXPECT_TRUE(captionOf(QStringLiteral("Connect")).contains(QStringLiteral("99999")))
        << captionOf("Connect").toStdString();
    typeHost(QStringLiteral("   "));
    EXPECT_TRUE(captionOf(QStringLiteral("Connect")).contains(QStringLiteral("Type the name")));

    typeHost(QStringLiteral("127.0.0.1:%1").arg(otherSession()->controlPort()));
    ASSERT_TRUE(pumpUntil([&] {
        ui::Button* b = screen->hostButton(QStringLiteral("Stage"));
        return b && b->isChecked();
    }));
    EXPECT_NE(otherSession()->peers().size(), 0u);
    EXPECT_FALSE(captionOf(QStringLiteral("Connect")).contains(QStringLiteral("port")));

    // Tapping the connected host leaves it.
    click(screen->hostButton(QStringLiteral("Stage")));
    EXPECT_TRUE(
        pumpUntil([&] { return otherSession()->peers().empty() && !screen->hostButton(QStringLiteral("Stage")); }));

    // The form was built again as hosts came and went: the switch is found anew.
    click(in<ui::Switch>(row(form(), QStringLiteral("Network Session"))));
    settle(0.2);
    EXPECT_FALSE(midi().isNetworkSessionEnabled());
    EXPECT_TRUE(captionOf(QStringLiteral("Network Session")).contains(QStringLiteral("Off until you turn it on")));
    EXPECT_EQ(row(form(), QStringLiteral("Host")), nullptr);
    EXPECT_TRUE(std::find(midi().sourceNames().begin(), midi().sourceNames().end(),
                          MidiEndpoints::kNetworkEndpointName) == midi().sourceNames().end());
    click(in<ui::Switch>(row(form(), QStringLiteral("Network Session"))));
    settle(0.2);
    EXPECT_TRUE(midi().isNetworkSessionEnabled());
    EXPECT_NE(row(form(), QStringLiteral("Host")), nullptr);

    // The computers the user allowed are listed, and each can be forgotten.
    midi().endpoints()->setTrustedHosts({"Stage", "Rehearsal"});
    form()->rebuild();
    settle(0.1);
    click(row(form(), QStringLiteral("Forget \u201CStage\u201D")));
    settle(0.1);
    EXPECT_EQ(midi().endpoints()->trustedHosts(), std::vector<std::string>{"Rehearsal"});
    EXPECT_EQ(row(form(), QStringLiteral("Forget \u201CStage\u201D")), nullptr);
    EXPECT_NE(row(form(), QStringLiteral("Forget \u201CRehearsal\u201D")), nullptr);
}

// Each port row's two buttons have their own places, clear of the port's name and inside the row, whether they
// stand beside the name (a wide window) or under it (a narrow one), and after the window changes between the two.
TEST_F(NetworkSessionScreen, APortsButtonsStandClearOfItsNameAtEverySize) {
    const std::string port = MidiEndpoints::kNetworkEndpointName;
    for (const QSize size : {QSize(1024, 768), QSize(390, 844), QSize(844, 390), QSize(768, 1024), QSize(1024, 768)}) {
        resize(size);
        settle(0.1);
        for (const bool source : {true, false}) {
            ui::Button* notes = screen->connectionButton(source, port, false);
            ui::Button* clock = screen->connectionButton(source, port, true);
            ASSERT_TRUE(notes && clock) << size.width();
            QWidget* row = notes->parentWidget();
            ASSERT_EQ(clock->parentWidget(), row);
            ui::FitLabel* name = nullptr;
            for (ui::FitLabel* l : row->findChildren<ui::FitLabel*>())
                if (l->text() == QString::fromStdString(port)) name = l;
            ASSERT_NE(name, nullptr);
            EXPECT_FALSE(notes->geometry().intersects(clock->geometry())) << size.width() << "x" << size.height();
            EXPECT_FALSE(notes->geometry().intersects(name->geometry())) << size.width() << "x" << size.height();
            EXPECT_FALSE(clock->geometry().intersects(name->geometry())) << size.width() << "x" << size.height();
            EXPECT_TRUE(row->rect().contains(notes->geometry())) << size.width() << "x" << size.height();
            EXPECT_TRUE(row->rect().contains(clock->geometry())) << size.width() << "x" << size.height();
        }
    }
}

}  // namespace
}  // namespace ov::test
