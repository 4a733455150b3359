/*
 * Edits the tempo ratio of the presets in the current group and can fold it into their tempos.
 * Percent is the unit on screen and ratio the one stored, so values cross over as ratio = 1 +
 * percent / 100. The minus and plus buttons are driven by eventFilter(), which passes presses to
 * pressed() and released(); two timers between them turn a hold into repeated steps or a popup
 * drag. No copy of the adjustment is kept here: currentPercent() reads it from the playing preset,
 * and updateLabels() must follow an edit for the numbers to catch up.
 */
#include "ui/metronome/screens/MasterTempoAdjustController.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "model/Tempo.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/common/EditMenu.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Animation.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/TempoSliderView.h"
#include "ui/metronome/TempoWheelView.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr int kGap = metrics::kGrid, kRow = metrics::kTouch;
constexpr QSize kPreferredSize{340, 300};
constexpr int kWheelSide = 260;
constexpr QSize kSliderSize{300, 110};
// A hold counts after 0.3 s. In step mode the first repeat comes 0.4 s later, and each wait is
// then 0.85 times the last (0.4, 0.34, 0.289 and so on) until it is no longer above 0.1 s.
constexpr double kFirstRepeatSeconds = 0.3, kRepeatStart = 0.4, kRepeatSteady = 0.1, kRepeatShrink = 0.85;
const QColor kBorder = colors::grey(0.3, 0.7);

// Bounds the ratio to 0.1 at −90 % and 5.0 at +400 %, so a clamped tempo can't reach zero or turn
// negative.
double clampPercent(double p) {
    return std::clamp(p, MasterTempoAdjustController::kMinPercent, MasterTempoAdjustController::kMaxPercent);
}
}  // namespace

PresetSpan permanentAdjustmentSpan(const MetronomePresetGroup& g, TempoCommitMode mode, int currentIndex) {
    switch (mode) {
        case TempoCommitMode::CurrentPreset:
            return {currentIndex, 1};
        // range_end is inclusive, and a negative one means up to the last preset. In a group of
        // 10, a range of 2 to 4 gives {2, 3} and a range of 2 to −1 gives {2, 8}. A start beyond
        // the list gives a count of 0, not a negative one.
        case TempoCommitMode::PlayRange: {
            if (g.range_start < 0) return {};
            const int end = g.range_end < 0 ? g.count() : std::min(g.range_end + 1, g.count());
            return {g.range_start, std::max(0, end - g.range_start)};
        }
        case TempoCommitMode::WholeGroup:
            return {0, g.count()};
    }
    return {};
}

// The ratio must be used before it is reset. A preset at 120 bpm with ratio 1.1 becomes 132 bpm
// with ratio 1.0, so it sounds the same as before.
void makeAdjustmentPermanent(MetroPreset& p) {
    p.scaleTempo(p.tempo_adjust_ratio);
    p.tempo_adjust_ratio = 1.0;
}

