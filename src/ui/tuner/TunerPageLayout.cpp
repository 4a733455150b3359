#include "ui/tuner/TunerPageLayout.h"

#include "ui/kit/Theme.h"

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kMargin = 2 * metrics::kGrid;
constexpr int kHandleRoom = 3 * metrics::kGrid;  ///< the slim panel handles at the edges
constexpr int kBarBand = 20 * metrics::kGrid;    ///< height of the tuner bar's band
}  // namespace

bool prefersLandscape(QSize page) { return page.height() > 0 && page.width() >= 1.2 * page.height(); }

TunerPageLayout layoutTunerPage(QSize page, int leftInset, int topBarHeight, int buttonsExtent, bool barShown) {
    TunerPageLayout l;
    l.landscape = prefersLandscape(page);
    l.compact = page.width() < 700 || page.height() < 600;
    const int left = leftInset + kHandleRoom;
    const int right = page.width() - kHandleRoom;
    const int width = std::max(0, right - left);
    const int top = kHandleRoom;  // the metronome handle hangs from the top edge
    const int bottom = page.height() - kMargin;
    l.topBar = QRect(left, top, width, std::max(int(metrics::kTouch), topBarHeight));
    const int y0 = l.topBar.bottom() + 1 + kMargin;
    const int record = metrics::kTouch + metrics::kGrid;

    if (l.landscape) {
        const int column = std::clamp(width * 28 / 100, 200, 320);
        const int buttons = std::max(metrics::kTouch, buttonsExtent);
        const int statsHeight = std::min((bottom - y0) * 35 / 100, l.compact ? 96 : 160);
        const int readoutHeight = bottom - y0 - statsHeight - metrics::kGrid;
        l.readout = QRect(left, y0, column, readoutHeight);
        l.stats = QRect(left, l.readout.bottom() + 1 + metrics::kGrid, column,
                        std::max(0, bottom - l.readout.bottom() - metrics::kGrid));
        l.buttons = QRect(right - buttons, y0, buttons, std::max(0, bottom - y0 - record));
        l.record = QRect(right - buttons, bottom - metrics::kTouch, buttons, metrics::kTouch);
        const QRect middle(l.readout.right() + 1 + kMargin, y0,
                           std::max(0, l.buttons.left() - kMargin - l.readout.right() - 1 - kMargin), bottom - y0);
        if (barShown) {
            l.display = QRect(middle.left(), middle.center().y() - kBarBand / 2, middle.width(), kBarBand);
        } else {
            const int side = std::min(middle.width(), middle.height());
            l.display = QRect(middle.left() + (middle.width() - side) / 2, middle.top() + (middle.height() - side) / 2,
                              side, side);
        }
        return l;
    }

    // Tall: the read-out above the display, the statistics beside it where the width allows, else below it.
    const int cardHeight = l.compact ? 200 : 240;
    if (width >= 600) {
        const int readoutWidth = width * 62 / 100;
        l.readout = QRect(left, y0, readoutWidth, cardHeight);
        l.stats = QRect(l.readout.right() + 1 + metrics::kGrid, y0, std::max(0, width - readoutWidth - metrics::kGrid),
                        cardHeight);
    } else {
        l.readout = QRect(left, y0, width, cardHeight);
        l.stats = QRect(left, l.readout.bottom() + 1 + metrics::kGrid, width, 2 * metrics::kTouch);
    }
    const int buttons = std::max(metrics::kTouch, buttonsExtent);
    l.record = QRect(right - metrics::kTouch, bottom - buttons, metrics::kTouch, metrics::kTouch);
    l.buttons = QRect(left, bottom - buttons, std::max(0, width - metrics::kTouch - metrics::kGrid), buttons);
    const int above = std::max(l.readout.bottom(), l.stats.bottom());
    const QRect middle(left, above + 1 + kMargin, width, std::max(0, l.buttons.top() - kMargin - above - 1 - kMargin));
    if (barShown) {
        l.display = QRect(middle.left(), middle.center().y() - kBarBand / 2, middle.width(), kBarBand);
    } else {
        const int side = std::min(middle.width(), middle.height());
        l.display =
            QRect(middle.left() + (middle.width() - side) / 2, middle.top() + (middle.height() - side) / 2, side, side);
    }
    return l;
}

}  // namespace ov::ui
