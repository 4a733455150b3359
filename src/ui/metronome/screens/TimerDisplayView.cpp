/*
 * Shows a duration picker or the running times in the same space, choosing between them by opacity
 * while the widgets stay in place. A button press only calls the host's callback; the look changes
 * when the host answers with setTimerActive(), which runs updateState(). Times are cut to whole
 * numbers in updateInternalTimes() and reach the labels in refresh(), which writes them only while
 * the timer is active. layoutViews() computes the geometry from the widget's size and ends in
 * refresh(), since the label widths decide whether a time is shown.
 */
#include "ui/metronome/screens/TimerDisplayView.h"

#include "ui/controls/CustomDurationPicker.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Animation.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr double kStateSeconds = 0.3;
constexpr int kMinTextWidth = 40;
constexpr double kTitleAlpha = 0.8, kRunningButtonAlpha = 0.6;
constexpr int kPickerSecondsStep = 5;
const QColor kButtonBackground = colors::grey(0.2, 0.8);
const QColor kCaptionColor = colors::grey(0.8, 0.7);
}  // namespace

TimerDisplayView::TimerDisplayView(QWidget* parent) : QWidget(parent) {
    m_title = new FitLabel(tr("Timer"), this);
    m_title->setFont(Theme::font(FontRole::Body, 20));
    m_title->setColor(Qt::white);
    m_elapsedCaption = new FitLabel(tr("elapsed"), this);
    m_remainCaption = new FitLabel(tr("remaining"), this);
    for (FitLabel* c : {m_elapsedCaption, m_remainCaption}) {
        c->setColor(kCaptionColor);
        c->setFont(Theme::font(FontRole::Body, 16, QFont::Light));
    }
    m_elapsedLabel = new FitLabel(QString(), this);
    m_remainLabel = new FitLabel(QString(), this);
    for (FitLabel* l : {m_elapsedLabel, m_remainLabel})
        l->setColor(Qt::white);
    m_timerOnly = new QuilButton(tr("Start Timer Only"), this);
    m_withMet = new QuilButton(tr("Start Met + Timer"), this);
    for (QuilButton* b : {m_timerOnly, m_withMet}) {
        b->normalBackgroundColor = kButtonBackground;
        b->cornerRadius = 8;
        b->setFont(Theme::font(FontRole::Body, 16));
    }
    m_timerOnly->setIcon(makeIcon(Icon::Timer));
    m_withMet->setIcon(makeIcon(Icon::Metronome));
    // The press leaves m_active alone: the host decides and calls setTimerActive(). The state at
    // the time of the press picks start or cancel, and the flag is false here and true for the
    // other button.
    connect(m_timerOnly, &QAbstractButton::clicked, this, [this] {
        if (m_active) {
            if (onTimerCancelled) onTimerCancelled(false);
        } else if (onTimerStarted) {
            onTimerStarted(false);
        }
    });
    connect(m_withMet, &QAbstractButton::clicked, this, [this] {
        if (m_active) {
            if (onTimerCancelled) onTimerCancelled(true);
        } else if (onTimerStarted) {
            onTimerStarted(true);
        }
    });
    m_picker = new CustomDurationPicker(this);
    m_picker->setUseHours(true);
    m_picker->setSecondsInterval(kPickerSecondsStep);
    connect(m_picker, &CustomDurationPicker::durationPickerDidChange, this, [this](double seconds) {
        m_timeLimit = seconds;
        if (onLimitChanged) onLimitChanged(seconds);
    });
    for (QWidget* w : {static_cast<QWidget*>(m_elapsedCaption), static_cast<QWidget*>(m_remainCaption),
                       static_cast<QWidget*>(m_elapsedLabel), static_cast<QWidget*>(m_remainLabel)})
        setOpacity(w, 0.0);
    setOpacity(m_title, kTitleAlpha);
    // Has to come last, as it touches the labels, the buttons and the picker made above.
    updateState();
}

QString TimerDisplayView::clockText(int seconds) {
    if (seconds < 0) return QStringLiteral("--:--");
    return PositionRatioNumberFormatter::positionToString(seconds, false);
}