MasterTempoAdjustController::MasterTempoAdjustController(const MetronomeContext& context, QWidget* parent)
    : ViewController(parent), m_context(context), m_config(context.config) {
    setTitle(tr("Tempo Adjustment"));
    // An adjustment is a step of the set lists' history: the Edit menu and its keys take it back.
    nameUndoHistory(this, context.groups.history());
    setRightItems({editMenuItem(context.groups.history())});
    // Restored changes come from outside this view's own handlers, which refresh the labels
    // themselves once their edit is done.
    connect(&context.groups, &MetronomeGroupDocument::changed, this, [this](const GroupChange& change) {
        if (change.kind == GroupEditKind::Restored) updateLabels();
    });
    m_applyTo = new SegmentedControl({tr("This Preset"), tr("Range"), tr("Group")}, this);
    m_applyTo->setAccessibleName(tr("Apply the adjustment to"));
    m_applyTo->setCurrentIndex(int(m_config.tempo_adjust_commit_mode.get()));
    // The segment index is cast straight to the enum, here and in setCurrentIndex() above, so the
    // order of the segments must match the values of TempoCommitMode.
    connect(m_applyTo, &SegmentedControl::activated, this,
            [this](int i) { m_config.tempo_adjust_commit_mode.set(TempoCommitMode(i)); });
    auto button = [this](const QString& text, const QString& tip, Icon icon = Icon::None) {
        auto* b = new QuilButton(text, this);
        b->cornerRadius = 6;
        b->borderColor = kBorder;
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        if (icon != Icon::None) b->setIcon(makeIcon(icon, colors::kText));
        return b;
    };
    m_permanent = button(tr("Make Adjustment Permanent"), tr("Write the adjustment into the presets' tempos"));
    Theme::setTextColor(m_permanent, colors::kDestructive);
    connect(m_permanent, &QAbstractButton::clicked, this, &MasterTempoAdjustController::confirmPermanent);
    m_turnOff = button(tr("Turn Off Tempo Adjustment"), tr("Play the presets at their own tempos"));
    connect(m_turnOff, &QAbstractButton::clicked, this, [this] {
        setAdjustmentTo(1.0);
        updateLabels();
    });
    m_minus = button(QString(), tr("Slower"), Icon::Remove);
    m_plus = button(QString(), tr("Faster"), Icon::Add);
    // These two have no clicked handler: they need the press, the moves and the release
    // separately, which the event filter supplies.
    for (QuilButton* b : {m_minus, m_plus})
        b->installEventFilter(this);
    m_field = new NumberField(this);
    m_field->setRange(kMinPercent, kMaxPercent);
    m_field->setDecimals(1);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setAccessibleName(tr("Adjustment in percent"));
    m_field->setFont(Theme::font(FontRole::Title, 28));
    // The typed number is an offset from the preset's own tempo: 25 gives a ratio of 1.25, −10
    // gives 0.9.
    connect(m_field, &NumberField::committed, this, [this](double q) {
        setAdjustmentTo(1.0 + clampPercent(q) * 0.01);
        updateLabels();
    });
    m_original = new FitLabel(QString(), this);
    m_adjusted = new FitLabel(QString(), this);
    for (FitLabel* l : {m_original, m_adjusted}) {
        l->setColor(colors::kCaption);
        l->setFont(Theme::font(FontRole::Body));
    }
    m_wheel = new TempoWheelView(this);
    m_wheel->minValue = 10;
    m_wheel->maxValue = Tempo::kMaxBpm;
    m_slider = new TempoSliderView(this);
    m_slider->minValue = 10;
    m_slider->maxValue = Tempo::kMaxBpm;
    m_slider->setShowText(true);
    m_slider->showTextBounds = false;
    // Both popups stay hidden until showPopup() places one and fades it in.
    m_wheel->hide();
    m_slider->hide();
    setPreferredContentSize(kPreferredSize);
    updateLabels();
}

const MetronomePresetGroup& MasterTempoAdjustController::group() const {
    return m_context.groups.group(m_context.groups.currentGroupIndex());
}

double MasterTempoAdjustController::currentPercent() const {
    const int index = m_context.metronome.displayState().sequenceIndex;
    return (group().getPreset(index).tempo_adjust_ratio - 1.0) * 100.0;
}

// The ratio is absolute and replaces the present one: 1.0 means no adjustment. It is passed on as
// given; step(), repeat() and the number field clamp before they call this.
void MasterTempoAdjustController::setAdjustmentTo(double ratio) { m_context.groups.setTempoScale(ratio, true); }

// With a requested tempo of 120 and +25 %, the labels read 120 and 150 bpm, to four significant
// digits.
void MasterTempoAdjustController::updateLabels() {
    const double base = m_context.metronome.requestedTempo();
    const double p = currentPercent();
    m_original->setText(tr("%1 bpm").arg(numberLocale().toString(base, 'g', 4)));
    m_adjusted->setText(tr("→ %1 bpm").arg(numberLocale().toString(base + p * base * 0.01, 'g', 4)));
    const QString text = numberLocale().toString(p, 'f', 1);
    m_field->setValue(p);
    // The signed text is set after the value so that it is what stays on show; a negative number
    // already carries its sign.
    m_field->setText(p >= 0 ? QStringLiteral("+") + text : text);
    m_field->setPlaceholderText(m_field->text());
}

// Lands on whole percents: from 12.4, plus gives 13.4, rounded to 13. At either limit the clamp
// holds the value there.
void MasterTempoAdjustController::step(double sign) {
    setAdjustmentTo(1.0 + std::nearbyint(clampPercent(currentPercent() + sign)) * 0.01);
    updateLabels();
}

