#include "ui/exercises/DroneSequenceEditor.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "ui/common/ButtonRow.h"
#include "ui/common/EditMenu.h"
#include "ui/common/NoteInput.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/Screens.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/exercises/NoteLengthPalette.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {
namespace {

constexpr double kHintSeconds = 1.0;
constexpr double kHintFade = 0.4;
constexpr double kTransportPoll = 0.1;

constexpr int kAppendWidth = 40;
constexpr int kSignPixels = 24;
/// A beat of the strip at the first zoom is never narrower than this, and at least this many beats fill it.
constexpr double kNarrowestBeat = 40.0;
constexpr int kBeatsThatFill = 8;
/// An upright window narrower than this keeps the timeline at most this much taller than wide (never lower than
/// the last).
constexpr int kUprightWidth = 600;
constexpr double kUprightStripShape = 1.25;
constexpr int kLowestUprightStrip = 240;
constexpr int kStripStretch = 100;  ///< the timeline takes the room first, up to its height

/// The dynamics the dynamics button offers, as marks and the level each plays at.
struct DynamicsMark {
    const char* mark;
    double level;
};
constexpr DynamicsMark kDynamics[] = {{"ff", 1.0}, {"f", 0.8}, {"mf", 0.65}, {"mp", 0.5}, {"p", 0.35}, {"pp", 0.2}};

/// A beat rounded to the nearest whole beat, halves to the even one.
int roundedBeat(double beat) { return int(std::nearbyint(beat)); }

}  // namespace

DroneSequenceEditor::DroneSequenceEditor(DroneSequenceEditorContext context, ExerciseTarget target, QWidget* parent)
    : ViewController(parent),
      m_context(std::move(context)),
      m_target(target),
      m_editing(*m_context.editing),
      m_popover(std::make_unique<OptionPopover>()) {
    m_editing.setTarget(target);
    setTitle(tr("Drone Sequence"));
}

DroneSequenceEditor::~DroneSequenceEditor() = default;

const QuilAudio::DroneSequence& DroneSequenceEditor::sequence() const { return m_editing.exercise().sequence; }

