#pragma once

#include <QRect>
#include <QSize>

namespace ov::ui {

/// Where the parts of the tuner page go at a page size: a wide page (width at least 1.2 × height) puts the
/// read-out in a column at the left, the display in the middle and the buttons in a column at the right; a tall
/// one puts the read-out above the display and the buttons in rows below it. Every rectangle keeps the 8 px
/// grid's margins and none overlaps another.
struct TunerPageLayout {
    bool landscape = true;
    bool compact = false;
    QRect topBar;   ///< the temperament, reference, mode and tempo buttons
    QRect readout;  ///< the note read-out card
    QRect stats;    ///< the statistics area under the read-out
    QRect display;  ///< the room for the target (it, or the wheel around it, takes the largest square that fits), or
                    ///< the bar's band
    QRect buttons;  ///< the listen strip and the page's buttons
    QRect record;   ///< the record button
};

/// `topBarHeight` is what the top buttons need at the page's width; `leftInset` is the room the recorder side bar
/// takes; `buttonsExtent` the depth the buttons need (their column's width in landscape, their rows' height in
/// portrait); `readoutHeight` the least height the read-out card's contents need; `barShown` lays the display
/// out as a band. Where the read-out leaves too little room for the statistics under it, a wide page gives them
/// a column beside it if the display keeps a width of at least its height; else they are left out (an empty
/// rectangle).
TunerPageLayout layoutTunerPage(QSize page, int leftInset, int topBarHeight, int buttonsExtent, int readoutHeight,
                                bool barShown);

/// The largest square that fits in `room`, centred in it.
QRect centredSquare(const QRect& room);

/// The wide arrangement is chosen from a width of 1.2 × the height.
bool prefersLandscape(QSize page);
/// A page narrower than 700 or lower than 600 uses the compact sizes.
bool compactTunerPage(QSize page);

}  // namespace ov::ui