// Steps to multiples of the step size, which pressed() has raised to 10 before the first call.
// From 13, plus gives 23 / 10, rounded to 2, so 20; the next call gives 30. Near the top 400 + 10
// is clamped back to 400.
void MasterTempoAdjustController::repeat() {
    if (m_cancelled) return;
    const double size = std::abs(m_step);
    const double q = std::nearbyint(clampPercent(size * std::nearbyint((currentPercent() + m_step) / size)));
    setAdjustmentTo(1.0 + q * 0.01);
    updateLabels();
    if (m_interval > kRepeatSteady) {
        m_interval *= kRepeatShrink;
        m_fastRepeat = uiScheduler().callAfter(m_interval, [this] { repeat(); });
    } else if (m_interval > 0) {
        // Zero marks the steady timer as running. Its later calls then match neither branch and
        // start no further timer.
        m_interval = 0;
        m_fastRepeat = uiScheduler().callEvery(kRepeatSteady, [this] { repeat(); });
    }
}

// In step mode the press itself steps by one. In the popup modes nothing changes yet, because the
// press may still become a drag; released() makes the single step if it was short.
void MasterTempoAdjustController::pressed(QuilButton* b, QPointF at) {
    const double sign = b == m_plus ? 1.0 : -1.0;
    m_held = b;
    m_pressAt = at;
    m_cancelled = false;
    m_longPress = false;
    m_step = sign;
    const bool buttons = m_config.tempo_popup_mode == TempoPopupMode::StepButtons;
    if (buttons) step(sign);
    m_firstRepeat = uiScheduler().callAfter(kFirstRepeatSeconds, [this, buttons] {
        if (m_cancelled || !m_held) return;
        m_longPress = true;
        if (buttons) {
            m_interval = kRepeatStart;
            // The sign is kept, so minus repeats by −10.
            m_step *= 10;
            m_fastRepeat = uiScheduler().callAfter(m_interval, [this] { repeat(); });
        } else {
            showPopup(m_pressAt);
        }
    });
}

// Both timers are dropped first, so neither a late popup nor another repeat can follow the
// release.
void MasterTempoAdjustController::released(QuilButton* b) {
    m_firstRepeat.reset();
    m_fastRepeat.reset();
    m_cancelled = true;
    const bool buttons = m_config.tempo_popup_mode == TempoPopupMode::StepButtons;
    if (!buttons) {
        if (m_longPress) {
            // The popup's last value is written once more, so the adjustment ends where the drag
            // did even if no move event came.
            const double scale =
                m_config.tempo_popup_mode == TempoPopupMode::Wheel ? m_wheel->scaleValue() : m_slider->scaleValue();
            hidePopup();
            setAdjustmentTo(1.0 + scale * 0.01);
        } else {
            step(b == m_plus ? 1.0 : -1.0);
        }
    }
    m_longPress = false;
    m_held = nullptr;
    updateLabels();
}

void MasterTempoAdjustController::showPopup(QPointF at) {
    const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
    QWidget* shown = wheel ? static_cast<QWidget*>(m_wheel) : m_slider;
    const QSize size = wheel ? QSize(kWheelSide, kWheelSide) : kSliderSize;
    QRect r(QPoint(int(at.x()) - size.width() / 2, int(at.y()) - size.height() / 2), size);
    // Centres the popup on the press, then pushes it inside the view. In a view 340 wide, a press
    // at x = 300 puts the 260 wide wheel at 170, moved back to 80. The max() keeps the upper bound
    // from falling below 0, which std::clamp does not allow.
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, width() - size.width())));
    r.moveTop(std::clamp(r.top(), 0, std::max(0, height() - size.height())));
    shown->setGeometry(r);
    const double base = m_context.metronome.requestedTempo();
    if (wheel) {
        // The popup starts from the present adjustment, so a drag continues from it.
        m_wheel->setValue(base);
        m_wheel->setScaleValue(currentPercent());
        m_wheel->setScaleMode(true);
        m_wheel->touchStarted(at);
    } else {
        m_slider->setValue(base);
        m_slider->setScaleValue(currentPercent());
        m_slider->setScaleMode(true);
        // The wheel takes points in this view's coordinates and the slider in its own; the moves
        // in eventFilter() must use the same ones. The mapping depends on the geometry set above.
        m_slider->touchStarted(m_slider->mapFrom(this, at));
    }
    shown->raise();
    fade(shown, 1.0, durations::kShort);
}

