/*
 * Builds and runs the exercise assistant's panel: a band that always shows and, below or beside
 * it, either the automatic or the manual set of controls. Clicks call the assistant, and its
 * changed signal leads to updateState(), which reads the assistant and the config back into the
 * widgets. build() creates the widgets once; layoutFor() then places the same widgets anew for one
 * of three forms, so build() has to run first. Menus, popovers and the score are made when asked
 * for, mostly anchored to the button that opens them.
 */
#include "ui/exercises/assistant/ExerciseAssistantScreen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/ExerciseAssistant.h"
#include "app/MetronomeGroupDocument.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "quilaudio/theory/ScaleInfo.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/ScaleChooser.h"
#include "ui/common/Screens.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/QuilButton.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/kit/Animation.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Stepper.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {
namespace {

constexpr int kGap = 8;
constexpr int kRowHeight = 44;
// Widths of the three forms; the height follows the layout.
constexpr int kRegularWidth = 560;
// Compact and landscape are both forms of a window that isn't of the regular size class; formFor()
// tells them apart by the window's shape.
constexpr int kCompactWidth = 358;
constexpr int kLandscapeWidth = 780;
constexpr int kLandscapeBandWidth = 260;
// The step buttons expand with their page, so this cap keeps them from filling a tall one.
constexpr int kStepButtonMaxHeight = 160;
constexpr int kIntervalGridSide = 280;
constexpr double kCrossFadeSeconds = 0.3;
constexpr double kLongPressHintDelay = 1.0;
constexpr int kPatternListWidth = 280;
constexpr int kPatternRowExtra = 96;  ///< a pattern row's margins and check mark beside its title
constexpr int kListTextSize = 17;     ///< the size the kit's lists write their titles in
constexpr double kLongPressHintSeconds = 2.0;
// The start colours serve the Sustain button too: it is the manual set's counterpart of START.
const QColor kStartOn = QColor::fromRgbF(0.83f, 0.84f, 0.72f, 0.9f);
const QColor kStartOff = QColor::fromRgbF(0.04f, 0.18f, 0.18f, 0.9f);
const QColor kToggleOn = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.7f);
const QColor kCountInOn = QColor::fromRgbF(0.6f, 0.4f, 0.6f, 0.9f);
const QColor kOptionOn = QColor::fromRgbF(0.4f, 0.6f, 0.4f, 0.8f);

QString noteName(int note) { return QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note)); }

// The tip doubles as the accessible name. Several buttons are made with an empty text that
// updateState() fills in later, and the tip gives those a name from the beginning. The last
// argument colours the button while it is selected.
QuilButton* makeButton(const QString& text, const QString& tip, QWidget* parent, QColor on = kToggleOn) {
    auto* b = new QuilButton(text, parent);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->selectedBackgroundColor = on;
    b->setMinimumHeight(kRowHeight);
    return b;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("caption"));
    return l;
}

// The switch has no default, so a compiler that checks enum switches can point out a mode added
// later. A value outside the three gives an empty title.
QString modeTitle(ExerciseMode m) {
    switch (m) {
        case ExerciseMode::Interval:
            return ExerciseAssistantScreen::tr("Interval");
        case ExerciseMode::Scale:
            return ExerciseAssistantScreen::tr("Scale");
        case ExerciseMode::HarmonicSeries:
            return ExerciseAssistantScreen::tr("Harmonic Series (Lip Slurs)");
    }
    return {};
}

// The octaves setting is a count only from 1 up; its negative values are codes for ranges below an
// octave. So -2 is the fifth and -1 the fourth, and 3 reads "3 va". Zero and other negative values
// give an empty text.
QString octaveButtonTitle(int octaves) {
    switch (octaves) {
        case -12:
            return ExerciseAssistantScreen::tr("Tonic");
        case -2:
            return ExerciseAssistantScreen::tr("P5");
        case -1:
            return ExerciseAssistantScreen::tr("P4");
        default:
            return octaves >= 1 ? QStringLiteral("%1 va").arg(octaves) : QString();
    }
}

}  // namespace

// The short form for the stepper: 0 reads "½", 3 reads "3", and -1 goes through
// octaveButtonTitle() and reads "P4".
QString octaveRangeText(int octaves) {
    if (octaves == 0) return QStringLiteral("½");
    if (octaves < 0) return octaveButtonTitle(octaves);
    return QString::number(octaves);
}

// The title is the pattern's name followed by a mark for each option that is on: pattern 2 with
// returnToRoot and galamian gives "Up/Down RR Gal". An id outside 0 to 3 leaves the name empty,
// but the marks are still added.
QString patternTitle(int pattern, bool returnToRoot, bool doubleRoot, bool galamian) {
    static const char* names[] = {"Up", "Down", "Up/Down", "Down/Up"};
    QString t = pattern >= 0 && pattern < 4 ? ExerciseAssistantScreen::tr(names[pattern]) : QString();
    if (returnToRoot) t += ExerciseAssistantScreen::tr(" RR");
    if (doubleRoot) t += ExerciseAssistantScreen::tr("  2x Root");
    if (galamian) t += QStringLiteral(" Gal");
    return t;
}

