/*
 * Holds fixed values only, with no functions or state. Being inline, each constant is one object
 * shared by the files that include it. The sizes are constexpr and usable at compile time; the
 * colours are merely const, so don't count on them in the initializer of another file's static
 * object.
 */
#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QSize>

/// The colours and sizes that the metronome page's controls, its layouts and its popovers share.
namespace ov::ui::metronomelook {

inline const QColor kStartSelected = colors::rgb(0.1, 0.4, 0.6, 0.9);
inline const QColor kControlBorder = colors::grey(0.3, 0.7);
inline const QColor kVisBarColor = colors::rgb(0.5, 0.4, 0.6, 0.9);
inline const QColor kVisBeatColor = colors::rgb(0.1, 0.4, 0.6, 0.9);
inline const QColor kAccentOn = colors::rgb(0.5, 0.4, 0.6, 0.7);
inline const QColor kCountInOn = colors::rgb(0.6, 0.4, 0.6, 0.9);
inline const QColor kAssistantOn = colors::rgb(0.6, 0.2, 0.4, 0.7);
inline const QColor kLinkBackground = colors::rgb(0.1, 0.2, 0.4, 0.7);
inline const QColor kFieldBackground = colors::grey(0.12);
inline const QColor kSelectedControl = colors::rgb(0.2, 0.4, 0.6, 0.7);
inline const QColor kMasterTempoBackground = colors::rgb(0.5, 0.4, 0.6, 0.5);
inline const QColor kPictureInk = colors::grey(0.85);
inline const QColor kTimerRunning = colors::rgb(0.2, 0.4, 0.6, 0.45);
inline const QColor kTimerIdle = QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.7f);

// These two follow the theme's metrics, whereas the sizes below are literals that stay put when
// the theme changes.
inline constexpr int kGap = metrics::kGrid;
inline constexpr int kRow = metrics::kTouch;
inline constexpr int kBigRow = 64;
inline constexpr int kGridRow = 56;
inline constexpr int kVolumeWidth = 56;
// Expanded is 2.5 times the resting width (140 / 56), but as separate literals neither follows the
// other.
inline constexpr int kVolumeExpanded = 140;
inline constexpr int kWheelSize = 280;
inline constexpr QSize kSliderSize{340, 120};
inline constexpr QSize kTimerPopoverSize{400, 220};

}  // namespace ov::ui::metronomelook
