/*
 * Measures a tone whose frequency the user has typed and stores the ratio of typed to measured
 * frequency in the configuration. Starting a run puts the tuning controller into calibration and
 * polls the main tuner on a repeating timer; the first steady note arms a one-shot timer, whose
 * callback either stores the ratio and stops or goes back to waiting. Two flags carry the state:
 * one marks a run in progress, the other that no steady tone has been heard yet. Completion,
 * cancelling, disappearing and destruction all end a run through stopCalibration.
 */
#include "ui/tuner/CalibrationViewController.h"

#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
const QColor kStatusBorder = colors::rgb(0.4, 0.4, 0.4, 0.5);
constexpr double kStatusRadius = 12;

// Rejects NaN and infinities as well as zero and negatives, so a value that passes can be divided
// by.
bool usable(double v) { return std::isfinite(v) && v > 0; }

/// The ratios the configuration accepts; a measurement outside them is no calibration but a wrong tone.
bool acceptedRatio(const OVConfig& config, double r) { return usable(r) && config.calibration_ratio.accepts(r); }

/// A turning arc while something is being measured; it moves only while shown.
class ActivityIndicator : public QWidget {
public:
    explicit ActivityIndicator(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

protected:
    void showEvent(QShowEvent*) override {
        m_link = DisplayLink::subscribe(this, [this](double now) {
            // The angle comes from the clock value and not from counted frames, so the speed does
            // not depend on the frame rate. A now of 2 gives 600, wrapped to 240.
            m_angle = std::fmod(now * 300.0, 360.0);
            update();
        });
    }
    void hideEvent(QHideEvent*) override { m_link.reset(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors::kAccent, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
        // turns the arc clockwise. The span of 270 degrees leaves a quarter open, and the inset of
        // 3 keeps the pen's width inside the widget.
        p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), int(-m_angle * 16), 270 * 16);
    }

private:
    DisplayLink::Subscription m_link;
    double m_angle = 0;
};

class StatusPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kStatusBorder, 1));
        p.setBrush(colors::kCard);
        // The half-pixel inset puts the one-pixel border on whole pixels and keeps it from being
        // cut at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kStatusRadius, kStatusRadius);
    }
};

QString hertz(double hz) { return QString::asprintf("%5.3f ", hz) + QObject::tr("Hz"); }
}  // namespace

CalibrationViewController::CalibrationViewController(OVConfig& config, TuningController& tuning,
                                                     const QuilAudio::AudioTuner& mainTuner, QWidget* parent)
    : FormScreen(parent), m_config(config), m_tuning(tuning), m_mainTuner(mainTuner) {
    setTitle(tr("Calibration"));
    setContentSizeOnLoad({420, 520});
    // With nothing positive stored the reference stays 0, which startCalibration refuses with its
    // alert.
    const double stored = m_config.ext_cal_reference_freq;
    if (stored > 0) m_reference = stored;
}

CalibrationViewController::~CalibrationViewController() {
    // The tuning controller outlives this screen, so a run still open must be ended here. After
    // viewWillDisappear the flag is already down and endCalibration is not called twice.
    if (m_calibrating) stopCalibration();
}

QString CalibrationViewController::ratioText() const {
    return QString::asprintf("%6.5f", m_config.calibration_ratio.get());
}

QString CalibrationViewController::measuredText() const { return m_calFreqLabel ? m_calFreqLabel->text() : QString(); }

// Creates the button, panel and labels that the other methods use. Until it has run those pointers
// are null, which is why they are checked elsewhere.
void CalibrationViewController::build(Form& form) {
    OVConfig& config = m_config;
    auto* actions = new QWidget;
    auto* actionLayout = new QVBoxLayout(actions);
    actionLayout->setContentsMargins(16, 8, 16, 8);
    m_calibrateButton = new Button(tr("Calibrate from Reference"), actions);
    m_calibrateButton->setKind(Button::Kind::Filled);
    m_calibrateButton->onClick([this] { calibratePressed(); });
    actionLayout->addWidget(m_calibrateButton);
    m_statusView = new StatusPanel(actions);
    auto* status = new QHBoxLayout(m_statusView);
    status->setContentsMargins(16, 12, 16, 12);
    m_activity = new ActivityIndicator(m_statusView);
    status->addWidget(m_activity);
    auto* texts = new QVBoxLayout;
    m_calRefLabel = new FitLabel({}, m_statusView);
    m_calFreqLabel = new FitLabel({}, m_statusView);
    m_calFreqLabel->setColor(colors::kCaption);
    texts->addWidget(m_calRefLabel);
    texts->addWidget(m_calFreqLabel);
    status->addLayout(texts, 1);
    m_statusView->hide();
    actionLayout->addWidget(m_statusView);

    form.section(tr("Reference"))
        .number(tr("Reference Frequency"),
                Binding<double>([this] { return m_reference; }, [this](double v) { setReferenceFrequency(v); }),
                {0, 20000, 5, tr("Hz")})
        .widget(actions)
        .footer(tr("Play a tone of known frequency, type it and calibrate: the tuner will correct its clock."));
    // The field admits 0 to 2, but setRatio has the last word: a typed 0 is dropped there and the
    // stored ratio stays.
    form.section(tr("Correction"))
        .number(tr("Calibration Ratio"),
                Binding<double>([&config] { return config.calibration_ratio; }, [this](double v) { setRatio(v); }),
                {0, 2, 5})
        .button(tr("Reset"), [this] { resetPressed(); });
}

