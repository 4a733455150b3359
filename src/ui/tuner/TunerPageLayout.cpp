#include "ui/tuner/TunerPageLayout.h"

#include "ui/kit/Theme.h"

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kMargin = 2 * metrics::kGrid;
constexpr int kCompactMargin = metrics::kGrid;           ///< on a phone-sized page every pixel goes to the display
constexpr int kHandleRoom = 3 * metrics::kGrid;          ///< the slim panel handles at the edges
constexpr int kBarBand = 20 * metrics::kGrid;            ///< height of the tuner bar's band
constexpr int kLeastStatsHeight = 2 * metrics::kTouch;   ///< the statistics area, when it is shown at all
constexpr int kNarrowStatsHeight = 14 * metrics::kGrid;  ///< under the read-out of a narrow page: the bar and its lines
constexpr int kLeastStatsWidth = 16 * metrics::kGrid;    ///< the statistics in a column of their own
constexpr int kStepsBeside = 2 * (metrics::kTouch + metrics::kGrid);  ///< the wheel's octave steps, at its side
constexpr int kTallCardHeight = 240;         ///< the read-out card of a tall page, regular size
constexpr int kNarrowSideBySideWidth = 320;  ///< the least width for the read-out and the statistics side by side
}  // namespace

bool prefersLandscape(QSize page) { return page.height() > 0 && page.width() >= 1.2 * page.height(); }

bool compactTunerPage(QSize page) { return page.width() < 700 || page.height() < 600; }

QRect centredSquare(const QRect& room) {
    const int side = std::max(0, std::min(room.width(), room.height()));
    return QRect(room.left() + (room.width() - side) / 2, room.top() + (room.height() - side) / 2, side, side);
}

TunerPageLayout layoutTunerPage(QSize page, int leftInset, int topBarHeight, int buttonsExtent, int readoutHeight,
                                bool barShown) {
    TunerPageLayout l;
    l.landscape = prefersLandscape(page);
    l.compact = compactTunerPage(page);
    const int margin = l.compact ? kCompactMargin : kMargin;
    const int left = leftInset + kHandleRoom;
    const int right = page.width() - kHandleRoom;
    const int width = std::max(0, right - left);
    const int top = kHandleRoom;  // the metronome handle hangs from the top edge
    const int bottom = page.height() - margin;
    l.topBar = QRect(left, top, width, std::max(int(metrics::kTouch), topBarHeight));
    const int y0 = l.topBar.bottom() + 1 + margin;
    const int record = metrics::kTouch + metrics::kGrid;
    // The display takes all of the room between the other parts; a band for the bar across its middle.
    auto place = [&l, barShown](const QRect& middle) {
        l.display =
            barShown ? QRect(middle.left(), middle.center().y() - kBarBand / 2, middle.width(), kBarBand) : middle;
    };

    if (l.landscape) {
        const int column = std::clamp(width * 28 / 100, 200, 320);
        const int buttons = std::max(metrics::kTouch, buttonsExtent);
        const int room = std::max(0, bottom - y0);
        // The read-out gets what its lines need; the statistics what is left, or nothing when that is too little.
        const int statsHeight = std::min(room * 35 / 100, l.compact ? 96 : 160);
        int cardHeight = std::max(room - statsHeight - metrics::kGrid, std::min(readoutHeight, room));
        if (room - cardHeight - metrics::kGrid < kLeastStatsHeight) cardHeight = room;
        l.readout = QRect(left, y0, column, cardHeight);
        l.buttons = QRect(right - buttons, y0, buttons, std::max(0, bottom - y0 - record));
        l.record = QRect(right - buttons, bottom - metrics::kTouch, buttons, metrics::kTouch);
        int displayLeft = l.readout.right() + 1 + margin;
        if (cardHeight < room) {
            l.stats = QRect(left, l.readout.bottom() + 1 + metrics::kGrid, column,
                            bottom - l.readout.bottom() - metrics::kGrid);
        } else {
            // A low page: the statistics stand in a column of their own beside the read-out, where the display
            // keeps the width of its height and, if it can, of the octave steps at the wheel's side.
            const int free = l.buttons.left() - margin - displayLeft;
            int statsWidth = std::min(column, free - room - kStepsBeside - metrics::kGrid);
            if (statsWidth < kLeastStatsWidth && free - room - metrics::kGrid >= kLeastStatsWidth)
                statsWidth = kLeastStatsWidth;
            if (statsWidth >= kLeastStatsWidth) {
                l.stats = QRect(l.readout.right() + 1 + metrics::kGrid, y0, statsWidth, room);
                displayLeft = l.stats.right() + 1 + margin;
            }
        }
        place(QRect(displayLeft, y0, std::max(0, l.buttons.left() - margin - displayLeft), room));
        return l;
    }

    // Tall: the read-out above the display, the statistics beside it where the width allows, else below it. A
    // phone's width holds both side by side too, with the compact read-out: the display keeps the height.
    const int cardHeight = std::max(readoutHeight, l.compact ? 0 : kTallCardHeight);
    if (width >= 600 || (l.compact && width >= kNarrowSideBySideWidth)) {
        const int readoutWidth = width * 62 / 100;
        l.readout = QRect(left, y0, readoutWidth, cardHeight);
        l.stats = QRect(l.readout.right() + 1 + metrics::kGrid, y0, std::max(0, width - readoutWidth - metrics::kGrid),
                        cardHeight);
    } else {
        l.readout = QRect(left, y0, width, cardHeight);
        l.stats = QRect(left, l.readout.bottom() + 1 + metrics::kGrid, width, kNarrowStatsHeight);
    }
    const int buttons = std::max(metrics::kTouch, buttonsExtent);
    l.record = QRect(right - metrics::kTouch, bottom - buttons, metrics::kTouch, metrics::kTouch);
    l.buttons = QRect(left, bottom - buttons, std::max(0, width - metrics::kTouch - metrics::kGrid), buttons);
    const int above = std::max(l.readout.bottom(), l.stats.bottom());
    place(QRect(left, above + 1 + margin, width, std::max(0, l.buttons.top() - margin - above - 1 - margin)));
    return l;
}

}  // namespace ov::ui
