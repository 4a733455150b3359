#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <tuple>

#include "base/Scheduler.h"

namespace ov {
struct MetronomePresetGroup;
}

namespace ov::ui {

class Button;
class PresetEditing;
class ViewController;
struct MetronomeContext;

/// The toolbar's tempo: "120 bpm", or, while a tempo ratio other than 1 scales the presets, the tempo with the
/// ratio as a percentage over what is heard ("100+10%" over "= 110").
QString toolbarTempoText(double tempo, double ratio);

/// The preset editor's toolbar: previous preset, play this one next, auto-advance, start or stop, the master tempo,
/// next preset (or add one); and the line under the preset's name that shows how far it has played. While the
/// editor shows, it follows what the metronome plays.
class PresetTransport : public QObject {
    Q_OBJECT
public:
    struct Screen {
        ViewController& view;                  ///< whose toolbar it is, and the buttons' parent
        std::function<QWidget*()> nameRow;     ///< the row the progress line runs along (null: none shown)
        std::function<void(int preset)> show;  ///< shows another preset of the group
        std::function<void()> beforeStart;     ///< what the editor ends as the metronome starts
    };
    PresetTransport(const MetronomeContext& context, PresetEditing& editor, Screen screen);

    /// The editor appears: the toolbar as things stand, then following what plays.
    void appear();
    void disappear();
    /// The toolbar again, for the preset shown and what plays now.
    void update();

private:
    /// What the toolbar shows of the metronome: running, presets in turn, this preset only, this group plays, the
    /// playing preset.
    using TransportState = std::tuple<bool, bool, bool, bool, int>;
    TransportState transportState() const;
    const MetronomePresetGroup& group() const;
    void follow();
    void updateTempoButton();
    void updateProgress();
    /// Makes the preset the one that plays next, in its group.
    void selectSelf();
    void start();

    const MetronomeContext& m_context;
    PresetEditing& m_editor;
    Screen m_screen;
    Button* m_advanceButton = nullptr;
    Button* m_tempoButton = nullptr;
    double m_shownTempo = 0;
    TransportState m_shownState{};
    TimerHandle m_poll;
    QPointer<QWidget> m_progress;
};

}  // namespace ov::ui
