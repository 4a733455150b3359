#include "ui/exercises/DroneSequenceEditor.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "model/OVConfig.h"
#include "ui/common/ButtonRow.h"
#include "ui/common/EditMenu.h"
#include "ui/common/OptionPopover.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {
namespace {

constexpr double kHintSeconds = 1.0;
constexpr double kHintFade = 0.4;
constexpr double kTransportPoll = 0.1;

/// The note lengths of the palette, in the order the note view numbers them.
struct PaletteNote {
    const char* glyph;
    const char* name;
};
constexpr PaletteNote kPalette[] = {
    {"\U0001D15D", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Whole note")},
    {"\U0001D15E\U0001D16D", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Dotted half note")},
    {"\U0001D15E", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Half note")},
    {"\U0001D15F", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Quarter note")},
    {"\U0001D160", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Eighth note")},
    {"3\U0001D160", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Eighth triplet")},
    {"\U0001D161", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Sixteenth note")},
    {"\U0001D15F\U0001D16D", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Dotted quarter note")},
    {"\U0001D160\U0001D16D", QT_TRANSLATE_NOOP("ov::ui::DroneSequenceEditor", "Dotted eighth note")},
};
/// The palette shows them from the longest to the shortest.
constexpr int kPaletteOrder[] = {0, 1, 2, 7, 3, 8, 4, 5, 6};

/// A beat rounded to the nearest whole beat, halves to the even one.
int roundedBeat(double beat) { return int(std::nearbyint(beat)); }

}  // namespace

QWidget* makeDroneSequenceNoteView(ExerciseEditing& editing, QWidget* parent) {
    // Stands in the note view's place until it is built: the exercise's name and size.
    (void)editing;
    auto* view = new QLabel(parent);
    view->setAlignment(Qt::AlignCenter);
    view->setWordWrap(true);
    view->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(view, colors::kCaption);
    view->setText(DroneSequenceEditor::tr("The note timeline is not available yet."));
    return view;
}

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

    // Note lengths: they set the length of the notes entered and of the selection, in the note view.
    m_palette = new ButtonRow(ButtonRow::Direction::Row, this);
    for (int code : kPaletteOrder) {
        Button* b = m_palette->addValue(QString::fromUtf8(kPalette[code].glyph), tr(kPalette[code].name), {});
        QFont glyphs(QStringLiteral("Noto Music"));
        glyphs.setPixelSize(26);
        b->setFont(glyphs);
        ButtonRow::setUnavailable(b, tr("needs the note timeline"));
    }
    layout->addWidget(m_palette);

    m_view = makeDroneSequenceNoteView(m_editing, this);
    layout->addWidget(m_view, 1);

    m_buttons = new ButtonRow(ButtonRow::Direction::Row, this);
    m_play = m_buttons->addIcon(
        Icon::Play, tr("Play"),
        [this] {
            if (m_context.setPlaying) m_context.setPlaying(!(m_context.isPlaying && m_context.isPlaying()));
            updateState();
        },
        true);
    // The editing tools of the note view stand in their places until it is there.
    for (auto [icon, name] : {std::pair{Icon::Delete, tr("Clear")}, std::pair{Icon::Pause, tr("Rest")},
                              std::pair{Icon::Accent, tr("Fermata")}, std::pair{Icon::Volume, tr("Dynamics")},
                              std::pair{Icon::Record, tr("Insert or record")}, std::pair{Icon::Add, tr("Append")}})
        ButtonRow::setUnavailable(m_buttons->addIcon(icon, name, {}), tr("needs the note timeline"));
    m_key = m_buttons->addValue(tr("Key"), tr("Key change"), [this] { showKeyOptions(); });
    m_transpose = m_buttons->addIcon(
        Icon::Swap, tr("Transposition"), [this] { showTransposeOptions(); }, true);
    m_barsBeats = m_buttons->addValue(QString(), tr("Bars or beats"), [this] { convertTimeMode(); });
    m_barsBeats->setCheckable(true);
    m_loop = m_buttons->addIcon(
        Icon::Repeat, tr("Repeat forever"), [this] { toggleLoop(); }, true);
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

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFont(Theme::font(FontRole::Body));
    m_hint->setStyleSheet(
        QStringLiteral("background: rgba(40,40,48,230); border: 1px solid rgba(178,178,178,77); "
                       "border-radius: 12px; padding: 8px 16px;"));
    m_hint->hide();

    nameUndoHistory(this, m_editing.history());
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, &DroneSequenceEditor::updateState);
    connect(&m_editing.history(), &UndoHistory::changed, this, &DroneSequenceEditor::updateState);
    updateState();
}

void DroneSequenceEditor::viewDidAppear() {
    m_transportTimer = uiScheduler().callEvery(kTransportPoll, [this] { updateTransportState(); });
}

void DroneSequenceEditor::viewWillDisappear() {
    m_transportTimer.reset();
    m_popover->hide(false);
}

void DroneSequenceEditor::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    placeHint();
}

void DroneSequenceEditor::placeHint() {
    if (!m_hint || !m_view) return;
    m_hint->adjustSize();
    const QRect area = m_view->geometry();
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

QString DroneSequenceEditor::positionText() const {
    const QuilAudio::DroneSequence& s = sequence();
    QuilAudio::DroneNotePos at = m_context.config->currentSequencePos;
    if (m_context.isPlaying && m_context.isPlaying() && m_context.playingPosition) at = m_context.playingPosition();
    if (s.pos_mode != 0) return QString::number(roundedBeat(at.beat) + 1);
    const double perBar = m_editing.beatsPerBar();
    const int bar = at.bar + int(std::floor(at.beat / perBar));
    const double inBar = at.beat - std::floor(at.beat / perBar) * perBar;
    return QStringLiteral("%1|%2").arg(bar + 1).arg(roundedBeat(inBar) + 1);
}

void DroneSequenceEditor::updateTransportState() {
    if (!m_barsBeats) return;
    const QuilAudio::DroneSequence& s = sequence();
    m_barsBeats->setText(positionText());
    const bool playing = m_context.isPlaying && m_context.isPlaying();
    if (playing) {
        const int pass = (m_context.sequencePass ? m_context.sequencePass() : 0) + 1;
        m_repeatLabel->setText(s.repeat_forever ? tr("%1 (∞)").arg(pass) : tr("%1 (%2)").arg(pass).arg(s.repeat_count));
    } else {
        m_repeatLabel->setText(s.repeat_forever ? tr("∞") : QString::number(s.repeat_count));
    }
    m_play->setChecked(playing);
    m_play->setIcon(playing ? Icon::Stop : Icon::Play);
    m_play->setToolTipAndName(playing ? tr("Stop") : tr("Play"));
}

void DroneSequenceEditor::updateState() {
    if (!m_buttons) return;
    const QuilAudio::DroneSequence& s = sequence();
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
    if (m_view) m_view->update();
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
    if (h.undo()) showHint(tr("Undo %1").arg(name));
    updateState();
}

void DroneSequenceEditor::redo() {
    UndoHistory& h = m_editing.history();
    const QString name = h.redoName();
    if (h.redo()) showHint(tr("Redo %1").arg(name));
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
    connect(screen, &ExerciseKeyOptions::changePerformed, this, [this](const QString& name) { showHint(name); });
    m_popover->present(screen, {m_key, {}, OptionPopover::Done::Right, PopoverArrow::Any, {this}, {}});
}

void DroneSequenceEditor::showRepeatOptions() {
    auto* screen = new ExerciseRepeatOptions(m_editing);
    m_popover->present(screen, {m_repeats, {}, OptionPopover::Done::Right, PopoverArrow::Any, {this}, {}});
}

ViewController* makeDroneSequenceEditor(DroneSequenceEditorContext context, ExerciseTarget target) {
    return new DroneSequenceEditor(std::move(context), target);
}

}  // namespace ov::ui
