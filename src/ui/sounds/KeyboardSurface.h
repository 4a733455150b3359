#pragma once

#include "ui/sounds/KeyPlay.h"
#include "ui/sounds/PlaySurface.h"

namespace ov::ui {

class NoteInput;
class PianoKeyboard;

/// The piano keyboard as a play surface of the sounds page.
class KeyboardSurface : public PlaySurface {
    Q_OBJECT
public:
    KeyboardSurface(NoteInput& input, QWidget* parent = nullptr);

    PianoKeyboard& keyboard() const { return *m_keyboard; }
    KeyPlay& play() { return m_play; }
    void cancelTouches() override;
    void showSounding() override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    NoteInput& m_input;
    PianoKeyboard* m_keyboard;
    KeyPlay m_play;
};

}  // namespace ov::ui