void DroneSequenceEditor::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(metrics::kGrid, metrics::kGrid, metrics::kGrid, metrics::kGrid);
    layout->setSpacing(metrics::kGrid);

    // The timeline scrolls sideways, with the append button after its end.
    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setWidgetResizable(false);
    m_strip->setFocusPolicy(Qt::NoFocus);  // the note view in it takes the focus
    m_stripContent = new QWidget;
    m_view = new DroneSequenceView(m_editing, m_stripContent);
    m_view->setSources(m_context.sources);
    if (m_context.midi) m_view->followMidi(*m_context.midi);
    if (NoteInput* played = m_context.played) {
        // The surface beside the editor plays into it as a MIDI keyboard does.
        connect(played, &NoteInput::fingerNoteOn, m_view, [view = m_view](float note) {
            if (view->isVisible()) view->notePerformedOn(note);
        });
        connect(played, &NoteInput::fingerNoteOff, m_view, [view = m_view](float note) {
            if (view->isVisible()) view->notePerformedOff(note);
        });
    }
    m_append = new Button(m_stripContent);
    m_append->setIcon(Icon::Add);
    m_append->setCheckable(true);
    m_append->setToolTipAndName(tr("Append notes"));
    m_append->onClick([this] { toggleAppend(); });
    m_strip->setWidget(m_stripContent);
    // The strip is the page behind the timeline, beyond its end too.
    for (QWidget* w : {m_strip->viewport(), m_stripContent}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, colors::kPage);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
    m_strip->viewport()->installEventFilter(this);

    // Note lengths: the selection takes the one picked, or the notes entered next.
    m_palette = new NoteLengthPalette(*m_view, this);
    layout->addWidget(m_palette);
    layout->addWidget(m_strip, kStripStretch);

    m_buttons = new ButtonRow(ButtonRow::Direction::Row, this);
    m_play = m_buttons->addIcon(
        Icon::Play, tr("Play"),
        [this] {
            if (m_context.setPlaying) m_context.setPlaying(!(m_context.isPlaying && m_context.isPlaying()));
            updateState();
        },
        true);
    m_clear = m_buttons->addIcon(Icon::Delete, tr("Clear (double-click or hold: clear all)"), [this] {
        m_view->clearSelected();
        updateState();
    });
    auto* clearHold = new LongPressGesture(m_clear);
    clearHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) clearAll();
    };
    // Two quick taps clear everything too, quietly: the first has cleared the selection already.
    auto* clearTwice = new TapGesture(m_clear, 2);
    clearTwice->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        m_view->clearAll();
        updateState();
    };
    // The rest and the fermata show their own signs, in the music font.
    QFont signs(QStringLiteral("Noto Music"));
    signs.setPixelSize(kSignPixels);
    m_rest = m_buttons->addValue(QString::fromUtf8("\U0001D13D"), tr("Rest"), [this] { addRest(); });
    m_rest->setFont(signs);
    m_fermata = m_buttons->addValue(QString::fromUtf8("\U0001D110"), tr("Fermata"), [this] { toggleFermata(); });
    m_fermata->setCheckable(true);
    m_fermata->setFont(signs);
    m_dynamics = m_buttons->addIcon(Icon::Volume, tr("Dynamics"), [this] { showDynamicsOptions(); });
    m_record = m_buttons->addIcon(
        Icon::Record, tr("Insert or record (hold: select all)"), [this] { toggleRecording(); }, true);
    auto* recordHold = new LongPressGesture(m_record);
    recordHold->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Began) return;
        m_view->selectAll();
        updateState();
    };
    m_key = m_buttons->addValue(tr("Key"), tr("Key change"), [this] { showKeyOptions(); });
    m_transpose = m_buttons->addIcon(
        Icon::Swap, tr("Transposition"), [this] { showTransposeOptions(); }, true);
    m_groups = m_buttons->addIcon(Icon::Library, tr("Exercise groups"), [this] { showExerciseGroups(); });
    m_groups->setEnabled(m_context.screens != nullptr);
    m_barsBeats = m_buttons->addValue(QString(), tr("Bars or beats"), [this] { convertTimeMode(); });
    m_barsBeats->setCheckable(true);
    m_loop = m_buttons->addIcon(
        Icon::Repeat, tr("Repeat forever (hold: repetitions)"), [this] { toggleLoop(); }, true);
    auto* loopHold = new LongPressGesture(m_loop);
    loopHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) showRepeatOptions();
    };
    m_repeatLabel = new QLabel(this);
    m_repeatLabel->setFont(Theme::font(FontRole::Caption));
    m_repeatLabel->setMinimumWidth(48);
    m_repeatLabel->setAlignment(Qt::AlignCenter);
    m_repeatLabel->setMinimumHeight(40);
    m_repeatLabel->setToolTip(tr("Repetitions"));
    m_buttons->addWidget(m_repeatLabel);
    m_repeats = m_buttons->addIcon(Icon::Tune, tr("Repetitions"), [this] { showRepeatOptions(); });
    m_undo = m_buttons->addIcon(Icon::Undo, tr("Undo"), [this] { undo(); });
    m_redo = m_buttons->addIcon(Icon::Redo, tr("Redo"), [this] { redo(); });
    layout->addWidget(m_buttons);
    layout->addStretch(0);  // what an upright window leaves below the buttons

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFont(Theme::font(FontRole::Body));
    m_hint->setStyleSheet(
        QStringLiteral("background: rgba(40,40,48,230); border: 1px solid rgba(178,178,178,77); "
                       "border-radius: 12px; padding: 8px 16px;"));
    m_hint->hide();
    // Any touch on the hint closes it.
    auto* hintTap = new LongPressGesture(m_hint, 0.0);
    hintTap->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Began) return;
        m_hintTimer.reset();
        m_hint->hide();
    };

    nameUndoHistory(this, m_editing.history());
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, &DroneSequenceEditor::updateState);
    connect(&m_editing.history(), &UndoHistory::changed, this, &DroneSequenceEditor::updateState);
    connect(m_view, &DroneSequenceView::selectionChanged, this, [this] {
        updateState();
        ensureCurrentIsVisible();
    });
    connect(m_view, &DroneSequenceView::valueCommitted, this, &DroneSequenceEditor::updateState);
    connect(m_view, &DroneSequenceView::noteTypeChanged, this, [this] { m_palette->update(); });
    connect(m_view, &DroneSequenceView::pixelsPerBeatChanged, this, &DroneSequenceEditor::zoomed);
    connect(m_view, &DroneSequenceView::ensureVisible, this,
            [this](double left, double right) { scrollTo(left, right, false); });
    // A click on one of the editor's buttons, or anywhere in it that takes no keys of its own, leaves the keyboard
    // in the note view, so that the letters typed next are notes; Tab still reaches every button.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_view);
    m_append->setFocusPolicy(Qt::TabFocus);
    for (Button* b : m_buttons->findChildren<Button*>())
        b->setFocusPolicy(Qt::TabFocus);
    fitStripToWindow();
    updateState();
}

