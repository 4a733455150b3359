/*
 * Edits the display options of the tuning displays, writing straight to the configuration. The
 * first screen serves two pages: ownerFlag() picks the setting of the owning page, while the rest
 * of the toggles are shared. Its sensitivity row is built by hand in viewDidLoad() and placed in
 * the form by build(), and its changes of text, colour and slider position go through
 * showSensitivity(). Calibration runs on a repeating timer: tick() feeds the tuner's state to
 * m_calibration and stores the limits it returns, until it finishes, the player stops it or the
 * screen goes away. The second screen covers the keyboard's displays and reports changes through a
 * callback.
 */
#include "ui/tuner/TargetConfigController.h"

#include "ui/kit/SegmentedControl.h"

#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace ov::ui {

namespace {
constexpr int kSensitivityRowHeight = 84;
const QColor kCalibratingColour = colors::rgb(1, 0.8, 0);
const QColor kLabelColour = colors::grey(0.9);
}  // namespace

TargetConfigController::TargetConfigController(OVConfig& config, const QuilAudio::AudioTuner& mainTuner,
                                               TunerDisplayOwner owner, QWidget* parent)
    : FormScreen(parent), m_config(config), m_tuner(mainTuner), m_owner(owner) {
    setTitle(tr("Display"));
    setContentSizeOnLoad({400, 640});
}

TargetConfigController::~TargetConfigController() = default;

// Returns a reference to the setting itself, so the result can be written or bound to a toggle.
// The owner is fixed at construction, so a toggle bound in build() keeps pointing at the right
// page.
Setting<bool>& TargetConfigController::ownerFlag(Setting<bool>& tunerPage, Setting<bool>& analysisPage) const {
    return m_owner == TunerDisplayOwner::AnalysisPage ? analysisPage : tunerPage;
}

// Two flags make up the choice, and the bar flag counts only while the display is shown: hidden
// gives 0 whatever the bar flag says.
int TargetConfigController::displayChoice() const {
    const bool shown =
        m_owner == TunerDisplayOwner::AnalysisPage ? m_config.show_analysis_tuner : m_config.show_tunerpage_tuner;
    const bool bar =
        m_owner == TunerDisplayOwner::AnalysisPage ? m_config.show_tunerbar_analysis : m_config.show_tunerbar_tuner;
    return !shown ? 0 : bar ? 2 : 1;
}

// Writes both flags every time: 0 stores false and false, 1 true and false, 2 true and true.
// Choosing none therefore clears the bar flag too.
void TargetConfigController::setDisplayChoice(int choice) {
    ownerFlag(m_config.show_tunerpage_tuner, m_config.show_analysis_tuner).set(choice > 0);
    ownerFlag(m_config.show_tunerbar_tuner, m_config.show_tunerbar_analysis).set(choice == 2);
}

// The text is made from the setting after the write, so the read-out shows what was stored and not
// what was asked for.
void TargetConfigController::setTimbreLimit(double limit) {
    m_config.timbre_limit.set(static_cast<float>(limit));
    showSensitivity(QString::asprintf("%.1f", double(m_config.timbre_limit)));
}

void TargetConfigController::resetTimbreLimit() { setTimbreLimit(m_config.timbre_limit.defaultValue()); }

QString TargetConfigController::sensitivityText() const {
    return m_sensitivityValue ? m_sensitivityValue->text() : QString();
}

QString TargetConfigController::sensitivityLabel() const {
    return m_sensitivityLabel ? m_sensitivityLabel->text() : QString();
}

