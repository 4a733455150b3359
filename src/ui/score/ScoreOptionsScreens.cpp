/*
 * Builds the form for how scores are engraved and exported, and the page-size form that it pushes.
 * Rows are bound to the settings in the shared config, so a change is stored without a separate
 * save step. Changes on either screen only raise m_changed on the options screen, which calls its
 * owner's callback once when it disappears for good. m_showingPageSize tells that case from being
 * covered by the page-size screen.
 */
#include "ui/score/ScoreOptionsScreens.h"

#include <QEvent>
#include <QMouseEvent>
#include <QSlider>

#include <cmath>

#include "model/OVConfig.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"

namespace ov::ui {

namespace {

constexpr double kMinMargin = 0.125;  ///< inches, also the least custom page side
constexpr double kSpacingReset = 15;  ///< what a double click on the spacing slider sets
constexpr double kStaffReset = 20;    ///< what a double click on a staff-height slider sets

QString whole(double v) { return QString::number(std::lround(v)); }

/// A double click on a row's slider sets `value`.
void resetOnDoubleClick(QWidget* row, std::function<void()> reset) {
    // A missing row is simply left without the gesture.
    if (!row) return;
    // Each slider owns its filter through the parent link, so the two go together. Returning true
    // keeps the double click from the slider, which could otherwise act on it as well.
    struct Filter : QObject {
        std::function<void()> reset;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonDblClick) {
                reset();
                return true;
            }
            return false;
        }
    };
    // The search goes through all descendants, because the slider sits somewhere inside the row;
    // both the kit's own slider class and plain Qt sliders match.
    for (auto* slider : row->findChildren<QWidget*>()) {
        if (!slider->inherits("ov::ui::Slider") && !qobject_cast<QSlider*>(slider)) continue;
        auto* f = new Filter;
        f->setParent(slider);
        f->reset = reset;
        slider->installEventFilter(f);
    }
}

}  // namespace

ScoreOptionsScreen::ScoreOptionsScreen(OVConfig& config, std::function<void()> changed, QWidget* parent)
    : FormScreen(parent), m_config(config), m_onChange(std::move(changed)) {
    setTitle(tr("Score Options"));
    setRebuildOnAppear(true);
    setContentSizeOnLoad({420, 640});
}

// The codes are those of ScorePageSizeScreen::kCodes; a code added there needs a case here, or its
// row reads "Unknown".
QString ScoreOptionsScreen::pageSizeTitle(int code) {
    switch (code) {
        case 1:
            return tr("US Letter");
        case 2:
            return tr("US Legal");
        case 3:
            return tr("US Tabloid");
        case 104:
            return tr("A4");
        case 105:
            return tr("A5");
        case 106:
            return tr("A6");
        case 205:
            return tr("B5");
        case 0:
            return tr("Custom Page Size");
        default:
            return tr("Unknown");
    }
}

QString ScoreOptionsScreen::pageSizeDetail(const OVConfig& c) {
    // Code 0 stands for the custom size, so only then are the stored width and height shown; 104
    // gives just "A4".
    if (c.notation_pagesize_preset != 0) return pageSizeTitle(c.notation_pagesize_preset);
    return tr("Custom") + QStringLiteral(": %1 x %2")
                              .arg(formatNumber(c.notation_pagewidth, 3), formatNumber(c.notation_pageheight, 3));
}