void CalibrationViewController::viewWillDisappear() {
    if (m_calibrating) stopCalibration();
}

void CalibrationViewController::calibratePressed() {
    if (m_calibrating)
        stopCalibration();
    else
        startCalibration();
}

void CalibrationViewController::setReferenceFrequency(double hz) {
    if (!usable(hz)) return;
    m_reference = hz;
    m_config.ext_cal_reference_freq.set(hz);
    if (m_form) m_form->refresh();
}

void CalibrationViewController::setRatio(double ratio) {
    if (!acceptedRatio(m_config, ratio)) return;
    m_config.calibration_ratio.set(ratio);
    if (m_form) m_form->refresh();
}

void CalibrationViewController::resetPressed() {
    m_config.calibration_ratio.reset();
    if (m_form) m_form->refresh();
}

void CalibrationViewController::startCalibration() {
    if (!usable(m_reference)) {
        auto* alert = new Alert(tr("Invalid Reference"), tr("Please enter a valid reference frequency to listen for."));
        alert->addAction(tr("OK"), {});
        alert->show(this);
        return;
    }
    // m_calibrating stays up for the whole run; m_waitingForFreq drops at the first steady tick
    // and is raised again if the reading is refused.
    m_calibrating = m_waitingForFreq = true;
    m_tuning.beginCalibration();
    if (m_calRefLabel) {
        m_calRefLabel->setText(hertz(m_reference));
        m_calFreqLabel->setText({});
    }
    m_screenUpdateTimer = uiScheduler().callEvery(kTickSeconds, [this] { timerCallback(); });
    updateStatus();
}

// Both timers are dropped along with the flags, so neither callback goes on working on a finished
// run.
void CalibrationViewController::stopCalibration() {
    m_calibrating = m_waitingForFreq = false;
    m_screenUpdateTimer.reset();
    m_calCompletedTimer.reset();
    m_tuning.endCalibration();
    updateStatus();
}

double CalibrationViewController::measuredFrequency(bool fast) const {
    const QuilAudio::AudioTuner& tuner = m_mainTuner;
    const QuilAudio::TunerState state = tuner.state();
    // The fast statistics follow the tone most closely and serve for the final ratio; the medium
    // ones feed the live display.
    const double note = fast ? state.fastNoteStats.mean : state.mediumNoteStats.mean;
    // The detector's notes count from A at its own reference.
    return tuner.m_referenceFrequency.load() * std::pow(2.0, (note - 69.0) / 12.0);
}

void CalibrationViewController::timerCallback() {
    // While the tone is unsteady the label keeps its last reading.
    if (!m_mainTuner.isNoteSteady(false)) return;
    if (m_calFreqLabel) m_calFreqLabel->setText(hertz(measuredFrequency(false)));
    // Only the first steady tick starts the settle timer. Without the flag each later tick, a
    // tenth of a second apart, would start it anew.
    if (m_waitingForFreq) {
        m_waitingForFreq = false;
        m_calCompletedTimer = uiScheduler().callAfter(kSettleSeconds, [this] { calibrationCompleted(); });
    }
}

void CalibrationViewController::calibrationCompleted() {
    if (!m_calibrating) return;
    // A tone that has stopped meanwhile gives no reading: wait for it to sound steadily again.
    const double f = measuredFrequency(true);
    // The checks run left to right, so an unusable f is caught before the division. On refusal the
    // run stays open and the repeating timer keeps going, so the next steady tick starts another
    // full settle time.
    if (!m_mainTuner.isNoteSteady(false) || !usable(f) || !acceptedRatio(m_config, m_reference / f)) {
        m_waitingForFreq = true;
        if (m_calFreqLabel) m_calFreqLabel->setText({});
        return;
    }
    // A reference of 440 measured as 438 stores about 1.00457. The ratio is written before
    // stopCalibration so that it is already in the configuration when endCalibration runs.
    m_config.calibration_ratio.set(m_reference / f);
    stopCalibration();
    if (m_form) m_form->refresh();
}

void CalibrationViewController::updateStatus() {
    // The panel is created in the same build as the button, so this one check covers both.
    if (!m_calibrateButton) return;
    m_calibrateButton->setText(m_calibrating ? tr("Cancel Calibration") : tr("Calibrate from Reference"));
    m_statusView->setVisible(m_calibrating);
}

}  // namespace ov::ui
