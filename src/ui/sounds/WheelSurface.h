#pragma once

#include "ui/sounds/PlaySurface.h"

namespace ov::ui {

class NoteInput;
class ToneWheel;

/// The tone wheel as a play surface: chords with several fingers, the page's sustain switch, a centre that
/// replays the note last heard.
class WheelSurface : public PlaySurface {
    Q_OBJECT
public:
    WheelSurface(NoteInput& input, QWidget* parent = nullptr);

    ToneWheel& wheel() const { return *m_wheel; }
    void cancelTouches() override;
    void showSounding() override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    ToneWheel* m_wheel;
};

}  // namespace ov::ui