bool DroneSequenceEditor::eventFilter(QObject* watched, QEvent* event) {
    if (m_strip && watched == m_strip->viewport() && event->type() == QEvent::Resize) layoutStrip();
    return ViewController::eventFilter(watched, event);
}

void DroneSequenceEditor::viewDidAppear() {
    m_transportTimer = uiScheduler().callEvery(kTransportPoll, [this] { updateTransportState(); });
    m_view->setFocus(Qt::OtherFocusReason);
}

void DroneSequenceEditor::viewWillDisappear() {
    m_transportTimer.reset();
    m_popover->hide(false);
    // Live input ends with the editor; the metronome it started stops.
    if (m_view->liveRecMode()) {
        m_view->setLiveRecMode(false);
        if (m_context.setMetronome) m_context.setMetronome(false);
        liveInputChanged();
    }
}

void DroneSequenceEditor::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    fitStripToWindow();
    placeHint();
}

void DroneSequenceEditor::fitStripToWindow() {
    // On an upright narrow window the timeline is not much taller than it is wide, so that its boxes don't turn
    // into slivers; the buttons stay right under it.
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!m_strip || !box) return;
    const bool upright = width() < kUprightWidth && height() > width();
    m_strip->setMaximumHeight(upright ? std::max(kLowestUprightStrip, int(width() * kUprightStripShape))
                                      : QWIDGETSIZE_MAX);
    box->setStretch(box->count() - 1, upright ? 1 : 0);
}

void DroneSequenceEditor::placeHint() {
    if (!m_hint || !m_strip) return;
    m_hint->adjustSize();
    const QRect area = m_strip->geometry();
    m_hint->move(area.center().x() - m_hint->width() / 2, area.top() + metrics::kGrid * 2);
    m_hint->raise();
}

void DroneSequenceEditor::showHint(const QString& text) {
    if (!m_hint) return;
    m_hint->setText(text);
    placeHint();
    m_hint->show();
    fadeIn(m_hint, kHintFade);
    // A later hint takes the place of this one's fade-out.
    m_hintTimer = uiScheduler().callAfter(kHintFade + kHintSeconds, [this] {
        fadeOut(m_hint, kHintFade, [this](bool finished) {
            if (finished) m_hint->hide();
        });
    });
}

// ---- The strip ----

double DroneSequenceEditor::basePixelsPerBeat() const {
    const double width = m_strip->viewport()->width();
    const double n = std::max(m_view->beatCount(), kBeatsThatFill);
    return std::max((width - kAppendWidth - DroneSequenceView::sideRoom()) / n, kNarrowestBeat);
}

void DroneSequenceEditor::layoutStrip() {
    if (!m_view || m_layingOut) return;
    m_layingOut = true;
    m_view->setPixelsPerBeat(basePixelsPerBeat() * m_zoom);
    const int height = m_strip->viewport()->height();
    int viewWidth = m_view->sizeHint().width();
    // While notes are played in live the strip reaches to the note being played.
    if (m_view->liveRecMode()) {
        const double live = std::round(m_view->currentLiveInsertBeat(true, true));
        viewWidth = std::max(viewWidth, int(std::ceil(m_view->xForBeat(live) + m_view->pixelsPerBeat())));
    }
    m_view->setGeometry(0, 0, viewWidth, height);
    m_stripContent->resize(viewWidth + kAppendWidth, height);
    m_append->setGeometry(viewWidth, metrics::kGrid * 2, kAppendWidth, std::max(height - metrics::kGrid * 5, 40));
    m_layingOut = false;
}

