#pragma once

#include <QList>
#include <QWidget>

namespace ov::ui {

struct RhythmNote;
/// The rhythm picture of a note type of the drone-sequence view.
QList<RhythmNote> rhythmOfNoteType(int type);

class DroneSequenceView;

/// The note-length palette of the drone-sequence view: the nine note types as rhythm pictures in a row, the
/// current one lit. A press picks a type: the selected notes take its length, or the next notes played get it.
/// Keys 1 to 9 pick them too while the view has the focus. Main thread only.
class NoteLengthPalette : public QWidget {
    Q_OBJECT
public:
    explicit NoteLengthPalette(DroneSequenceView& view, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// The cell of note type `type`.
    QRect cellRect(int type) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    int typeAt(QPoint p) const;
    void choose(int type);

    DroneSequenceView& m_view;
    int m_hover = -1;
    int m_pressed = -1;
};

}  // namespace ov::ui
