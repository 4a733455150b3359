// Paints each tuner display as the tuner page shows it and prints the cost of a frame beside its target.

#include "base/Scheduler.h"
#include "model/OVConfig.h"
#include "ui/controls/PitchOffsetIndicator.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchStatsCircle.h"
#include "ui/controls/PitchTargetView.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace ov;
using namespace ov::ui;

namespace {

constexpr double kTargetMs = 5.0;
// At 60 frames a second this is about 3.3 s of simulated time for each display.
constexpr int kFrames = 200;

struct State {
    const char* name;
    PitchDisplayReading reading;
};

// Builds a reading from the values that vary between states. The onset offset is 1.6 times the
// current one, so 14 cents gives 22.4. An idle reading still carries note 69 and magnitude 0.6;
// only its idle flag marks silence.
PitchDisplayReading reading(float cents, float consistency, bool idle = false) {
    PitchDisplayReading r;
    r.idle = idle;
    r.note = 69;
    r.offsetCents = cents;
    r.magnitude = 0.6f;
    r.onsetCents = cents * 1.6f;
    r.onsetTimbre = 4;
    r.timbre = 5;
    r.consistency = consistency;
    r.timbreConsistency = 0.6f;
    return r;
}

const State kStates[] = {
    {"sharp", reading(14, 0.2f)},
    {"flat", reading(-9, 0.3f)},
    {"intune", reading(1, 0.8f)},
    {"silent", reading(0, 0, true)},
};

// The main slot of the tuner page at each window size.
struct Size {
    const char* name;
    QSize target, bar, small;
};
// The first entry is also the size used for timing, and the printed line names 1024 x 768, so keep
// it first. The others are used only for pictures.
const Size kSizes[] = {
    {"1024x768", {560, 560}, {640, 88}, {280, 32}},
    {"768x1024", {600, 600}, {600, 88}, {280, 32}},
    {"390x844", {358, 358}, {358, 64}, {200, 24}},
    {"844x390", {290, 290}, {520, 64}, {220, 24}},
};

// One display under test. make returns a new widget that the caller must own. feed casts its
// widget to the concrete type without a check, so it may only be given one from the same entry's
// make.
struct Shown {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void(QWidget*, const PitchDisplayReading&)> feed;
    enum class Slot { Target, Bar, Small } slot = Slot::Target;
};

// Shares of in-tune time that follow the offset, for the statistics displays.
void shares(const PitchDisplayReading& r, float& in, float& out, float& far) {
    // Between 3 and 18 cents the three shares add up to 1, since a/30 + a/60 equals a/20. At 14
    // cents they are 0.3, 0.467 and 0.233. Outside that range the limits take over: 1 cent gives
    // 0.95, 0.033 and 0.05. An idle reading sets all three to 0.
    const float a = std::fabs(r.offsetCents);
    in = r.idle ? 0 : std::max(0.1f, 1 - a / 20);
    out = r.idle ? 0 : std::min(0.6f, a / 30);
    far = r.idle ? 0 : std::max(0.05f, a / 60);
}

QSize slotSize(const Shown& d, const Size& s) {
    return d.slot == Shown::Slot::Bar ? s.bar : d.slot == Shown::Slot::Small ? s.small : s.target;
}

// Returns the mean cost of a frame, with feeding and scheduled work included as well as painting.
// The widget must already have its final size, and the clock must be the one installed as the UI
// scheduler, or animations would not advance with the frames.
double frameMs(QWidget* w, const Shown& d, ManualScheduler& clock) {
    // The display's slot in a 1024 x 768 frame; the rest of the page is not this display's cost.
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    image.fill(colors::kPage);
    const QRect slot(QPoint((1024 - w->width()) / 2, (768 - w->height()) / 2), w->size());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        // A wandering note fed at the page's 20 Hz poll, painted at 60 Hz while the trails fade.
        if (i % 3 == 0) {
            // Swings within 18 cents either way, while the consistency below stays between 0 and
            // 1.
            const float cents = 18.0f * std::sin(float(i) * 0.21f);
            d.feed(w, reading(cents, 0.5f + 0.5f * std::sin(float(i) * 0.05f)));
        }
        // Moves simulated time by one frame without waiting, so the timer measures work and not
        // idle time.
        clock.advance(1.0 / 60);
        QPainter p(&image);
        // Erases the previous frame first, because the render call below leaves out the flag that
        // draws the widget's window background.
        p.fillRect(slot, colors::kPage);
        w->render(&p, slot.topLeft(), {}, QWidget::DrawChildren);
    }
    return double(timer.nsecsElapsed()) / 1e6 / kFrames;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, since that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::install(app);
    ManualScheduler clock(10);
    // Declared after the clock, so it is destroyed before the scheduler it refers to.
    ScopedUiScheduler scope(clock);
    QString shots;
    // Stops one short of the last argument, so a trailing --shots without a folder is ignored. If
    // the option is repeated, the last folder wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString(argv[i]) == "--shots") shots = argv[i + 1];