// Fades out both, so it need not know which one was shown.
void MasterTempoAdjustController::hidePopup() {
    fade(m_wheel, 0.0, durations::kShort);
    fade(m_slider, 0.0, durations::kShort);
}

// Watches the mouse without swallowing it: events go on to the base class after being handled.
// While a button is held, Qt keeps sending the moves to that button and not to the popup under the
// pointer, so they are forwarded from here.
bool MasterTempoAdjustController::eventFilter(QObject* watched, QEvent* event) {
    auto* b = qobject_cast<QuilButton*>(watched);
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (mouse && b && (b == m_plus || b == m_minus)) {
        auto* me = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            // A quick second click arrives as a double click, with no press before it: it steps as well.
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (me->button() == Qt::LeftButton) pressed(b, b->mapTo(this, me->position().toPoint()));
                break;
            case QEvent::MouseMove:
                if (m_longPress && m_config.tempo_popup_mode != TempoPopupMode::StepButtons) {
                    const QPointF at = b->mapTo(this, me->position().toPoint());
                    if (m_config.tempo_popup_mode == TempoPopupMode::Wheel) {
                        m_wheel->touchMoved(at);
                        // The adjustment is applied on each move, while the labels wait for the
                        // release.
                        setAdjustmentTo(1.0 + m_wheel->scaleValue() * 0.01);
                    } else {
                        m_slider->touchMoved(m_slider->mapFrom(this, at));
                        setAdjustmentTo(1.0 + m_slider->scaleValue() * 0.01);
                    }
                }
                break;
            case QEvent::MouseButtonRelease:
                // A release counts only if pressed() recorded a press.
                if (me->button() == Qt::LeftButton && m_held) released(b);
                break;
            default:
                break;
        }
    }
    return ViewController::eventFilter(watched, event);
}

// The message names what the apply-to choice covers; the presets themselves are worked out in
// makeChangePermanent() once the user confirms.
void MasterTempoAdjustController::confirmPermanent() {
    QString message;
    switch (m_config.tempo_adjust_commit_mode) {
        case TempoCommitMode::CurrentPreset:
            message = tr("This will change the tempo in the current preset.");
            break;
        case TempoCommitMode::PlayRange:
            message = tr("This will change the tempo for all presets in the currently selected range.");
            break;
        case TempoCommitMode::WholeGroup:
            message = tr("This will change the tempo for all presets in the group.");
            break;
    }
    auto* alert = new Alert(tr("Confirm"), message);
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->addAction(
        tr("Confirm Tempo Changes"), [this] { makeChangePermanent(); }, ActionStyle::Destructive);
    alert->show(this);
}

void MasterTempoAdjustController::makeChangePermanent() {
    MetronomeGroupDocument& groups = m_context.groups;
    const int current = m_context.metronome.displayState().sequenceIndex;
    const PresetSpan span = permanentAdjustmentSpan(group(), m_config.tempo_adjust_commit_mode, current);
    // An empty span, such as range mode without a range, ends here with no edit made.
    if (span.count == 0) return;
    // The playing preset may lie outside the list (the group's spare one): it is scaled all the same.
    groups.editPresets(groups.currentGroupIndex(), span.first, span.count, makeAdjustmentPermanent,
                       {tr("Permanent Tempo Adjustment"), {}});
    updateLabels();
}

// Stacks the rows from the top. The field takes the width left between the two 56 pixel buttons.
void MasterTempoAdjustController::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    const int w = width() - 2 * kGap;
    int y = kGap;
    m_applyTo->setGeometry(kGap, y, w, kRow);
    y += kRow + kGap;
    m_permanent->setGeometry(kGap, y, w, kRow);
    y += kRow + kGap;
    m_turnOff->setGeometry(kGap, y, w, kRow);
    y += kRow + 2 * kGap;
    m_minus->setGeometry(kGap, y, 56, 56);
    m_plus->setGeometry(width() - kGap - 56, y, 56, 56);
    m_field->setGeometry(kGap + 56 + kGap, y, w - 2 * (56 + kGap), 56);
    y += 56 + kGap / 2;
    m_original->setGeometry(kGap, y, w / 2, 24);
    // Takes the rest of the width and not a second w / 2, so an odd pixel isn't lost: 321 splits
    // into 160 and 161.
    m_adjusted->setGeometry(kGap + w / 2, y, w - w / 2, 24);
}

}  // namespace ov::ui
