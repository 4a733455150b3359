#include "ui/metronome/MetronomeLayouts.h"

#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/MetronomeControls.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/metronome/TapRing.h"

#include <QVariant>

#include <algorithm>
#include <utility>

namespace ov::ui {

using namespace metronomelook;

namespace {

constexpr int kTapWidth = 112;
constexpr int kShortLayoutHeight = 560;
constexpr int kMinWidthBesideSidebar = 600;
constexpr int kLowLayoutHeight = 280;     // a slide-down panel in a low window
constexpr int kStackedLayoutWidth = 600;  // narrower short pages stack their rows instead of two columns
constexpr int kCompactFieldWidth = 120;   // holds three digits at the compact hero size

/// The buttons of a row that the page shows: those it doesn't want now are left out, and when the row must stay
/// one line of `width`, the optional ones give way from its end until the rest keep `minWidth`. The buttons left
/// out are hidden, the others shown.
QList<QuilButton*> fitRow(const QList<QuilButton*>& buttons, int width = 0, int minWidth = 0) {
    auto wanted = [](QuilButton* b) { return b->property("wanted").toBool() || !b->property("wanted").isValid(); };
    QList<QuilButton*> row;
    for (QuilButton* b : buttons)
        if (wanted(b)) row.append(b);
    auto fits = [&] { return width <= 0 || int(row.size()) * (minWidth + kGap) - kGap <= width; };
    for (int i = int(row.size()) - 1; i >= 0 && !fits(); --i)
        if (row[i]->property("optional").toBool()) row.removeAt(i);
    for (QuilButton* b : buttons)
        if (b->property("optional").toBool() || b->property("wanted").isValid()) b->setVisible(row.contains(b));
    return row;
}

/// The set list's strip along the bottom of `a`, which it then leaves out.
void placePresetStrip(MetronomeControls& c, QRect& a) {
    if (!c.presetStrip || c.presetStrip->isHidden()) return;
    const int h = PresetStrip::heightFor(a.width());
    c.presetStrip->setGeometry(a.left(), a.bottom() + 1 - h, a.width(), h);
    a.setBottom(a.bottom() - h - kGap);
}

int placeRow(const QList<QuilButton*>& buttons, QRect area, int rowHeight, int minWidth) {
    const int n = int(buttons.size());
    if (n == 0) return 0;
    const int fits = std::clamp((area.width() + kGap) / (minWidth + kGap), 1, n);
    const int rows = (n + fits - 1) / fits;
    const int perRow = (n + rows - 1) / rows;  // balanced rows
    const int w = (area.width() - (perRow - 1) * kGap) / perRow;
    if (rows == 1) {
        // Words need more room than icons: buttons showing words take up to half as much again, as long as the
        // icon buttons keep their least width.
        constexpr double kWordShare = 1.5;
        auto showsWords = [](QuilButton* b) { return b->icon().isNull() || !b->text().isEmpty(); };
        const int words = int(std::count_if(buttons.begin(), buttons.end(), showsWords));
        const int room = area.width() - (n - 1) * kGap;
        int iconW = w, wordW = w;
        if (words > 0 && words < n) {
            iconW = std::max(minWidth, int(room / (n - words + kWordShare * words)));
            wordW = (room - (n - words) * iconW) / words;
        }
        int x = area.left();
        for (QuilButton* b : buttons) {
            const int bw = showsWords(b) ? wordW : iconW;
            b->setGeometry(x, area.top(), bw, rowHeight);
            x += bw + kGap;
        }
        return rowHeight;
    }
    // The last row shares the whole width too, so that no hole is left at its end.
    const int lastCount = n - (rows - 1) * perRow;
    const int lastW = (area.width() - (lastCount - 1) * kGap) / lastCount;
    for (int i = 0; i < n; ++i) {
        const int r = i / perRow, c = i % perRow;
        const int bw = r == rows - 1 ? lastW : w;
        buttons[i]->setGeometry(area.left() + c * (bw + kGap), area.top() + r * (rowHeight + kGap), bw, rowHeight);
    }
    return rows * rowHeight + (rows - 1) * kGap;
}

/// Places the controls in one of the page's forms.
struct Placer {
    MetronomeControls& c;
    const MetronomeLayoutFacts& f;
    int tempoFontSize = 0;

