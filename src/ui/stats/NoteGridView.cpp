/*
 * Draws per-note tuning statistics either as an octave-by-twelve grid or as a list of rows, and
 * turns mouse input on them into signals. setModel() stores the data and rebuilds every cell,
 * after which place() positions them from the current width and zoom. Cells and their children let
 * the mouse through, so the view alone handles presses and finds the target by testing cell
 * geometry. One press state, set on press and cleared on release, decides whether a drag reports
 * notes or rows.
 */
#include "ui/stats/NoteGridView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchStatsCircle.h"
#include "ui/kit/Theme.h"
#include "ui/stats/DiaryWidgets.h"

namespace ov::ui {

namespace {
// A list row reads from the left as name (0 to 70), circle (70 to 160), time bar from 164, then
// the time text. The name width is also the boundary mousePressEvent() uses to tell a note press
// from a row press.
constexpr double kListNameWidth = 70, kListCircleWidth = 90;
constexpr int kListTimeWidth = 56;  ///< the time's text at the end of a list row, clear of its bar

QString noteDuration(float seconds) {
    if (seconds < 1.0f) return QObject::tr("<1 %1").arg(QObject::tr("s"));
    return DurationRatioNumberFormatter::durationToString(seconds, false);
}

QLabel* smallLabel(QWidget* parent, int px, bool bold, Qt::Alignment align) {
    QLabel* l = diaryLabel(parent, px, bold, align);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
}  // namespace

// The statistics are read only during construction and the pointer is not kept. With null
// statistics just the name label exists, so later code must test the other child pointers before
// using them.
NoteCell::NoteCell(int shownNote, const QuilAudio::TuneNoteStats* s, bool listRow, QWidget* parent)
    : QWidget(parent), m_note(shownNote), m_hasData(s != nullptr), m_list(listRow) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_name = smallLabel(this, metrics::kCaptionSize, true, Qt::AlignLeft | Qt::AlignTop);
    m_name->setText(QString::fromStdString(QuilAudio::QuilUtility::getNoteName(shownNote)));
    if (!s) return;
    m_circle = new PitchStatsCircle(this);
    m_circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_circle->setInTuneRatio(s->inTuneRatio, s->outTuneRatio, s->farOutTuneRatio, s->sharpOffset, s->flatOffset,
                             s->sharpCount, s->flatCount);
    m_duration = smallLabel(this, 11, false, Qt::AlignRight | Qt::AlignBottom);
    m_duration->setText(noteDuration(s->duration));
    // List rows get no bar or offset widget; their time bar is painted directly in paintEvent().
    if (!listRow) {
        m_bar = new PitchStatsBar(this);
        m_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_bar->setInTuneRatio(s->inTuneRatio, s->outTuneRatio, s->farOutTuneRatio);
        m_offset = smallLabel(this, 11, false, Qt::AlignRight | Qt::AlignTop);
        // The sign is always printed and the value rounded to a whole number, so 3.6 reads "+4 ¢"
        // and 0.3 reads "+0 ¢".
        m_offset->setText(QStringLiteral("%1 ¢").arg(QString::asprintf("%+d", int(std::lround(s->meanOffset)))));
    }
}

QString NoteCell::nameText() const { return m_name->text(); }
QString NoteCell::offsetText() const { return m_offset ? m_offset->text() : QString(); }
QString NoteCell::durationText() const { return m_duration ? m_duration->text() : QString(); }

void NoteCell::setActive(bool on) {
    if (m_active == on) return;
    m_active = on;
    update();
}

void NoteCell::setSelectedRow(bool on) {
    if (m_selected == on) return;
    m_selected = on;
    update();
}

void NoteCell::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    if (m_list) {
        m_name->setGeometry(6, 0, int(kListNameWidth) - 6, h);
        m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (m_circle) {
            // The circle is the largest square that fits, centred in its column: a row 59 high
            // gives a side of 55, placed at x 87 and y 2.
            const int side = std::min(h - 4, int(kListCircleWidth) - 8);
            m_circle->setGeometry(int(kListNameWidth + (kListCircleWidth - side) / 2), (h - side) / 2, side, side);
        }
        if (m_duration) m_duration->setGeometry(w - kListTimeWidth - 6, 0, kListTimeWidth, h);
        if (m_duration) m_duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    // Narrow cells keep the name whole and leave the offset to a wider zoom.
    QFont f = m_name->font();
    f.setPixelSize(w < 40 ? 10 : metrics::kCaptionSize);
    m_name->setFont(f);
    m_name->setGeometry(2, 2, w - 4, 16);
    if (!m_circle) return;
    if (m_offset) {
        m_offset->setVisible(w >= 64);
        m_offset->setGeometry(4, 2, w - 8, 16);
    }
    const bool roomy = h >= 75;
    const int barH = std::max(4, h / 10);
    const int bottom = roomy ? 16 : 2;
    // The side is what remains after the name, the bar and the time text. A cell 100 by 100 has a
    // 10 high bar and 16 kept at the bottom, so the side is 50: circle from 18 to 68, bar from 70
    // to 80, time from 84. The outer max keeps tiny cells from getting a negative size.
    const int side = std::max(0, std::min(w - 8, h - 20 - barH - bottom - 4));
    m_circle->setGeometry((w - side) / 2, 18, side, side);
    if (m_bar) m_bar->setGeometry(4, 20 + side, w - 8, barH);
    if (m_duration) {
        m_duration->setVisible(roomy);
        m_duration->setGeometry(4, h - 16, w - 8, 14);
    }
}

void NoteCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The first match wins: active hides selected, and both hide the scale accents. Without any of
    // them, a note with data is more opaque than one without.
    QColor fill = m_active        ? QColor::fromRgbF(0.2f, 0.3f, 0.4f, 0.8f)
                  : m_selected    ? QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.8f)
                  : m_accent == 2 ? QColor::fromRgbF(0.1f, 0.4f, 0.6f, 0.9f)
                  : m_accent == 1 ? QColor::fromRgbF(0.1f, 0.4f, 0.6f, 0.5f)
                                  : QColor::fromRgbF(0.3f, 0.3f, 0.3f, m_hasData ? 0.6f : 0.25f);
    if (m_list) {
        p.fillRect(r, m_selected || m_active ? fill : QColor(0, 0, 0, 0));
        // The time bar: the note's time against the shortest and longest.
        const double x0 = kListNameWidth + kListCircleWidth + 4;
        // Room is kept for the time text. A row 400 wide leaves 399 - 164 - 56 - 10 = 169 for the
        // longest note, and a bar value of 0.5 fills 84.5 of it.
        const double full = std::max(0.0, r.width() - x0 - kListTimeWidth - 10);
        p.fillRect(QRectF(x0, r.height() * 0.3, full * m_barValue, r.height() * 0.4),
                   QColor::fromRgbF(0.3f, 0.55f, 0.9f, 0.8f));
        return;
    }
    if (!isEnabled()) p.setOpacity(0.4);
    p.setPen(QPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.25f * 4), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
}