// The services are moved into m_s by the initialiser, so the body must use m_s and not the
// parameter.
ExerciseAssistantScreen::ExerciseAssistantScreen(ExerciseAssistantServices services, QWidget* parent)
    : ViewController(parent), m_s(std::move(services)) {
    setTitle(tr("Exercise Assistant"));
    setRightItems({BarItem::textButton(tr("Done"), [this] { dismiss(); })});
    m_lengths = new NoteLengthList(m_s.assistant, m_s.meters, this);
    m_lipSlurs = new LipSlurMenus(m_s.assistant, m_s.config, this);
    // Comes before the subscriptions because updateState() writes to the widgets made here.
    // layoutFor() needs the two pages and the band as well, and the last updateState() fills in
    // the texts that were left empty.
    build();
    // This hook and the next are optional; an empty one is passed over, and the screen then
    // refreshes only through its other triggers.
    if (m_s.metronomeChanged) m_s.metronomeChanged(this, [this] { updateState(); });
    if (m_s.playedNotesChanged) m_s.playedNotesChanged(this, [this] { updateState(); });
    connect(&m_s.assistant, &ExerciseAssistant::changed, this, &ExerciseAssistantScreen::updateState);
    layoutFor(sizeClass());
    updateState();
}

ExerciseAssistantScreen::~ExerciseAssistantScreen() = default;

// Creates the widgets and their connections but leaves the grids inside the band and the two pages
// to layoutFor(). The handlers that capture a by reference refer to the assistant itself, not to
// the local name, so they stay valid after this returns for as long as the assistant lives.
void ExerciseAssistantScreen::build() {
    ExerciseAssistant& a = m_s.assistant;
    // A plain QBoxLayout instead of a QVBoxLayout, because layoutFor() turns its direction for the
    // landscape form and casts layout() back to this type.
    auto* root = new QBoxLayout(QBoxLayout::TopToBottom, this);
    root->setContentsMargins(kGap * 2, kGap, kGap * 2, kGap * 2);
    root->setSpacing(kGap);

    // The band that always shows.
    m_band = new QWidget(this);
    // The order of the segments matters: index 1 means automatic, both in the handler below and
    // where updateState() sets the current index.
    m_autoManual = new SegmentedControl({tr("Manual"), tr("Auto")}, m_band);
    m_autoManual->setAccessibleName(tr("Manual or automatic exercise"));
    connect(m_autoManual, &SegmentedControl::activated, this, [&a](int i) { a.setAutomatic(i == 1); });
    m_presets = makeButton(tr("Presets"), tr("Stored exercises"), m_band);
    connect(m_presets, &QAbstractButton::clicked, this, [this] { showPresets(); });
    m_score = makeButton(tr("Score"), tr("The exercise as a score"), m_band);
    connect(m_score, &QAbstractButton::clicked, this, [this] { showScore(); });
    // Without the screens service there is nothing to build a score with, so the button is greyed
    // out from the start.
    m_score->setEnabled(m_s.screens != nullptr);
    m_transpose = makeButton(QString(), tr("Exercise options"), m_band, kOptionOn);
    // In automatic mode it opens the exercise's options; in manual mode it is the drones' switch.
    connect(m_transpose, &QAbstractButton::clicked, this, [this] {
        if (m_s.assistant.automatic())
            showExerciseOptions();
        else
            m_s.assistant.toggleDronesFollow();
    });
    m_modeCaption = caption(tr("Mode"), m_band);
    m_mode = makeButton(QString(), tr("Exercise mode"), m_band);
    connect(m_mode, &QAbstractButton::clicked, this, [this] { showModeMenu(); });
    m_scale = makeButton(QString(), tr("Scale, interval or partials"), m_band);
    m_scale->setObjectName(QStringLiteral("scaleButton"));
    connect(m_scale, &QAbstractButton::clicked, this, [this] { showScaleChooser(); });
    // Held (or right-clicked): the scale list pushed in the assistant's own frame, or the interval grid.
    auto* scaleHold = new LongPressGesture(m_scale);
    // A hold passes through several gesture states. Acting on Began alone opens the chooser once
    // per hold, while the button is still down.
    scaleHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) scaleButtonHeld();
    };
    // Shows the exercise's scale name in scale mode, is empty in the other modes, and gives way to
    // the long-press hint while that is on.
    m_scaleLabel = caption(QString(), m_band);
    m_restart = makeButton(tr("⟲ Restart"), tr("Start the scale steps again from the root"), m_band);
    connect(m_restart, &QAbstractButton::clicked, this, [&a] { a.restartScale(); });
    root->addWidget(m_band);

    // The middle: one set at a time; the other is hidden with its page.
    m_middle = new QWidget(this);
    auto* stack = new QGridLayout(m_middle);
    stack->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_middle, 1);

    m_autoPage = new QWidget(m_middle);
    m_start = makeButton(QString(), tr("Start or stop the exercise"), m_autoPage, kStartOn);
    m_start->normalBackgroundColor = kStartOff;
    m_start->setMinimumSize(200, 64);
    m_start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_start, &QAbstractButton::clicked, this, [&a] { a.toggleStart(); });
    m_pattern = makeButton(QString(), tr("Note pattern"), m_autoPage);
    connect(m_pattern, &QAbstractButton::clicked, this, [this] { showPatternMenu(); });
    m_octaveButton = makeButton(QString(), tr("Range"), m_autoPage);
    connect(m_octaveButton, &QAbstractButton::clicked, this, [this] { showOctavesMenu(); });
    m_rhythm = makeButton(QString(), tr("Note length"), m_autoPage);
    connect(m_rhythm, &QAbstractButton::clicked, this, [this] { m_lengths->show(m_rhythm); });
    m_octaveCaption = caption(tr("Octaves"), m_autoPage);
    m_octaves = new Stepper(m_autoPage);
    // The stepper can't hold the negative range codes. updateState() clamps them to 0, and the
    // formatter below puts the right word in place of that 0.
    m_octaves->setRange(0, 7);
    m_octaves->setAccessibleName(tr("Octaves"));
    // The stepper counts 0 … 7; the tonic, fourth and fifth of the octaves list read as their own words.
    m_octaves->setFormatter([this](int v) {
        // Reads the real setting, because the stepper's 0 is ambiguous: with octaves at -2 the
        // stepper holds 0 and shows "P5", and with octaves at 0 it shows "½". Any value above 0 is
        // shown as it is.
        const int octaves = m_s.assistant.exercise().autoScale.octaves;
        return octaveRangeText(v == 0 && octaves < 0 ? octaves : v);
    });
    connect(m_octaves, &Stepper::stepped, this, [&a](int v) { a.setOctaves(v); });
    m_bpm = caption(tr("bpm"), m_autoPage);
    m_tempoCaption = caption(tr("Tempo"), m_autoPage);
    m_tempo = new NumberField(m_autoPage);
    m_tempo->setRange(0.0, 1000.0);
    m_tempo->setDecimals(2);
    m_tempo->setAccessibleName(tr("Exercise tempo"));
    // setTypedTempo() takes text, so the number is written and handed over with the same locale;
    // with two different ones a decimal comma could be misread. By default toString() keeps six
    // significant digits, enough for this field's two decimals up to 1000.
    connect(m_tempo, &NumberField::committed, this,
            [&a](double v) { a.setTypedTempo(numberLocale().toString(v), numberLocale()); });
    m_loop = makeButton(tr("Loop"), tr("Loop the exercise"), m_autoPage);
    connect(m_loop, &QAbstractButton::clicked, this, [&a] { a.toggleLoop(); });
    m_countIn = makeButton(tr("Count-in"), tr("Count in before the exercise"), m_autoPage, kCountInOn);
    connect(m_countIn, &QAbstractButton::clicked, this, [&a] { a.toggleCountIn(); });
    // Held (or right-clicked), the count-in button opens the count-in settings.
    auto* hold = new LongPressGesture(m_countIn);
    hold->handler = [this](Gesture& g) {
        // The settings callback is optional; without it a hold does nothing here.
        if (g.state() == Gesture::State::Began && m_s.showCountInOptions) m_s.showCountInOptions(m_countIn);
    };
    // Replaces only the tooltip. The accessible name stays the shorter text that makeButton() was
    // given.
    m_countIn->setToolTip(tr("Count in before the exercise (hold: count-in settings)"));
    m_clicks = makeButton(tr("Click"), tr("Metronome clicks during the exercise"), m_autoPage);
    connect(m_clicks, &QAbstractButton::clicked, this, [&a] { a.toggleClicks(); });

    m_manualPage = new QWidget(m_middle);
    m_down = makeButton(tr("▼ Down"), tr("Step down"), m_manualPage);
    m_up = makeButton(tr("▲ Up"), tr("Step up"), m_manualPage);
    // Both buttons get the same size rules, so that they share the width and height of their page
    // evenly.
    for (QuilButton* b : {m_down, m_up}) {
        b->setMinimumSize(120, 64);
        b->setMaximumHeight(kStepButtonMaxHeight);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    connect(m_down, &QAbstractButton::clicked, this, [&a] { a.step(-1); });
    connect(m_up, &QAbstractButton::clicked, this, [&a] { a.step(+1); });
    m_sustain = makeButton(QString(), tr("Hold the tone"), m_manualPage, kStartOn);
    m_sustain->normalBackgroundColor = kStartOff;
    connect(m_sustain, &QAbstractButton::clicked, this, [&a] { a.toggleSustain(); });
    m_keyFollows = makeButton(tr("Key Follows"), tr("Each step also moves the key"), m_manualPage);
    connect(m_keyFollows, &QAbstractButton::clicked, this, [&a] { a.toggleKeyFollows(); });
    m_chord = makeButton(tr("Chord"), tr("Hold the small scale as a chord"), m_manualPage, kOptionOn);
    connect(m_chord, &QAbstractButton::clicked, this, [&a] { a.toggleChord(); });

    // Both sets in one place; the one not shown is hidden.
    stack->addWidget(m_autoPage, 0, 0);
    // Sharing one grid cell gives both pages the same rectangle, which lets showSet() fade one
    // over the other without anything moving.
    stack->addWidget(m_manualPage, 0, 0);
    m_autoSet = {m_start,        m_pattern, m_octaveButton, m_rhythm, m_octaves, m_octaveCaption,
                 m_tempoCaption, m_tempo,   m_bpm,          m_loop,   m_countIn, m_clicks};
    m_manualSet = {m_down, m_up, m_sustain, m_keyFollows, m_chord};
}

