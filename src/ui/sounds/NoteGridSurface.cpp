#include "ui/sounds/NoteGridSurface.h"

#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "stats/StatsTypes.h"
#include "ui/common/NoteInput.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/PitchStatsCircle.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {

namespace {
constexpr double kLabelMaxPixels = 34;
KeyPlay::Surface gridSurface(NoteGridSurface& s, BeatToggleGrid*& grid, NoteGridLayout& layout,
                             std::function<void()> changed) {
    KeyPlay::Surface out;
    out.noteOf = [&layout](int item) { return float(layout.noteOf(item)); };
    out.itemOf = [&layout](int note) { return layout.itemOf(note); };
    out.highlight = [&grid](bool on, int item) { grid->setActive(on, item); };
    out.changed = std::move(changed);
    out.movesOctave = true;
    (void)s;
    return out;
}
}  // namespace

NoteGridSurface::NoteGridSurface(NoteInput& input, QWidget* parent)
    : PlaySurface(parent),
      m_input(input),
      m_scroll(new QScrollArea(this)),
      m_grid(new BeatToggleGrid),
      m_scale(QuilAudio::ScaleInfo::defaultScale()),
      m_play(input, gridSurface(*this, m_grid, m_layout, [this] {
                 // While a finger plays the grid it does not scroll.
                 setScrollEnabled(!m_play.anyFingerDown() && !m_input.config().grid_scroll_lock);
             })) {
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_grid);
    m_grid->setPressImmediate(true);
    m_grid->useNoteFont = true;
    m_grid->maxFontSize = kLabelMaxPixels;  // names that leave their cells some air, read from a music stand
    m_grid->setAccessibleName(tr("Pitch Grid"));
    connect(m_grid, &BeatToggleGrid::itemPressed, this, [this](int item, int finger) {
        m_play.pressed(item, finger);
        setScrollEnabled(false);
    });
    connect(m_grid, &BeatToggleGrid::itemMoved, this,
            [this](int from, int to, int finger) { m_play.moved(from, to, finger); });
    connect(m_grid, &BeatToggleGrid::itemReleased, this,
            [this](int item, int finger) { m_play.released(item, finger); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        bar->setValue(int(snapToRow(bar->value(), m_layout.rowHeight)));
    });
    connect(&input.voices(), &ToneVoices::playedNotesChanged, this, &NoteGridSurface::showSounding);
    connect(&input, &NoteInput::keyChanged, this, &NoteGridSurface::updateGrid);
}

void NoteGridSurface::setScale(QuilAudio::ScaleInfo scale) {
    m_scale = std::move(scale);
    updateGrid();
}

void NoteGridSurface::resizeEvent(QResizeEvent*) {
    m_scroll->setGeometry(rect());
    setupGrid();
    // New rows: the view stops on a row again, once the scroll area has taken the grid's new size.
    if (!m_scrollLater.active())
        m_scrollLater = uiScheduler().callAfter(0, [this] {
            QScrollBar* bar = m_scroll->verticalScrollBar();
            bar->setValue(int(snapToRow(bar->value(), m_layout.rowHeight)));
            keepLiveNoteInView();
        });
}

void NoteGridSurface::setupGrid() {
    const auto [lo, hi] = m_input.range();
    // The view's own size: the scroll area's viewport follows it only at its next layout. The columns follow the
    // whole width, as if the scroll bar lay over the pads; the pads fill the width beside it.
    const int width = this->width() - m_scroll->verticalScrollBar()->sizeHint().width();
    // The note being played keeps its border across the new layout, where its pad has another index.
    const int liveNote = m_liveItem >= 0 ? m_layout.noteOf(m_liveItem) : -1;
    if (m_liveItem >= 0) m_grid->setBorderActive(false, m_liveItem);
    m_layout = NoteGridLayout::make(this->width(), height(), lo, hi, m_input.displayTransposition());
    // The grid keeps a gap above its first row and below its last: with it, every row is exactly a row high, so a
    // view that stops on a row shows whole rows only.
    m_grid->resize(width, int(std::lround(m_layout.rowHeight * m_layout.rows + 2 * m_grid->itemGap)));
    m_grid->setItems(m_layout.columns * m_layout.rows);
    m_grid->setSegments(m_layout.rows);
    for (int i = 0; i < m_layout.rows; ++i)
        m_grid->setSegmentSize(m_layout.columns, i);
    m_grid->refreshGrid(false);
    m_liveItem = liveNote >= 0 ? m_layout.itemOf(liveNote) : -1;
    if (m_liveItem >= 0) m_grid->setBorderActive(true, m_liveItem);
    updateGrid();
    showSounding();
}