void DroneSequenceEditor::zoomed(double pixelsPerBeat) {
    if (m_layingOut) return;
    // From the first zoom, where at least eight beats fill the strip, up to one bar filling it.
    const double bars = m_view->beatCount() / std::max(m_view->beatsPerBar(), 1.0);
    m_zoom = std::clamp(pixelsPerBeat / basePixelsPerBeat(), 1.0, std::max(bars, 1.0));
    layoutStrip();
}

void DroneSequenceEditor::scrollTo(double left, double right, bool centered) {
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const double width = m_strip->viewport()->width();
    const double offset = bar->value();
    if (right < 0.0) {  // the view keeps a point under the fingers: the offset itself
        bar->setValue(int(std::lround(std::max(left, 0.0))));
        return;
    }
    if (!centered && offset <= left && offset + width >= right) return;
    double to = offset;
    if (centered)
        to = left + (right - left) / 2 - width / 2;
    else if (m_view->liveRecMode())
        to = right - width;  // the live note stays at the right edge
    else if (left < offset || right - left > width)
        to = left;
    else
        to = right - width;
    bar->setValue(int(std::lround(std::max(to, 0.0))));
}

void DroneSequenceEditor::ensureCurrentIsVisible(bool centered, bool hintEnd) {
    if (!m_view) return;
    const double p = m_view->pixelsPerBeat();
    auto at = [this, p](double beat) { return std::pair{m_view->xForBeat(beat), m_view->xForBeat(beat) + p}; };
    std::pair<double, double> span;
    if (m_view->liveRecMode())
        span = at(std::round(m_view->currentLiveInsertBeat(true, true)));
    else if (m_view->currentBeat() >= 0)
        span = at(m_view->currentBeat());
    else if (m_view->insertMode() && m_view->insertionBeat() >= 0.0)
        span = at(m_view->insertionBeat());
    else if (m_view->selectionEnd() < 0.0)
        span = hintEnd ? std::pair{m_stripContent->width() - p, double(m_stripContent->width())} : at(0.0);
    else {
        span = {m_view->xForBeat(m_view->selectionStart()), m_view->xForBeat(m_view->selectionEnd())};
        if (span.second - span.first > m_strip->viewport()->width()) {
            const double i = m_view->insertionBeat();
            span = at(i >= m_view->selectionStart() && i < m_view->selectionEnd() ? i : m_view->selectionStart());
        }
    }
    scrollTo(span.first, span.second, centered);
}

// ---- The transport ----

QString DroneSequenceEditor::positionText() const {
    const QuilAudio::DroneSequence& s = sequence();
    QuilAudio::DroneNotePos at = m_editing.cursor()->insertion;
    if (m_view && m_view->currentBeat() >= 0) at = QuilAudio::DroneNotePos{0, double(m_view->currentBeat())};
    if (s.pos_mode != 0) return QString::number(roundedBeat(at.beat) + 1);
    const double perBar = m_editing.beatsPerBar();
    const int bar = at.bar + int(std::floor(at.beat / perBar));
    const double inBar = at.beat - std::floor(at.beat / perBar) * perBar;
    return QStringLiteral("%1|%2").arg(bar + 1).arg(roundedBeat(inBar) + 1);
}

void DroneSequenceEditor::updateTransportState() {
    if (!m_barsBeats) return;
    const QuilAudio::DroneSequence& s = sequence();
    const bool playing = m_context.isPlaying && m_context.isPlaying();
    // Live input needs the metronome: stopped from elsewhere, it ends (the metronome is left alone).
    if (!playing && m_view->liveRecMode()) {
        m_view->setLiveRecMode(false);
        liveInputChanged();
    }
    m_barsBeats->setText(positionText());
    if (playing) {
        const int pass = (m_context.sequencePass ? m_context.sequencePass() : 0) + 1;
        m_repeatLabel->setText(s.repeat_forever ? tr("%1 (∞)").arg(pass) : tr("%1 (%2)").arg(pass).arg(s.repeat_count));
    } else {
        m_repeatLabel->setText(s.repeat_forever ? tr("∞") : QString::number(s.repeat_count));
    }
    m_play->setChecked(playing);
    m_play->setIcon(playing ? Icon::Stop : Icon::Play);
    m_play->setToolTipAndName(playing ? tr("Stop") : tr("Play"));
    if (m_view->liveRecMode()) {
        layoutStrip();
        ensureCurrentIsVisible();
    } else if (m_view->currentBeat() != m_shownBeat) {
        // The beat that plays stays in the middle of the strip.
        m_shownBeat = m_view->currentBeat();
        if (m_shownBeat >= 0) ensureCurrentIsVisible(true);
    }
}