    OVConfig config;
    const std::vector<Shown> displays = {
        {"target",
         [&config] {
             auto* t = new PitchTargetViewNew;
             t->setupCentThresholds(config, 0);
             // These switches let the cost of one part be measured by leaving it out. Only the
             // presence of a variable counts, not its value. BURST turns its feature on, the
             // others turn theirs off. They apply to the pictures too, as each widget is built
             // here.
             t->options().showTimbre = !qEnvironmentVariableIsSet("NOTIMBRE");
             t->options().showOnset = !qEnvironmentVariableIsSet("NOONSET");
             t->options().showLevel = !qEnvironmentVariableIsSet("NOLEVEL");
             t->options().enableGrowSurprise = qEnvironmentVariableIsSet("BURST");
             t->options().enableTrails = !qEnvironmentVariableIsSet("NOTRAILS");
             return t;
         },
         [](QWidget* w, const PitchDisplayReading& r) { static_cast<PitchTargetViewNew*>(w)->showReading(r); }},
        {"bar",
         [&config] {
             auto* b = new PitchTunerBar;
             b->setThresholds(tunerThresholdsFor(config, 0));
             b->setShowSharpFlat(true);
             b->setEnableTrails(true);
             return b;
         },
         [](QWidget* w, const PitchDisplayReading& r) { static_cast<PitchTunerBar*>(w)->showReading(r); },
         Shown::Slot::Bar},
        {"classic",
         [] {
             auto* t = new PitchTargetView;
             t->setShowLegend(true);
             return t;
         },
         [](QWidget* w, const PitchDisplayReading& r) {
             auto* t = static_cast<PitchTargetView*>(w);
             t->setConsistency(r.consistency * 0.3f);
             t->setOffsetCents(r.offsetCents);
             t->setIdle(r.idle);
         }},
        {"circle", [] { return new PitchStatsCircle; },
         [](QWidget* w, const PitchDisplayReading& r) {
             float in, out, far;
             shares(r, in, out, far);
             // The last two arguments swap with the sign of the offset: 14 cents passes 3 and 1,
             // while -9 passes 1 and 3. Zero goes with the flat side.
             static_cast<PitchStatsCircle*>(w)->setInTuneRatio(in, out, far, 0, 0, r.offsetCents > 0 ? 3 : 1,
                                                               r.offsetCents > 0 ? 1 : 3);
         }},
        {"statsbar", [] { return new PitchStatsBar; },
         [](QWidget* w, const PitchDisplayReading& r) {
             float in, out, far;
             shares(r, in, out, far);
             static_cast<PitchStatsBar*>(w)->setInTuneRatio(in, out, far);
         },
         Shown::Slot::Small},
        {"offset", [] { return new PitchOffsetIndicator; },
         [](QWidget* w, const PitchDisplayReading& r) {
             auto* o = static_cast<PitchOffsetIndicator*>(w);
             o->setIdle(r.idle);
             o->setOffsetCents(r.offsetCents);
             o->refresh();
         },
         Shown::Slot::Small},
    };

    int failures = 0;
    for (const Shown& d : displays) {
        std::unique_ptr<QWidget> w(d.make());
        w->resize(slotSize(d, kSizes[0]));
        // Lets show() put the widget in its visible state without opening a window on screen.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        const double ms = frameMs(w.get(), d, clock);
        std::printf("%-10s %6.3f ms a frame at 1024 x 768 (target <= %.1f ms) %s\n", d.name, ms, kTargetMs,
                    ms <= kTargetMs ? "met" : "missed");
        // Adds 1 for a miss and carries on, so every display is still measured and reported.
        failures += ms > kTargetMs;
        if (shots.isEmpty()) continue;
        QDir().mkpath(shots);
        for (const Size& s : kSizes) {
            for (const State& st : kStates) {
                // A new widget for each picture keeps trails and values of the previous state out
                // of it.
                std::unique_ptr<QWidget> v(d.make());
                v->resize(slotSize(d, s));
                v->setAttribute(Qt::WA_DontShowOnScreen);
                v->show();
                // Feeds the same reading three times over 1.5 s of simulated time, so the picture
                // shows a display that has had time to move towards that state.
                for (int i = 0; i < 3; ++i) {
                    d.feed(v.get(), st.reading);
                    clock.advance(0.5);
                }
                QImage img(v->size(), QImage::Format_ARGB32_Premultiplied);
                img.fill(colors::kPage);
                QPainter p(&img);
                v->render(&p, {}, {}, QWidget::DrawChildren);
                p.end();
                // Names look like target-1024x768-sharp.png. Six displays, four sizes and four
                // states make 96 pictures.
                img.save(QString("%1/%2-%3-%4.png").arg(shots, d.name, s.name, st.name));
            }
        }
    }
    return failures ? 1 : 0;
}
