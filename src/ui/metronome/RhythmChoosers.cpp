/*
 * Turns clicks on the page's meter and subdivision controls into changes of what the metronome
 * plays, and shows the current choice back on those controls. A click opens a menu or the meter
 * selector; the picked row or number pair becomes a Meter or Subdivision, goes to the controller,
 * and then onChanged lets the page follow. update() runs the other way, from configuration and
 * session to titles, pictures and selected states. It also refreshes the row that the meter menu
 * marks as current, so it has to run after a meter change made elsewhere.
 */
#include "ui/metronome/RhythmChoosers.h"

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "app/metronome/MeterTexts.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/metronome/BasicSubdivisions.h"
#include "ui/metronome/MetronomeControls.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/RhythmIcon.h"
#include "ui/metronome/RhythmMenu.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/screens/MeterSelectorViewController.h"

#include <QPainter>

#include <cmath>

#include <algorithm>

namespace ov::ui {

using namespace metronomelook;

// Keeps references to the controls and to what the context refers to, so these must outlive the
// object; as a child of the page it is deleted with it.
RhythmChoosers::RhythmChoosers(const MetronomeContext& context, MetronomeControls& controls, QWidget* page, bool basic,
                               bool topLevel)
    : QObject(page),
      m_config(context.config),
      m_session(context.session),
      m_controller(context.controller),
      m_metronome(context.metronome),
      m_info(context.meters),
      m_ui(controls),
      m_page(page),
      m_basic(basic),
      m_topLevel(topLevel) {
    // The meter button stands for its whole group: where it is null, the subdivision button, the
    // selector button and the polyrhythm button are not touched either, here or in update().
    if (m_ui.meterButton) {
        connect(m_ui.meterButton, &QAbstractButton::clicked, this, &RhythmChoosers::showMeterMenu);
        connect(m_ui.subdivButton, &QAbstractButton::clicked, this, &RhythmChoosers::showSubdivMenu);
        connect(m_ui.meterSelect, &QAbstractButton::clicked, this, &RhythmChoosers::showMeterSelector);
    }
    // The position in the list is the index into kBasicSubdivisions, so the buttons must be in
    // that table's order and no more numerous than its entries.
    for (int i = 0; i < m_ui.subdivButtons.size(); ++i)
        connect(m_ui.subdivButtons[i], &QAbstractButton::clicked, this, [this, i] { chooseBasicSubdivision(i); });
}

RhythmChoosers::~RhythmChoosers() = default;

// The guarded pointer turns null when the menu is destroyed, so a call with no menu left does
// nothing.
void RhythmChoosers::dismissMenu() {
    if (m_menu) m_menu->dismiss(false);
}

void RhythmChoosers::update() {
    const Meter meter = m_config.metro_meter_code;
    const Subdivision subdiv = m_config.metro_subdiv_code;
    const SubdivChoices c = subdivChoicesFor(m_info, meter.code(), int(m_config.metro_notebase.get()), m_basic);
    if (c.codes) {
        // The current code is first mapped to the one listed for this note base, as
        // showSubdivMenu() does too. If it is still not in the list, the row keeps its former
        // value.
        const auto it =
            std::find(c.codes->begin(), c.codes->end(), MeterSubdivInfo::listedSubdivCode(subdiv.code(), c.noteBase));
        if (it != c.codes->end()) m_subdivRow = int(it - c.codes->begin());
    }
    m_meterRow = m_info.meterIndexForCode(meter);
    if (m_ui.meterButton) {
        m_ui.meterButton->setText(meterTitle());
        m_ui.meterButton->setAccessibleName(tr("Meter: %1").arg(meterTitle()));
        const QString subdivName = QString::fromStdString(m_info.textForSubdiv(subdiv, meter));
        m_ui.subdivButton->setIcon(rhythmIcon(subdivPicture(m_info, subdiv, meter), kPictureInk));
        // The name is the fallback for a subdivision without a picture; the accessible name and
        // the tooltip carry it in both cases.
        m_ui.subdivButton->setText(m_ui.subdivButton->icon().isNull() ? subdivName : QString());
        m_ui.subdivButton->setAccessibleName(tr("Subdivision: %1").arg(subdivName));
        m_ui.subdivButton->setToolTip(m_ui.subdivButton->accessibleName());
        // Meter code 0 names no beat, so the picture's code comes from the note base: 8 gives 300,
        // 16 gives 501, 2 gives 100, and anything else, 4 included, gives 203.
        int beatCode = meter;
        if (meter == 0) {
            const int base = int(m_config.metro_notebase.get());
            beatCode = base == 8 ? 300 : base == 16 ? 501 : base == 2 ? 100 : 203;
        }
        m_ui.poly->setIcon(rhythmRatioIcon(beatPicture(beatCode, m_config.metro_beat_scale), kPictureInk));
        m_ui.poly->setSelected(m_config.polybeat_enabled || m_config.polysubdiv_enabled);
    }
    updateSubdivButtons();
}

// The beats-only flag wins over a stored meter code: the title is then built from the session's
// top count and the note base, for example 5 and 4. With a polybeat on, a second count over the
// same note base joins it. Otherwise the catalogue supplies the title.
QString RhythmChoosers::meterTitle() const {
    const Meter meter = m_config.metro_meter_code;
    if (m_session.beatsOnly || meter == 0) {
        MetroMeterMapInfo main;
        main.meter = 0;
        main.beatsonly = true;
        main.topcount = m_session.topCount;
        main.notebase = m_config.metro_notebase;
        if (m_config.polybeat_enabled) {
            MetroMeterMapInfo poly;
            poly.meter = m_config.polymetercode;
            poly.beatsonly = true;
            poly.topcount = m_config.polybeats_per_bar;
            poly.notebase = m_config.metro_notebase;
            return QString::fromStdString(meterStringForCustomMeter(m_info, main, poly, !m_config.polymeter_by_count));
        }
        return QString::fromStdString(meterStringForCustomMeter(m_info, main));
    }
    return QString::fromStdString(m_info.meterStringForCode(meter));
}

// Returns a copy, empty when the meter has no list, in which case chooseSubdivRow() rejects every
// row.
std::vector<int> RhythmChoosers::subdivCodes() const {
    const SubdivChoices c =
        subdivChoicesFor(m_info, m_config.metro_meter_code->code(), int(m_config.metro_notebase.get()), m_basic);
    return c.codes ? *c.codes : std::vector<int>{};
}

// ---- the menus ----

/// Opens a meter or subdivision menu under its button; `autoHide` is the stored switch that closes it on a choice.
void RhythmChoosers::presentMenu(RhythmMenu* menu, QWidget* anchor, Setting<bool>& autoHide,
                                 std::function<void(int)> chosen) {
    menu->setAutoHide(autoHide);
    menu->onChosen = std::move(chosen);
    // The switch is captured by reference and written while the menu is open, so it must outlive
    // the menu; the callers pass members of the configuration.
    menu->onAutoHideChanged = [this, &autoHide](bool on) { autoHide.set(on); };
    m_menu = menu;
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::UpOrDown;
    // Start, tap and the tempo controls stay usable while the menu is open.
    o.passThrough = {m_ui.start, m_ui.tap, m_ui.minus, m_ui.plus, m_ui.tempoField};
    Presentation::popover(menu, o);
    menu->scrollToCurrent();
    menu->setFocus();
}

void RhythmChoosers::showMeterMenu() {
    if (refused(m_ui.meterButton)) return;
    auto* menu = new RhythmMenu();
    QList<RhythmMenu::Row> rows;
    for (const auto& t : m_info.meterTitles)
        rows.append({QString::fromStdString(t), {}});
    // A free or beats-only meter matches no row, and -1 marks none as current.
    menu->setRows(rows, m_info.commonMeterCount,
                  m_session.beatsOnly || m_config.metro_meter_code->isFree() ? -1 : m_meterRow);
    presentMenu(menu, m_ui.meterButton, m_config.auto_hide_meter, [this](int row) { chooseMeterRow(row); });
}

void RhythmChoosers::setMeter(Meter meter, int noteBase, bool keepMasks) {
    // The tempo is read on both sides of the controller call because that call can change it.
    // Differences up to 0.005 bpm stay silent: 120 to 120.004 shows nothing, 120 to 180 shows the
    // tip.
    const double before = m_config.tempo->bpm();
    m_controller.setMeter(meter, {.noteBase = noteBase, .keepMasks = keepMasks});
    const double after = m_config.tempo->bpm();
    // With "eighth equals eighth" on, a meter of another note base changes the tempo so that the eighth note
    // keeps its length: say so, or the tempo seems to jump by itself.
    if (std::abs(after - before) > 0.005)
        Presentation::tip(tr("%1 → %2 bpm: the eighth note keeps its length (♪ = ♪ is on)")
                              .arg(QString::number(before, 'g', 4), QString::number(after, 'g', 4)),
                          m_ui.tempoField, kTempoChangeTipSeconds);
}

void RhythmChoosers::chooseMeterRow(int row) {
    // The menu's rows are the catalogue's own meters.
    const std::optional<Meter> meter = Meter::fromCode(m_info.meterCodeForIndex(row));
    if (!meter) return;
    m_meterRow = row;
    // Masks are kept only when the chosen row is a free meter.
    setMeter(*meter, 0, meter->isFree());
    if (onChanged) onChanged();
    // The switch is read at this moment, so flipping it in the open menu already counts for this
    // choice. The pointer is tested after onChanged, which may have closed the menu.
    if (m_config.auto_hide_meter && m_menu) m_menu->dismiss();
}

void RhythmChoosers::showSubdivMenu() {
    if (refused(m_ui.subdivButton)) return;
    auto* menu = new RhythmMenu();
    const Meter meter = m_config.metro_meter_code;
    const SubdivChoices c = subdivChoicesFor(m_info, meter, int(m_config.metro_notebase.get()), m_basic);
    QList<RhythmMenu::Row> rows;
    for (int code : *c.codes) {
        auto glyphs = subdivPicture(m_info, code, meter);
        RhythmMenu::Picture picture;
        // The glyphs are captured by value because the picture is painted long after this loop has
        // ended. Without glyphs the picture stays empty and the row has only its text.
        if (!glyphs.empty())
            picture = [glyphs](QPainter& p, const QRectF& r, const QColor& ink) { paintGlyphs(p, r, glyphs, ink); };
        rows.append({QString::fromStdString(m_info.textForSubdiv(code, meter)), picture});
    }
    const auto codes = *c.codes;
    const auto it = std::find(codes.begin(), codes.end(),
                              MeterSubdivInfo::listedSubdivCode(m_config.metro_subdiv_code->code(), c.noteBase));
    menu->setRows(rows, c.commonCount, it == codes.end() ? -1 : int(it - codes.begin()));
    presentMenu(menu, m_ui.subdivButton, m_config.auto_hide_subdiv, [this](int row) { chooseSubdivRow(row); });
}

void RhythmChoosers::chooseSubdivRow(int row) {
    // The list is fetched again for the meter and note base of this moment, which may differ from
    // those the menu was opened with; the range test drops a row that a shorter list no longer
    // has.
    const auto codes = subdivCodes();
    if (row < 0 || row >= int(codes.size())) return;
    // The menu's rows are the catalogue's own subdivisions of the meter.
    const std::optional<Subdivision> subdivision = Subdivision::fromCode(codes[std::size_t(row)]);
    if (!subdivision) return;
    m_subdivRow = row;
    m_controller.setSubdivision(*subdivision, When::NextBar);
    if (onChanged) onChanged();
    if (m_config.auto_hide_subdiv && m_menu) m_menu->dismiss();
}

// ---- the basic page's buttons ----

void RhythmChoosers::chooseBasicSubdivision(int index) {
    // The index must lie within the table; the constructor's connections pass button positions.
    const BasicSubdivision& s = kBasicSubdivisions[std::size_t(index)];
    m_controller.setSubdivision(s.code, When::NextBar);
    // Rest and pulses are stored beside the code because updateSubdivButtons() falls back on them
    // when no button has the code.
    m_config.metro_subdiv_rest.set(s.rest);
    m_config.metro_subdiv.set(s.pulses);
    if (onChanged) onChanged();
}

void RhythmChoosers::updateSubdivButtons() {
    // A subdivision that none of the buttons has lights the button of the same pulses and rest.
    const Subdivision code = m_config.metro_subdiv_code;
    // While some button has the exact code, pulses and rest are ignored, so another button with
    // the same pulses and rest stays unlit.
    const bool known = std::any_of(kBasicSubdivisions.begin(), kBasicSubdivisions.end(),
                                   [code](const BasicSubdivision& b) { return b.code == code; });
    for (int i = 0; i < m_ui.subdivButtons.size(); ++i) {
        const BasicSubdivision& s = kBasicSubdivisions[std::size_t(i)];
        const bool chosen =
            code == s.code || (!known && m_config.metro_subdiv == s.pulses && m_config.metro_subdiv_rest == s.rest);
        m_ui.subdivButtons[i]->setSelected(chosen);
    }
}

// ---- the meter selector ----

void RhythmChoosers::showMeterSelector() {
    if (refused(m_ui.meterSelect)) return;
    if (!m_selector) {
        m_selector = new MeterSelectorViewController();
        m_selector->onMeterChanged = [this](MeterChoice c, bool shouldDismiss) {
            applySelectorMeter(c.code, c.top, c.bottom);
            // Applying the meter runs onChanged, which may close the popover, so the selector and
            // its presentation are tested again before dismissing.
            if (m_config.auto_hide_meter && shouldDismiss && m_selector && m_selector->presentation())
                m_selector->presentation()->dismiss();
        };
        // The setting holds the opposite of list mode, hence the negation here and again when the
        // selector is opened.
        m_selector->onModeChanged = [this](bool listMode) { m_config.meter_select_topbot.set(!listMode); };
        m_selector->onDismissOnSelectChanged = [this](bool on) { m_config.auto_hide_meter.set(on); };
    }
    m_selector->setShowDismissToggle(true);
    m_selector->setMeterListMode(!m_config.meter_select_topbot);
    m_selector->setDismissOnSelect(m_config.auto_hide_meter);
    // A free meter has no catalogue entry to select, so the selector gets its top and bottom
    // numbers instead.
    if (m_session.beatsOnly || m_config.metro_meter_code->isFree())
        m_selector->updateWithTop(m_session.topCount, int(m_config.metro_notebase.get()));
    else
        m_selector->updateWithMeterCode(m_config.metro_meter_code->code());
    QWidget* window = m_page->window();
    int h = m_selector->preferredHeight();
    if (m_topLevel) {
        // Never over the start button.
        const int space = m_ui.start->mapTo(window, QPoint(0, 0)).y() -
                          m_ui.meterSelect->mapTo(window, QPoint(0, m_ui.meterSelect->height())).y() - 2 * kGap;
        const int above = m_ui.meterSelect->mapTo(window, QPoint(0, 0)).y() - 2 * kGap;
        // The popover can open below or above the button, so the roomier side sets the limit. Gaps
        // aside, a button from y 200 to 240 and a start button at 600 leave 360 below and 200
        // above: a preferred height of 500 becomes 360.
        h = std::min(h, std::max(space, above));
    }
    const int w = std::min(MeterSelectorViewController::kPreferredWidth, window->width() - 2 * kGap);
    // The floor of 200 wins even where the measured room is smaller.
    m_selector->setPreferredContentSize({w, std::max(h, 200)});
    PopoverOptions o;
    o.anchor = m_ui.meterSelect;
    o.arrows = PopoverArrow::UpOrDown;
    o.passThrough = {m_ui.start, m_ui.tap, m_ui.minus, m_ui.plus, m_ui.tempoField, m_ui.subdivButton};
    o.onDismiss = [] {};
    // The popover owns its content: the selector is handed over and made again next time.
    auto* selector = m_selector.data();
    Presentation::popover(selector, o);
    selector->updateSelections(true);
}

void RhythmChoosers::applySelectorMeter(int code, int top, int bottom) {
    // The selector offers the catalogue's meters, or a free meter of its top and bottom numbers.
    const std::optional<Meter> meter = Meter::fromCode(code);
    if (!meter) return;
    if (!meter->isFree()) {
        setMeter(*meter, bottom, false);
    } else {
        // Count and flag are set before the controller call, so that whatever reads the session
        // during it finds the new values. Top 7 and bottom 8 with a free code give a top count of
        // 7, beats only, and note base 8 with the masks kept.
        m_session.topCount.set(top);
        m_session.beatsOnly.set(true);
        setMeter(*meter, bottom, true);
    }
    if (onChanged) onChanged();
}

}  // namespace ov::ui
