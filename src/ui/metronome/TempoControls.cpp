/*
 * Connects the tempo field, the plus and minus buttons, the wheel and slider popups and the tap
 * button to the metronome's tempo. Mouse input on these widgets comes in through eventFilter,
 * which passes a press on to pressed(), longPressBegan(), longPressMoved() and released(); typing
 * and tapping arrive as signals. Changes end in one of two ways: a new tempo for the controller
 * or, in linked sequence mode, a new scale for the group's presets. showTempo() then brings the
 * field and the master tempo button into line.
 */
#include "ui/metronome/TempoControls.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Animation.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomeControls.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/MetronomePopovers.h"
#include "ui/metronome/TapRing.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/TempoSliderView.h"
#include "ui/metronome/TempoWheelView.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <algorithm>

namespace ov::ui {

using namespace metronomelook;

namespace {
constexpr double kFirstRepeatSeconds = 0.3;
constexpr double kRepeatStartInterval = 0.4;
constexpr double kRepeatSteadyInterval = 0.1;
constexpr double kRepeatShrink = 0.85;
constexpr double kTapReadoutSeconds = 4.0;
/// The line edit's own margin beside its text, on each side (Qt's, not the theme's).
constexpr int kLineEditTextMargin = 2;

/// The width a line edit leaves for its text once the theme's border and padding are taken off.
int textRoom(const QLineEdit* field) {
    // The style works out the contents rectangle from this option, so the option has to describe
    // the field's frame as the field itself would.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
}
}  // namespace

TempoControls::TempoControls(const MetronomeContext& context, MetronomeControls& controls, QWidget* page)
    : QObject(page),
      m_context(context),
      m_config(context.config),
      m_controller(context.controller),
      m_metronome(context.metronome),
      m_clock(context.clock),
      m_ui(controls),
      m_page(page) {
    // The buttons are watched through the filter because a plain click signal would not tell of
    // holds, drags or the right button.
    for (QuilButton* b : {m_ui.minus, m_ui.plus})
        b->installEventFilter(this);
    connect(m_ui.tempoField, &NumberField::committed, this, &TempoControls::committed);
    connect(m_ui.masterTempo, &QAbstractButton::clicked, this, &TempoControls::showMasterTempoAdjust);
    m_ui.tempoField->installEventFilter(this);
    // Taps are timed at the press; a click comes at release and would add the time the button was
    // held.
    connect(m_ui.tap, &QAbstractButton::pressed, this, &TempoControls::tap);
    m_ui.tap->installEventFilter(this);
    connect(m_ui.tempoChoice, &SegmentedControl::activated, this, &TempoControls::choiceChanged);
}

TempoControls::~TempoControls() = default;

// In this mode the tempo controls change a percentage on the presets' tempos instead of setting a
// tempo.
bool TempoControls::linkedSequenceMode() const {
    return m_context.session.setList->active && m_context.groups.currentGroup().hasLinkedPreset(0, -1);
}

bool TempoControls::presetOwnsTempo() const {
    return m_context.session.setList->active &&
           m_context.groups.currentGroup().getPreset(m_metronome.displayState().nextSequenceIndex).usetempo;
}

// A ratio of 1.05 gives 5, the form that setMasterPercent takes and turns back into a ratio.
double TempoControls::basePercent() const {
    const auto& group = m_context.groups.currentGroup();
    return (group.getPreset(m_metronome.displayState().nextSequenceIndex).tempo_adjust_ratio - 1.0) * 100.0;
}

// ---- the field ----

void TempoControls::showTempo(double tempo) {
    double shown = tempo;
    const auto& group = m_context.groups.currentGroup();
    const auto& preset = group.getPreset(m_metronome.displayState().nextSequenceIndex);
    // For an adjusted preset the field shows the result while the button's title is built from
    // both numbers: 120 at a ratio of 1.05 shows 126.
    const bool adjusted = m_context.session.setList->active && group.hasLinkedPreset(0, -1) &&
                          hasTempoAdjustment(preset.tempo_adjust_ratio);
    if (adjusted) {
        m_ui.masterTempo->setText(masterTempoTitle(tempo, preset.tempo_adjust_ratio));
        shown = tempo * preset.tempo_adjust_ratio;
    }
    m_ui.masterTempo->setVisible(adjusted && !m_ui.tempoField->hasFocus());
    // The field is left alone while it has the focus, or a tempo change would overwrite what is
    // being typed.
    if (!m_ui.tempoField->hasFocus()) {
        m_ui.tempoField->setValue(shown);
        m_ui.tempoField->setText(tempoText(shown));
        fitFont();
        m_ui.tempoField->setAccessibleDescription(tempoText(shown));
    }
}

void TempoControls::setFontSize(int pixels) {
    m_fontSize = pixels;
    fitFont();
}

void TempoControls::fitFont() {
    // Three digits always fit at the layout's size; a longer text ("138.5") shrinks to fit the field.
    NumberField* field = m_ui.tempoField;
    // Starts from the layout's size and not from the font in use, so the text grows back once it
    // is short again.
    QFont font = Theme::font(FontRole::Hero, m_fontSize);
    const QFontMetricsF metrics(font);
    const double room = textRoom(field);
    // Measuring "888" as well gives 60 and 120 the same size. If 100 are needed and 80 are there,
    // a size of 40 becomes 32.
    const double wide =
        std::max(metrics.horizontalAdvance(QStringLiteral("888")), metrics.horizontalAdvance(field->text()));
    if (room > 0 && wide > room) font.setPixelSize(std::max(1, int(m_fontSize * room / wide)));
    // Compared first, so that a refresh with the same size does not set the font again.
    if (font != field->font()) field->setFont(font);
}

void TempoControls::setTempo(Tempo tempo) {
    m_controller.setTempo(tempo);
    showTempo(tempo.bpm());
}

void TempoControls::committed(double typed) {
    double tempo = 0;
    // A number that typedTempo turns down leaves the tempo as it is; onChanged runs either way.
    if (typedTempo(typed, &tempo)) m_controller.setTempo(Tempo::clamped(tempo));
    if (onChanged) onChanged();
}

void TempoControls::setMasterPercent(double percent) {
    m_context.groups.setTempoScale(1.0 + percent * 0.01, true);
    showTempo(m_metronome.requestedTempo());
}

void TempoControls::showMasterTempoAdjust() { presentMasterTempoAdjust(m_context, m_ui.tempoField, onChanged); }

// ---- plus and minus ----

void TempoControls::step(double step) {
    // Linked presets step in percent from their present adjustment, other tempos in BPM from the
    // requested tempo.
    if (linkedSequenceMode()) return setMasterPercent(steppedPercent(basePercent(), step));
    setTempo(Tempo::clamped(steppedTempo(m_metronome.requestedTempo(), step)));
}

void TempoControls::repeat() {
    // A repeat that comes due after the release or after a change of mode must not step any more.
    if (m_stepCancelled) return;
    if (linkedSequenceMode())
        setMasterPercent(repeatedPercent(basePercent(), m_step));
    else
        setTempo(Tempo::clamped(repeatedTempo(m_metronome.requestedTempo(), m_step)));
    // Each call books the next one with a shorter wait. Once the wait is at or below 0.1 s it is
    // set to 0, which marks the periodic timer as running, so later calls step without booking
    // anything.
    if (m_stepInterval > kRepeatSteadyInterval) {
        m_stepInterval *= kRepeatShrink;
        m_fastRepeat = uiScheduler().callAfter(m_stepInterval, [this] { repeat(); });
    } else if (m_stepInterval > 0) {
        m_stepInterval = 0;
        m_fastRepeat = uiScheduler().callEvery(kRepeatSteadyInterval, [this] { repeat(); });
    }
}

void TempoControls::pressed(QuilButton* button) {
    const double sign = button == m_ui.plus ? 1.0 : -1.0;
    m_heldButton = button;
    m_longPressing = false;
    m_stepCancelled = false;
    m_step = sign;
    // With step buttons the first step comes at once. In the popup modes it waits for the release,
    // because the press may still turn into a hold that opens the wheel or the slider.
    if (m_config.tempo_popup_mode == TempoPopupMode::StepButtons) step(sign);
    m_firstRepeat = uiScheduler().callAfter(kFirstRepeatSeconds, [this] {
        if (m_stepCancelled || !m_heldButton) return;
        longPressBegan();
    });
}

void TempoControls::longPressBegan() {
    m_longPressing = true;
    if (m_config.tempo_popup_mode == TempoPopupMode::StepButtons) {
        m_fastRepeat.reset();
        m_stepInterval = kRepeatStartInterval;
        // While held, the step handed to the repeat helpers is 10 or −10 instead of 1 or −1.
        m_step *= 10;
        m_fastRepeat = uiScheduler().callAfter(m_stepInterval, [this] { repeat(); });
    } else {
        showPopup(m_pressPos);
    }
    // During a hold the choice of popup mode is on show as well; longPressEnded() fades it out
    // again.
    showChoice(true);
}

void TempoControls::longPressMoved(QPointF at) {
    if (!m_longPressing || m_config.tempo_popup_mode == TempoPopupMode::StepButtons) return;
    const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
    // The wheel takes page coordinates, while the slider wants the point in its own.
    if (wheel)
        m_ui.wheel->touchMoved(at);
    else
        m_ui.slider->touchMoved(m_ui.slider->mapFrom(m_page, at));
    if (linkedSequenceMode()) {
        m_context.groups.setTempoScale(1.0 + (wheel ? m_ui.wheel->scaleValue() : m_ui.slider->scaleValue()) * 0.01,
                                       true);
        return;
    }
    const double v = wheel ? m_ui.wheel->value() : m_ui.slider->value();
    // Drags send many moves; only a positive value that differs from the stored tempo is passed
    // on.
    if (v > 0 && v != m_config.tempo->bpm()) setTempo(Tempo::clamped(v));
}

// In the popup modes the value left on the wheel or slider is applied once more as the final one.
// With step buttons the steps have already been applied, so only the repeating stops.
void TempoControls::longPressEnded() {
    if (m_config.tempo_popup_mode != TempoPopupMode::StepButtons) {
        const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
        hidePopup(false);
        if (linkedSequenceMode())
            setMasterPercent(wheel ? m_ui.wheel->scaleValue() : m_ui.slider->scaleValue());
        else if (const double v = wheel ? m_ui.wheel->value() : m_ui.slider->value(); v > 0)
            setTempo(Tempo::clamped(v));
    } else {
        m_fastRepeat.reset();
        m_stepCancelled = true;
        showChoice(false);
    }
}

void TempoControls::released(QuilButton* button) {
    // Dropped first, so that a short press cannot turn into a long one after the button is up.
    m_firstRepeat.reset();
    if (m_longPressing) {
        longPressEnded();
    } else if (m_config.tempo_popup_mode != TempoPopupMode::StepButtons) {
        // A short press in a popup mode has not stepped yet; with step buttons pressed() already
        // did it.
        step(button == m_ui.plus ? 1.0 : -1.0);
    }
    m_fastRepeat.reset();
    m_stepCancelled = true;
    m_longPressing = false;
    m_heldButton = nullptr;
    if (onChanged) onChanged();
}

// ---- the wheel and the slider ----

void TempoControls::showPopup(QPointF at) {
    const bool wheel = m_config.tempo_popup_mode == TempoPopupMode::Wheel;
    const bool linked = linkedSequenceMode();
    QWidget* shown = wheel ? static_cast<QWidget*>(m_ui.wheel) : m_ui.slider;
    QWidget* other = wheel ? static_cast<QWidget*>(m_ui.slider) : m_ui.wheel;
    const QSize size = wheel ? QSize(kWheelSize, kWheelSize) : kSliderSize;
    QRect r(QPoint(int(at.x()) - size.width() / 2, int(at.y()) - size.height() / 2), size);
    // The popup is centred on the pointer and then pushed inside the page: 200 wide on a page of
    // 400, a left edge of −70 becomes 0 and 280 becomes 200. The inner max keeps the upper bound
    // from falling below the lower one on a page smaller than the popup, which std::clamp does not
    // allow.
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, m_page->width() - size.width())));
    r.moveTop(std::clamp(r.top(), 0, std::max(0, m_page->height() - size.height())));
    shown->setGeometry(r);
    // The present tempo and scale are loaded before the touch starts, since longPressEnded() reads
    // them back even if the pointer never moved.
    if (wheel) {
        m_ui.wheel->setValue(m_config.tempo->bpm());
        m_ui.wheel->setScaleValue((m_metronome.tempoScale() - 1.0) * 100.0);
        m_ui.wheel->setScaleMode(linked);
        m_ui.wheel->touchStarted(at);
    } else {
        m_ui.slider->setValue(m_config.tempo->bpm());
        m_ui.slider->setScaleValue((m_metronome.tempoScale() - 1.0) * 100.0);
        m_ui.slider->setScaleMode(linked);
        m_ui.slider->touchStarted(m_ui.slider->mapFrom(m_page, at));
    }
    shown->raise();
    fade(shown, 1.0, durations::kShort);
    fade(other, 0.0, durations::kShort);
}

