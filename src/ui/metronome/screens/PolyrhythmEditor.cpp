/*
 * Builds the polyrhythm screen as a form whose rows are made from the current settings, so most
 * edits write a setting and then rebuild the form. Pads and the mix slider are the exceptions and
 * change in place. Edits reach the config directly or through the controller and the set lists'
 * document, and the slider previews through the mix adjusters until it is released. While the
 * metronome runs with a meter polyrhythm, a timer reads the heard position and lights the pads
 * through polyPadsAt.
 */
#include "ui/metronome/screens/PolyrhythmEditor.h"

#include "app/AppEnvironment.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/voices/MixAdjusters.h"
#include "base/Clock.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/BeatPosition.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/RhythmIcon.h"
#include "ui/metronome/displays/PolyrhythmGrids.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/MetronomeSoundChooser.h"
#include "ui/metronome/screens/PolyrhythmEditing.h"
#include "ui/metronome/screens/TransportItem.h"

#include <QGridLayout>
#include <QPointer>

#include <cmath>

namespace ov::ui {

namespace {
constexpr double kGridTick = 0.05;  // seconds between lit-pad updates while playing
constexpr int kPadRowHeight = 48;
constexpr double kFlashFraction = 0.3;  // a one-beat bar's pad goes dark this far into the beat
constexpr int kWidth = 360, kMinHeight = 240, kMaxHeight = 760;
const QSize kRhythmPicture(72, 36);
const QColor kRhythmInk = colors::grey(0.85);
constexpr double kUnitTolerance = 0.00001;
constexpr int kPolySlot = 1;

std::uint64_t bitOf(int pad) { return std::uint64_t{1} << (unsigned(pad) % 64u); }
}  // namespace

PolyrhythmEditor::PolyrhythmEditor(const MetronomeContext& context, MixAdjusters& mix, QWidget* parent)
    : FormScreen(parent), m_context(context), m_mix(mix), m_config(context.config) {
    setTitle(tr("Polyrhythm"));
    // mixRow reads the click sound names when it builds, so coming back from the sound chooser
    // needs a fresh build to show a new choice.
    setRebuildOnAppear(true);
}

void PolyrhythmEditor::viewWillAppear() {
    FormScreen::viewWillAppear();
    // updateTimer goes along as the callback so that the pad timer can follow the metronome as it
    // starts and stops; the direct call after it covers a metronome that is already running when
    // the screen appears.
    showMetronomeTransport(*this, m_context.controller, [this] { updateTimer(); });
    updateTimer();
}

void PolyrhythmEditor::viewWillDisappear() { m_gridTimer.reset(); }

// The timer is settled before the rebuild, so turning the polyrhythm off clears the lit pads on
// the grids still in place. Turning it on may start the timer before the grids are built, which
// updateGridState allows for by testing them.
void PolyrhythmEditor::changed() {
    updateTimer();
    if (m_form) m_form->rebuild();
}

namespace {
/// A menu row's drawing of a rhythm, through the one rhythm-picture routine; none for an empty rhythm.
DropdownMenu::Picture rhythmPicture(std::vector<RhythmGlyph> glyphs) {
    if (glyphs.empty()) return {};
    return [glyphs = std::move(glyphs)](QPainter& p, const QRectF& r) { paintGlyphs(p, r, glyphs, kRhythmInk); };
}
}  // namespace

// The button hands itself to open as the anchor the menu pops up from. It is made without a parent
// and left to the caller to place in a row.
QWidget* PolyrhythmEditor::menuButton(const QString& text, const QString& tooltip, std::function<void(QWidget*)> open) {
    auto* b = new Button(text);
    b->setIcon(Icon::DropDown);
    b->setToolTipAndName(tooltip);
    connect(b, &Button::clicked, this, [b, open = std::move(open)] { open(b); });
    return b;
}

void PolyrhythmEditor::build(Form& form) {
    const MeterSubdivInfo& info = m_context.meters;
    OVConfig& c = m_config;
    form.section(tr("Beat Unit"))
        .widget(menuButton(QString::fromStdString(info.textForBeat(c.metro_meter_code->code(), c.metro_beat_scale)),
                           tr("The note that counts as one beat"), [this](QWidget* b) { showBeatUnitMenu(b); }),
                tr("Beat"));
    buildMeterPolyrhythm(form);
    buildSubdivisionPolyrhythm(form);
    // The new rows show after this event, and only then does the form know its height.
    QMetaObject::invokeMethod(
        this,
        [this, f = QPointer<Form>(&form)] {
            // The form may have been deleted by the time this queued call runs, so the guarded
            // pointer is tested; passing this as the context drops the call if the screen itself
            // is gone. A form asking for 900 gets a height of 760, and one asking for 100 gets
            // 240.
            if (f) setPreferredContentSize(QSize(kWidth, std::clamp(f->sizeHint().height(), kMinHeight, kMaxHeight)));
        },
        Qt::QueuedConnection);
}

void PolyrhythmEditor::buildMeterPolyrhythm(Form& form) {
    auto& meter = form.section(tr("Meter Polyrhythm"));
    meter.toggle(tr("Meter Polyrhythm"), Binding<bool>([this] { return m_config.polybeat_enabled; },
                                                       [this](bool on) {
                                                           m_context.groups.setMeterPolyrhythm(on);
                                                           changed();
                                                       }));
    // The grids belong to the form being rebuilt, so the old pointers are dropped before the early
    // return; with the polyrhythm off they stay null, and updateTimer and updateGridState test for
    // that.
    m_mainGrid = m_polyGrid = nullptr;
    if (!m_config.polybeat_enabled) return;
    meter.segments(tr("Set B by"), {tr("Count"), tr("Meter")},
                   Binding<int>([this] { return m_config.polymeter_by_count ? 0 : 1; },
                                [this](int i) {
                                    m_config.polymeter_by_count.set(i == 0);
                                    changed();
                                }));
    if (m_config.polymeter_by_count)
        addBeatCountRows(meter);
    else
        addMeterRows(meter);
    meter.widget(mixRow(true));
    addBeatGrids(form);
}

void PolyrhythmEditor::addBeatCountRows(FormSection& meter) {
    // The limit of 64 matches the clamp in setMainBeatCount and setPolyBeatCount and the 64 bits
    // of the pad masks. Stepping A may turn a catalogue meter into a custom one; the value shown
    // is read back through mainBeatsPerBar either way.
    meter.stepper(tr("Beats (A)"),
                  Binding<int>([this] { return mainBeatsPerBar(m_config, m_context.session); },
                               [this](int n) {
                                   setMainBeatCount(m_config, m_context.session, n);
                                   changed();
                               }),
                  StepperSpec{1, 64, 1, {}});
    meter.stepper(tr("Beats (B)"),
                  Binding<int>([this] { return m_config.polybeats_per_bar; },
                               [this](int n) {
                                   setPolyBeatCount(m_config, n);
                                   changed();
                               }),
                  StepperSpec{1, 64, 1, {}});
}

void PolyrhythmEditor::addMeterRows(FormSection& meter) {
    const MeterSubdivInfo& info = m_context.meters;
    OVConfig& c = m_config;
    // A free meter has no name of its own: it shows as its beats over the note value.
    auto title = [&](Meter code, int top) {
        // B's code is the free one when setPolyBeatCount found no catalogue meter, so its title
        // can come from the beat count too. Both layers use the main note base: 13 beats over a
        // base of 8 show as 13/8.
        const std::string t = info.meterStringForCode(code);
        return !code.isFree() && !t.empty() ? QString::fromStdString(t)
                                            : QString("%1/%2").arg(top).arg(int(m_config.metro_notebase.get()));
    };
    meter.widget(menuButton(title(c.metro_meter_code, mainBeatsPerBar(c, m_context.session)), tr("Meter of layer A"),
                            [this](QWidget* b) { showMeterMenu(b, false); }),
                 tr("Meter (A)"));
    meter.widget(menuButton(title(c.polymetercode, c.polybeats_per_bar), tr("Meter of layer B"),
                            [this](QWidget* b) { showMeterMenu(b, true); }),
                 tr("Meter (B)"));
}

void PolyrhythmEditor::addBeatGrids(Form& form) {
    m_mainGrid = new BeatToggleGrid;
    m_mainGrid->setAccessibleName(tr("Beats of layer A"));
    m_polyGrid = new BeatToggleGrid;
    m_polyGrid->setAccessibleName(tr("Beats of layer B"));
    for (BeatToggleGrid* grid : {m_mainGrid, m_polyGrid}) {
        grid->setPressImmediate(false);
        // Which layer a grid belongs to is told by comparing it with m_polyGrid, here and in
        // togglePad, so both members must be set before this loop.
        configureGrid(grid, grid == m_polyGrid);
        connect(grid, &BeatToggleGrid::itemPressed, this, [this, grid](int pad, int) { togglePad(grid, pad); });
        connect(grid, &BeatToggleGrid::itemMoved, this, [this, grid](int, int to, int) { togglePad(grid, to); });
    }
    form.section(tr("%1 (A)").arg(tr("Beats"))).widget(m_mainGrid);
    form.section(tr("%1 (B)").arg(tr("Beats"))).widget(m_polyGrid);
}

void PolyrhythmEditor::buildSubdivisionPolyrhythm(Form& form) {
    const MeterSubdivInfo& info = m_context.meters;
    OVConfig& c = m_config;
    auto& subdiv = form.section(tr("Subdivision Polyrhythm"));
    subdiv.toggle(tr("Subdivision Polyrhythm"), Binding<bool>([this] { return m_config.polysubdiv_enabled; },
                                                              [this](bool on) {
                                                                  m_config.polysubdiv_enabled.set(on);
                                                                  if (!on) resetSubdivisionsForPolyrhythm(m_config);
                                                                  changed();
                                                              }));
    if (!c.polysubdiv_enabled) return;
    auto text = [&](Subdivision code) {
        return QString::fromStdString(info.textForSubdiv(code, m_config.metro_meter_code->code()));
    };
    subdiv.widget(menuButton(text(c.metro_subdiv_code), tr("Subdivision of layer A"),
                             [this](QWidget* b) { showSubdivisionMenu(b, false); }),
                  tr("Subdivision (A)"));
    subdiv.widget(menuButton(text(c.polysubdiv_code), tr("Subdivision of layer B"),
                             [this](QWidget* b) { showSubdivisionMenu(b, true); }),
                  tr("Subdivision (B)"));
    subdiv.widget(mixRow(false));
}

// One builder serves both polyrhythms: beats picks the beat layers' mode and mix, otherwise the
// subdivision layers'. Three mode buttons share the first row, the slider spans the second, and
// the click sounds of A and B take the third and fourth.
QWidget* PolyrhythmEditor::mixRow(bool beats) {
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    const PolyMixMode mode = beats ? m_config.polybeat_mix_mode : m_config.polysubdiv_mix_mode;
    const double mix = beats ? m_config.polybeat_mix : m_config.polysubdiv_mix;
    struct ModeButton {
        PolyMixButton which;
        const char* text;
        const char* tip;
        PolyMixMode lit;
    };
    const ModeButton buttons[] = {
        {PolyMixButton::Main, "A", "Layer A alone", PolyMixMode::MainOnly},
        {PolyMixButton::Poly, "B", "Layer B alone", PolyMixMode::PolyOnly},
        {PolyMixButton::Both, "A + B", "Both layers; again for an even mix", PolyMixMode::Blend},
    };
    int column = 0;
    for (const ModeButton& m : buttons) {
        auto* b = new Button(tr(m.text));
        b->setToolTipAndName(tr(m.tip));
        b->setCheckable(true);
        // The mark comes from the stored mode: a click flips the button's own check state, and the
        // rebuild in changed() makes the row again from the setting. Pressing A while A is alone
        // thus leaves A + B marked.
        b->setChecked(mode == m.lit);
        connect(b, &Button::clicked, this, [this, beats, which = m.which] {
            Setting<PolyMixMode>& stored = beats ? m_config.polybeat_mix_mode : m_config.polysubdiv_mix_mode;
            // This test has to come before the mode is stored, since polyMixModeAfter gives Blend
            // for this button whatever the mode was, and the first press would then even the mix
            // as well. Coming from A alone, one press returns to the kept mix, say 0.3, and a
            // second sets 0.5.
            if (which == PolyMixButton::Both && stored == PolyMixMode::Blend)
                (beats ? m_config.polybeat_mix : m_config.polysubdiv_mix).set(0.5f);  // a repeated press evens the mix
            stored.set(polyMixModeAfter(stored, which));
            changed();
        });
        grid->addWidget(b, 0, column++);
    }
    auto* slider = new Slider;
    slider->setRange(0.0, 1.0);
    // A solo shows 0 or 1 without touching the stored mix, and the slider is disabled then so that
    // a drag cannot overwrite the mix that Blend comes back to.
    slider->setValue(polyMixShown(mode, mix));
    slider->setEnabled(mode == PolyMixMode::Blend);
    slider->setAccessibleName(beats ? tr("Mix of the beat layers") : tr("Mix of the subdivision layers"));
    connect(slider, &Slider::moved, this, [this, beats](double v) {
        if (beats)
            m_mix.adjustPolyBeatMix(float(v));
        else
            m_mix.adjustPolySubdivMix(float(v));
    });
    connect(slider, &Slider::released, this, [this, beats, slider] {
        (beats ? m_config.polybeat_mix : m_config.polysubdiv_mix).set(float(slider->value()));
    });
    grid->addWidget(slider, 1, 0, 1, 3);
    const MetronomePresetGroup& g = m_context.groups.currentGroup();
    // The loop index serves both as the controller's click set slot and as the row offset, with A
    // at 0 and B at 1. A layer with random sounds has no single set to name, and an empty name
    // falls back to a general label.
    for (int layer = 0; layer < 2; ++layer) {
        const bool poly = layer == kPolySlot;
        const bool random = poly ? g.poly_random_sound : g.random_sound;
        const QString name = random ? tr("Random") : QString::fromStdString(m_context.controller.loadedClickSet(layer));
        auto* sound = new Button(QString("%1: %2").arg(poly ? "B" : "A", name.isEmpty() ? tr("Sound") : name));
        sound->setToolTipAndName(poly ? tr("Click sound of layer B") : tr("Click sound of layer A"));
        connect(sound, &Button::clicked, this, [this, poly] { openSoundChooser(poly); });
        grid->addWidget(sound, 2 + layer, 0, 1, 3);
    }
    return row;
}

void PolyrhythmEditor::configureGrid(BeatToggleGrid* grid, bool poly) {
    const int rows = fillLayerGrid(*grid, m_config, m_context.session, poly);
    grid->setMinimumHeight(rows * kPadRowHeight);
}

void PolyrhythmEditor::togglePad(BeatToggleGrid* grid, int pad) {
    // An index outside the grid must not reach bitOf, whose modulo would map it onto another pad:
    // 64 would become pad 0.
    if (pad < 0 || pad >= grid->items()) return;
    const bool poly = grid == m_polyGrid;
    Setting<std::uint64_t>& onSetting = poly ? m_config.polybeatmask : m_config.beatmask;
    Setting<std::uint64_t>& accentSetting = poly ? m_config.polyaccentmask : m_config.accentmask;
    std::uint64_t on = onSetting, accent = accentSetting;
    stepPad(on, accent, pad);
    {
        const SettingBatch batch;  // heard as one change
        onSetting.set(on);
        accentSetting.set(accent);
    }
    // The pad is updated in place from the new masks, so no form rebuild is needed and the grid
    // stays alive during a drag.
    grid->setSelected(on & bitOf(pad), pad);
    grid->setAccented(accent & bitOf(pad), pad);
}

void PolyrhythmEditor::showMeterMenu(QWidget* anchor, bool poly) {
    auto* menu = new DropdownMenu;
    const int noteBase = int(m_config.metro_notebase.get());
    const std::vector<std::string> titles = MeterSubdivInfo::meterStringsForNoteBase(noteBase);
    const std::vector<int> codes = MeterSubdivInfo::meterCodesForNoteBase(noteBase);
    const Meter current = poly ? m_config.polymetercode : m_config.metro_meter_code;
    for (std::size_t i = 0; i < titles.size() && i < codes.size(); ++i) {
        // The rows are the catalogue's own meters of the note base.
        const std::optional<Meter> meter = Meter::fromCode(codes[i]);
        if (!meter) continue;
        const Meter code = *meter;
        menu->addItem(
            QString::fromStdString(titles[i]),
            [this, poly, code] {
                if (poly) {
                    // B's beat count is stored beside its code, because the Beats (B) stepper
                    // reads the count and not the meter. A's meter goes through the controller,
                    // and mainBeatsPerBar works out its count from the code.
                    m_config.polybeats_per_bar.set(MeterSubdivInfo::getBeatsPerBarForMeterCode(code));
                    m_config.polymetercode.set(code);
                } else {
                    m_context.controller.setMeter(code);
                }
                changed();
            },
            code == current);
    }
    menu->popup(anchor);
}

void PolyrhythmEditor::showSubdivisionMenu(QWidget* anchor, bool poly) {
    const MeterSubdivInfo& info = m_context.meters;
    auto* menu = new DropdownMenu;
    const Subdivision current = poly ? m_config.polysubdiv_code : m_config.metro_subdiv_code;
    // The family's own code for one click a beat is listed as its plain beats.
    const int shown = MeterSubdivInfo::listedSubdivCode(
        current.code(), MeterSubdivInfo::getNoteBaseForMeterCode(m_config.metro_meter_code->code()));
    menu->setPictureSize(kRhythmPicture);
    // B's pictures are drawn in B's meter, A's in A's.
    const Meter pictureMeter = poly ? m_config.polymetercode : m_config.metro_meter_code;
    const Meter meter = m_config.metro_meter_code;
    // Both layers choose from the subdivisions of A's meter; B's own meter decides just how its
    // pictures look.
    for (int listed : info.subdivCodesForMeter(meter)) {
        // The rows are the catalogue's own subdivisions of the meter's family.
        const std::optional<Subdivision> subdivision = Subdivision::fromCode(listed);
        if (!subdivision) continue;
        const Subdivision code = *subdivision;
        DropdownMenu::Item item;
        item.text = QString::fromStdString(info.textForSubdiv(code, meter));
        item.picture = rhythmPicture(subdivPicture(info, code, pictureMeter));
        item.checked = code.code() == shown;
        item.handler = [this, poly, code] {
            if (poly) {
                m_config.polysubdiv_code.set(code);
            } else {
                m_context.controller.setSubdivision(code);
            }
            if (m_form) m_form->rebuild();
        };
        menu->addItem(std::move(item));
    }
    menu->popup(anchor);
}

void PolyrhythmEditor::showBeatUnitMenu(QWidget* anchor) {
    const MeterSubdivInfo& info = m_context.meters;
    auto* menu = new DropdownMenu;
    menu->setPictureSize(kRhythmPicture);
    for (double unit : info.beatUnitsForNotebase(int(m_config.metro_notebase.get()))) {
        DropdownMenu::Item item;
        item.text = QString::fromStdString(info.textForBeat(m_config.metro_meter_code->code(), unit));
        if (unit >= kUnitTolerance) item.picture = rhythmPicture(beatPicture(m_config.metro_meter_code->code(), unit));
        // Units are doubles, so the current one is found within a small tolerance; exact equality
        // could miss it after rounding.
        item.checked = std::abs(unit - m_config.metro_beat_scale) < kUnitTolerance;
        item.handler = [this, unit] {
            OVConfig& c = m_config;
            c.metro_beat_scale.set(unit);
            const Meter code = c.metro_meter_code;
            // The chosen unit is also remembered in a slot picked by the meter's code range: 300
            // to 500, 100 to 199, above 500, and the rest. Code 304 writes metro_8beat_scale,
            // while 250 and 0 fall through to metro_4beat_scale.
            Setting<double>& remembered = code >= 300 && code <= 500   ? c.metro_8beat_scale
                                          : code >= 100 && code <= 199 ? c.metro_2beat_scale
                                          : code > 500                 ? c.metro_16beat_scale
                                                                       : c.metro_4beat_scale;
            remembered.set(unit);
            if (m_form) m_form->rebuild();
        };
        menu->addItem(std::move(item));
    }
    menu->popup(anchor);
}

void PolyrhythmEditor::openSoundChooser(bool poly) {
    // Without a navigation controller there is nowhere to push the chooser, and the button does
    // nothing. The group index is left at its default, so the chooser edits the set list that is
    // playing.
    if (NavigationController* nav = navigation()) nav->push(new MetronomeSoundChooser(m_context, poly));
}

void PolyrhythmEditor::updateTimer() {
    const bool want = m_context.controller.isMetronomeRunning() && m_config.polybeat_enabled && isVisible();
    // Acts just when the wanted state differs from the timer's, so repeated calls neither restart
    // it nor clear the pads again.
    if (want && !m_gridTimer.active()) {
        m_gridTimer = uiScheduler().callEvery(kGridTick, [this] { updateGridState(); });
    } else if (!want && m_gridTimer.active()) {
        m_gridTimer.reset();
        for (BeatToggleGrid* grid : {m_mainGrid, m_polyGrid})
            if (grid)
                for (int i = 0; i < grid->items(); ++i)
                    grid->setActive(false, i);
        m_litMain = m_litPoly = -1;
    }
}

void PolyrhythmEditor::updateGridState() {
    if (!m_mainGrid || !m_polyGrid) return;
    const QuilAudio::Metronome& m = m_context.metronome;
    const QuilAudio::MetronomeDisplayState s = m.displayState();
    // The display state is a copy taken a moment earlier, so the metronome itself is asked as well
    // before the position is used.
    if (!s.running || !m.isRunning()) return;
    const double now = m_context.clock.now();
    const double position = QuilAudio::heardBeatPosition(s, now);
    const int nA = m_mainGrid->items(), nB = m_polyGrid->items();
    // The position is measured against the bar in the display state, not the one the grids show;
    // while the state has no B count, the grid's pad count stands in. Should the two differ, light
    // clamps the pad to its grid.
    const PolyPads pads =
        polyPadsAt(position, std::max(1, s.beatsPerBar), s.polyBeatsPerBar > 0 ? s.polyBeatsPerBar : nB,
                   isTripletGrouping(m_config.metro_subdiv_code));
    // A one-beat bar lights its pad at each beat and lets it go dark a little way in.
    const double into = position - std::floor(position);
    auto light = [&](BeatToggleGrid* grid, int pad, int& lit, int count) {
        // A lone pad has no neighbour for the light to move to and would look lit all the time. At
        // position 0.25 it is on; at 0.4 it is off, and want becomes -1, which matches no pad.
        const bool on = count > 1 || into < kFlashFraction;
        const int want = on ? std::clamp(pad, 0, count - 1) : -1;
        if (want == lit) return;
        for (int i = 0; i < count; ++i)
            grid->setActive(i == want, i);
        lit = want;
    };
    light(m_mainGrid, pads.main, m_litMain, nA);
    light(m_polyGrid, pads.poly, m_litPoly, nB);
}

}  // namespace ov::ui
