/*
 * Joins a piano keyboard widget to the note logic: its finger signals go to KeyPlay, and the marks
 * come back through the callbacks built here and whenever the voices report a change.
 */
#include "ui/sounds/KeyboardSurface.h"

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "ui/common/NoteInput.h"
#include "ui/common/PianoKeyboard.h"

namespace ov::ui {

namespace {
// The callbacks hold a reference to the caller's pointer, not a copy, so that pointer must live as
// long as they do; here it is a member. With a lowest note of 21, item 39 is note 60, and note 20
// has no item. The changed callback stays empty, which KeyPlay checks for before calling.
KeyPlay::Surface keyboardSurface(PianoKeyboard*& keyboard) {
    KeyPlay::Surface s;
    s.noteOf = [&keyboard](int item) { return float(item + keyboard->minNote()); };
    s.itemOf = [&keyboard](int note) {
        const int i = note - keyboard->minNote();
        return i >= 0 && i < keyboard->keyCount() ? i : -1;
    };
    s.highlight = [&keyboard](bool on, int item) { keyboard->setSelected(on, item); };
    return s;
}
}  // namespace

KeyboardSurface::KeyboardSurface(NoteInput& input, QWidget* parent)
    : PlaySurface(parent),
      m_input(input),
      m_keyboard(new PianoKeyboard(this)),
      m_play(input, keyboardSurface(m_keyboard)) {
    // The stored width is applied before the signal is connected, so setting it here does not
    // write it back to the configuration.
    m_keyboard->setKeyWidthMode(int(input.config().piano_key_width_mode.get()));
    connect(m_keyboard, &PianoKeyboard::notePressed, this,
            [this](int key, int finger) { m_play.pressed(key, finger); });
    connect(m_keyboard, &PianoKeyboard::noteMoved, this,
            [this](int from, int to, int finger) { m_play.moved(from, to, finger); });
    connect(m_keyboard, &PianoKeyboard::noteReleased, this,
            [this](int key, int finger) { m_play.released(key, finger); });
    connect(m_keyboard, &PianoKeyboard::keyWidthModeChanged, this,
            [this](int mode) { m_input.config().piano_key_width_mode.set(KeyWidthMode(mode)); });
    connect(&input.voices(), &ToneVoices::playedNotesChanged, this, &KeyboardSurface::showSounding);
}

void KeyboardSurface::cancelTouches() { m_keyboard->stopAllTouches(); }

void KeyboardSurface::showSounding() { m_play.showSounding(); }

void KeyboardSurface::resizeEvent(QResizeEvent*) { m_keyboard->setGeometry(rect()); }

}  // namespace ov::ui