void TempoControls::hidePopups() { hidePopup(false); }

void TempoControls::hidePopup(bool keepChoice) {
    fade(m_ui.wheel, 0.0, durations::kShort);
    fade(m_ui.slider, 0.0, durations::kShort);
    if (!keepChoice) showChoice(false);
}

void TempoControls::showChoice(bool show) {
    // The segments must stand in the order of the TempoPopupMode values: the mode serves as an
    // index here and choiceChanged casts the index back.
    m_ui.tempoChoice->setCurrentIndex(int(m_config.tempo_popup_mode.get()));
    if (show) m_ui.tempoChoice->raise();
    fade(m_ui.tempoChoice, show ? 1.0 : 0.0, durations::kShort);
}

void TempoControls::choiceChanged(int mode) {
    if (mode == int(m_config.tempo_popup_mode.get())) return;
    m_config.tempo_popup_mode.set(TempoPopupMode(mode));
    // A repeat begun under the former mode must not run on under the new one.
    m_fastRepeat.reset();
    m_stepCancelled = true;
    showChoice(false);
}

// ---- tap tempo ----

void TempoControls::tap() {
    const double now = m_clock.now();
    // Read before the tempo changes below, so that the deviation and the percentage refer to the
    // tempo the user tapped against.
    const double current = m_metronome.requestedTempo();
    const TapTempo::Result r =
        m_tapTempo.tap(now, current, {m_config.tap_tempo_average, m_config.tap_tempo_update_every, m_tapLocked});
    // Noted for taps that do not count too, so that continued tapping keeps the readout from
    // timing out.
    m_lastTapTime = now;
    if (!r.counted || !r.apply) return;
    if (m_tapLocked) {
        m_ui.tapStatus->show();
    } else if (linkedSequenceMode()) {
        // Tapping 126 against 120 gives a scale of 1.05. The limits are percentages, hence the
        // factor of 0.01.
        const double scale =
            std::clamp(double(r.tapped) / current, 1 + kMinTempoAdjust * 0.01, 1 + kMaxTempoAdjust * 0.01);
        m_context.groups.setTempoScale(scale, true);
        showTempo(m_metronome.requestedTempo());
    } else {
        m_controller.setTempo(Tempo::clamped(r.tapped));
        // Written straight to the field, because showTempo() would leave the text alone while the
        // field has the focus.
        m_ui.tempoField->setText(tempoText(r.tapped));
        fitFont();
        m_ui.tapStatus->hide();
    }
    m_ui.tapDeviation->setText(TapTempo::deviationText(r.deviation));
    // The text comes in two lines, but this label shows it in one.
    m_ui.tapPercent->setText(TapTempo::percentText(r.deviation, current).replace('\n', ' '));
    m_ui.tapDeviation->show();
    m_ui.tapPercent->show();
    if (m_config.tap_tempo_show_circle) {
        m_ui.tapRing->setRing(m_tapTempo.ring());
        m_ui.tapRing->show();
        // The readout stands where the bar and the time are.
        setOpacity(m_ui.elapsedLabel, 0.0);
        setOpacity(m_ui.barLabel, 0.0);
    }
    if (onReadoutShown) onReadoutShown();
}

