/*
 * Shows two ways of choosing a meter in the same space, three lists of meter codes or a pair of
 * number lists, and marks the current choice in all five. A click in a list goes through
 * chooseMeter, chooseTop or chooseBottom, which store the choice in m_choice, renew the marks and
 * then call onMeterChanged. The update methods take the same path without the callback, so a host
 * can set the choice without hearing it back. The mode and the toggle reach the screen through
 * updateState, which ends by laying everything out.
 */
#include "ui/metronome/screens/MeterSelectorViewController.h"

#include "model/MeterSubdivInfo.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/ListView.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <ranges>

namespace ov::ui {

namespace {
const QColor kRowColor = colors::rgb(0.15, 0.15, 0.15);
const QColor kSelectedRowColor = colors::rgb(0.2, 0.4, 0.6);
constexpr double kListTextSize = 17;
constexpr double kListRowHeight = 52;
constexpr int kBarHeight = 44;
constexpr int kGap = 8;
constexpr double kHintSeconds = 4.0;
// Each value needs a case in familyCodeForBottom; without one, choosing it would give code 0.
constexpr int kBottoms[] = {2, 4, 8, 16};
constexpr int kMaxTop = 32;

int familyCodeForBottom(int bottom) {
    switch (bottom) {
        case 2:
            return 100;
        case 4:
            return 200;
        case 8:
            return 418;
        case 16:
            return 501;
        default:
            return 0;
    }
}
}  // namespace

int meterCodeForNumbers(int top, int bottom) {
    const int family = familyCodeForBottom(bottom);
    // 3 over 4 looks up top 3 in family 200; 3 over 5 has family 0 and gives 0 without a lookup.
    return family ? MeterSubdivInfo::getMeterCodeForBeatsPerBar(top, family) : 0;
}

MeterSelectorViewController::MeterSelectorViewController(QWidget* parent) : ViewController(parent) {
    setTitle(tr("Meter"));
    // The index given here decides which choose method a click reaches, so it must agree with the
    // kind of ids in `sections`; updateSelections and layoutLists rely on the same numbering.
    auto makeList = [this](int i, const QList<ListSection>& sections) {
        auto* l = new ListView(ListView::Style::Plain, this);
        l->setTextSize(kListTextSize);
        l->setRowHeight(kListRowHeight);
        l->setRowColors(kRowColor, kSelectedRowColor);
        l->setSections(sections);
        connect(l, &ListView::selected, this, [this, i, l](ListIndex index) {
            const int id = l->row(index).id.toInt();
            if (i < 3)
                chooseMeter(id);
            else if (i == 3)
                chooseTop(id);
            else
                chooseBottom(id);
        });
        m_lists[i] = l;
    };
    // Meter lists: quarter then half meters; eighth meters; grouped eighth then sixteenth meters.
    const std::pair<int, bool> sections[3][2] = {
        {{4, false}, {2, false}}, {{8, false}, {0, false}}, {{8, true}, {16, false}}};
    for (int i = 0; i < 3; ++i) {
        QList<ListSection> meters;
        for (const auto& [base, grouped] : sections[i]) {
            if (!base) continue;
            ListSection& section = meters.emplace_back();
            const auto titles = MeterSubdivInfo::meterStringsForNoteBase(base, grouped);
            const auto codes = MeterSubdivInfo::meterCodesForNoteBase(base, grouped);
            // Titles and codes are matched by position; stopping at the shorter list keeps the
            // index inside both.
            for (std::size_t k = 0; k < titles.size() && k < codes.size(); ++k)
                section.rows.append({.title = QString::fromStdString(titles[k]), .id = codes[k]});
        }
        makeList(i, meters);
    }
    auto numbers = [](const auto& values) {
        ListSection s;
        for (int n : values)
            s.rows.append({.title = QString::number(n), .id = n});
        return QList<ListSection>{s};
    };
    makeList(3, numbers(std::views::iota(1, kMaxTop + 1)));
    makeList(4, numbers(kBottoms));

    m_mode = new SegmentedControl({tr("Meters"), tr("Top / Bottom")}, this);
    m_mode->setAccessibleName(tr("Choose By"));
    connect(m_mode, &SegmentedControl::activated, this, [this](int index) {
        m_listMode = index == 0;
        if (onModeChanged) onModeChanged(m_listMode);
        updateState();
    });
    // A switch with words: a cross in the corner of a popover reads as "close now", and a press on it would
    // leave the popover open for the next click outside to close.
    m_dismissToggle = new Button(tr("Auto-close"), this);
    m_dismissToggle->setToolTipAndName(tr("Close after choosing"));
    m_dismissToggle->setCheckable(true);
    connect(m_dismissToggle, &QAbstractButton::clicked, this, [this] {
        // The flag, not the button's own checked state, holds the truth: updateState copies it
        // back to the button and picks the hint's wording.
        m_dismissOnSelect = !m_dismissOnSelect;
        if (onDismissOnSelectChanged) onDismissOnSelectChanged(m_dismissOnSelect);
        updateState();
        // A hint already on screen only changes its text, and its timer runs on. Otherwise it
        // fades in for 0.5 s, stays for 4 s, and starts to fade out 4.5 s after the click.
        if (opacityOf(m_info) <= 0.0) {
            fadeIn(m_info, 0.5);
            m_hintTimer = uiScheduler().callAfter(0.5 + kHintSeconds, [this] { fade(m_info, 0.0, 0.5); });
        }
    });
    m_info = new FitLabel(QString(), this);
    m_info->setColor(colors::kCaption);
    setOpacity(m_info, 0.0);
    m_slash = new FitLabel(QStringLiteral("/"), this);
    m_slash->setColor(colors::kText);
    // Needs the first list, whose content gives the height; updateState below touches every
    // control, so it comes after all of them are made.
    setPreferredContentSize({kPreferredWidth, preferredHeight()});
    updateState();
}

void MeterSelectorViewController::viewDidLoad() {}

void MeterSelectorViewController::viewWillAppear() {
    updateState();
    updateSelections(true);
}

int MeterSelectorViewController::preferredHeight() const {
    return int(m_lists[0]->contentHeight()) + kBarHeight + 2 * kGap;
}

void MeterSelectorViewController::setMeterListMode(bool on) {
    m_listMode = on;
    updateState();
}

void MeterSelectorViewController::setShowDismissToggle(bool on) {
    m_showDismissToggle = on;
    updateState();
}

void MeterSelectorViewController::updateWithMeterCode(int code) {
    m_choice = {code, MeterSubdivInfo::getBeatsPerBarForMeterCode(code),
                MeterSubdivInfo::getNoteBaseForMeterCode(code)};
    updateSelections();
}

void MeterSelectorViewController::updateWithTop(int top, int bottom) {
    m_choice = {meterCodeForNumbers(top, bottom), top, bottom};
    updateSelections();
}

void MeterSelectorViewController::updateSelections(bool scroll) {
    for (int i = 0; i < 5; ++i) {
        // For 3 over 4 the meter lists look for its code, list 3 for 3 and list 4 for 4. A wanted
        // 0 matches nothing, which clears the marks of a part not chosen yet.
        const int wanted = i < 3 ? m_choice.code : i == 3 ? m_choice.top : m_choice.bottom;
        ListView& l = *m_lists[i];
        for (const ListIndex& at : l.indexes()) {
            // `row` is a copy, so a changed mark reaches the list only through reloadRow; rows
            // already right are skipped.
            ListRow row = l.row(at);
            const bool chosen = wanted != 0 && row.id.toInt() == wanted;
            if (row.highlighted == chosen) continue;
            row.highlighted = chosen;
            l.reloadRow(at, row);
        }
        if (scroll) l.scrollToFirstChosen(false);
    }
}

void MeterSelectorViewController::chooseMeter(int code) {
    updateWithMeterCode(code);
    if (onMeterChanged) onMeterChanged(m_choice, true);
}

void MeterSelectorViewController::chooseTop(int top) {
    // With no bottom chosen yet, top 5 gives {0, 5, 0}: the host still hears of it, with code 0.
    updateWithTop(top, m_choice.bottom);
    if (onMeterChanged) onMeterChanged(m_choice, true);
}

void MeterSelectorViewController::chooseBottom(int bottom) {
    updateWithTop(m_choice.top, bottom);
    if (onMeterChanged) onMeterChanged(m_choice, false);
}

// setDismissOnSelect only stores its flag, so the button and the hint follow at the next call of
// this method, for instance when the view appears.
void MeterSelectorViewController::updateState() {
    for (int i = 0; i < 3; ++i)
        m_lists[i]->setVisible(m_listMode);
    for (int i = 3; i < 5; ++i)
        m_lists[i]->setVisible(!m_listMode);
    m_slash->setVisible(!m_listMode);
    m_mode->setCurrentIndex(m_listMode ? 0 : 1);
    m_dismissToggle->setChecked(m_dismissOnSelect);
    m_dismissToggle->setVisible(m_showDismissToggle);
    m_info->setText(m_dismissOnSelect ? tr("Closes after a choice") : tr("Stays open after a choice"));
    layoutLists();
}

void MeterSelectorViewController::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    layoutLists();
}

