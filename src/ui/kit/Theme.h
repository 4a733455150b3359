#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace ov::ui {

/// The colours of the look: a dark page, lighter cards and popovers, one accent. Green, amber and red are for
/// intonation only.
namespace colors {
inline QColor grey(double white, double alpha = 1.0) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}
inline QColor rgb(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
inline const QColor kPage = grey(0.07);
inline const QColor kCard = grey(0.12);
inline const QColor kPopover = grey(0.2);
inline const QColor kText = grey(0.9);
inline const QColor kCaption = grey(0.6);
inline const QColor kAccent = rgb(0.5, 0.7, 1.0);
inline const QColor kHover = grey(1.0, 0.06);
inline const QColor kPressed = grey(1.0, 0.14);
inline const QColor kSeparator = grey(1.0, 0.1);
inline const QColor kDim = grey(0.0, 0.45);
inline const QColor kDestructive = rgb(1.0, 0.42, 0.38);
inline const QColor kInTune = rgb(0.35, 0.85, 0.45);
inline const QColor kNearlyInTune = rgb(1.0, 0.75, 0.25);
inline const QColor kOutOfTune = rgb(1.0, 0.35, 0.3);
// Lists: the rows of a plain list sit on the popover's grey, a grouped list's a shade darker.
inline const QColor kListRow = kPopover;
inline const QColor kListGroupedRow = grey(0.15);
inline const QColor kListSelectedRow = rgb(0.3, 0.3, 0.4);
inline const QColor kListSeparator = grey(0.5, 0.3);
inline const QColor kListHeader = grey(0.1, 0.7);
inline const QColor kListChosenText = rgb(0.7, 0.9, 1.0, 0.8);
}  // namespace colors

/// Sizes on the 8 px grid.
namespace metrics {
inline constexpr int kGrid = 8;
inline constexpr int kRadius = 8;
inline constexpr int kTouch = 44;  ///< least side of anything a finger presses
inline constexpr int kRowHeight = 48;
inline constexpr int kBarHeight = 48;
inline constexpr int kTabBarHeight = 56;
inline constexpr int kFocusRing = 2;
inline constexpr int kBodySize = 15;
inline constexpr int kCaptionSize = 13;
inline constexpr int kTitleSize = 17;
inline constexpr int kHeroRegular = 96;  ///< note name and tempo, regular size class
inline constexpr int kHeroCompact = 56;
}  // namespace metrics

/// Durations of the interface, in seconds.
namespace durations {
inline constexpr double kShort = 0.15;
inline constexpr double kMedium = 0.25;
inline constexpr double kLong = 0.4;
inline constexpr double kTip = 4.0;
}  // namespace durations

enum class FontRole { Body, Caption, Title, Hero, Music, Icon };

/// Fonts and the application-wide appearance. Main thread only.
class Theme {
public:
    /// Loads the fonts and gives the application its palette and the style sheet for stock widgets.
    static void install(QApplication& app);

    /// Open Sans (Droid Sans Fallback behind it for Japanese and Chinese), Noto Music, or the icon font.
    static QFont font(FontRole role, double pixelSize = 0, int weight = QFont::Normal);
    static QString musicFamily();
    static QString iconFamily();

    /// A visible keyboard focus ring around `rect`.
    static void paintFocusRing(QPainter& painter, const QRectF& rect, double radius = metrics::kRadius);
    /// Whether `widget` shows its focus ring: it has the focus and the focus came from the keyboard, so a
    /// click does not leave rings behind.
    static bool showsFocus(const QWidget* widget);
    /// Whether a wheel turn over the value control `widget` belongs to the scroll area around it: the control
    /// (or a part of it) lacks the keyboard focus and sits in a scroll area, so scrolling a form past it leaves
    /// its value alone. With the focus, or outside any scroll area, the control takes the wheel.
    static bool passesWheelOn(const QWidget* widget);
    /// Gives a label (or any widget) its text colour through the palette.
    static void setTextColor(QWidget* widget, const QColor& color);
    /// The overlay of hover and pressed states.
    static QColor stateOverlay(bool hovered, bool pressed);
};

}  // namespace ov::ui