void TempoControls::hideTapReadout() {
    for (QWidget* w : {static_cast<QWidget*>(m_ui.tapStatus), static_cast<QWidget*>(m_ui.tapDeviation),
                       static_cast<QWidget*>(m_ui.tapPercent), static_cast<QWidget*>(m_ui.tapRing)})
        w->hide();
    // The labels come back only while the metronome runs; when it is stopped, their opacity is
    // left as it is.
    if (m_metronome.isRunning()) {
        setOpacity(m_ui.elapsedLabel, 1.0);
        setOpacity(m_ui.barLabel, 1.0);
    }
}

void TempoControls::hideTapReadoutIfDue(double now) {
    // The deviation label stands for the whole readout. With the ring switched off the readout
    // goes at the next call; with it on, once 4 seconds have passed since the last tap.
    if (m_ui.tapDeviation->isVisible() && (!m_config.tap_tempo_show_circle || now - m_lastTapTime > kTapReadoutSeconds))
        hideTapReadout();
}

// The lock is handed over as a getter and a setter, so m_tapLocked here stays its only copy and
// the next tap sees a change.
void TempoControls::showTapTempoOptions() {
    presentTapTempoOptions(
        m_context, m_ui.tap, {m_ui.start, m_ui.tap, m_ui.minus, m_ui.plus, m_ui.tempoField},
        [this] { return m_tapLocked; }, [this](bool on) { m_tapLocked = on; });
}

