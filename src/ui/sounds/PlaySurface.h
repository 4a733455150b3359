#pragma once

#include <QWidget>

namespace ov::ui {

/// A surface of the sounds page on which notes are played: the tone wheel, the piano keyboard, the note grid or
/// the strings. Each turns fingers into notes through the page's one NoteInput and shows which of its items
/// sound. Main thread only.
class PlaySurface : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    /// Every finger on the surface is given up, as if lifted, and no record keeps it.
    virtual void cancelTouches() = 0;
    /// Shows the voices' sounding notes again (they were started or stopped elsewhere: MIDI, listen mode, ...).
    virtual void showSounding() = 0;
};

}  // namespace ov::ui