// Takes the text from the caller because the precision differs: a limit of 7.256 reads "7.3" after
// a manual change and "7.26" while calibrating. The label, its colour and the button follow
// calibrating(), so the calibration state has to change before this is called.
void TargetConfigController::showSensitivity(const QString& valueText) {
    // The row's widgets are created together in viewDidLoad(), so a missing slider means none of
    // them exists yet. The limit can still be set before then.
    if (!m_slider) return;
    // The slider stands on whole values; the read-out gives the stored one.
    m_slider->setValue(std::nearbyint(m_config.timbre_limit));
    m_sensitivityValue->setText(valueText);
    const bool cal = calibrating();
    m_sensitivityLabel->setText(cal ? tr("Perform your lowest note loudly...") : tr("Tone Meter Sensitivity"));
    m_sensitivityLabel->setColor(cal ? kCalibratingColour : kLabelColour);
    m_calibrateButton->setText(cal ? tr("Stop") : tr("Calibrate"));
    m_calibrateButton->setToolTipAndName(cal ? tr("Stop calibrating") : tr("Calibrate from your lowest loud note"));
}

// The base call comes last because build() hands m_sensitivityRow to the form, so the row has to
// be complete by then.
void TargetConfigController::viewDidLoad() {
    // The sensitivity row: its label (which turns into the calibration prompt), the slider with its read-out and
    // the calibrate button.
    m_sensitivityRow = new QWidget;
    m_sensitivityRow->setMinimumHeight(kSensitivityRowHeight);
    auto* rowLayout = new QVBoxLayout(m_sensitivityRow);
    rowLayout->setContentsMargins(16, 8, 16, 8);
    m_sensitivityLabel = new FitLabel(tr("Tone Meter Sensitivity"), m_sensitivityRow);
    m_sensitivityLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The prompt takes this label's place during calibration, so it is given as the text to size
    // for.
    m_sensitivityLabel->setSizingText(tr("Perform your lowest note loudly..."));
    rowLayout->addWidget(m_sensitivityLabel);
    auto* line = new QHBoxLayout;
    m_slider = new Slider(m_sensitivityRow);
    // The bounds come from the setting, so the slider cannot offer a value outside its range.
    m_slider->setRange(m_config.timbre_limit.minimum(), m_config.timbre_limit.maximum());
    m_slider->setStep(1);
    m_slider->setAccessibleName(tr("Tone Meter Sensitivity"));
    // Lets eventFilter() see the double click that resets the limit.
    m_slider->installEventFilter(this);
    connect(m_slider, &Slider::moved, this, [this](double v) { setTimbreLimit(v); });
    m_sensitivityValue = new FitLabel({}, m_sensitivityRow);
    m_sensitivityValue->setSizingText(QStringLiteral("16.0"));
    m_sensitivityValue->setMinimumWidth(40);
    m_calibrateButton = new Button(tr("Calibrate"), m_sensitivityRow);
    m_calibrateButton->onClick([this] { toggleCalibration(); });
    line->addWidget(m_slider, 1);
    line->addWidget(m_sensitivityValue);
    line->addWidget(m_calibrateButton);
    rowLayout->addLayout(line);
    FormScreen::viewDidLoad();
}

void TargetConfigController::build(Form& form) {
    FormSection& display =
        form.section()
            .segments({}, {tr("None"), tr("Target"), tr("Bar")},
                      Binding<int>([this] { return displayChoice(); }, [this](int c) { setDisplayChoice(c); }))
            .footer(tr("More options in Preferences"));
    // The choice stands alone under the title, which is also its name.
    if (auto* seg = display.lastRow()->findChild<SegmentedControl*>()) seg->setAccessibleName(title());
    auto& meters = form.section();
    meters.toggle(tr("Show Volume Meter"), ownerFlag(m_config.show_target_volume, m_config.show_analysis_target_volume))
        .toggle(tr("Show Volume in Center"),
                ownerFlag(m_config.show_target_volume_center, m_config.show_analysis_volume_center))
        .toggle(tr("Show Tone Meter"), ownerFlag(m_config.show_target_timbre, m_config.show_analysis_target_timbre))
        .widget(m_sensitivityRow)
        .footer(tr("For best results, calibrate Tone Meter Sensitivity to your instrument."));
    form.section()
        .toggle(tr("Show Note Start Tuning"), ownerFlag(m_config.show_target_onsets, m_config.show_onsets))
        .toggle(tr("Show Last Interval"), m_config.show_delta_interval);
    form.section()
        .toggle(tr("Show Smiling Face"), m_config.show_smile)
        .toggle(tr("Show Smile Surprise"), m_config.show_smile_explosion)
        .toggle(tr("Show Out-of-Tune Face"), m_config.show_thinking);
    // The read-out was created empty, so it gets its first text here.
    showSensitivity(QString::asprintf("%.1f", double(m_config.timbre_limit)));
}