// ---- input ----

bool TempoControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel &&
        (watched == m_ui.tempoField || watched == m_ui.minus || watched == m_ui.plus)) {
        // The mouse wheel over the tempo steps it as the plus and minus buttons do, a notch a step (the finer
        // wheels of touchpads add up to notches).
        m_wheelDelta += static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A notch is 120 units and the remainder is kept: three deltas of 50 make 150, which gives
        // one step and leaves 30 for the next event.
        for (; m_wheelDelta >= 120; m_wheelDelta -= 120)
            step(1.0);
        for (; m_wheelDelta <= -120; m_wheelDelta += 120)
            step(-1.0);
        // Consumed here, so the field or button under the pointer does not handle the same wheel
        // turn as well.
        return true;
    }
    auto* button = qobject_cast<QuilButton*>(watched);
    if (button && (button == m_ui.plus || button == m_ui.minus)) {
        switch (event->type()) {
            // A quick second click arrives as a double click, with no press before it: it steps as well.
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::RightButton) {
                    showChoice(!isShown(m_ui.tempoChoice));
                    return true;
                }
                if (me->button() == Qt::LeftButton) {
                    // Kept in page coordinates, where showPopup() places the wheel or the slider
                    // if the press becomes a hold.
                    m_pressPos = button->mapTo(m_page, me->position().toPoint());
                    pressed(button);
                }
                // A left press is not consumed: it goes on to the button, which handles it in its
                // own way too.
                break;
            }
            case QEvent::MouseMove:
                if (m_longPressing)
                    longPressMoved(button->mapTo(m_page, static_cast<QMouseEvent*>(event)->position().toPoint()));
                break;
            case QEvent::MouseButtonRelease:
                // A release counts only if pressed() has recorded a button, so one without a
                // tracked press does nothing.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_heldButton) released(button);
                break;
            default:
                break;
        }
    } else if (watched == m_ui.tap && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        showTapTempoOptions();
        return true;
    } else if (watched == m_ui.tempoField && event->type() == QEvent::MouseButtonPress && presetOwnsTempo()) {
        // The playing preset sets the tempo: the adjustment of the presets is what can change.
        showMasterTempoAdjust();
        // Consumed, so the click does not reach the field and start an edit of a tempo the preset
        // decides.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ov::ui