// The regular size class settles the form by itself. Otherwise the window's shape decides, not the
// screen's own, since the screen's preferred size follows from the form chosen here. A window of
// 844 by 390 gives Landscape; a square window, or none at all, gives Portrait.
ExerciseAssistantScreen::Form ExerciseAssistantScreen::formFor(SizeClass size) const {
    if (size == SizeClass::Regular) return Form::Regular;
    const QWidget* w = window();
    return w && w->width() > w->height() ? Form::Landscape : Form::Portrait;
}

// A resize can arrive before build() has made the pages, hence the test of m_autoPage. Comparing
// with m_form limits the rebuilding to real changes of form; without it each resize would throw
// the grids away and set the preferred size again.
void ExerciseAssistantScreen::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    // A phone turned while the assistant is open takes the other form.
    if (m_autoPage && formFor(sizeClass()) != m_form) layoutFor(sizeClass());
}

// Puts the existing widgets into new grids for the current form. It can be called again at any
// time after build(), because the widgets, their connections and their contents are kept and only
// the layouts are replaced.
void ExerciseAssistantScreen::layoutFor(SizeClass size) {
    m_form = formFor(size);
    const bool compact = m_form == Form::Portrait;
    const bool landscape = m_form == Form::Landscape;
    // The cast relies on build() having installed a QBoxLayout. Left to right puts the band beside
    // the middle instead of above it.
    static_cast<QBoxLayout*>(layout())->setDirection(landscape ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // A widget holds one layout at a time, so the old ones must go before new ones can be
    // installed. Deleting a layout leaves its widgets alone but takes its nested row layouts with
    // it. On the first call the pointers are null, and delete then does nothing.
    delete m_autoPage->layout();
    delete m_manualPage->layout();
    delete m_band->layout();

    // The band: the mode switch, the transposition, score and presets, the exercise's kind and its scale; on a
    // narrow window in more rows, on a low one as a column at the left.
    auto* t = new QGridLayout(m_band);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(kGap);
    // Qt takes QWIDGETSIZE_MAX as no constraint, so this also lifts the fixed width again when the
    // form changes away from landscape.
    m_band->setFixedWidth(landscape ? kLandscapeBandWidth : QWIDGETSIZE_MAX);
    if (compact || landscape) {
        t->addWidget(m_autoManual, 0, 0, 1, 3);
        t->addWidget(m_transpose, 1, 0);
        t->addWidget(m_score, 1, 1);
        t->addWidget(m_presets, 1, 2);
        t->addWidget(m_mode, 2, 0, 1, 3);
        t->addWidget(m_scale, 3, 0, 1, 3);
        t->addWidget(m_scaleLabel, 4, 0, 1, 2);
        t->addWidget(m_restart, 4, 2);
        // The mode button spans the whole row here and leaves no place for its caption. The other
        // branch has to show the caption again, since the same label is reused.
        m_modeCaption->hide();
        // An empty last row takes the spare height, which keeps the controls of the column
        // together at the top.
        if (landscape) t->setRowStretch(5, 1);
    } else {
        // The top row is a box of its own across all four columns, so the widths of its buttons
        // don't dictate the columns of the rows beneath.
        auto* top = new QHBoxLayout;
        top->addWidget(m_autoManual, 1);
        top->addWidget(m_transpose);
        top->addWidget(m_score);
        top->addWidget(m_presets);
        t->addLayout(top, 0, 0, 1, 4);
        t->addWidget(m_modeCaption, 1, 0);
        t->addWidget(m_mode, 1, 1, 1, 3);
        t->addWidget(m_scale, 2, 0, 1, 2);
        t->addWidget(m_scaleLabel, 2, 2);
        t->addWidget(m_restart, 2, 3);
        t->setColumnStretch(1, 1);
        m_modeCaption->show();
    }

    auto* g = new QGridLayout(m_autoPage);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(kGap);
    // The three row layouts start without an owner; the addLayout() calls below hand them to the
    // grid, and they are deleted with it at the next change of form.
    auto* octaveRow = new QHBoxLayout;
    octaveRow->addWidget(m_octaveCaption);
    octaveRow->addWidget(m_octaves);
    auto* tempoRow = new QHBoxLayout;
    tempoRow->addWidget(m_tempoCaption);
    tempoRow->addWidget(m_tempo);
    tempoRow->addWidget(m_bpm);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(m_loop);
    toggles->addWidget(m_countIn);
    toggles->addWidget(m_clicks);
    if (compact) {
        g->addWidget(m_start, 0, 0, 1, 2);
        g->addWidget(m_pattern, 1, 0);
        g->addWidget(m_octaveButton, 1, 1);
        g->addWidget(m_rhythm, 2, 0);
        g->addLayout(octaveRow, 2, 1);
        g->addLayout(tempoRow, 3, 0, 1, 2);
        g->addLayout(toggles, 4, 0, 1, 2);
        g->setRowStretch(5, 1);
    } else {
        // With more width the start button stands at the left, as tall as the five rows of
        // settings beside it. The toggles run under both columns, and the column stretches divide
        // the width three to two.
        g->addWidget(m_start, 0, 0, 5, 1);
        g->addWidget(m_pattern, 0, 1);
        g->addWidget(m_octaveButton, 1, 1);
        g->addWidget(m_rhythm, 2, 1);
        g->addLayout(octaveRow, 3, 1);
        g->addLayout(tempoRow, 4, 1);
        g->addLayout(toggles, 5, 0, 1, 2);
        g->setColumnStretch(0, 3);
        g->setColumnStretch(1, 2);
    }

    auto* m = new QGridLayout(m_manualPage);
    m->setContentsMargins(0, 0, 0, 0);
    m->setSpacing(kGap);
    m->addWidget(m_down, 0, 0);
    m->addWidget(m_up, 0, 1);
    m->addWidget(m_sustain, 1, 0, 1, 2);
    // In portrait the two switches go under the Sustain button, and the step buttons share the
    // spare height with an empty row at the bottom. In the other forms the switches form a third
    // column, and only the first two columns stretch.
    if (compact) {
        m->addWidget(m_keyFollows, 2, 0);
        m->addWidget(m_chord, 2, 1);
        m->setRowStretch(0, 1);
        m->setRowStretch(3, 1);
    } else {
        m->addWidget(m_keyFollows, 0, 2);
        m->addWidget(m_chord, 1, 2);
        m->setRowStretch(0, 1);
        m->setColumnStretch(0, 1);
        m->setColumnStretch(1, 1);
    }
    // Has to come last, because it measures the layouts that were just filled.
    fitToLayout(size);
}

// The size class can change before build() has run; the constructor lays the screen out itself
// once the pages exist.
void ExerciseAssistantScreen::traitsChanged(SizeClass size) {
    if (m_autoPage) layoutFor(size);
}

// Measures the layouts and asks for a matching size. Stacked forms add band and set; landscape
// puts them side by side and takes the taller. With a band of 200 and sets of 300, the margins of
// 8 and 16 and the gap of 8 give 532 stacked and 324 in landscape.
void ExerciseAssistantScreen::fitToLayout(SizeClass size) {
    // As tall as the taller of the two sets needs, so that neither is cut when the mode changes.
    (void)size;
    const int sets =
        std::max(m_autoPage->layout()->minimumSize().height(), m_manualPage->layout()->minimumSize().height());
    // The root layout's margins are read back, but the space between band and middle is added as
    // kGap, which must stay equal to the spacing set in build().
    const QMargins m = layout()->contentsMargins();
    const int band = m_band->layout()->minimumSize().height();
    switch (m_form) {
        case Form::Regular:
            setPreferredContentSize({kRegularWidth, m.top() + band + kGap + sets + m.bottom()});
            break;
        case Form::Portrait:
            setPreferredContentSize({kCompactWidth, m.top() + band + kGap + sets + m.bottom()});
            break;
        case Form::Landscape:
            setPreferredContentSize({kLandscapeWidth, m.top() + std::max(band, sets) + m.bottom()});
            break;
    }
}

// The reset comes first, so that updateState() shows the assistant as the reset leaves it.
void ExerciseAssistantScreen::viewWillAppear() {
    m_s.assistant.resetScaleSteps();
    updateState();
}

// The flag is cleared at once, so the hint is scheduled one time for each screen object. With the
// two delays it shows from about 1 second to about 3 seconds after the first appearance.
void ExerciseAssistantScreen::viewDidAppear() {
    if (!m_firstAppear) return;
    m_firstAppear = false;
    // The first time only: a second after the assistant shows, its scale label tells of the long press for two.
    m_hintTimer = uiScheduler().callAfter(kLongPressHintDelay, [this] {
        // The hint is a flag and not just a text put into the label: any updateState() during the
        // two seconds rewrites the label and would otherwise wipe the hint.
        m_showingHint = true;
        updateState();
        m_hintTimer = uiScheduler().callAfter(kLongPressHintSeconds, [this] {
            m_showingHint = false;
            updateState();
        });
    });
}

// The transposition setting in the config picks the chooser: intervals get the grid, scales get
// the list. The list is pushed when the screen sits in a navigation; without one it falls back on
// what a plain click opens.
void ExerciseAssistantScreen::scaleButtonHeld() {
    if (!m_s.config.tone_transpose_with_scale) {
        showIntervalGrid();
        return;
    }
    NavigationController* nav = navigation();
    if (!nav) {
        showScaleChooser();
        return;
    }
    // The list's callback can run after this screen has been destroyed. The QPointer turns null
    // then, and the callback returns without touching it.
    QPointer<ExerciseAssistantScreen> self(this);
    ListView* list = scales::makeChooser(m_s.scales, m_s.config, [self] {
        if (!self) return;
        // The callback receives no name, so the choice is read from the config, which the chooser
        // must have updated by then. The assistant is told the name first and of the change after
        // that.
        self->m_s.assistant.scaleChosen(self->m_s.config.scale_name.get());
        self->m_s.assistant.scaleChanged();
    });
    list->setTitle(tr("Scale"));
    nav->push(list);
}

// The one place that brings the widgets in line with the assistant, the config and the current
// metronome group. It is called for many kinds of change and refreshes everything each time, so a
// new control needs its state set here and not in its click handler.
void ExerciseAssistantScreen::updateState() {
    ExerciseAssistant& a = m_s.assistant;
    const OVConfig& c = m_s.config;
    const DroneSequencePreset& d = a.exercise();
    const AutoScaleSettings& s = d.autoScale;
    const bool automatic = a.automatic();
    const ExerciseMode mode = a.mode();

    // One set in the middle; the other goes out of reach with its page.
    showSet(automatic);
    m_autoManual->setCurrentIndex(automatic ? 1 : 0);

    m_mode->setText(modeTitle(mode));
    // Restarting concerns stepping through a scale, so the button goes away when steps are plain
    // intervals and in the harmonic series mode.
    m_restart->setVisible(c.tone_transpose_with_scale && mode != ExerciseMode::HarmonicSeries);
    // This note is named in both the START and the Sustain texts below.
    const int written = a.startNoteWritten();
    switch (mode) {
        case ExerciseMode::HarmonicSeries: {
            QString t;
            // Both lists are tested because the other branch reads the first start key, and
            // front() on an empty vector is undefined.
            if (s.HarmonicSeriesList.empty() || s.HarmonicSeriesStartKeys.empty()) {
                t = tr("Setup Partials...");
            } else {
                // The key is lowered by the note-name offset before it is put into words: a first
                // key of 60 with an offset of 2 is passed as 58.
                t = partialOrderText(s.HarmonicSeriesList, s.HarmonicSeriesStartKeys.front() - a.noteNameOffset());
            }
            m_scale->setText(t);
            m_scaleLabel->clear();
            break;
        }
        case ExerciseMode::Scale:
            // The button takes the name from the config, while the label takes the one stored in
            // the exercise, so the two can differ.
            m_scale->setText(QString::fromStdString(c.scale_name.get()));
            m_scaleLabel->setText(QString::fromStdString(s.scale_name));
            break;
        case ExerciseMode::Interval:
            m_scale->setText(QString::fromStdString(
                QuilAudio::QuilUtility::getLongAbsoluteIntervalNameForInterval(c.tone_transpose_interval)));
            m_scaleLabel->clear();
            break;
    }

    // Placed after the switch so that the hint wins in each mode. Once the flag is off, the next
    // update brings back the mode's own text.
    if (m_showingHint) m_scaleLabel->setText(tr("Long-press to change"));

    // Automatic mode.
    const bool running = a.running();
    m_start->setText(running ? tr("STOP") : tr("START from %1").arg(noteName(written)));
    m_start->setSelected(running);
    // While the field has the focus the user may be typing, and writing the current tempo into it
    // would overwrite the entry.
    if (!m_tempo->hasFocus()) m_tempo->setValue(c.tempo->bpm());
    // A range code such as -12 becomes 0 here, and the stepper's formatter turns that 0 into the
    // word for the code.
    m_octaves->setValue(std::clamp(int(s.octaves), 0, 7));
    m_octaveButton->setText(octaveButtonTitle(s.octaves));
    m_pattern->setText(patternTitle(s.pattern_id, s.return_to_root, s.double_len_tonic, s.galamian_turnaround));
    // The rhythm button shows the main length's picture, and "+" while several take turns.
    const QIcon picture = noteLengthPicture(s.note_length_id, m_s.meters);
    // If there is no picture for this length, the icon already on the button stays.
    if (!picture.isNull()) m_rhythm->setIcon(picture);
    m_rhythm->setText(s.NoteLengthList.size() >= 2 ? QStringLiteral("+") : QString());
    m_rhythm->setAccessibleName(tr("Note length: %1").arg(noteLengthName(s.note_length_id, m_s.meters)));
    const bool lipSlurs = mode == ExerciseMode::HarmonicSeries;
    // Patterns and the range list give way in the harmonic series mode; the octave stepper and the
    // note length stay in view.
    m_octaveButton->setVisible(!lipSlurs);
    m_pattern->setVisible(!lipSlurs);
    const MetronomePresetGroup& group = m_s.groups.currentGroup();
    // Loop and count-in belong to the current metronome group, whereas the click switch is part of
    // the exercise.
    m_loop->setSelected(group.loop_presets);
    m_countIn->setSelected(group.do_countin);
    m_clicks->setSelected(d.allow_met);
    // This button has two jobs, so its text, tooltip and accessible name change with the mode, in
    // step with what its click handler does.
    m_transpose->setText(automatic ? tr("Options…") : tr("Drones Follow"));
    const QString transposeTip = automatic ? tr("Exercise options: transposition, drones and start degree")
                                           : tr("Each step also moves the drones");
    m_transpose->setToolTip(transposeTip);
    m_transpose->setAccessibleName(transposeTip);
    m_transpose->setSelected(a.transpositionLit());

    // Manual mode.
    const bool holding = a.holding();
    // Stepping needs a held tone; keyPressEvent() puts the same condition on the arrow keys.
    for (QuilButton* b : {m_up, m_down})
        b->setEnabled(holding);
    m_sustain->setSelected(holding);
    // Holding alone isn't enough for the stop text: while no note is held yet, the button is lit
    // but still names the start note.
    m_sustain->setText(holding && !a.heldNotes().empty() ? tr("Stop Sustain")
                                                         : tr("Sustain %1").arg(noteName(written)));
    m_keyFollows->setSelected(c.tone_transpose_key);
    m_chord->setSelected(c.auto_chord_mode);
    // A chord is offered for scales of up to five notes; from six on the button is hidden.
    m_chord->setVisible(a.scale().size() < 6);
}

// Switches between the two pages. updateState() calls this on every refresh, so the early return
// matters: without it a fade would start again at each change. m_shownAutomatic is empty before
// the first call, equals neither value then, and so lets that call through.
void ExerciseAssistantScreen::showSet(bool automatic) {
    QWidget* in = automatic ? m_autoPage : m_manualPage;
    QWidget* out = automatic ? m_manualPage : m_autoPage;
    if (m_shownAutomatic == automatic) return;
    // Must be worked out before the next line fills m_shownAutomatic. The first choice of a page,
    // and any made while the screen isn't visible, switch without a fade.
    const bool animate = m_shownAutomatic.has_value() && isVisible();
    m_shownAutomatic = automatic;
    // The outgoing set takes nothing from the moment the change begins, and is hidden when it ends.
    out->setEnabled(false);
    // The incoming page can still be disabled from the time it went out, since the path without a
    // fade doesn't enable it again.
    in->setEnabled(true);
    in->raise();
    if (!animate) {
        out->hide();
        in->show();
        return;
    }
    fadeIn(in, kCrossFadeSeconds);
    // The page takes input again only when its fade has ended, so a late click can't reach a
    // control that is on its way out.
    fadeOut(out, kCrossFadeSeconds, [out](bool) { out->setEnabled(true); });
}

// Space toggles the tone in manual mode and the exercise in automatic mode. Up and Down step only
// in manual mode with a tone held; otherwise they fall through to the base class with the
// remaining keys, so its handling of them still works.
void ExerciseAssistantScreen::keyPressEvent(QKeyEvent* e) {
    ExerciseAssistant& a = m_s.assistant;
    const bool manual = !a.automatic();
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (manual && a.holding()) {
                a.step(e->key() == Qt::Key_Up ? 1 : -1);
                return;
            }
            break;
        case Qt::Key_Space:
            if (manual)
                a.toggleSustain();
            else
                a.toggleStart();
            return;
        default:
            break;
    }
    ViewController::keyPressEvent(e);
}

