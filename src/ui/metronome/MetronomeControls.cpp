/*
 * Builds the widgets of the metronome page as children of one parent and gives them their starting
 * text, colours, ranges and visibility. The steps fill one struct of plain pointers, passed along
 * by reference and handed back by value; positions come later from the layouts. The order of the
 * steps matters twice: the switch row lists buttons that the meter step has made, and a widget
 * made later stands above its earlier siblings. The layouts also read the "label", "shortLabel",
 * "optional" and "wanted" properties set here.
 */
#include "ui/metronome/MetronomeControls.h"

#include "model/MeterSubdivInfo.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Card.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/BasicSubdivisions.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/RhythmIcon.h"
#include "ui/metronome/TapRing.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/TempoSliderView.h"
#include "ui/metronome/TempoWheelView.h"

#include <QCoreApplication>

namespace ov::ui {

using namespace metronomelook;

namespace {

// Looks texts up in the page's translation context, though this is a free function. A text not
// found under that exact context name comes back untranslated.
QString tr(const char* text) { return QCoreApplication::translate("ov::ui::MetronomePage", text); }

// The text is stored a second time as "label" because the layouts blank the visible text where
// room is short and restore it from there. They keep the words of a button without an icon, so a
// button given neither text nor icon here stays blank until something sets one.
QuilButton* makeButton(QWidget* parent, const QString& text, const QString& tip, Icon icon = Icon::None) {
    auto* b = new QuilButton(text, parent);
    b->setProperty("label", text);
    b->cornerRadius = 6;
    b->borderColor = kControlBorder;
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    if (icon != Icon::None) b->setIcon(makeIcon(icon, colors::kText));
    // Reached with the Tab key, but a click leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

FitLabel* makeLabel(QWidget* parent, const QString& text, const QColor& colour, FontRole font) {
    auto* l = new FitLabel(text, parent);
    l->setColor(colour);
    l->setFont(Theme::font(font));
    return l;
}

void makeTopLine(MetronomeControls& c, QWidget* page, bool basic) {
    // The button names the variant it leads to, not the one on show: the basic page reads
    // "Advanced".
    c.mode = makeButton(page, basic ? tr("Advanced") : tr("Basic"),
                        basic ? tr("Switch to the advanced metronome") : tr("Switch to the basic metronome"));
    c.mode->setProperty("shortLabel", basic ? tr("Adv.") : tr("Basic"));
    c.barLabel = makeLabel(page, QString(), colors::kText, FontRole::Title);
    c.barLabel->setSizingText(QStringLiteral("#00-00 M:000"));
    c.elapsedLabel = makeLabel(page, QString(), colors::kCaption, FontRole::Body);
    c.elapsedLabel->setSizingText(QStringLiteral("00m 00s / 00m 00s"));
    c.elapsedLabel->setToolTip(tr("Time in this item / time since the start"));
    c.elapsedLabel->setAccessibleName(c.elapsedLabel->toolTip());
    c.presetLabel = makeLabel(page, QString(), colors::kCaption, FontRole::Caption);
    c.timer = makeButton(page, QString(), tr("Practice timer"), Icon::Timer);
}

void makeGrids(MetronomeControls& c, QWidget* page) {
    c.displaySlot = new Card(page);  // the animated display goes in
    c.displaySlot->setAccessibleName(tr("Beat display"));
    c.grid = new BeatToggleGrid(page);
    c.polyGrid = new BeatToggleGrid(page);
    for (BeatToggleGrid* g : {c.grid, c.polyGrid}) {
        g->setPressImmediate(true);
        g->setItems(64);
        // Zero segments still count as one row for the main grid in the layouts, which take max(1,
        // segments()) unless the display holds its own grid.
        g->setSegments(0);
        g->refreshGrid(true);
    }
    c.grid->setAccessibleName(tr("Beats of the bar"));
    c.polyGrid->setAccessibleName(tr("Beats of the polyrhythm"));
}

// Runs for the normal page only, so the pointers set here stay null on the basic one. It has to
// come before makeSwitchRow, which puts eighth and gridToggle into the row.
void makeMeterChoosers(MetronomeControls& c, QWidget* page) {
    c.meterButton = makeButton(page, QString(), tr("Meter"), Icon::DropDown);
    c.meterButton->setFont(Theme::font(FontRole::Title, 20));
    c.subdivButton = makeButton(page, QString(), tr("Subdivision"));
    c.subdivButton->setIconSize({72, 36});
    c.meterSelect = makeButton(page, tr("x/y"), tr("Any meter by its numbers"));
    c.poly = makeButton(page, QString(), tr("Polyrhythm"));
    c.poly->setIconSize({56, 36});
    c.poly->selectedBackgroundColor = kSelectedControl;
    c.eighth =
        makeButton(page, QStringLiteral("\u266A=\u266A"), tr("A note keeps its length when the beat unit changes"));
    c.eighth->selectedBackgroundColor = kVisBeatColor;
    c.gridToggle = makeButton(page, tr("Grid"), tr("Show or hide the beat grid"), Icon::Grid);
    c.gridToggle->selectedBackgroundColor = kSelectedControl;
    // In a row that must stay on one line, fitRow may drop and hide this button; it also shows it
    // again once there is room.
    c.gridToggle->setProperty("optional", true);
}

// The buttons are appended in the order of kBasicSubdivisions, so an index into subdivButtons is
// also an index into that table.
void makeSubdivisionButtons(MetronomeControls& c, QWidget* page, const MeterSubdivInfo& info) {
    for (const BasicSubdivision& s : kBasicSubdivisions) {
        // The name goes into the tooltip and the accessible name only, as the button shows just a
        // picture. Text and picture are asked for with the same code and the same 203; change them
        // together, or the two may describe different rhythms.
        const QString name = QString::fromStdString(info.textForSubdiv(s.code, 203));
        auto* b = makeButton(page, QString(), name);
        b->setIcon(rhythmIcon(subdivPicture(info, s.code, 203), kPictureInk));
        b->setIconSize({56, 36});
        b->selectedBackgroundColor = kSelectedControl;
        c.subdivButtons.append(b);
    }
}

void makeTempoControls(MetronomeControls& c, QWidget* page) {
    c.minus = makeButton(page, QString(), tr("Slower"), Icon::Remove);
    c.plus = makeButton(page, QString(), tr("Faster"), Icon::Add);
    for (QuilButton* b : {c.minus, c.plus}) {
        b->cornerRadius = 32;
        b->setIconSize({32, 32});
        // Holding these opens the wheel or the slider, so a held button must not send a stream of
        // clicks as well.
        b->setAutoRepeat(false);
    }
    c.tempoField = new NumberField(page);
    // These limits are the field's own; kMinTempo and kMaxTempo, which bound the wheel, are not
    // applied here.
    c.tempoField->setRange(0.0, 1e6);
    c.tempoField->setDecimals(2);
    c.tempoField->setAllowNegative(false);
    c.tempoField->setAlignment(Qt::AlignCenter);
    c.tempoField->setFrame(false);
    c.tempoField->setAccessibleName(tr("Tempo"));
    c.tempoField->setToolTip(tr("Tempo in beats a minute"));
    // Made after the tempo field and so above it: the low, short and stacked layouts lay this
    // button over the field's left end.
    c.masterTempo = makeButton(page, QString(), tr("Tempo adjustment of the presets"));
    c.masterTempo->normalBackgroundColor = kMasterTempoBackground;
    c.masterTempo->setFont(Theme::font(FontRole::Caption));
    c.masterTempo->hide();
    c.bpmLabel = makeLabel(page, tr("bpm"), colors::kCaption, FontRole::Caption);

    c.tap = makeButton(page, tr("TAP"), tr("Tap tempo (right click: options)"));
    c.tap->setFont(Theme::font(FontRole::Title, 22, QFont::DemiBold));
    c.tap->highlightedBackgroundColor = kStartSelected;
    c.tapStatus = makeLabel(page, tr("LOCKED"), colors::kText, FontRole::Title);
    c.tapDeviation = makeLabel(page, QString(), colors::kText, FontRole::Title);
    c.tapPercent = makeLabel(page, QString(), colors::kText, FontRole::Title);
    // What the readout's terse figures mean, for whoever points at them.
    c.tapStatus->setToolTip(tr("Taps measure your steadiness but leave the tempo as it is"));
    c.tapDeviation->setToolTip(tr("Your taps against the tempo, in beats a minute (== when on it)"));
    c.tapPercent->setToolTip(tr("Your taps against the tempo, in percent"));
    // The tooltips must be set before this loop, which copies them as accessible names. The
    // explicit hide() matters too, since child widgets otherwise appear together with their
    // parent.
    for (FitLabel* l : {c.tapStatus, c.tapDeviation, c.tapPercent}) {
        l->setAccessibleName(l->toolTip());
        l->hide();
    }
    c.tapRing = new TapRing(page);
    c.tapRing->hide();

    c.start = makeButton(page, tr("Start"), tr("Start or stop the metronome"), Icon::Play);
    c.start->selectedBackgroundColor = c.start->highlightedBackgroundColor = kStartSelected;
    c.start->setFont(Theme::font(FontRole::Title, 22, QFont::DemiBold));
    c.start->setIconSize({28, 28});
}

/// Made last, so that they stand over the rest when they show.
void makeTempoPopups(MetronomeControls& c, QWidget* page) {
    c.tempoChoice = new SegmentedControl({tr("Buttons"), tr("Wheel"), tr("Slider")}, page);
    c.tempoChoice->setAccessibleName(tr("How plus and minus change the tempo"));
    // Starts transparent, while the wheel and the slider below start hidden. The layouts place
    // this bar but give those two no geometry.
    setOpacity(c.tempoChoice, 0.0);
    c.wheel = new TempoWheelView(page);
    c.wheel->minValue = kMinTempo;
    c.wheel->maxValue = kMaxTempo;
    c.slider = new TempoSliderView(page);
    c.slider->minValue = kMinTempo;
    // The slider shares the wheel's lower limit but has an upper limit of its own.
    c.slider->maxValue = kSliderMaxTempo;
    c.slider->setShowText(true);
    c.slider->showTextBounds = false;
    c.wheel->hide();
    c.slider->hide();
}

void makeVolume(MetronomeControls& c, QWidget* page) {
    auto* v = c.volume = new PinchBar(page);
    v->setLabel(tr("volume"));
    v->setUnits(tr("dB"));
    v->setActivateButtonTitle(tr("volume"));
    // The range runs from -24 to +6 dB, so the default of 0 lies well above its middle, which is
    // -9.
    v->setMinimumValue(-24);
    v->setMaximumValue(6);
    v->setDefaultValue(0);
    v->magneticDefault = true;
    v->setDbScale(true, 6);
    v->accelerateMode = true;
    v->setIntegerSnap(true);
    v->lineMode = true;
    v->alwaysShrink = true;
    v->pinchEnabled = false;
    v->setSpan(0.05f);
    v->setShowSlider(true);  // the level stands in the bar before it is touched
    v->setAccessibleName(tr("Metronome volume"));
}

void makeSwitchRow(MetronomeControls& c, QWidget* page, bool basic) {
    c.countIn = makeButton(page, tr("Count-in"), tr("Count in before the start (right click: options)"), Icon::CountIn);
    c.countIn->selectedBackgroundColor = kCountInOn;
    c.accent = makeButton(page, tr("Accent"), tr("Accents sound"), Icon::Accent);
    c.accent->selectedBackgroundColor = kAccentOn;
    c.flash = makeButton(page, tr("Flash"), tr("Visual flash"), Icon::Visibility);
    c.sound = makeButton(page, tr("Sound"), tr("Click sounds"), Icon::MusicNote);
    c.assistant = makeButton(page, tr("Assistant"), tr("Practice assistant"), Icon::Tune);
    c.assistant->selectedBackgroundColor = kAssistantOn;
    c.options = makeButton(page, QString(), tr("Metronome options"), Icon::Settings);
    c.overlay = makeButton(page, QString(), tr("Document overlay"), Icon::Layers);
    c.overlay->setProperty("optional", true);
    // Three states count in fitRow: without this property a button is in the row, with true it is
    // in and shown, with false it is left out and hidden. Changing it takes effect at the next
    // layout.
    c.overlay->setProperty("wanted", false);  // the page asks for it when the settings do
    c.overlay->hide();
    // The order here is the order on screen. fitRow drops optional buttons from the end, so
    // overlay gives way before gridToggle. Of these nine, eight remain while overlay is unwanted,
    // which is the most for which the tall layout keeps words beside the icons in a single row.
    c.rowButtons = {c.countIn, c.accent, c.eighth, c.gridToggle, c.flash, c.sound, c.assistant, c.options, c.overlay};
    if (basic) {
        // The list is replaced because eighth and gridToggle are null on the basic page and the
        // layouts use the entries without a null check. Accent and flash do exist there, but
        // outside the row nothing places them, so they are hidden.
        c.rowButtons = {c.countIn, c.sound, c.assistant, c.options, c.overlay};
        c.accent->hide();
        c.flash->hide();
    }
}

}  // namespace

// The widgets belong to `page` through Qt's parent link; the struct owns nothing, copies of it
// point at the same widgets, and its pointers dangle once the page is destroyed. presetStrip is
// still null on return.
MetronomeControls makeMetronomeControls(QWidget* page, bool basic, const MeterSubdivInfo& info) {
    MetronomeControls c;
    makeTopLine(c, page, basic);
    makeGrids(c, page);
    // Just one of the two sets is made. The layouts choose by their own `basic` fact, which has to
    // agree with this one, or they would use null meter buttons.
    if (basic)
        makeSubdivisionButtons(c, page, info);
    else
        makeMeterChoosers(c, page);
    makeTempoControls(c, page);
    makeVolume(c, page);
    makeSwitchRow(c, page, basic);
    makeTempoPopups(c, page);
    return c;
}

}  // namespace ov::ui