NoteGridView::NoteGridView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Every cell is deleted and created again, so pointers obtained from cellFor() or cellAt() must
// not be used after this call, and active and accent states have to be set anew. The selection
// holds row indexes in the model's note order, not note numbers, and is applied only in list mode.
void NoteGridView::setModel(const DetailStatsModel& model, int offset, bool listMode, const std::set<int>& selected) {
    m_model = model;
    m_offset = offset;
    m_list = listMode;
    m_selected = selected;
    rebuild();
}

// Each mode keeps its own zoom, so switching between grid and list does not carry one over to the
// other.
void NoteGridView::setZoom(double zoom) {
    if (m_list)
        m_colScale = std::clamp(zoom, 1.0, 2.6);
    else
        m_scale = std::clamp(zoom, 1.0, 6.0);
    updateGeometry();
    place();
}

void NoteGridView::rebuild() {
    for (NoteCell* c : m_cells)
        delete c;
    m_cells.clear();
    if (m_list) {
        const auto& notes = m_model.noteSummary.notes;
        const float lo = m_model.minNoteDuration, hi = m_model.maxNoteDuration;
        for (int i = 0; i < int(notes.size()); ++i) {
            const auto& n = notes[std::size_t(i)];
            auto* c = new NoteCell(n.note - m_offset, &n, true, this);
            // Scales the time between the shortest and longest note: with 2 and 10 as limits, 6
            // gives 0.5. Equal limits would divide by zero and take 0.01 instead, and the clamp
            // gives the shortest note that same sliver of a bar.
            float v = hi > lo ? (n.duration - lo) / (hi - lo) : 0.01f;
            // Must come before the clamp, because std::clamp passes NaN through.
            if (!std::isfinite(v)) v = 0.01f;
            c->m_barValue = std::clamp(v, 0.01f, 1.0f);
            c->setSelectedRow(m_selected.contains(i));
            // A child created after its parent is already visible stays hidden until it is shown
            // explicitly.
            c->show();
            m_cells.push_back(c);
        }
    } else {
        for (int octave = m_model.highOctave; octave >= m_model.lowOctave; --octave) {
            for (int j = 0; j < 12; ++j) {
                // Octave 4 with column 9 gives 5 * 12 + 9 = 69. place() relies on exactly twelve
                // cells per octave, pushed in this order.
                const int shown = (octave + 1) * 12 + j;
                // The figures are stored under the sounding note.
                auto it = m_model.noteSummary.byNote.find(storedNoteFor(shown, m_offset));
                auto* c =
                    new NoteCell(shown, it == m_model.noteSummary.byNote.end() ? nullptr : &it->second, false, this);
                c->show();
                m_cells.push_back(c);
            }
        }
    }
    // The height hint depends on the new cells, so the layout is told about it. The cells are also
    // placed directly, since no resize event comes if the view keeps its size.
    updateGeometry();
    place();
}