void TimerDisplayView::setTimeLimit(double seconds) {
    m_timeLimit = seconds;
    m_picker->setPickerTimeInSeconds(seconds);
    if (updateInternalTimes()) refresh();
}

void TimerDisplayView::setTimerActive(bool on) {
    if (on == m_active) return;
    m_active = on;
    updateState();
}

void TimerDisplayView::setIdled(bool on) {
    if (on == m_idled) return;
    m_idled = on;
    updateState();
}

void TimerDisplayView::setShowTitle(bool on) {
    if (on == m_showTitle) return;
    m_showTitle = on;
    layoutViews();
    // The refresh() at the end of layoutViews() can hide the title but not bring it back, so that
    // happens here, and only in the state that shows a title.
    if (on && !m_active && !m_smallHeight) setOpacity(m_title, kTitleAlpha);
}

void TimerDisplayView::setShowText(bool on) {
    if (on == m_showText) return;
    m_showText = on;
    refresh();
}

void TimerDisplayView::updateElapsedTime(double seconds, double beats) {
    m_elapsed = seconds;
    m_elapsedBeats = beats;
    if (updateInternalTimes()) refresh();
}

bool TimerDisplayView::updateInternalTimes() {
    // Elapsed rounds down and remaining rounds up, so with a whole limit the two add up to it:
    // 10.3 of 60 gives 10 and ceil(49.7) = 50. At 60.5 remaining is still 0; from 61 on it is
    // negative, which clockText() turns into dashes.
    const int e = int(std::floor(m_elapsed)), b = int(std::floor(m_elapsedBeats));
    const int r = int(std::ceil(m_timeLimit - m_elapsed));
    // Lets the callers leave the labels alone until a whole number has moved, however often the
    // times are fed in.
    const bool changed = e != m_elapsedI || b != m_beatsI || r != m_remainI;
    m_elapsedI = e;
    m_beatsI = b;
    m_remainI = r;
    return changed;
}

bool TimerDisplayView::titleShown() const { return isShown(m_title); }

QString TimerDisplayView::elapsedText() const {
    // Depends on the laid out width: a label of 40 pixels or less gets an empty text.
    if (!m_showText || m_elapsedLabel->width() <= kMinTextWidth) return {};
    return clockText(m_elapsedI);
}

QString TimerDisplayView::remainText() const {
    if (!m_showText || m_remainLabel->width() <= kMinTextWidth) return {};
    return clockText(m_remainI);
}

void TimerDisplayView::updateState() {
    const double t = kStateSeconds;
    if (!m_active) {
        // The time labels keep their last text while they fade out, because refresh() does not
        // write them once the timer is stopped.
        for (QWidget* w : {static_cast<QWidget*>(m_elapsedLabel), static_cast<QWidget*>(m_remainLabel),
                           static_cast<QWidget*>(m_elapsedCaption), static_cast<QWidget*>(m_remainCaption)})
            fade(w, 0.0, t);
        fade(m_title, m_showTitle && !m_smallHeight ? kTitleAlpha : 0.0, t);
        fade(m_picker, 1.0, t);
        fade(m_timerOnly, 1.0, t);
        fade(m_withMet, 1.0, t);
        m_timerOnly->setText(tr("Start Timer Only"));
        m_withMet->setText(tr("Start Met + Timer"));
    } else {
        fade(m_elapsedLabel, 0.7, t);
        fade(m_remainLabel, 1.0, t);
        fade(m_elapsedCaption, 1.0, t);
        fade(m_remainCaption, 1.0, t);
        fade(m_title, 0.0, t);
        fade(m_picker, 0.0, t);
        fade(m_timerOnly, kRunningButtonAlpha, t);
        fade(m_withMet, kRunningButtonAlpha, t);
        m_timerOnly->setText(tr("Cancel"));
        m_withMet->setText(tr("Cancel + Stop"));
    }
    refresh();
}

void TimerDisplayView::refresh() {
    if (!m_showTitle || m_smallHeight) setOpacity(m_title, 0.0);
    if (!m_active) return;
    m_elapsedLabel->setText(elapsedText());
    m_remainLabel->setText(remainText());
}

void TimerDisplayView::resizeEvent(QResizeEvent*) { layoutViews(); }

void TimerDisplayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::kCard);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

void TimerDisplayView::layoutViews() {
    const double W = width(), H = height();
    const double mh = std::clamp(0.02 * H, 4.0, 20.0), mv = std::clamp(0.02 * H, 2.0, 20.0);
    const double Wi = W - 2 * mh, Hi = H - 2 * mv;
    m_smallHeight = H < 150;
    m_largeHeight = H > 300;
    const double Bh = m_largeHeight ? 68 : m_smallHeight ? 40 : 48;
    const bool titled = m_showTitle && !m_smallHeight;
    const double T = titled ? 22 : 2, g = m_smallHeight ? 2 : 12;
    // The height left for the times. At 300 by 200 both margins are 4, so Hi is 192 and L = 192 -
    // 48 - 22 - 12 = 110. In a very low panel it stops at 0.
    const double L = std::max(0.0, Hi - Bh - T - g);
    const double Sh = std::min(L / 2, m_smallHeight ? 16.0 : 22.0);
    const double t = titled ? 11 : 0;
    // Negative sizes become 0 before rounding to whole pixels, so a tiny panel yields empty
    // rectangles and not inverted ones.
    auto r = [](double x, double y, double w, double h) {
        return QRectF(x, y, std::max(0.0, w), std::max(0.0, h)).toRect();
    };
    double scale = 1;
    if (!m_smallHeight) {
        // Takes the same band as the title, which is faded out while the timer runs.
        m_elapsedCaption->setGeometry(r(mh, mv, Wi, T));
        m_elapsedLabel->setGeometry(r(2 * mh, mv + T, Wi - 2 * mh, 0.3 * L));
        m_remainCaption->setGeometry(r(mh, mv + T + 0.3 * L, Wi, Sh));
        // Begins halfway down its caption. In the 300 by 200 case the caption starts at y = 59 and
        // this label at 70; it ends at 147, above the buttons at 150.
        m_remainLabel->setGeometry(r(2 * mh, mv + T + 0.3 * L + Sh / 2, Wi - 2 * mh, 0.7 * L));
    } else {
        // A low panel puts the two times side by side, each in half the width less 4 pixels,
        // instead of one above the other.
        m_elapsedCaption->setGeometry(r(mh, mv + T, Wi / 2 - 4, Sh));
        m_remainCaption->setGeometry(r(mh + Wi / 2, mv + T, Wi / 2 - 4, Sh));
        m_elapsedLabel->setGeometry(r(mh, mv + T + Sh, Wi / 2 - 4, L - Sh));
        m_remainLabel->setGeometry(r(mh + Wi / 2, mv + T + Sh, Wi / 2 - 4, L - Sh));
        scale = 0.65;
    }
    // The font sizes follow the heights just set, so the geometry must come first. The lower
    // bounds keep each size above zero.
    const double captionSize = std::min(0.8 * std::max(1, m_remainCaption->height()), 22.0);
    for (FitLabel* c : {m_elapsedCaption, m_remainCaption})
        c->setFont(Theme::font(FontRole::Body, std::max(1.0, captionSize), QFont::Light));
    m_remainLabel->setFont(Theme::font(FontRole::Body, std::max(1.0, std::min(0.75 * m_remainLabel->height(), 100.0))));
    m_elapsedLabel->setFont(
        Theme::font(FontRole::Body, std::clamp(scale * 0.75 * m_elapsedLabel->height(), 12.0, 100.0)));
    m_title->setGeometry(r(mh, mv, Wi, T));
    m_picker->setGeometry(r(mh, mv + t, Wi, Hi - Bh - t));
    // Each button gets half the width, up to 300. At width 300 with margins of 4, half is 146 and
    // the buttons span 10 to 146 and 154 to 290; in a wider panel they stay at the outer edges and
    // the gap between them grows.
    const double half = std::min(Wi / 2, 300.0);
    const double Bw = half - 10;
    const double by = mv + Hi - Bh + 2;
    m_timerOnly->setGeometry(r(mh + 6, by, Bw, Bh - 8));
    m_withMet->setGeometry(r(W - half - mh + 4, by, Bw, Bh - 8));
    refresh();
}

}  // namespace ov::ui
