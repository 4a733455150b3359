/*
 * Builds the form for one group's count-in and sends its changes to the group document by the
 * group's index. Two pad grids show bit masks of the count-in: one for the counted voice, one for
 * the clicks. configureGrid lays a grid out from the group, togglePad steps one pad, and a long
 * press on a voice pad opens a list whose choice chooseVoiceElement stores. What alters the number
 * of pads rebuilds the form, which makes new grids.
 */
#include "ui/metronome/screens/CountInEditor.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/CountSoundChooser.h"
#include "ui/metronome/screens/TransportItem.h"

#include <cmath>

namespace ov::ui {

namespace {
constexpr int kPadRowHeight = 52;
constexpr double kLevelMin = -90, kLevelMax = 12;  // dB; −90 is silence
constexpr int kElementWidth = 180, kElementMaxHeight = 400;
// Cue words are numbered from 0, so 13 of them cover 0 to 12.
constexpr int kNumberWords = 20, kCueWords = 13;
// Lies outside the values a pad can store (0, 1 to 20, and 500 upwards), so it can share the
// list's ids with them.
constexpr int kResetAll = -1;

// Wraps at 64 exactly as stepPad does, so that the bit drawn is the bit stepped.
std::uint64_t bitOf(int pad) { return std::uint64_t{1} << (unsigned(pad) % 64u); }
}  // namespace

CountInEditor::CountInEditor(const MetronomeContext& context, int groupIndex, QWidget* parent)
    : FormScreen(parent), m_context(context), m_groupIndex(groupIndex) {
    setTitle(tr("Count-In"));
    setRebuildOnAppear(true);
}

void CountInEditor::viewWillAppear() {
    FormScreen::viewWillAppear();
    showMetronomeTransport(*this, m_context.controller);
}

// Fetched by index at each call; the bindings hold `this` and not a group, so they read the
// current values.
const MetronomePresetGroup& CountInEditor::group() const { return m_context.groups.group(m_groupIndex); }

// Stores the change but does not touch the form. A caller whose change alters rows, titles or pads
// has to rebuild or refresh it afterwards.
void CountInEditor::edit(const std::function<void(MetronomePresetGroup&)>& change) {
    m_context.groups.editGroup(m_groupIndex, GroupEditKind::CountIn, change);
}

void CountInEditor::build(Form& form) {
    const MetroCountIn& c = group().countIn;
    const bool eighths = c.unit == CountUnit::Eighths;

    auto& when = form.section();
    when.toggle(tr("Count-In"),
                Binding<bool>([this] { return group().do_countin; },
                              [this](bool on) { edit([on](MetronomePresetGroup& g) { g.do_countin = on; }); }));
    // Uses countInMenuRow, whose -1 lets the menu show "None" for a type it does not hold.
    // countInRowForType would show such a type as Start.
    when.menu(
            tr("Plays"), countInTypeTexts(),
            Binding<int>([this] { return countInMenuRow(group().countin_type); }, [this](int row) { chooseType(row); }),
            {.tooltip = tr("When the count-in plays"), .unchosenText = countInTypeText(CountInType::None)})
        .enabledWhen([this] { return group().do_countin; });
    // The segments must stand in the numeric order of CountUnit, as both directions are casts. The
    // rebuild is needed because the unit sets the length's maximum, the number of pads and the
    // titles of the grid sections.
    when.segments(
        tr("Count In"), {tr("Bars"), tr("Beats"), tr("Eighths")},
        Binding<int>([this] { return int(group().countIn.unit); },
                     [this](int unit) {
                         edit([unit](MetronomePresetGroup& g) { g.countIn.unit = CountUnit(std::clamp(unit, 0, 2)); });
                         m_form->rebuild();
                     }));
    // The text ignores the number passed in and reads the group, so that it carries the unit, as
    // in "8 eighths".
    when.stepper(tr("Length"),
                 Binding<int>([this] { return countInLength(group().countIn); },
                              [this](int n) {
                                  edit([n](MetronomePresetGroup& g) { setCountInLength(g.countIn, n); });
                                  // In bars the grids show one bar of the meter whatever the
                                  // length, so they can stay. In beats or eighths the length is
                                  // the number of pads, and the grids must be made anew.
                                  if (group().countIn.unit != CountUnit::Bars) m_form->rebuild();
                              }),
                 StepperSpec{1, eighths ? 128 : 64, 1, [this](int) { return countInLengthText(group().countIn); }});
    when.toggle(
        tr("Optional Beat") + QStringLiteral("  = \u2669"),
        Binding<bool>([this] { return group().countIn.force_beat_quarter; },
                      [this](bool on) { edit([on](MetronomePresetGroup& g) { g.countIn.force_beat_quarter = on; }); }));

    auto& voice = form.section(tr("Voice"));
    voice.push(
        tr("Counting Voice"), [this] { return new CountSoundChooser(m_context, m_groupIndex); },
        [this] { return tr(group().countIn.sampleset_name.c_str()); });
    // Whole decibels are used both ways: a stored 2.6 shows as 3, and the slider writes rounded
    // levels only.
    voice.slider(tr("Volume"),
                 Binding<double>([this] { return double(std::lround(group().metro_countin_level)); },
                                 [this](double v) {
                                     const float level = float(std::lround(v));
                                     edit([level](MetronomePresetGroup& g) { g.metro_countin_level = level; });
                                 }),
                 SliderSpec{kLevelMin, kLevelMax, 1, [](double v) { return tr("%1 dB").arg(std::lround(v)); }});
    voice.button(tr("Volume to 0 dB"), [this] {
        edit([](MetronomePresetGroup& g) { g.metro_countin_level = 0.0f; });
        // The level changed without the slider's doing, so the form has to read it again; the
        // button's own visibility depends on it too.
        m_form->refresh();
    });
    // Tests the rounded level, as the slider shows it: at 0.4 the slider already reads 0 dB and
    // the button is hidden.
    voice.visibleWhen([this] { return std::lround(group().metro_countin_level) != 0; });
    voice.toggle(
        tr("Allow Subdivision sounds"),
        Binding<bool>([this] { return group().countIn.use_subdiv; },
                      [this](bool on) { edit([on](MetronomePresetGroup& g) { g.countIn.use_subdiv = on; }); }));
    voice.toggle(
        tr("Use Bar Counts"),
        Binding<bool>([this] { return group().countIn.use_barcount; },
                      [this](bool on) { edit([on](MetronomePresetGroup& g) { g.countIn.use_barcount = on; }); }));

    // Each build makes a new pair and points the members at it, so the handlers below must capture
    // their own grid rather than read a member later.
    m_voiceGrid = new BeatToggleGrid;
    // A long press on a voice pad opens the word list, so it must not begin a drag here. The beat
    // grid has no such list and keeps its defaults.
    m_voiceGrid->setLongPressToDrag(false);
    m_voiceGrid->setPressImmediate(false);
    m_voiceGrid->setAccessibleName(tr("Counted beats"));
    m_beatGrid = new BeatToggleGrid;
    m_beatGrid->setAccessibleName(tr("Clicking beats"));
    for (BeatToggleGrid* grid : {m_voiceGrid, m_beatGrid}) {
        configureGrid(grid, grid == m_voiceGrid);
        connect(grid, &BeatToggleGrid::itemPressed, this, [this, grid](int pad, int) { togglePad(grid, pad); });
        // A drag steps the pad it arrives at; the pad it came from was handled by its own event.
        connect(grid, &BeatToggleGrid::itemMoved, this, [this, grid](int, int to, int) { togglePad(grid, to); });
    }
    connect(m_voiceGrid, &BeatToggleGrid::itemLongPressed, this, [this](int pad) { showVoiceElements(pad); });
    form.section(eighths ? tr("Voice Count 8ths") : tr("Voice Count Beats"))
        .widget(m_voiceGrid)
        .footer(tr("Long press to change spoken number or word"));
    form.section(eighths ? tr("Metronome 8ths") : tr("Metronome Beats")).widget(m_beatGrid);
}

// Brings a grid in line with the group: pad count, rows, states and, for the voice grid, labels.
// It can be run again on a grid already in use, as chooseVoiceElement does.
void CountInEditor::configureGrid(BeatToggleGrid* grid, bool voice) {
    const MetronomePresetGroup& g = group();
    const MetroCountIn& c = g.countIn;
    const int n = countInPadCount(c, m_context.metronome.requestedBeatsPerBar());
    const QList<int> rows = countInPadRows(n);
    // The old rows are cleared before the pad count changes and the new ones are sized after it.
    // The sizes from countInPadRows add up to n, so each pad has a row.
    grid->setSegments(0);
    grid->setItems(n);
    grid->setSegments(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        grid->setSegmentSize(rows[r], r);
    grid->refreshGrid(true);
    // Height follows the rows: 7 pads make two rows, hence 104.
    grid->setMinimumHeight(int(rows.size()) * kPadRowHeight);
    for (int i = 0; i < n; ++i) {
        const std::uint64_t bit = bitOf(i);
        if (voice) {
            grid->setSelected(c.voicemask64 & bit, i);
            grid->setAccented(c.voiceaccentmask & bit, i);
            grid->setLabel(countInVoiceLabel(g.countIn.VoiceElements, i), i);
        } else {
            grid->setSelected(c.beatmask64 & bit, i);
            grid->setAccented(c.accentmask & bit, i);
        }
    }
}

void CountInEditor::togglePad(BeatToggleGrid* grid, int pad) {
    // The bit functions wrap, so a stray number would step some other pad: -1 would change the bit
    // of pad 63.
    if (pad < 0 || pad >= grid->items()) return;
    const bool voice = grid == m_voiceGrid;
    edit([voice, pad](MetronomePresetGroup& g) {
        MetroCountIn& c = g.countIn;
        stepPad(voice ? c.voicemask64 : c.beatmask64, voice ? c.voiceaccentmask : c.accentmask, pad);
    });
    // Read back after the edit, so the pad shows what was stored. One step changes one pad, and
    // the rest of the grid needs no new layout.
    const MetroCountIn& c = group().countIn;
    grid->setSelected((voice ? c.voicemask64 : c.beatmask64) & bitOf(pad), pad);
    grid->setAccented((voice ? c.voiceaccentmask : c.accentmask) & bitOf(pad), pad);
}

// Reset All ignores the pad and gives the list n zeros, one for each pad shown. Other choices are
// stored only if the list already reaches the pad, which showVoiceElements sees to before it
// opens.
void CountInEditor::chooseVoiceElement(int pad, int element) {
    const int n = countInPadCount(group().countIn, m_context.metronome.requestedBeatsPerBar());
    edit([n, pad, element](MetronomePresetGroup& g) {
        std::vector<std::int32_t>& words = g.countIn.VoiceElements;
        if (element == kResetAll)
            words.assign(std::size_t(n), 0);
        else if (pad >= 0 && pad < int(words.size()))
            words[std::size_t(pad)] = element;
    });
    // The whole grid is set again because Reset All can change the label of more than the pressed
    // pad.
    if (m_voiceGrid) configureGrid(m_voiceGrid, true);
}

void CountInEditor::showVoiceElements(int pad) {
    // The list gets a word for every pad, so that a choice for any of them is kept.
    const int n = countInPadCount(group().countIn, m_context.metronome.requestedBeatsPerBar());
    // Only ever lengthens the list: 4 words for 7 pads gain three zeros, while words beyond the
    // present pads are kept for a longer count.
    if (int(group().countIn.VoiceElements.size()) < n)
        edit([n](MetronomePresetGroup& g) { g.countIn.VoiceElements.resize(std::size_t(n), 0); });
    // Taken after the resize above, which may move the vector's storage.
    const std::vector<std::int32_t>& words = group().countIn.VoiceElements;
    const int current = pad >= 0 && pad < int(words.size()) ? words[std::size_t(pad)] : 0;

    auto* list = new ListView(ListView::Style::Grouped);
    // Reset All, Default, the numbers, the cue words: four sections.
    QList<ListSection> sections(4);
    // The row in force gets the check mark. Reset All is an action and not a value, so it is left
    // out.
    auto add = [&](int section, const QString& text, int id) {
        sections[section].rows.append(
            {.title = text,
             .accessory = id == current && id != kResetAll ? Accessory::Check : Accessory::None,
             .id = id});
    };
    add(0, tr("Reset All"), kResetAll);
    add(1, tr("Default"), 0);
    // The row ids are the very values stored for a pad: 7 for the number 7, 500 for the first cue
    // word. The choice is saved without conversion and countInVoiceLabel reads it back.
    for (int i = 1; i <= kNumberWords; ++i)
        add(2, QString::number(i), i);
    for (int k = 0; k < kCueWords; ++k)
        add(3, cueWordTitle(k), 500 + k);
    list->setSections(sections);
    list->setDismissOnSelect(true);
    // Rounded up, so that a fraction of a pixel does not cut the last row; beyond the maximum
    // height the list scrolls.
    list->setPreferredContentSize(
        QSize(kElementWidth, std::min(kElementMaxHeight, int(std::ceil(list->contentHeight())))));
    connect(list, &ListView::selected, this,
            [this, pad, list](ListIndex index) { chooseVoiceElement(pad, list->row(index).id.toInt()); });
    PopoverOptions options;
    options.anchor = m_voiceGrid;
    options.anchorRect = m_voiceGrid->itemRect(pad);
    options.arrows = PopoverArrow::UpOrDown;
    Presentation::popover(list, options);
    // With 35 rows in the list, the checked one may lie below the part in view.
    list->scrollToFirstChosen();
}

// Works from the menu row, so a row outside the menu stores Start.
void CountInEditor::chooseType(int row) {
    edit([row](MetronomePresetGroup& g) { g.countin_type = countInTypeForRow(row); });
    if (m_form) m_form->rebuild();
}

}  // namespace ov::ui