double NoteGridView::cellHeight(int w) const {
    if (m_list) return m_colScale * 34;
    const double u = w / 12.0;
    const double spacing = u * m_scale < 40 ? 1 : 2;
    // At zoom 1 a width of 600 gives columns of 50, a spacing of 2 and a height of 50 - 2 + 20 =
    // 68.
    return m_scale * u - spacing + 20;
}

int NoteGridView::heightForWidth(int w) const {
    const int rows = m_list ? int(m_cells.size()) : m_model.highOctave - m_model.lowOctave + 1;
    return int(std::ceil(std::max(rows, 1) * (cellHeight(w) + (m_list ? 1 : 2))));
}

QSize NoteGridView::sizeHint() const { return {360, heightForWidth(std::max(width(), 360))}; }

void NoteGridView::place() {
    const int w = width();
    const double ch = cellHeight(w);
    if (m_list) {
        for (int i = 0; i < int(m_cells.size()); ++i)
            m_cells[std::size_t(i)]->setGeometry(0, int(i * ch), w, int(ch - 2));
        return;
    }
    const double u = w / 12.0;
    const double spacing = u * m_scale < 40 ? 1 : 2;
    const double cw = m_scale * u - spacing;
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const int row = i / 12, col = i % 12;
        // Columns after the first advance by exactly one zoomed unit: at width 600 and zoom 1,
        // column 1 starts at 52 and column 2 at 102. The spacing here must follow the same
        // threshold as cellHeight().
        const double x = cw * col + (col == 0 ? spacing / 2 : spacing) + col * spacing;
        const double y = (ch + 2) * row + (row == 0 ? 2 : 1);
        m_cells[std::size_t(i)]->setGeometry(int(x), int(y), int(cw - spacing), int(ch - 2));
    }
}

void NoteGridView::resizeEvent(QResizeEvent*) { place(); }

NoteCell* NoteGridView::cellFor(int shownNote) const {
    for (NoteCell* c : m_cells)
        if (c->shownNote() == shownNote) return c;
    return nullptr;
}

NoteCell* NoteGridView::cellAt(QPoint p) const {
    for (NoteCell* c : m_cells)
        if (c->geometry().contains(p)) return c;
    return nullptr;
}

// Returns -1 in the gaps between rows. In grid mode the result would be a cell index, not an
// octave row.
int NoteGridView::rowAt(QPoint p) const {
    for (int i = 0; i < int(m_cells.size()); ++i)
        if (m_cells[std::size_t(i)]->geometry().contains(p)) return i;
    return -1;
}

void NoteGridView::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    NoteCell* c = cellAt(at);
    if (!c) return;
    // A cell was found at this point, so rowAt() yields a valid row here.
    if (m_list && at.x() >= kListNameWidth) {
        m_press = Press::Row;
        m_lastRow = rowAt(at);
        emit rowPressed(m_lastRow);
        return;
    }
    m_press = Press::Note;
    m_lastNote = c->shownNote();
    emit notePressed(m_lastNote);
}

void NoteGridView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (m_press == Press::Note) {
        // Crossing a gap finds no cell and keeps the last note, so one signal is sent per change
        // of note. The kind of press stays fixed until release, even when a list drag leaves the
        // name column.
        if (NoteCell* c = cellAt(at); c && c->shownNote() != m_lastNote) {
            m_lastNote = c->shownNote();
            emit noteSlid(m_lastNote);
        }
    } else if (m_press == Press::Row) {
        const int row = rowAt(at);
        if (row >= 0 && row != m_lastRow) {
            m_lastRow = row;
            emit rowDragged(row);
        }
    }
}

void NoteGridView::mouseReleaseEvent(QMouseEvent*) {
    const Press was = m_press;
    // Cleared before emitting, so a slot connected directly already finds the view idle.
    m_press = Press::None;
    if (was == Press::Note) emit noteReleased();
    if (was == Press::Row) emit rowReleased();
}

void NoteGridView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The grid takes the second click as another press on its note.
    if (!m_list) return QWidget::mouseDoubleClickEvent(e);
    // Dropping the press keeps the release that ends the double click from emitting rowReleased()
    // or noteReleased().
    m_press = Press::None;
    emit clearRequested();
}

void NoteGridView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        setZoom(zoom() * (e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
        e->accept();
        return;
    }
    // The base class ignores the event, which lets an enclosing scroll area take it.
    QWidget::wheelEvent(e);
}

}  // namespace ov::ui