    void tall(QRect a);
    /// The tall form's steps. Each returns where the rest goes: the bar and time labels' place; the top of the
    /// button rows; the top of the tempo and the meter choosers.
    QRect tallTopLine(QRect a, bool compact);
    int tallButtonRows(QRect a, bool compact);
    int tallTempo(QRect a, int bottom, bool compact, bool wide);
    void tallDisplay(QRect top, int bottom);
    /// The meter, subdivision, any-meter and polyrhythm buttons side by side in `row`: the meter takes 4 parts,
    /// the subdivision 3, the others 2 each.
    void placeMeterChoosers(QRect row, int gap);
    /// The rows of the main and the polyrhythm grid below the display (none while the display holds its own).
    std::pair<int, int> gridRowCounts() const;
    void low(QRect a);
    void shortPage(QRect a);
    void stacked(QRect a);
};

void Placer::placeMeterChoosers(QRect row, int gap) {
    const int u = (row.width() - 3 * gap) * 2 / 11;
    c.meterButton->setGeometry(row.left(), row.top(), 2 * u, row.height());
    c.subdivButton->setGeometry(row.left() + 2 * u + gap, row.top(), u * 3 / 2, row.height());
    c.meterSelect->setGeometry(c.subdivButton->geometry().right() + 1 + gap, row.top(), u, row.height());
    const int polyLeft = c.meterSelect->geometry().right() + 1 + gap;
    c.poly->setGeometry(polyLeft, row.top(), row.left() + row.width() - polyLeft, row.height());
}

std::pair<int, int> Placer::gridRowCounts() const {
    if (f.hasDisplay) return {0, 0};
    return {std::max(1, c.grid->segments()), f.polyGrid ? std::max(1, c.polyGrid->segments()) : 0};
}

void Placer::tall(QRect a) {
    c.mode->setText(c.mode->property("label").toString());
    const bool compact = a.width() < 700;
    const bool wide = a.width() >= 900;
    // From the top down the top line; from the bottom up the preset strip's place, the button rows, start and
    // tempo, the meter choosers; the display and the grids take what is left between.
    const QRect labels = tallTopLine(a, compact);
    placePresetStrip(c, a);
    int bottom = tallButtonRows(a, compact);
    bottom = tallTempo(a, bottom, compact, wide);
    tallDisplay(QRect(a.left(), labels.bottom() + 1 + kGap, a.width(), 0), bottom);
    c.tempoChoice->setGeometry(c.tempoField->x() - 40, c.tempoField->y() - kRow - kGap, c.tempoField->width() + 80,
                               kRow);
    // The tap readout sits over the bar and time line.
    c.tapStatus->setGeometry(labels.left(), labels.top(), labels.width() / 3, kRow);
    c.tapDeviation->setGeometry(labels.left() + labels.width() / 3, labels.top(), labels.width() / 3 - kRow, kRow);
    c.tapPercent->setGeometry(c.tapDeviation->geometry().right() + 1, labels.top(), kRow, kRow);
    c.tapRing->setGeometry(labels.right() + 1 - kRow, labels.top(), kRow, kRow);
}

QRect Placer::tallTopLine(QRect a, bool compact) {
    // Mode, bar and time, practice time.
    const int y = a.top();
    const int sideW = compact ? 96 : 136;
    c.mode->setGeometry(a.left(), y, sideW, kRow);
    c.timer->setGeometry(a.right() + 1 - sideW, y, sideW, kRow);
    const int labelsLeft = a.left() + sideW + kGap, labelsW = a.width() - 2 * (sideW + kGap);
    c.barLabel->setGeometry(labelsLeft, y, labelsW / 2, kRow);
    c.elapsedLabel->setGeometry(labelsLeft + labelsW / 2, y, labelsW - labelsW / 2, kRow);
    return {labelsLeft, y, labelsW, kRow};
}

int Placer::tallButtonRows(QRect a, bool compact) {
    int bottom = a.bottom() + 1;
    const QList<QuilButton*> row = fitRow(c.rowButtons);
    const int minButton = compact ? 80 : 104;
    const int perRow = std::clamp((a.width() + kGap) / (minButton + kGap), 1, int(row.size()));
    const int buttonRows = (int(row.size()) + perRow - 1) / perRow;
    const int buttonsH = buttonRows * kRow + (buttonRows - 1) * kGap;
    // A single row of more than eight has no room for words beside the icons.
    const bool words = !compact && (buttonRows > 1 || row.size() <= 8);
    for (QuilButton* b : row)
        b->setText(!words && !b->icon().isNull() ? QString() : b->property("label").toString());
    placeRow(row, QRect(a.left(), bottom - buttonsH, a.width(), buttonsH), kRow, minButton);
    bottom -= buttonsH + kGap;

    return bottom;
}

int Placer::tallTempo(QRect a, int bottom, bool compact, bool wide) {
    const int hero = compact ? metrics::kHeroCompact : metrics::kHeroRegular;
    const int tempoRow = hero + 20 + 16;
    const int right = a.right() + 1 - kVolumeWidth - kGap;  // the volume bar stands right of everything
    const int startTop = bottom - kBigRow;
    const int tempoTop = startTop - kGap - tempoRow;
    c.volume->setGeometry(right + kGap, tempoTop, kVolumeWidth, bottom - tempoTop);
    const int fieldW = compact ? 160 : 232;
    const int groupW = fieldW + 2 * (kBigRow + kGap);
    const int metersW = wide ? std::min(a.width(), 440) : a.width();  // beside the tempo, or a row of their own
    int tempoLeft = a.left(), tempoRight = right;
    if (wide && !f.basic) tempoLeft = a.left() + metersW + kGap;
    // Beside the tempo (wide) or beside Start (narrow), the tap button's column is left out, so that the tempo
    // stands centred over Start.
    tempoRight = right - kTapWidth - kGap;
    const int tempoCenter = (tempoLeft + tempoRight) / 2;
    // Narrow, the master tempo button left of the group keeps its room.
    const int groupLeft = std::max(tempoCenter - groupW / 2, std::min(a.left() + 48 + kGap, right - groupW));
    c.minus->setGeometry(groupLeft, tempoTop + (tempoRow - 16 - kBigRow) / 2, kBigRow, kBigRow);
    tempoFontSize = hero;
    c.tempoField->setGeometry(groupLeft + kBigRow + kGap, tempoTop, fieldW, tempoRow - 16);
    c.bpmLabel->setGeometry(groupLeft + kBigRow + kGap, tempoTop + tempoRow - 16, fieldW, 16);
    c.plus->setGeometry(groupLeft + groupW - kBigRow, tempoTop + (tempoRow - 16 - kBigRow) / 2, kBigRow, kBigRow);
    c.masterTempo->setGeometry(groupLeft - kGap - 48, tempoTop + (tempoRow - 16 - 56) / 2, 48, 56);
    if (wide) {
        c.tap->setGeometry(right - kTapWidth, tempoTop + (tempoRow - 16 - kBigRow) / 2, kTapWidth, kBigRow);
        c.start->setGeometry(groupLeft, startTop, groupW, kBigRow);
    } else {
        c.tap->setGeometry(right - kTapWidth, startTop, kTapWidth, kBigRow);
        const int startW = std::min(right - kTapWidth - kGap - a.left(), 520);
        c.start->setGeometry(a.left() + (right - kTapWidth - kGap - a.left() - startW) / 2, startTop, startW, kBigRow);
    }
    bottom = tempoTop - kGap;
    if (!f.basic) {
        const int metersTop = wide ? tempoTop + (tempoRow - 16 - kRow) / 2 : bottom - kRow;
        placeMeterChoosers(QRect(a.left(), metersTop, metersW, kRow), kGap);
        if (!wide) bottom -= kRow + kGap;
    } else {
        const int rowW = std::min(a.width(), 7 * 96);
        bottom -= placeRow(c.subdivButtons, QRect(a.left() + (a.width() - rowW) / 2, bottom - kBigRow, rowW, kBigRow),
                           kBigRow, 40) +
                  kGap;
    }
    return bottom;
}

void Placer::tallDisplay(QRect top, int bottom) {
    // The display and the grids under it, from `top` down to `bottom`.
    int y = top.top();
    const int rest = std::max(0, bottom - y);
    const auto [gridRows, polyRows] = gridRowCounts();
    const int gridRow = std::min(kGridRow, std::max(32, rest / 4 / std::max(1, gridRows + polyRows)));
    const int gridH = gridRows * gridRow;
    const int polyH = polyRows * gridRow;
    const int displayH = std::max(0, rest - gridH - polyH - (polyRows ? 2 : 1) * kGap);
    c.displaySlot->setGeometry(top.left(), y, top.width(), displayH);
    y += displayH + kGap;
    c.grid->setGeometry(top.left(), y, top.width(), gridH);
    y += gridH + kGap;
    c.polyGrid->setGeometry(top.left(), y, top.width(), polyH);
    c.presetLabel->setGeometry(c.displaySlot->x() + kGap, c.displaySlot->y() + kGap, c.displaySlot->width() - 2 * kGap,
                               20);
}

void Placer::low(QRect a) {
    // Three rows beside the display: tempo and start, the meter choosers, the switches.
    constexpr int g = kGap / 2;
    const int leftW = a.width() * 40 / 100;
    const QRect L(a.left(), a.top(), leftW, a.height());
    const QRect R(a.left() + leftW + kGap, a.top(), a.width() - leftW - kGap, a.height());
    const auto [gridRows, polyRows] = gridRowCounts();
    const int gridRow = std::max(20, std::min(kGridRow, L.height() / 2 / std::max(1, gridRows + polyRows)));
    const int gridsH = (gridRows + polyRows) * gridRow + (polyRows ? g : 0);
    const int displayH = std::max(0, L.height() - gridsH - g);
    c.displaySlot->setGeometry(L.left(), L.top(), L.width(), displayH);
    c.grid->setGeometry(L.left(), L.top() + displayH + g, L.width(), gridRows * gridRow);
    c.polyGrid->setGeometry(L.left(), c.grid->geometry().bottom() + 1 + g, L.width(), polyRows * gridRow);
    c.barLabel->setGeometry(c.displaySlot->x() + kGap, c.displaySlot->y(), c.displaySlot->width() / 2 - kGap, kRow);
    c.elapsedLabel->setGeometry(c.displaySlot->x() + c.displaySlot->width() / 2, c.displaySlot->y(),
                                c.displaySlot->width() / 2 - kGap, kRow);
    c.presetLabel->setGeometry(0, 0, 0, 0);

    const int rowA = std::min(kBigRow, std::max(kRow, R.height() - 2 * kRow - 2 * g));
    // The other two rows grow a little into spare height; what is still left goes above and below.
    const int rowB = std::clamp((R.height() - rowA - 2 * g) / 2, kRow, kGridRow);
    int y = R.top() + std::max(0, (R.height() - rowA - 2 * rowB - 2 * g) / 2);
    int x = R.left();
    c.minus->setGeometry(x, y, rowA, rowA);
    x += rowA + g;
    // The digits keep inside their box, and "bpm" under it clear of its edge.
    tempoFontSize = std::min(metrics::kHeroCompact, rowA - 16);
    c.tempoField->setGeometry(x, y, 120, rowA - 14);
    c.bpmLabel->setGeometry(x, y + rowA - 12, 120, 12);
    c.masterTempo->setGeometry(x, y, 40, rowA - 12);
    x += 120 + g;
    c.plus->setGeometry(x, y, rowA, rowA);
    x += rowA + g;
    const int volumeLeft = R.right() + 1 - kVolumeWidth;
    c.volume->setGeometry(volumeLeft, y, kVolumeWidth, rowA);
    const int rest = volumeLeft - g - x;
    c.tap->setGeometry(x, y, rest * 2 / 5, rowA);
    c.start->setGeometry(x + rest * 2 / 5 + g, y, rest - rest * 2 / 5 - g, rowA);
    y += rowA + g;
    if (!f.basic) {
        placeMeterChoosers(QRect(R.left(), y, R.width(), rowB), g);
    } else {
        placeRow(c.subdivButtons, QRect(R.left(), y, R.width(), rowB), rowB, 32);
    }
    y += rowB + g;
    QList<QuilButton*> row = {c.mode};
    row << c.rowButtons << c.timer;
    row = fitRow(row, R.width(), kRow);
    for (QuilButton* b : row)
        b->setText(b->icon().isNull() ? b->property("label").toString() : QString());
    c.mode->setText(c.mode->property("shortLabel").toString());
    placeRow(row, QRect(R.left(), y, R.width(), rowB), rowB, kRow);
    c.tempoChoice->setGeometry(R.left(), R.top(), R.width() - kVolumeWidth - g, kRow);
    c.tapRing->setGeometry(c.displaySlot->geometry().right() - kRow, c.displaySlot->y(), kRow, kRow);
    c.tapStatus->setGeometry(c.barLabel->geometry());
    c.tapDeviation->setGeometry(c.elapsedLabel->geometry().adjusted(0, 0, -kRow, 0));
    c.tapPercent->setGeometry(c.tapDeviation->geometry());
}

void Placer::shortPage(QRect a) {
    c.mode->setText(c.mode->property("label").toString());
    placePresetStrip(c, a);
    const int hero = metrics::kHeroCompact;
    // The right column keeps room for minus, the tempo, plus, tap and the volume side by side.
    const int rightNeed = 2 * kBigRow + kCompactFieldWidth + kBigRow + kVolumeWidth + 4 * kGap;
    const int leftW = std::min(a.width() * 45 / 100, a.width() - kGap - rightNeed);
    const QRect L(a.left(), a.top(), leftW, a.height());
    const QRect R(a.left() + leftW + kGap, a.top(), a.width() - leftW - kGap, a.height());
    // Left: labels, display and grids.
    int y = L.top();
    c.mode->setGeometry(L.left(), y, 96, kRow);
    c.barLabel->setGeometry(L.left() + 96 + kGap, y, (L.width() - 96 - kGap) / 2, kRow);
    c.elapsedLabel->setGeometry(c.barLabel->geometry().right() + 1, y, (L.width() - 96 - kGap) / 2, kRow);
    y += kRow + kGap;
    const auto [gridRows, polyRows] = gridRowCounts();
    const int gridRow = std::min(kGridRow, std::max(28, (L.bottom() - y) / 3 / std::max(1, gridRows + polyRows)));
    const int gridsH = (gridRows + polyRows) * gridRow + (polyRows ? kGap : 0);
    const int displayH = std::max(0, L.bottom() + 1 - y - gridsH - kGap);
    c.displaySlot->setGeometry(L.left(), y, L.width(), displayH);
    y += displayH + kGap;
    c.grid->setGeometry(L.left(), y, L.width(), gridRows * gridRow);
    y += gridRows * gridRow + kGap;
    c.polyGrid->setGeometry(L.left(), y, L.width(), polyRows * gridRow);
    c.presetLabel->setGeometry(c.displaySlot->x() + kGap, c.displaySlot->y() + kGap, c.displaySlot->width() - 2 * kGap,
                               20);

    // Right: meter row, tempo, start, buttons.
    y = R.top();
    const int right = R.right() + 1 - kVolumeWidth - kGap;
    if (!f.basic) {
        placeMeterChoosers(QRect(R.left(), y, right - R.left(), kRow), kGap);
        c.eighth->setGeometry(c.poly->geometry().right() + 1 + kGap, y, right - c.poly->geometry().right() - 1 - kGap,
                              kRow);
        c.timer->setGeometry(R.right() + 1 - kVolumeWidth, y, kVolumeWidth, kRow);
    } else {
        // Seven subdivisions need the whole width; the timer joins the switches below.
        placeRow(c.subdivButtons, QRect(R.left(), y, R.width(), kRow), kRow, 32);
    }
    y += kRow + kGap;
    const int tempoRow = hero + 12;
    const int tapW =
        std::clamp(right - R.left() - 2 * (kBigRow + kGap) - kCompactFieldWidth - kGap, kBigRow, kTapWidth);
    const int fieldW = std::clamp(right - R.left() - 2 * (kBigRow + kGap) - tapW - kGap, kCompactFieldWidth, 160);
    const int tempoLeft = R.left() + kBigRow + kGap;
    // The switches keep to the bottom edge; tempo and start stand in the middle of the room between.
    const int switchesTop = R.bottom() + 1 - kRow;
    y += std::max(0, (switchesTop - kGap - y - (tempoRow + kGap + kBigRow)) / 2);
    c.minus->setGeometry(R.left(), y + (tempoRow - kBigRow) / 2, kBigRow, kBigRow);
    tempoFontSize = hero;
    c.tempoField->setGeometry(tempoLeft, y, fieldW, tempoRow - 12);
    c.bpmLabel->setGeometry(tempoLeft, y + tempoRow - 14, fieldW, 14);
    c.plus->setGeometry(tempoLeft + fieldW + kGap, y + (tempoRow - kBigRow) / 2, kBigRow, kBigRow);
    c.tap->setGeometry(right - tapW, y + (tempoRow - kBigRow) / 2, tapW, kBigRow);
    c.masterTempo->setGeometry(c.tempoField->x(), y - 4, 48, 56);
    const int tempoTop = y;
    y += tempoRow + kGap;
    c.start->setGeometry(R.left(), y, right - R.left(), kBigRow);
    c.volume->setGeometry(R.right() + 1 - kVolumeWidth, tempoTop, kVolumeWidth, y + kBigRow - tempoTop);
    // Buttons with icons lose their words here; the tooltips stay.
    for (QuilButton* b : c.rowButtons)
        b->setText(b->icon().isNull() ? b->property("label").toString() : QString());
    QList<QuilButton*> row = c.rowButtons;
    if (f.basic) row << c.timer;
    row = fitRow(row, R.width(), kRow);
    placeRow(row, QRect(R.left(), std::max(switchesTop, y + kBigRow + kGap), R.width(), kRow), kRow, kRow);
    c.tempoChoice->setGeometry(R.left(), tempoTop - 4, right - R.left(), kRow);
    c.tapRing->setGeometry(c.elapsedLabel->geometry().right() - kRow, c.elapsedLabel->y(), kRow, kRow);
    c.tapStatus->setGeometry(c.barLabel->geometry());
    c.tapDeviation->setGeometry(c.elapsedLabel->geometry().adjusted(0, 0, -kRow, 0));
    c.tapPercent->setGeometry(c.tapDeviation->geometry());
}

void Placer::stacked(QRect a) {
    // A narrow, low page (the slide-down panel in portrait): the choosers, the display and grids, the tempo
    // with tap and the volume, start between the mode and timer buttons, and the switches, one above the other.
    int y = a.top();
    if (!f.basic) {
        placeMeterChoosers(QRect(a.left(), y, a.width(), kRow), kGap);
    } else {
        placeRow(c.subdivButtons, QRect(a.left(), y, a.width(), kRow), kRow, 32);
    }
    y += kRow + kGap;

    int bottom = a.bottom() + 1;
    for (QuilButton* b : c.rowButtons)
        b->setText(b->icon().isNull() ? b->property("label").toString() : QString());
    placeRow(fitRow(c.rowButtons, a.width(), kRow), QRect(a.left(), bottom - kRow, a.width(), kRow), kRow, kRow);
    bottom -= kRow + kGap;
    const int right = a.right() + 1 - kVolumeWidth - kGap;
    const int startTop = bottom - kRow;
    const int tempoTop = startTop - kGap - kBigRow;
    c.volume->setGeometry(right + kGap, tempoTop, kVolumeWidth, bottom - tempoTop);
    c.mode->setText(c.mode->property("shortLabel").toString());
    c.mode->setGeometry(a.left(), startTop, kBigRow, kRow);
    c.timer->setGeometry(right - kRow, startTop, kRow, kRow);
    c.start->setGeometry(a.left() + kBigRow + kGap, startTop, right - kRow - kGap - (a.left() + kBigRow + kGap) - kGap,
                         kRow);
    const int fieldW = kCompactFieldWidth;
    constexpr int step = kGridRow;  // a little smaller than elsewhere, so tap keeps a finger's width
    c.minus->setGeometry(a.left(), tempoTop + (kBigRow - step) / 2, step, step);
    tempoFontSize = std::min(metrics::kHeroCompact, kBigRow - 12);
    c.tempoField->setGeometry(a.left() + step + kGap, tempoTop, fieldW, kBigRow - 12);
    c.bpmLabel->setGeometry(a.left() + step + kGap, tempoTop + kBigRow - 12, fieldW, 12);
    c.masterTempo->setGeometry(c.tempoField->x(), tempoTop, 40, kBigRow - 12);
    const int plusLeft = c.tempoField->geometry().right() + 1 + kGap;
    c.plus->setGeometry(plusLeft, tempoTop + (kBigRow - step) / 2, step, step);
    const int tapLeft = plusLeft + step + kGap;
    c.tap->setGeometry(tapLeft, tempoTop, right - tapLeft, kBigRow);
    bottom = tempoTop - kGap;

    const int rest = std::max(0, bottom - y);
    const auto [gridRows, polyRows] = gridRowCounts();
    const int gridRow = std::min(kGridRow, std::max(24, rest / 2 / std::max(1, gridRows + polyRows)));
    const int gridsH = (gridRows + polyRows) * gridRow + (polyRows ? kGap : 0);
    const int displayH = std::max(0, rest - gridsH - (gridsH ? kGap : 0));
    c.displaySlot->setGeometry(a.left(), y, a.width(), displayH);
    y += displayH + (gridsH ? kGap : 0);
    c.grid->setGeometry(a.left(), y, a.width(), gridRows * gridRow);
    c.polyGrid->setGeometry(a.left(), c.grid->geometry().bottom() + 1 + kGap, a.width(), polyRows * gridRow);
    c.barLabel->setGeometry(c.displaySlot->x() + kGap, c.displaySlot->y(), c.displaySlot->width() / 2 - kGap, kRow);
    c.elapsedLabel->setGeometry(c.displaySlot->x() + c.displaySlot->width() / 2, c.displaySlot->y(),
                                c.displaySlot->width() / 2 - kGap, kRow);
    c.presetLabel->setGeometry(0, 0, 0, 0);
    c.tempoChoice->setGeometry(a.left(), tempoTop, right - a.left(), kRow);
    c.tapRing->setGeometry(c.displaySlot->geometry().right() - kRow, c.displaySlot->y(), kRow, kRow);
    c.tapStatus->setGeometry(c.barLabel->geometry());
    c.tapDeviation->setGeometry(c.elapsedLabel->geometry().adjusted(0, 0, -kRow, 0));
    c.tapPercent->setGeometry(c.tapDeviation->geometry());
}

}  // namespace

MetronomeLayout layoutMetronomeControls(MetronomeControls& c, QSize size, const MetronomeLayoutFacts& f) {
    // The recorder side bar takes its room from the left.
    // In a narrow window the side bar lies over the page instead, which keeps its width.
    const int width = size.width(), height = size.height();
    int inset = f.sidebarInset;
    if (width - inset < kMinWidthBesideSidebar) inset = 0;
    const QRect rect(QPoint(0, 0), size);
    const QRect area = rect.adjusted(kGap + inset, kGap, -kGap, -kGap);
    Placer placer{c, f};
    MetronomeLayout result;
    result.shortLayout = true;
    if (height < kShortLayoutHeight && width < kStackedLayoutWidth) {
        placer.stacked(area);
    } else if (height < kLowLayoutHeight && width > height) {
        placer.low(rect.adjusted(kGap / 2 + inset, kGap / 2, -kGap / 2, -kGap / 2));
    } else if (height < kShortLayoutHeight && width > height) {
        placer.shortPage(area);
    } else {
        placer.tall(area);
        result.shortLayout = false;
    }
    result.tempoFontSize = placer.tempoFontSize;
    return result;
}

}  // namespace ov::ui
