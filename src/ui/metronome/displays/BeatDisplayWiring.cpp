#include "ui/metronome/displays/BeatDisplayWiring.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/TimedEvents.h"
#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "ui/kit/Animation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/displays/BeatDisplay.h"
#include "ui/metronome/screens/TimerDisplayView.h"

namespace ov::ui {

namespace {
constexpr int kSustainVoice = 0;
constexpr double kTimerRefreshSeconds = 0.25;

/// Keeps a repeating call for as long as the widget it is a child of.
class Repeat final : public QObject {
public:
    Repeat(QObject* owner, double seconds, std::function<void()> fn)
        : QObject(owner), m_handle(uiScheduler().callEvery(seconds, std::move(fn))) {}

private:
    TimerHandle m_handle;
};

/// The practice timer on its page of the display: the duration picker and the two start buttons while no timed
/// practice runs, the elapsed and remaining time while one does. Its duration is the automation preset's.
void connectTimerPanel(BeatDisplay& display, const MetronomeGroupDocument& groups, TimedEvents& events) {
    auto* panel = new TimerDisplayView;
    auto refresh = [&groups, &events, panel] {
        const MetroPreset& p = groups.automation();
        panel->setTimeLimit(events.isStarted() ? events.targetDuration() : p.overallTimeLimit);
        panel->setTimerActive(events.isStarted() || p.overrideDuration);
        panel->updateElapsedTime(events.isStarted() ? events.currentDuration() : 0.0, 0.0);
    };
    panel->onTimerStarted = [&events, refresh](bool met) {
        events.practiceTimerStarted(met);
        refresh();
    };
    panel->onTimerCancelled = [&events, refresh](bool met) {
        events.practiceTimerCancelled(met);
        refresh();
    };
    panel->onLimitChanged = [&events](double s) { events.practiceTimerLimitChanged(s); };
    refresh();
    new Repeat(panel, kTimerRefreshSeconds, [panel, refresh] {
        if (panel->isVisible()) refresh();
    });
    display.setTimerPanel(panel);
}
}  // namespace

void connectBeatDisplay(BeatDisplay& display, const MetronomePageContext& context) {
    const MetronomeContext& metronome = context.metronome;
    display.setSource([&clock = metronome.clock, &m = metronome.metronome] {
        // The display is drawn at ticks a frame apart, each showing what is heard at its moment: a beat heard between
        // two ticks shows at the later one, half a frame late on average. Drawing what is heard half a frame on
        // shows each beat at the tick nearest to it.
        const double now = clock.now();
        BeatDisplay::Sample s = BeatDisplay::sampleFrom(m.displayState(), now + DisplayLink::kInterval / 2);
        // The metronome's own switch says whether a run is on: a stopped one publishes no more states (its last one
        // still reads running), and a run just started has none until the engine has rendered its first block, which
        // in the engine's quiet mode can be several display frames later.
        s.running = m.isRunning();
        return s;
    });
    connectTimerPanel(display, metronome.groups, context.timedEvents);
    display.setTimerProgress([&c = metronome.config, &groups = metronome.groups, &events = context.timedEvents] {
        const MetroPreset& p = groups.automation();
        BeatDisplay::TimerProgress t;
        t.active = events.isStarted() || p.overrideDuration;
        t.elapsed = events.isStarted() ? events.currentDuration() : 0.0;
        t.limit = practiceTimerLimit(events.isStarted(), events.targetDuration(), p.useOverallTimeLimit,
                                     p.overallTimeLimit, p.overallBarLimit, p.getBeatsPerBarAtBeat(0), c.tempo->bpm());
        return t;
    });
    display.onTunerShown = [&engine = context.engine, start = context.startTunerFeed] {
        if (engine.mainTunerFeed.load() || !start) return;
        start();
    };
    display.setSustainSound({[&voices = context.voices](int note) { voices.playNote(float(note), kSustainVoice); },
                             [&voices = context.voices] { voices.stopNote(kSustainVoice, false); },
                             [&voices = context.voices] { voices.stopAllNonAutoNotes(); },
                             [&currentPatch = context.currentPatch] {
                                 const auto& patch = currentPatch;
                                 return patch ? std::pair<double, double>{patch->min_pitch, patch->max_pitch}
                                              : std::pair<double, double>{0.0, 127.0};
                             }});
}

}  // namespace ov::ui
