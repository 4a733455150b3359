#pragma once

#include <QWidget>

#include <set>
#include <vector>

#include "ui/stats/DiaryQueries.h"

class QLabel;

namespace ov::ui {

class PitchStatsBar;
class PitchStatsCircle;

/// One note of the "Tuning by Note" grid: its name, and when it was played its tuning circle, bar, mean offset and
/// time; a note without data shows only its name in a bordered cell.
class NoteCell : public QWidget {
    Q_OBJECT
public:
    NoteCell(int shownNote, const QuilAudio::TuneNoteStats* stats, bool listRow, QWidget* parent = nullptr);
    int shownNote() const { return m_note; }
    bool hasData() const { return m_hasData; }
    QString nameText() const;
    QString offsetText() const;
    QString durationText() const;
    void setActive(bool on);
    void setSelectedRow(bool on);
    /// 0 plain, 1 a note of the scale, 2 its root.
    void setAccent(int accent) {
        m_accent = accent;
        update();
    }
    int accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int m_note;
    bool m_hasData = false;
    bool m_list = false;
    bool m_active = false, m_selected = false;
    int m_accent = 0;
    float m_barValue = 0;
    QLabel* m_name = nullptr;
    QLabel* m_offset = nullptr;
    QLabel* m_duration = nullptr;
    PitchStatsCircle* m_circle = nullptr;
    PitchStatsBar* m_bar = nullptr;

    friend class NoteGridView;
};

/// The detail screen's note grid: a keyboard-like matrix, one row per octave from the highest at the top, twelve
/// columns C to B (grid mode); or one row per played note in the sorted order (list mode), with a bar whose length
/// shows the note's time against the others. Statistics are stored by sounding pitch; each cell shows a note as
/// the stored note minus the display offset and looks its figures up under shown note + offset.
class NoteGridView : public QWidget {
    Q_OBJECT
public:
    explicit NoteGridView(QWidget* parent = nullptr);
    void setModel(const DetailStatsModel& model, int displayOffset, bool listMode, const std::set<int>& selectedRows);
    bool listMode() const { return m_list; }
    /// Grid zoom (1 to 6) or list zoom (1 to 2.6).
    void setZoom(double zoom);
    double zoom() const { return m_list ? m_colScale : m_scale; }
    /// The cell that shows `shownNote` (grid mode), or the list row of it; null when not shown.
    NoteCell* cellFor(int shownNote) const;
    NoteCell* cellAt(QPoint p) const;
    int rowAt(QPoint p) const;
    QSize sizeHint() const override;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    /// A press on a note cell (grid) or a note name (list): the shown note.
    void notePressed(int shownNote);
    void noteSlid(int shownNote);
    void noteReleased();
    /// A press or drag over a list row's circle or bar.
    void rowPressed(int row);
    void rowDragged(int row);
    void rowReleased();
    /// A double click on the list (what a two-finger double tap is to a finger): the selection goes.
    void clearRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void rebuild();
    void place();
    double cellHeight(int w) const;

    DetailStatsModel m_model;
    int m_offset = 0;
    bool m_list = false;
    std::set<int> m_selected;
    double m_scale = 1.0, m_colScale = 1.8;
    std::vector<NoteCell*> m_cells;
    enum class Press { None, Note, Row } m_press = Press::None;
    int m_lastNote = 0, m_lastRow = -1;
};

}  // namespace ov::ui
