#pragma once

#include <QList>
#include <QPointer>

#include <functional>

class QWidget;

namespace ov {
class OVConfig;
class TimedEvents;
}  // namespace ov

namespace ov::ui {

struct MetronomeContext;

/// The small popovers and menus of the metronome page, each at its button. `changed` runs after each change the
/// page shows. Main thread only.

/// The flash menu: off, beats or bars, and whether the current beat is shown.
void presentVisualBeatMenu(OVConfig& config, QWidget* anchor, std::function<void()> changed);
/// The tap tempo's options; the user can keep tapping through `passThrough` while they are open.
void presentTapTempoOptions(const MetronomeContext& context, QWidget* anchor, QList<QPointer<QWidget>> passThrough,
                            std::function<bool()> locked, std::function<void(bool)> setLocked);
/// The tempo adjustment of the presets; `changed` when it closes.
void presentMasterTempoAdjust(const MetronomeContext& context, QWidget* anchor, std::function<void()> changed);
/// The practice timer: its limit, start and cancel, and the time run, refreshed while it is open.
void presentPracticeTimer(TimedEvents& events, QWidget* anchor, std::function<void()> changed);

}  // namespace ov::ui