void TargetConfigController::viewWillAppear() {
    FormScreen::viewWillAppear();
    showSensitivity(QString::asprintf("%.1f", double(m_config.timbre_limit)));
}

void TargetConfigController::viewWillDisappear() {
    // A calibration left running would go on rewriting the limit with nobody to see it.
    if (calibrating()) stopCalibration();
}

bool TargetConfigController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_slider && event->type() == QEvent::MouseButtonDblClick) {
        resetTimbreLimit();
        // Reports the event as handled, so the slider does not also act on the double click and
        // move away from the default.
        return true;
    }
    return FormScreen::eventFilter(watched, event);
}

void TargetConfigController::toggleCalibration() {
    if (calibrating()) {
        stopCalibration();
        return;
    }
    // Started before showSensitivity(), which then finds calibrating() true and shows the prompt
    // and the Stop button. The present read-out is kept until the first new limit arrives.
    m_calibration.start();
    m_timer = uiScheduler().callEvery(ToneCalibration::kTickSeconds, [this] { tick(); });
    showSensitivity(sensitivityText());
}

// The calibration stops first so that showSensitivity() restores the normal label and button. This
// also runs from within tick(), so the timer handle is let go during its own callback.
void TargetConfigController::stopCalibration() {
    m_calibration.stop();
    m_timer.reset();
    showSensitivity(QString::asprintf("%.1f", double(m_config.timbre_limit)));
}

void TargetConfigController::tick() {
    const QuilAudio::TunerState state = m_tuner.state();
    // Rounds to the nearest whole note, with 0 standing for no note: 39.6 becomes 40, and a value
    // of 0 or below gives 0.
    const int note = state.detectedNote > 0 ? static_cast<int>(std::lround(state.detectedNote)) : 0;
    const std::optional<float> limit =
        m_calibration.step(state.timbre, m_tuner.isNoteSteady(false), note, uiScheduler().now());
    // A step without a result leaves the stored limit and the read-out alone.
    if (limit) {
        m_config.timbre_limit.set(*limit);
        showSensitivity(QString::asprintf("%.3g", double(m_config.timbre_limit)));
    }
    // The calibration can end by itself during a step. stopCalibration() then drops the timer and
    // brings back the label and the one-decimal read-out.
    if (!m_calibration.running()) stopCalibration();
}

// ---------------------------------------------------------------------------------------------------------------

KeyboardConfigController::KeyboardConfigController(OVConfig& config, std::function<void()> changed, QWidget* parent)
    : FormScreen(parent), m_config(config), m_changed(std::move(changed)) {
    setTitle(tr("Display"));
    setContentSizeOnLoad({400, 320});
}

void KeyboardConfigController::build(Form& form) {
    form.section()
        .toggle(tr("Show Horizontal Tuner"), m_config.show_keyboard_tuner)
        .toggle(tr("Show Cents Display"), m_config.show_keyboard_cents)
        .toggle(tr("Show Note Start Tuning"), m_config.show_keyboard_onsets);
    form.section().toggle(tr("Show Keyboard Tuner"), m_config.show_keyboard_note_tuner);
}

// The callback is optional; an empty std::function would throw if called.
void KeyboardConfigController::formChanged() {
    if (m_changed) m_changed();
}

}  // namespace ov::ui
