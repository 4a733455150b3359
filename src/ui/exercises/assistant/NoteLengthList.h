#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ov {
class ExerciseAssistant;
class MeterSubdivInfo;
}  // namespace ov

namespace ov::ui {

class ListView;

/// The name of a note-length code: the single lengths and the articulated rhythms by their own names, the other
/// rhythms by the catalogue's.
QString noteLengthName(int code, const MeterSubdivInfo* meters);
/// The rhythm a note-length code plays, drawn in the text colour at any size; empty for a code without one.
QIcon noteLengthPicture(int code, const MeterSubdivInfo* meters);

/// The assistant's note-length list: one length or several in turn, the first and last note's own lengths, the
/// ending rest and how often each note repeats. It stays up while lengths are chosen, and reads anew after each
/// choice. Main thread only.
class NoteLengthList : public QObject {
    Q_OBJECT
public:
    /// `meters` (the metronome's catalogue of rhythms) may be null: the rhythms then have no names or pictures.
    NoteLengthList(ExerciseAssistant& assistant, const MeterSubdivInfo* meters, QObject* parent);

    /// The list in a popover at `anchor`.
    void show(QWidget* anchor);

private:
    /// The list's rows, as the exercise reads now (while the list is up).
    void fill();
    /// Where a list that this one opens points: at this list while it is up, else at its button.
    QWidget* subListAnchor() const;
    void showEdgeLengthMenu(bool first);
    void showEndingRestMenu();
    void showRepeatMenu();

    ExerciseAssistant& m_assistant;
    const MeterSubdivInfo* m_meters;
    QPointer<ListView> m_list;
    QPointer<QWidget> m_anchor;
};

}  // namespace ov::ui