namespace {

Presentation* popupMenu(DropdownMenu* menu, QWidget* anchor) { return menu->popup(anchor); }

}  // namespace

// The menu is made anew each time it opens, so its check mark matches the mode at that moment.
void ExerciseAssistantScreen::showModeMenu() {
    auto* menu = new DropdownMenu;
    ExerciseAssistant& a = m_s.assistant;
    for (ExerciseMode m : {ExerciseMode::Interval, ExerciseMode::Scale, ExerciseMode::HarmonicSeries})
        menu->addItem({modeTitle(m), [&a, m] { a.setMode(m); }, Icon::None, {}, a.mode() == m});
    popupMenu(menu, m_mode);
}

// What opens follows the mode: the scale list, the interval grid or the lip slur menus, each
// attached to the scale button.
void ExerciseAssistantScreen::showScaleChooser() {
    ExerciseAssistant& a = m_s.assistant;
    switch (a.mode()) {
        case ExerciseMode::Scale: {
            QPointer<ExerciseAssistantScreen> self(this);
            ListView* list = scales::makeChooser(m_s.scales, m_s.config, [self] {
                if (!self) return;
                self->m_s.assistant.scaleChosen(self->m_s.config.scale_name.get());
                self->m_s.assistant.scaleChanged();
            });
            // The list sits in a controller of its own, which gives the popover its title and a
            // fixed size however many scales there are.
            auto* holder = new ViewController;
            holder->setTitle(tr("Scale"));
            auto* l = new QVBoxLayout(holder);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(list);
            holder->setPreferredContentSize({320, 420});
            PopoverOptions o;
            o.anchor = m_scale;
            Presentation::popover(holder, o);
            break;
        }
        case ExerciseMode::Interval:
            showIntervalGrid();
            break;
        case ExerciseMode::HarmonicSeries:
            m_lipSlurs->show(m_scale);
            break;
    }
}

