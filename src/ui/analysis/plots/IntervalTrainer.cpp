/*
 * Keeps a list of cells in step with the detector's note history and plays a cell's note while it
 * is held. On each tick updateStuff() finds out which change is needed, patches m_cells and calls
 * layoutCells(), which sets the scroll range and ends in showCells(); that fills a small pool of
 * views with the cells in view. Input on the strip arrives through eventFilter(), which turns
 * positions into items for pressItem(), moveItem() and releaseAll(). A hold switches note
 * recording off, and a delayed callback after the release switches it on again unless the trainer
 * is frozen or held anew.
 */
#include "ui/analysis/plots/IntervalTrainer.h"

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteReading.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>

namespace ov::ui {

namespace {
constexpr int kGap = 4;
constexpr int kButtonHeight = 44;
const QColor kInTuneNote = colors::rgb(0, 1, 0.2);
const QColor kNormalNote = colors::grey(0.9);
const QColor kArrow = colors::grey(0.8, 0.65);
const QColor kCellBackground = colors::grey(1.0, 0.04);
const QColor kCellSelected = colors::grey(0.2, 0.7);
}  // namespace

/// One cell of the strip. Cells are few and reused as the strip scrolls, so each shows whatever it is given in
/// full, blank texts included.
class IntervalTrainer::CellView : public QWidget {
public:
    explicit CellView(QWidget* parent) : QWidget(parent), target(new PitchTargetViewNew(this)) {
        // Neither the target nor the cell takes mouse events, so they reach the strip, whose event
        // filter works in strip coordinates.
        target->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto& o = target->options();
        o.enableTrails = false;
        o.showSharpFlat = false;
        o.showThickEdgeBand = false;
        o.enableGrowSurprise = false;
        o.showOnset = true;
        o.bandsize = 2.0f;
        target->setDidShowLabels(true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void show(int index, const trainer::Cell& c, bool selected, bool idle) {
        item = index;
        cell = c;
        this->selected = selected;
        target->setNote(c.shownNote);
        target->setConsistency(1.0f);
        target->setOffsetCents(float(c.settledCents), 1.0f);
        target->setOnsetOffsetCents(float(c.startCents));
        target->setIdle(idle);
        setAccessibleName(c.hasInterval ? QStringLiteral("%1, %2 %3").arg(c.noteName, c.interval, c.deltaCents)
                                        : c.noteName);
        // The call is qualified because this class's own show() hides the one without arguments.
        QWidget::show();
        update();
    }
    void resizeEvent(QResizeEvent*) override {
        // The target is the largest square that leaves room for the name above and two text lines
        // below. In a cell of 100 by 260 the width leaves 84 and the height 260 - 40 - 44 - 8 =
        // 168, so the side is 84.
        const int side = std::max(0, std::min(width() - 16, height() - nameHeight() - 2 * lineHeight() - 8));
        target->setGeometry((width() - side) / 2, nameHeight(), side, side);
    }
    int nameHeight() const { return height() > 200 ? 40 : 30; }
    int lineHeight() const { return height() > 200 ? 22 : 18; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? kCellSelected : kCellBackground);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setFont(Theme::font(FontRole::Title, nameHeight() * 0.6, QFont::DemiBold));
        p.setPen(cell.noteInTune ? kInTuneNote : kNormalNote);
        p.drawText(QRect(0, 0, width(), nameHeight()), Qt::AlignCenter, cell.noteName);
        // The text hangs from the target's actual bottom edge, so it follows the square when the
        // width limits it and leaves spare height below.
        const QRect below(0, target->geometry().bottom() + 4, width(), lineHeight());
        p.setFont(Theme::font(FontRole::Body, lineHeight() * 0.75));
        p.setPen(cell.intervalInTune ? kInTuneNote : kNormalNote);
        p.drawText(below, Qt::AlignCenter, cell.interval);
        p.drawText(below.translated(0, lineHeight()), Qt::AlignCenter, cell.deltaCents);
        if (!cell.hasInterval) return;
        // The arrow from the middle of the left edge towards the top or bottom of the target's band.
        const QRectF t = target->geometry();
        const double h = t.height(), y0 = t.center().y();
        // Widget y grows downwards, so a rising interval aims near the top. For a target from y 40
        // with height 84 the arrow ends at 61 when rising and 103 when falling, and runs level at
        // the centre when the direction is 0.
        const double y1 = cell.direction > 0 ? t.top() + h * 0.25 : cell.direction < 0 ? t.bottom() - h * 0.25 : y0;
        // The end is kept at x 14 or more, so the line is at least 12 long even in a narrow cell:
        // it always has a direction, and the head of length 8 fits on it.
        QLineF line(QPointF(2, y0), QPointF(std::max(t.left() - 2, 14.0), y1));
        p.setPen(QPen(kArrow, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(line);
        const QLineF unit = line.unitVector();
        const QPointF tip = line.p2(), back = tip - QPointF(unit.dx(), unit.dy()) * 8;
        // The unit vector turned by a right angle, which puts the head's two rear corners 5 to
        // each side of the line.
        const QPointF side(-unit.dy() * 5, unit.dx() * 5);
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(back + side);
        head.lineTo(back - side);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kArrow);
        p.drawPath(head);
    }

    PitchTargetViewNew* target;
    int item = -1;
    trainer::Cell cell;
    bool selected = false;
};

IntervalTrainer::IntervalTrainer(OVConfig& config, const QuilAudio::AudioTuner& tuner, ToneVoices& voices, Hooks hooks,
                                 QWidget* parent)
    : QWidget(parent), m_config(config), m_tuner(tuner), m_voices(voices), m_hooks(std::move(hooks)) {
    setAccessibleName(tr("Interval Trainer"));
    m_strip = new QWidget(this);
    // Qt delivers touch events only to widgets with this attribute; without it the strip would see
    // no separate fingers.
    m_strip->setAttribute(Qt::WA_AcceptTouchEvents);
    m_strip->installEventFilter(this);
    m_strip->setToolTip(tr("Hold a note to hear it; the wheel scrolls"));
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { showCells(); });
    auto add = [this](const QString& text, const QString& tip, std::function<void()> fn) {
        auto* b = new Button(this);
        b->setText(text);
        b->setKind(Button::Kind::Filled);
        b->setToolTipAndName(tip);
        b->onClick(std::move(fn));
        return b;
    };
    m_freeze = add(tr("Freeze"), tr("Stop recording new notes"), [this] { toggleFreeze(); });
    m_freeze->setCheckable(true);
    m_sustain = add(tr("Sustain"), tr("Held notes keep sounding"), [this] { toggleSustain(); });
    m_sustain->setCheckable(true);
    m_clear = add(tr("Clear"), tr("Forget the notes"), [this] { clear(); });
    // Notes can start or stop outside this widget, so the highlight follows the voices' signal and
    // not only the holds made here.
    connect(&m_voices, &ToneVoices::playedNotesChanged, this, [this] { refreshSelection(); });
    updateButtons();
}

IntervalTrainer::~IntervalTrainer() = default;

int IntervalTrainer::transposition() const { return playedNoteTransposition(m_config); }

bool IntervalTrainer::readEntry(int index, QuilAudio::NoteHistoryEntry& out) const {
    // Presets the entry so that a failed read doesn't leave a note number of 0, which would look
    // like a real note.
    out = {};
    out.startNote = out.note = -1;
    out.timbre = -1;
    return m_tuner.getNoteHistoryEntry(index, out);
}

trainer::Cell IntervalTrainer::buildCell(int index) const {
    QuilAudio::NoteHistoryEntry cur, prev;
    const bool haveCur = readEntry(index, cur);
    // The oldest entry has no predecessor, and an unreadable one counts as none; cellFor() then
    // gets null for the previous note.
    const bool havePrev = index > 0 && readEntry(index - 1, prev);
    trainer::CellSettings s;
    s.transposition = transposition();
    const InstrumentFamily family = m_config.damp_mode;
    s.inTuneCents = tuneLimits(family, m_config.skillFor(family)).inTune;
    s.noteName = [](int n) { return QString::fromStdString(QuilAudio::QuilUtility::getNoteName(n)); };
    if (m_config.use_custom_temperament && m_hooks.temper) s.temper = m_hooks.temper;
    trainer::Cell c = trainer::cellFor(cur, havePrev ? &prev : nullptr, s);
    // An entry that can't be read still yields a cell, to keep cells and history indices aligned.
    // Its empty name is what showCells() takes as the sign to draw the target idle.
    if (!haveCur) c.noteName.clear();
    return c;
}

// Brings the strip up to date with as little rebuilding as the planned change allows. It returns
// early when nothing changed, so calling it on every tick doesn't lay out the cells again.
void IntervalTrainer::updateStuff(bool force) {
    const int count = m_tuner.noteHistoryCount();
    if (count <= 0) {
        // An emptied history clears the strip once: updateModel() resets the remembered count, and
        // later ticks find no cells left.
        if (!m_cells.empty() && (force || m_remembered.count > 0)) updateModel();
        return;
    }
    std::vector<double> starts(std::size_t(count), 0.0);
    QuilAudio::NoteHistoryEntry e;
    for (int i = 0; i < count; ++i)
        if (readEntry(i, e)) starts[std::size_t(i)] = e.startSample;
    QuilAudio::NoteHistoryEntry newest;
    // Without the newest entry there is nothing to compare with. The cells and the remembered
    // state stay as they are, so the next tick tries again.
    if (!readEntry(count - 1, newest)) return;
    const trainer::Change change = trainer::planRefresh(m_remembered, starts, newest.note, force);
    switch (change.kind) {
        case trainer::Change::Kind::None:
            return;
        case trainer::Change::Kind::Append: {
            // Limited to the cells present, since erasing past the end of the vector would be
            // undefined.
            const auto drop = std::size_t(std::min<int>(change.removeFront, int(m_cells.size())));
            m_cells.erase(m_cells.begin(), m_cells.begin() + std::ptrdiff_t(drop));
            // Held rows move with their cells: after two cells are dropped, row 5 becomes 3 and
            // row 1 becomes -1. The sounding note stays in m_touchedNote, so the release can still
            // stop it when its cell has gone.
            for (int& row : m_touchedRow)
                if (row >= 0) row = row - int(drop) >= 0 ? row - int(drop) : -1;
            for (int i = change.insertFrom; i < count; ++i)
                m_cells.push_back(buildCell(i));
            // The cell after the dropped ones is now the oldest: it has no interval any more.
            if (drop > 0 && !m_cells.empty()) m_cells.front() = buildCell(0);
            break;
        }
        case trainer::Change::Kind::ReloadNewest:
            // A note that is still settling changes the last cell's offsets and interval; earlier
            // cells don't depend on it.
            if (!m_cells.empty()) m_cells.back() = buildCell(count - 1);
            break;
        case trainer::Change::Kind::ReloadAll:
            m_cells.clear();
            for (int i = 0; i < count; ++i)
                m_cells.push_back(buildCell(i));
            break;
    }
    m_starts = std::move(starts);
    // Stored only after the cells were patched, as the next planRefresh() measures its change from
    // this record.
    m_remembered = {newest.startSample, newest.note, count};
    layoutCells();
    // A settling note adds no cell, so it must not pull the strip away from where the user
    // scrolled. During a hold the strip stays put too, or another cell would slide under the
    // finger.
    if (change.kind != trainer::Change::Kind::ReloadNewest && !m_touching) scrollToNewest();
}

void IntervalTrainer::updateModel() {
    const int count = std::max(m_tuner.noteHistoryCount(), 0);
    m_cells.clear();
    for (int i = 0; i < count; ++i)
        m_cells.push_back(buildCell(i));
    m_remembered.count = count;
    // Resets the remembered start and note as well, so the next note isn't compared with one that
    // has gone.
    if (count == 0) m_remembered = {};
    layoutCells();
}

void IntervalTrainer::resizeEvent(QResizeEvent*) {
    const int buttonsTop = height() - kButtonHeight - kGap;
    // Each button takes a third of the width, up to 160. At a width of 600 the third is capped to
    // 160 and left is (600 - 480 - 16) / 2 = 52, so the buttons start at 52, 220 and 388.
    const int third = std::min((width() - 4 * kGap) / 3, 160);
    const int left = (width() - 3 * third - 2 * 2 * kGap) / 2;
    m_freeze->setGeometry(left, buttonsTop, third, kButtonHeight);
    m_sustain->setGeometry(left + third + 2 * kGap, buttonsTop, third, kButtonHeight);
    m_clear->setGeometry(left + 2 * (third + 2 * kGap), buttonsTop, third, kButtonHeight);
    m_scroll->setGeometry(0, buttonsTop - 12, width(), 10);
    // The strip ends 2 above the scroll bar; the limit of 0 keeps its height from going negative
    // in a very low widget.
    m_strip->setGeometry(0, 0, width(), std::max(0, buttonsTop - 14));
    layoutCells();
}

void IntervalTrainer::layoutCells() {
    const double w = m_strip->width();
    const int across = trainer::cellsAcross(w);
    const int count = int(m_cells.size());
    // The scroll value is the index of the leftmost cell, so with 20 cells and room for 6 it runs
    // from 0 to 14.
    m_scroll->setRange(0, std::max(0, count - across));
    m_scroll->setPageStep(across);
    m_scroll->setVisible(count > across);
    // The pool only grows. After the widget narrows, showCells() hides the surplus views and keeps
    // them for later.
    while (int(m_views.size()) < across) {
        auto* v = new CellView(m_strip);
        v->hide();
        m_views.push_back(v);
    }
    // Called explicitly because the scroll bar signals only when its value changes, while cells
    // can change under an unchanged value.
    showCells();
}

int IntervalTrainer::firstVisible() const { return m_scroll->value(); }

void IntervalTrainer::showCells() {
    const double w = m_strip->width();
    const int across = trainer::cellsAcross(w);
    const double cw = trainer::cellWidth(w);
    const int count = int(m_cells.size());
    const int first = std::clamp(m_scroll->value(), 0, std::max(0, count - across));
    // Fewer notes than room: the strip is centred.
    const double inset = (cw + kGap) * count < w ? (w - (cw + kGap) * count) / 2 : 0.0;
    const int h = std::max(0, m_strip->height() - 2 * kGap);
    for (int v = 0; v < int(m_views.size()); ++v) {
        CellView* view = m_views[std::size_t(v)];
        const int i = first + v;
        if (v >= across || i >= count) {
            view->hide();
            // Forgets the item, so that a hidden view can't stand for a cell it no longer shows.
            view->item = -1;
            continue;
        }
        view->setGeometry(int(inset + kGap + v * (cw + kGap)), kGap, int(cw), h);
        view->show(i, m_cells[std::size_t(i)], itemSelected(i), m_cells[std::size_t(i)].noteName.isEmpty());
    }
}

QWidget* IntervalTrainer::cellView(int i) const {
    for (CellView* v : m_views)
        if (v->isVisible() && v->item == i) return v;
    return nullptr;
}

void IntervalTrainer::scrollToItem(int first) { m_scroll->setValue(first); }

void IntervalTrainer::scrollToNewest() { m_scroll->setValue(m_scroll->maximum()); }

// Selection goes by sounding pitch and not by row, so two cells whose written notes are equal
// light up together.
bool IntervalTrainer::itemSelected(int i) const {
    if (i < 0 || i >= int(m_cells.size())) return false;
    QuilAudio::NoteHistoryEntry e;
    if (!readEntry(i, e)) return false;
    // The voices hold written notes; the cell's note sounds when its written form plays.
    return m_voices.isPlayingNote(trainer::writtenNoteToPlay(e, transposition()));
}

void IntervalTrainer::refreshSelection() {
    for (CellView* v : m_views)
        if (v->isVisible() && v->item >= 0) {
            const bool sel = itemSelected(v->item);
            // Repaints only the views whose state flipped, as the signal may come often while
            // notes are played.
            if (sel != v->selected) {
                v->selected = sel;
                v->update();
            }
        }
}

// Gives -1 in the gaps between cells and beside a centred strip. Callers pass that on, and
// pressItem() and moveItem() both accept it.
int IntervalTrainer::itemAt(QPointF pos) const {
    for (CellView* v : m_views)
        if (v->isVisible() && v->geometry().contains(pos.toPoint())) return v->item;
    return -1;
}

// Starts a hold even when no cell was hit: m_touching is set regardless, so that the matching
// release gets past its early return and schedules recording to resume.
void IntervalTrainer::pressItem(int slot, int item) {
    slot = std::clamp(slot, 0, kTouchSlots - 1);
    m_resume = {};
    // Comes before playNote(), so that the detector isn't recording when the tone begins.
    if (m_hooks.setNoteRecording) m_hooks.setNoteRecording(false);
    QuilAudio::NoteHistoryEntry e;
    if (item >= 0 && readEntry(item, e)) {
        const float written = trainer::writtenNoteToPlay(e, transposition());
        // A note that already sounds isn't started twice. With sustain on, pressing it again is
        // the way to silence it; without sustain it is left alone and this slot doesn't claim it.
        if (m_voices.isPlayingNote(written)) {
            if (m_sustained) m_voices.stopPlayingNote(written);
        } else if (m_voices.playNote(written) >= 0) {
            m_touchedNote[std::size_t(slot)] = written;
            m_touchedRow[std::size_t(slot)] = item;
        }
    }
    m_touching = true;
    refreshSelection();
}

void IntervalTrainer::moveItem(int slot, int item) {
    slot = std::clamp(slot, 0, kTouchSlots - 1);
    // Sliding off the cells keeps the last tone going, and moving within the same cell doesn't
    // restart it.
    if (item < 0 || item == m_touchedRow[std::size_t(slot)]) return;
    QuilAudio::NoteHistoryEntry e;
    if (!readEntry(item, e)) return;
    // The old tone ends even with sustain on, so a slide sounds one note per slot and doesn't pile
    // up those it passed.
    if (m_touchedNote[std::size_t(slot)] >= 0) m_voices.stopPlayingNote(m_touchedNote[std::size_t(slot)]);
    const float written = trainer::writtenNoteToPlay(e, transposition());
    if (m_voices.playNote(written) >= 0) {
        m_touchedNote[std::size_t(slot)] = written;
        m_touchedRow[std::size_t(slot)] = item;
    } else {
        // When no tone could be started the slot is emptied, so that the release doesn't stop a
        // note the slot never played.
        m_touchedNote[std::size_t(slot)] = -1;
        m_touchedRow[std::size_t(slot)] = -1;
    }
    refreshSelection();
}

void IntervalTrainer::releaseAll(bool /*cancelled*/) {
    // Makes repeated calls harmless: a Hide event after a normal release finds no hold and doesn't
    // schedule another resume.
    if (!m_touching) return;
    // With sustain on, tones and slot entries both stay; toggleSustain() clears them when it is
    // switched off.
    if (!m_sustained)
        for (int s = 0; s < kTouchSlots; ++s) {
            if (m_touchedNote[std::size_t(s)] >= 0) m_voices.stopPlayingNote(m_touchedNote[std::size_t(s)]);
            m_touchedNote[std::size_t(s)] = -1;
            m_touchedRow[std::size_t(s)] = -1;
        }
    m_touching = false;
    // The tones just played are not to be recorded as notes.
    m_resume = uiScheduler().callAfter(kResumeRecordingDelay, [this] { enableRecordingIfAppropriate(); });
    refreshSelection();
}

void IntervalTrainer::enableRecordingIfAppropriate() {
    // The conditions are checked when the delayed call runs, not when it is scheduled, so a freeze
    // or a new hold begun in between keeps recording off.
    if (!m_frozen && !m_touching && m_hooks.setNoteRecording) m_hooks.setNoteRecording(true);
}

void IntervalTrainer::toggleFreeze() {
    m_frozen = !m_frozen;
    if (m_frozen) {
        if (m_hooks.setNoteRecording) m_hooks.setNoteRecording(false);
    } else {
        // Unfreezing during a hold doesn't start recording yet; the release does so after its
        // delay.
        enableRecordingIfAppropriate();
    }
    updateButtons();
}

void IntervalTrainer::toggleSustain() {
    m_sustained = !m_sustained;
    if (!m_sustained) {
        // Ends the sustained tones in one go, including those whose slots were since reused. The
        // slots are then emptied so that a later release doesn't stop notes that have already
        // ended.
        m_voices.stopAllNonAutoNotes();
        m_touchedNote.fill(-1);
        m_touchedRow.fill(-1);
        updateModel();
    }
    updateButtons();
}

void IntervalTrainer::clear() {
    if (m_hooks.clearNotes) m_hooks.clearNotes();
    m_cells.clear();
    // Forgetting the last note together with the cells keeps the next tick from treating the
    // history as a continuation.
    m_remembered = {};
    layoutCells();
}

void IntervalTrainer::updateButtons() {
    // The flags own the state and the buttons copy it, so a toggle called from code shows just
    // like a click.
    m_freeze->setChecked(m_frozen);
    m_sustain->setChecked(m_sustained);
    m_freeze->setText(m_frozen ? tr("Frozen") : tr("Freeze"));
}

void IntervalTrainer::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // A wheel notch is 120 units and moves one cell. The larger axis wins, so a sideways wheel
    // works too, and a positive delta goes towards older notes.
    const int steps = (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 120;
    m_scroll->setValue(m_scroll->value() - steps);
    e->accept();
}

bool IntervalTrainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_strip) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) return false;
            pressItem(0, itemAt(m->position()));
            return true;
        }
        case QEvent::MouseMove:
            if (m_touching) moveItem(0, itemAt(static_cast<QMouseEvent*>(event)->position()));
            // A move without a hold isn't consumed and goes on to the strip's normal handling.
            return m_touching;
        case QEvent::MouseButtonRelease:
            releaseAll(false);
            return true;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* t = static_cast<QTouchEvent*>(event);
            int slot = 0;
            for (const QEventPoint& pt : t->points()) {
                const int item = itemAt(pt.position());
                if (pt.state() == QEventPoint::Pressed && event->type() == QEvent::TouchBegin)
                    pressItem(slot, item);
                else if (pt.state() == QEventPoint::Pressed)
                    pressItem(slot, item);
                else if (pt.state() == QEventPoint::Updated)
                    moveItem(slot, item);
                ++slot;
            }
            // Tones end together, once the whole touch sequence ends or is cancelled.
            if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel)
                releaseAll(event->type() == QEvent::TouchCancel);
            // Qt sends updates and the end of a touch only to a widget that accepted its start.
            event->accept();
            return true;
        }
        default:
            return false;
    }
}

// Without this a tone held while the plot is switched away would go on, as the release might never
// arrive.
bool IntervalTrainer::event(QEvent* e) {
    // Hidden (another plot chosen, the page gone): nothing stays held.
    if (e->type() == QEvent::Hide) releaseAll(true);
    return QWidget::event(e);
}

}  // namespace ov::ui