void DroneSequenceEditor::updateState() {
    if (!m_buttons) return;
    const QuilAudio::DroneSequence& s = sequence();
    m_view->updateState();
    layoutStrip();
    m_palette->update();
    m_fermata->setChecked(m_view->fermataMode());
    m_append->setChecked(m_view->appendMode());
    m_append->setVisible(!m_view->liveRecMode());
    const bool editing =
        m_view->insertMode() || m_view->appendMode() || m_view->selectionStart() >= 0.0 || m_view->liveRecMode();
    m_record->setChecked(editing);
    m_record->setIcon(m_view->liveRecMode() || !editing ? Icon::Record : Icon::Edit);
    m_record->setToolTipAndName(m_view->liveRecMode() ? tr("Stop live input")
                                : editing             ? tr("End editing")
                                                      : tr("Insert or record (hold: select all)"));
    UndoHistory& h = m_editing.history();
    m_undo->setEnabled(h.canUndo());
    m_redo->setEnabled(h.canRedo());
    m_undo->setToolTipAndName(h.undoText());
    m_redo->setToolTipAndName(h.redoText());
    m_transpose->setChecked(s.auto_trans_mode != 0);
    m_loop->setChecked(s.repeat_forever);
    m_barsBeats->setChecked(s.pos_mode == 0);
    m_barsBeats->setToolTipAndName(s.pos_mode == 0 ? tr("Bar and beat: show beats from the start")
                                                   : tr("Beat: show bars and beats"));
    // A set list's preset repeats as the set list says.
    m_loop->setVisible(standAlone());
    m_repeatLabel->setVisible(standAlone());
    updateTransportState();
    m_view->update();
}

// ---- The buttons ----

void DroneSequenceEditor::toggleAppend() {
    m_view->setAppendMode(!m_view->appendMode());
    updateState();
    if (m_view->appendMode()) ensureCurrentIsVisible(false, true);
}

void DroneSequenceEditor::toggleFermata() {
    m_view->setFermataMode(!m_view->fermataMode());
    // Fermatas are placed on their own lane: the selection goes, the insert mode stays.
    const bool insert = m_view->insertMode();
    m_view->deselectAll();
    m_view->setInsertMode(insert);
    updateState();
}

void DroneSequenceEditor::addRest() {
    if (m_view->fermataMode()) return;
    // A rest is entered as a key pressed and let go enters a note.
    m_view->notePerformedOn(-1.0f);
    m_view->notePerformedOff(-1.0f);
    updateState();
}

void DroneSequenceEditor::clearAll() {
    m_view->clearAll();
    updateState();
    showHint(tr("Clear All"));
}

void DroneSequenceEditor::toggleRecording() {
    DroneSequenceView& v = *m_view;
    if (v.insertMode() || v.appendMode() || v.selectionStart() >= 0.0 || v.liveRecMode()) {
        const bool wasLive = v.liveRecMode();
        v.deselectAll();
        v.setAppendMode(false);
        if (wasLive) {
            v.setLiveRecMode(false);
            if (m_context.setMetronome) m_context.setMetronome(false);
        }
        liveInputChanged();
        return;
    }
    auto* menu = new DropdownMenu;
    menu->setTitle(tr("Start Real-time Input From"));
    menu->addItem(
        tr("Keyboard Only"), [this] { startLiveInput(false); }, false, Icon::Keyboard);
    menu->addItem(
        tr("Keyboard or Microphone"), [this] { startLiveInput(true); }, false, Icon::Mic);
    // In the option popover, whose bar shows the menu's title (the popover is as large as its screen says).
    menu->setPreferredContentSize(menu->sizeHint() + QSize(0, metrics::kBarHeight));
    m_popover->present(menu, {m_record, {}, OptionPopover::Done::None, PopoverArrow::Any, {}, {}});
    m_record->setChecked(false);
}