void NoteGridSurface::updateGrid() {
    const OVConfig& config = m_input.config();
    const int d = m_input.displayTransposition();
    float e = config.key_note - float(d);
    while (e < 0)
        e += 12;
    const float root = std::fmod(e, 12.0f);
    const auto [lo, hi] = m_input.range();
    const bool moveableDo = config.notation_type == NotationType::MoveableDo;
    for (int i = 0; i < int(m_layout.notes.size()); ++i) {
        const int note = m_layout.notes[size_t(i)];
        const int pc = ((note % 12) + 12) % 12;
        int spelling = QuilAudio::kOverrideNone;
        if (moveableDo)
            spelling = config.key_note_minor && (pc == 3 || pc == 8 || pc == 10) ? QuilAudio::kOverrideSharp
                                                                                 : QuilAudio::kOverrideFlat;
        m_grid->setLabel(QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note, spelling)), i);
        const bool marks = m_scale.size() >= 2;
        m_grid->setSelected(marks && inScale(m_scale, root, note), i);
        m_grid->setAccented(marks && pc == int(std::lrint(root)) % 12, i);
        m_grid->setEnabled(note >= int(lo) - d && note <= int(hi) - d, i);
        // The note's tuning statistics, in a circle made on first use.
        const QuilAudio::TuneNoteStats* played = nullptr;
        if (m_stats)
            if (const auto it = m_stats->byNote.find(note); it != m_stats->byNote.end()) played = &it->second;
        if (played) {
            auto* circle = qobject_cast<PitchStatsCircle*>(m_grid->customViewForItem(i));
            if (!circle) {
                circle = new PitchStatsCircle;
                m_grid->setCustomView(circle, i);
            }
            const QuilAudio::TuneNoteStats& n = *played;
            circle->setInTuneRatio(n.inTuneRatio, n.outTuneRatio, n.farOutTuneRatio, n.sharpOffset, n.flatOffset,
                                   n.sharpCount, n.flatCount);
            circle->show();
        } else if (QWidget* view = m_grid->customViewForItem(i)) {
            view->hide();
        }
    }
}

void NoteGridSurface::showLiveNote(const LiveNote& live) {
    const int item = m_layout.itemOf(live.note);
    if (item < 0) return;
    auto* circle = qobject_cast<PitchStatsCircle*>(m_grid->customViewForItem(item));
    if (!circle) {
        circle = new PitchStatsCircle;
        m_grid->setCustomView(circle, item);
    }
    if (m_liveItem != item && m_liveItem >= 0) m_grid->setBorderActive(false, m_liveItem);
    m_grid->setBorderActive(true, item);
    m_liveItem = item;
    keepLiveNoteInView();
    circle->show();
    circle->setInTuneRatio(live.inTune, live.outTune, live.farOut, live.sharpOffset, live.flatOffset, live.sharpCount,
                           live.flatCount);
}

void NoteGridSurface::keepLiveNoteInView() {
    // Whatever the rows the window leaves room for, the note being played stands in view, unless a finger is on
    // the grid (scrolling then would move the pads under it).
    if (m_liveItem < 0 || m_play.anyFingerDown()) return;
    const QRect r = m_grid->itemRect(m_liveItem);
    const QRect shown(QPoint(0, m_scroll->verticalScrollBar()->value()), m_scroll->viewport()->size());
    if (r.isEmpty() || shown.contains(r)) return;
    m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(int(snapToRow(bar->value(), m_layout.rowHeight)));
}

void NoteGridSurface::clearLiveNote() {
    if (m_liveItem >= 0) m_grid->setBorderActive(false, m_liveItem);
    m_liveItem = -1;
}

void NoteGridSurface::setNoteStats(const NoteSummaryList* stats) {
    m_stats = stats;
    m_grid->setTopLabelLayout(stats != nullptr);  // the name moves up, over the circle
    updateGrid();
}

void NoteGridSurface::setScrollEnabled(bool on) {
    m_scrollEnabled = on;
    m_scroll->verticalScrollBar()->setEnabled(on);
}

void NoteGridSurface::scrollToMiddle() {
    // After the scroll area has taken the grid's new size.
    m_scrollLater = uiScheduler().callAfter(0, [this] {
        const QRect r = m_grid->itemRect(m_grid->items() / 2);
        if (r.isEmpty()) return;
        m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, m_scroll->viewport()->height() / 2);
        QScrollBar* bar = m_scroll->verticalScrollBar();
        bar->setValue(int(snapToRow(bar->value(), m_layout.rowHeight)));  // whole rows in view
    });
}

void NoteGridSurface::refreshScrolling() {
    setScrollEnabled(!m_play.anyFingerDown() && !m_input.config().grid_scroll_lock);
}

void NoteGridSurface::cancelTouches() {
    // The grid gives up its fingers when hidden; here every finger this surface recorded is let go as well.
    for (int k = 0; k < m_input.slotCount(); ++k) {
        const int finger = m_input.record(k).finger;
        if (finger != kNoFinger) m_play.released(m_input.record(k).item, finger);
    }
}

void NoteGridSurface::showSounding() { m_play.showSounding(); }

}  // namespace ov::ui