// Both sets of lists get their places in the same area whether shown or not, as updateState only
// switches visibility. At width 460 the meter lists are 107, 107 and 214 wide at x 8, 123 and 238,
// and the number lists 210 each, around the 24 of the slash.
void MeterSelectorViewController::layoutLists() {
    const int w = width(), h = height();
    const int toggleW = std::max(metrics::kTouch, m_dismissToggle->sizeHint().width());
    const int toggle = m_showDismissToggle ? toggleW + kGap : 0;
    m_mode->setGeometry(kGap, kGap, std::max(0, w - 2 * kGap - toggle), kBarHeight);
    m_dismissToggle->setGeometry(w - kGap - toggleW, kGap, toggleW, kBarHeight);
    const int top = kBarHeight + 2 * kGap;
    const int listH = std::max(0, h - top - kGap);
    m_info->setGeometry(kGap, top, std::max(0, w - 2 * kGap), 24);
    // The hint lies over the top 24 pixels of the lists, so it must be in front of them.
    m_info->raise();
    // The grouped meters ("9/8 (2+2+2+3)") need more room than the plain ones ("16/4"): their list takes two
    // shares of the width, the plain lists one each.
    const int share = (w - 4 * kGap) / 4;
    const int widths[] = {share, share, w - 4 * kGap - 2 * share};
    // x must grow before i does, as the step uses the width of the list just placed.
    for (int i = 0, x = kGap; i < 3; x += widths[i] + kGap, ++i)
        m_lists[i]->setGeometry(x, top, widths[i], listH);
    const int slash = 24;
    const int half = (w - 2 * kGap - slash) / 2;
    m_lists[3]->setGeometry(kGap, top, half, listH);
    m_slash->setGeometry(kGap + half, top + listH / 2 - 20, slash, 40);
    m_lists[4]->setGeometry(kGap + half + slash, top, half, listH);
}

}  // namespace ov::ui