// The table turns a grid position into an interval: the first item is 9, the fourth 12, and the
// last row runs from 1 to 4. The popover stays open after a choice, so several intervals can be
// tried in a row.
void ExerciseAssistantScreen::showIntervalGrid() {
    // Three rows of four, the largest intervals on top; Up, Down and Sustain stay usable beside it.
    static constexpr int kItemToInterval[] = {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
    auto* holder = new ViewController;
    holder->setTitle(tr("Interval"));
    auto* grid = new BeatToggleGrid(holder);
    grid->itemCornerRadius = 8;
    grid->minFontSize = 14;
    grid->maxFontSize = 28;
    grid->itemGap = 3;
    grid->setItems(12);
    grid->setSegments(3);
    for (int s = 0; s < 3; ++s)
        grid->setSegmentSize(4, s);
    grid->refreshGrid(true);
    // Compares each position with the interval in the config, so one item at most is lit, and none
    // if the interval lies outside 1 to 12. It is copied into the choose handler and run again
    // there, since a choice has to move the mark.
    auto show = [grid, this] {
        for (int i = 0; i < 12; ++i)
            grid->setSelected(kItemToInterval[i] == int(m_s.config.tone_transpose_interval), i);
    };
    for (int i = 0; i < 12; ++i)
        grid->setLabel(
            QString::fromStdString(QuilAudio::QuilUtility::getShortAbsoluteIntervalNameForInterval(kItemToInterval[i])),
            i);
    show();
    auto choose = [this, show](int item) {
        // Positions outside the twelve items are dropped before they can index the table.
        if (item < 0 || item >= 12) return;
        m_s.assistant.chooseInterval(kItemToInterval[item]);
        show();
    };
    // Using the holder as context ends both connections when the popover is destroyed. A press
    // picks an item, and dragging on picks each item that is reached.
    connect(grid, &BeatToggleGrid::itemPressed, holder, [choose](int item, int) { choose(item); });
    connect(grid, &BeatToggleGrid::itemMoved, holder, [choose](int, int to, int) { choose(to); });
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(grid);
    holder->setPreferredContentSize({kIntervalGridSide, kIntervalGridSide});
    PopoverOptions o;
    o.anchor = m_scale;
    o.passThrough = {m_up, m_down, m_sustain};
    Presentation::popover(holder, o);
}

void ExerciseAssistantScreen::showPatternMenu() {
    // The patterns and their options, each choice rebuilt at once; the list stays up, so that several options are
    // set in a row.
    using Flag = bool AutoScaleSettings::*;
    // Pointing to the member lets one piece of code show and toggle the four options. A further
    // option needs only a new line in the table, with a section from 1 to 3, as section 0 holds
    // the patterns.
    struct Option {
        const char* name;
        Flag flag;
        int section;
    };
    static const Option kOptions[] = {
        {QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "2x Root Length"), &AutoScaleSettings::double_len_tonic, 1},
        {QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Intervals Return to Root"), &AutoScaleSettings::return_to_root,
         2},
        {QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Ensure Last Note when Looping"), &AutoScaleSettings::ensure_last,
         2},
        {QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Galamian Turn"), &AutoScaleSettings::galamian_turnaround, 3}};
    // The position in this array is the pattern_id that gets stored, so the order can't change
    // without changing what saved exercises mean.
    static const char* const kPatterns[] = {QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Up"),
                                            QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Down"),
                                            QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Up/Down"),
                                            QT_TRANSLATE_NOOP("ExerciseAssistantScreen", "Down/Up")};
    auto* list = new ListView(ListView::Style::Grouped);
    list->setTitle(tr("Note pattern"));
    // Rebuilds the rows from the current settings. It captures by value, because the connection
    // below keeps a copy that runs long after this method has returned.
    const auto fill = [this, list] {
        const AutoScaleSettings& s = m_s.assistant.exercise().autoScale;
        QList<ListSection> sections(4);
        for (int i = 0; i < 4; ++i) {
            ListRow row{tr(kPatterns[i])};
            row.accessory = s.pattern_id == i ? Accessory::Check : Accessory::None;
            row.id = i;
            sections[0].rows.append(row);
        }
        for (int i = 0; i < int(std::size(kOptions)); ++i) {
            ListRow row{tr(kOptions[i].name)};
            row.accessory = s.*kOptions[i].flag ? Accessory::Check : Accessory::None;
            // Patterns use the ids 0 to 3 and options the negative ones, so a single number tells
            // which kind of row was chosen. Option 0 gets -1 and option 3 gets -4; the same
            // formula leads back, as -1 - (-4) is 3.
            row.id = -1 - i;
            sections[kOptions[i].section].rows.append(row);
        }
        list->setSections(std::move(sections));
    };
    fill();
    connect(list, &ListView::selected, this, [this, list, fill](ListIndex index) {
        // The id is taken out before the settings change, because fill() replaces the rows that
        // the index refers to.
        const int id = list->row(index).id.toInt();
        // A pattern replaces the one chosen before, while an option flips its own flag and leaves
        // the others as they are.
        m_s.assistant.editSettings(
            [id](AutoScaleSettings& x) {
                if (id >= 0)
                    x.pattern_id = id;
                else
                    x.*kOptions[-1 - id].flag = !(x.*kOptions[-1 - id].flag);
            },
            true);
        fill();
    });
    // As wide as its longest row needs (its title, the check mark and the margins), so that none is cut short.
    int width = kPatternListWidth;
    // Measured in the font size that the lists draw with; another size would make the computed
    // width wrong. A title of up to 184 pixels fits the minimum of 280 with its 96 extra, and one
    // of 250 widens the list to 346.
    const QFontMetrics metrics(Theme::font(FontRole::Body, kListTextSize));
    for (const ListSection& section : list->sections())
        for (const ListRow& row : section.rows)
            width = std::max(width, metrics.horizontalAdvance(row.title) + kPatternRowExtra);
    // Rounded up, because cutting off a fraction would leave the list slightly shorter than its
    // content.
    list->setPreferredContentSize({width, int(std::ceil(list->contentHeight()))});
    PopoverOptions o;
    o.anchor = m_pattern;
    Presentation::popover(list, o);
}

// The rows run by size, not by value: the fourth (-1) stands before the fifth (-2). The half
// octave, 0, can be set with the stepper but has no row, so nothing is checked then.
void ExerciseAssistantScreen::showOctavesMenu() {
    ExerciseAssistant& a = m_s.assistant;
    const int current = a.exercise().autoScale.octaves;
    auto* menu = new DropdownMenu;
    const std::pair<int, QString> rows[] = {
        {-12, tr("Tonic Note Only")}, {-1, tr("To P4 Interval")}, {-2, tr("To P5 Interval")}, {1, tr("1 Octave")},
        {2, tr("2 Octaves")},         {3, tr("3 Octaves")},       {4, tr("4 Octaves")},       {5, tr("5 Octaves")},
        {6, tr("6 Octaves")},         {7, tr("7 Octaves")}};
    // The value is copied into the handler under a name of its own, as the handler runs after the
    // loop and its table are gone.
    for (const auto& [value, text] : rows)
        menu->addItem({text, [&a, v = value] { a.setOctaves(v); }, Icon::None, {}, current == value});
    popupMenu(menu, m_octaveButton);
}

void ExerciseAssistantScreen::showPresets() {
    if (!m_s.makePresets) return;
    // The groups store what the assistant plays: the exercise as the settings build it now.
    m_s.assistant.commit(false);
    // The presets' callback may outlive this screen, so it goes through a guarded pointer, as with
    // the scale list.
    QPointer<ExerciseAssistantScreen> self(this);
    ViewController* groups = m_s.makePresets([self] {
        if (self) self->updateState();
    });
    // The factory may return nothing; in that case no popover opens, though the exercise has
    // already been committed.
    if (!groups) return;
    PopoverOptions o;
    o.anchor = m_presets;
    // Start, count-in and loop stay usable while the popover is open, so a stored exercise can be
    // tried without closing it.
    o.passThrough = {m_start, m_countIn, m_loop};
    Presentation::popover(groups, o);
}

void ExerciseAssistantScreen::showExerciseOptions() {
    // The transposition on every repeat and the drones; a scale exercise also shifts its start degree.
    ExerciseTransposeOptions::Layout layout;
    layout.withExercise = true;
    // Read once as the options are made, so the popover keeps the layout that suits the setting at
    // the time it was opened.
    layout.scaleMode = m_s.config.tone_transpose_with_scale;
    layout.withImmediate = false;
    auto* options = new ExerciseTransposeOptions(m_s.assistant.editing(), m_s.config, layout);
    m_options.present(options,
                      {m_transpose, {}, OptionPopover::Done::Right, PopoverArrow::Any, {}, [this] { updateState(); }});
}

void ExerciseAssistantScreen::showScore() {
    // The button is disabled without this service, but the pointer is tested here too, so that
    // other callers need no check.
    if (!m_s.screens) return;
    ExerciseAssistant& a = m_s.assistant;
    // Has to come before the exercise is read, so that the score shows the notes the current
    // settings give and not an earlier build.
    a.commit(false);
    const DroneSequencePreset& d = a.exercise();
    ExerciseScoreRequest request;
    request.title = QString::fromStdString(d.displayName());
    request.durationScale = exerciseDurationScale(d);
    request.repeats = d.sequence.repeatCycle();
    ViewController* score = m_s.screens->makeExerciseScore(d, request);
    // Without a score there is nothing to wrap in a navigation, and the assistant simply stays as
    // it is.
    if (!score) return;
    // In a navigation of its own, for the bar that holds its close and export buttons and its toolbar.
    Presentation::fullScreen(new NavigationController(score), window());
}

}  // namespace ov::ui