void DroneSequenceEditor::startLiveInput(bool fromTuner) {
    m_view->setLiveRecMode(true, fromTuner);
    if (!(m_context.isPlaying && m_context.isPlaying()) && m_context.setMetronome) m_context.setMetronome(true);
    liveInputChanged();
}

void DroneSequenceEditor::liveInputChanged() {
    // The drones would sound over the notes being played in.
    if (m_context.setSequencerAudible) m_context.setSequencerAudible(!m_view->liveRecMode());
    updateState();
}

void DroneSequenceEditor::toggleLoop() {
    // Heard at once and not a step of the history: the loop is how the exercise is practised, not what it holds.
    m_editing.setRepeatForever(!sequence().repeat_forever);
    updateState();
}

void DroneSequenceEditor::convertTimeMode() {
    const double perBar = m_editing.beatsPerBar();
    m_editing.edit(tr("Convert Time Mode").toStdString(), [perBar](DroneSequencePreset& e) {
        e.sequence.setPositionMode(e.sequence.pos_mode == 0 ? 1 : 0, perBar);
        return true;
    });
    updateState();
}

void DroneSequenceEditor::undo() {
    UndoHistory& h = m_editing.history();
    const QString name = h.undoName();
    if (h.undo()) {
        showHint(tr("Undo %1").arg(name));
        ensureCurrentIsVisible(true);
    }
    updateState();
}

void DroneSequenceEditor::redo() {
    UndoHistory& h = m_editing.history();
    const QString name = h.redoName();
    if (h.redo()) {
        showHint(tr("Redo %1").arg(name));
        ensureCurrentIsVisible(true);
    }
    updateState();
}

void DroneSequenceEditor::showTransposeOptions() {
    auto* screen = new ExerciseTransposeOptions(m_editing, *m_context.config, {});
    connect(screen, &ExerciseTransposeOptions::changePerformed, this,
            [this](const QString& name) { showHint(tr("Changed %1").arg(name)); });
    m_popover->present(screen, {m_transpose, {}, OptionPopover::Done::Right, PopoverArrow::Any, {this}, {}});
}

void DroneSequenceEditor::showKeyOptions() {
    auto* screen = new ExerciseKeyOptions(m_editing, *m_context.config);
    connect(screen, &ExerciseKeyOptions::changePerformed, this, [this](const QString& name) {
        showHint(name);
        // The stand-alone exercise's key at the cursor is the one the tuner holds while nothing plays.
        if (standAlone() && m_context.sources.keyFromPosition) m_context.sources.keyFromPosition();
    });
    m_popover->present(screen, {m_key, {}, OptionPopover::Done::Right, PopoverArrow::Any, {this}, {}});
}

void DroneSequenceEditor::showRepeatOptions() {
    auto* screen = new ExerciseRepeatOptions(m_editing);
    m_popover->present(screen, {m_repeats, {}, OptionPopover::Done::Right, PopoverArrow::Any, {this}, {}});
}

void DroneSequenceEditor::showDynamicsOptions() {
    auto* menu = new DropdownMenu;
    menu->setTitle(tr("Dynamics"));
    for (const DynamicsMark& d : kDynamics)
        menu->addItem(QString::fromLatin1(d.mark), [this, d] {
            if (m_view->setDynamics(d.level)) showHint(tr("Dynamics %1").arg(QString::fromLatin1(d.mark)));
            updateState();
        });
    menu->popup(m_dynamics);
}

void DroneSequenceEditor::showExerciseGroups() {
    if (!m_context.screens) return;
    ViewController* groups = m_context.screens->makeExerciseGroups(m_target);
    if (!groups) return;
    // Over the whole window when it is narrow, else a popover at the button that leaves the editor usable.
    if (sizeClassFor(window()->size()) == SizeClass::Compact) {
        Presentation::fullScreen(groups, window());
        return;
    }
    PopoverOptions options;
    options.anchor = m_groups;
    options.passThrough = {this};
    Presentation::popover(groups, options);
}

ViewController* makeDroneSequenceEditor(DroneSequenceEditorContext context, ExerciseTarget target) {
    return new DroneSequenceEditor(std::move(context), target);
}

}  // namespace ov::ui