void ScoreOptionsScreen::build(Form& form) {
    OVConfig& c = m_config;
    form.setMaximumColumnWidth(640);
    auto& score = form.section();
    score.toggle(tr("Show All Accidentals"), c.notation_show_all_accidentals)
        .slider(tr("Staff Spacing"), c.notation_spaces_between_staffs, {10.0, 25.0, 1.0, whole});
    // Must follow its slider directly, because lastRow() is whatever row was added last.
    resetOnDoubleClick(score.lastRow(), [this, &c] {
        c.notation_spaces_between_staffs.set(kSpacingReset);
        // The value is written straight to the setting and not through the row, so the change is
        // noted by hand; without it the score would not be engraved again.
        m_changed = true;
        buildNow();
    });
    score.slider(tr("Staff Height (Pt)"), c.notation_staff_size, {10.0, 30.0, 1.0, whole});
    resetOnDoubleClick(score.lastRow(), [this, &c] {
        c.notation_staff_size.set(kStaffReset);
        m_changed = true;
        buildNow();
    });
    score
        .segments(tr("Clef"), {tr("Auto"), tr("Treble"), tr("Bass"), tr("Alto"), tr("Tenor")},
                  Binding<int>(
                      [&c] {
                          // The segment index is the clef's number, so the titles have to keep the
                          // order of ScoreClef. A stored value outside 1 to 4 shows as Auto.
                          const int v = int(c.notation_clef_type.get());
                          return v >= 1 && v <= 4 ? v : 0;
                      },
                      [&c](int i) {
                          if (i >= 0 && i < 5) c.notation_clef_type.set(ScoreClef(i));
                      }))
        .toggle(tr("Use Slurs"), c.notation_slur_all);

    auto& page = form.section(tr("Export Page Setup"));
    page.link(
            tr("Page Size"),
            [this, &c] {
                if (auto* nav = navigation()) {
                    // Raised before the push, since viewDidDisappear() reads it when the new
                    // screen covers this one.
                    m_showingPageSize = true;
                    // The pushed screen's changes are only noted here, so trying several sizes
                    // costs one engraving at the end and not one each.
                    nav->push(new ScorePageSizeScreen(c, [this] { m_changed = true; }));
                }
            },
            [&c] { return pageSizeDetail(c); })
        .segments(tr("Orientation"), {tr("Portrait"), tr("Landscape")},
                  Binding<int>([&c] { return c.notation_page_landscape ? 1 : 0; },
                               [&c](int i) { c.notation_page_landscape.set(i != 0); }));
    const NumberSpec margin{kMinMargin, 10.0, 2, tr("in")};
    page.number(tr("Left Margin"), c.notation_left_margin, margin)
        .number(tr("Right Margin"), c.notation_right_margin, margin)
        .number(tr("Top Margin"), c.notation_top_margin, margin)
        .number(tr("Bottom Margin"), c.notation_bottom_margin, margin)
        .slider(tr("Staff Height (Pt)"), c.notation_export_staff_size, {10.0, 30.0, 1.0, whole});
    resetOnDoubleClick(page.lastRow(), [this, &c] {
        c.notation_export_staff_size.set(kStaffReset);
        m_changed = true;
        buildNow();
    });
    // The switch shows the opposite of the stored setting: on means that the score does not match
    // the screen. Both directions of the binding negate it.
    page.toggle(tr("Preview Exported Page Size"), Binding<bool>([&c] { return !c.notation_match_screen.get(); },
                                                                [&c](bool on) { c.notation_match_screen.set(!on); }))
        .onChange([&form] { form.rebuild(); });
    if (!c.notation_match_screen) page.footer(tr("Playback indicator is disabled when previewing exported page"));
}

void ScoreOptionsScreen::viewWillAppear() {
    FormScreen::viewWillAppear();
    // Back from the page-size screen, the next disappearance counts as leaving the options.
    m_showingPageSize = false;
}

void ScoreOptionsScreen::viewDidDisappear() {
    FormScreen::viewDidDisappear();
    // Only when the options go, not when the page size screen is pushed over them.
    if (m_showingPageSize) return;
    if (m_changed && m_onChange) {
        // Cleared before the call, so that one batch of changes is reported once even if the
        // screen appears and goes again.
        m_changed = false;
        m_onChange();
    }
}

ScorePageSizeScreen::ScorePageSizeScreen(OVConfig& config, std::function<void()> changed, QWidget* parent)
    : FormScreen(parent), m_config(config), m_onChange(std::move(changed)) {
    setTitle(tr("Page Size"));
}

void ScorePageSizeScreen::build(Form& form) {
    OVConfig& c = m_config;
    auto& sizes = form.section();
    for (int code : kCodes)
        sizes.check(ScoreOptionsScreen::pageSizeTitle(code), c.notation_pagesize_preset, code);
    // Choosing or leaving the custom size has to add or remove the two number fields below.
    sizes.onChange([&form] { form.rebuild(); });
    if (c.notation_pagesize_preset != 0) return;
    // The stored sides are at least an inch (the setting's range).
    const NumberSpec side{1.0, 100.0, 3, tr("in")};
    form.section(tr("Custom Page Size"))
        .number(tr("Page Width"), c.notation_pagewidth, side)
        .number(tr("Page Height"), c.notation_pageheight, side);
}

// Reports each change at once; the options screen that pushed this one gathers them until it goes
// itself.
void ScorePageSizeScreen::formChanged() {
    if (m_onChange) m_onChange();
}

}  // namespace ov::ui
