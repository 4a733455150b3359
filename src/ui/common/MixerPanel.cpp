/*
 * Builds a scrolling column of sliders and buttons and ties it to the settings in both directions.
 * A drag runs from a slider's valueChanged to a setter that writes one setting; updateState runs
 * the other way and loads the controls from the settings, the loaded click set and the sound
 * server. The system volume bypasses the settings: it is written to and read back from
 * SystemVolume, which may be null. Beside the values, touchDown and touchUpInside keep one record
 * of the hold (pressed, changed, press time), from which isControlActive answers.
 */
#include "ui/common/MixerPanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/MetronomeController.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "platform/SystemVolume.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace mixer {
// -20 dB gives 10^-1 = 0.1 and 0 dB gives 1. At -90 dB the formula would still leave about
// 0.00003, so silence is cut to an exact 0.
float gainFromDb(float db) { return db <= kSilentDb ? 0.0f : std::pow(10.0f, 0.05f * db); }
// The logarithm of 0 is minus infinity, so a gain of 0 or less is answered with -90 before it is
// taken.
float dbFromGain(float gain) { return gain > 0 ? 20.0f * std::log10(gain) : kSilentDb; }
}  // namespace mixer

namespace {
// An absolute tolerance of 1e-6. Beyond 16 in magnitude neighbouring floats lie further apart than
// that, so for such dB values this amounts to plain equality.
bool same(float a, float b) { return std::fabs(a - b) <= mixer::kSameValue; }

/// A titled card holding one strip of controls; `beside`, when given, stands at the right of the title.
QWidget* strip(const QString& title, QWidget* parent, QVBoxLayout*& body, QWidget* beside = nullptr) {
    auto* card = new QWidget(parent);
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, colors::kCard);
    card->setPalette(p);
    // Handed back through the reference: the caller adds the strip's controls to this layout,
    // below the title.
    body = new QVBoxLayout(card);
    body->setContentsMargins(metrics::kGrid, metrics::kGrid * 3 / 4, metrics::kGrid, metrics::kGrid * 3 / 4);
    body->setSpacing(metrics::kGrid / 2);
    // This return comes before `beside` is looked at, so a strip without a title places no widget
    // there.
    if (title.isEmpty()) return card;  // levels that need no heading
    auto* heading = new QLabel(title, card);
    heading->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
    Theme::setTextColor(heading, colors::kCaption);
    if (beside) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(heading);
        // A widget that may grow takes the rest of the line; another stands at its right end.
        if (!(beside->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)) line->addStretch();
        line->addWidget(beside, 1);
        body->addLayout(line);
    } else {
        body->addWidget(heading);
    }
    return card;
}
}  // namespace

MixerPanel::MixerPanel(OVConfig& config, MetronomeController& metronome, InstrumentChoice instrument,
                       const Clock& clock, SystemVolume* systemVolume, QWidget* parent)
    : QWidget(parent),
      m_config(config),
      m_metronome(metronome),
      m_instrumentChoice(std::move(instrument)),
      m_clock(clock),
      m_systemVolume(systemVolume) {
    setAccessibleName(tr("Sound Mixer"));
    // A low window scrolls the strips rather than squeezing them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    // The content takes the viewport's width, which is why the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    enableTouchScrolling(scroll);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(metrics::kGrid, metrics::kGrid, metrics::kGrid, metrics::kGrid);
    column->setSpacing(metrics::kGrid / 2);
    const QString db = tr("dB");

    // Each strip() call points `body` at its own layout, so a strip's sliders must be added before
    // the next call. Adding them also moves them from the panel to the strip's card as their
    // parent.
    QVBoxLayout* body = nullptr;
    m_instrument = new Button(QString(), this);
    m_instrument->setKind(Button::Kind::Filled);
    m_instrument->setToolTipAndName(tr("Choose Instrument"));
    m_instrument->onClick([this] { showInstrumentChooser(); });
    // A long name is cut short rather than widening the panel.
    m_instrument->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(strip(tr("Instrument"), content, body, m_instrument));
    m_instLevel = slider(tr("Level"), db, mixer::kMinDb, mixer::kMaxDb, 0, true);
    m_instPan = slider(tr("Pan"), {}, 0, 1, 0.5f, false);
    m_reverb = slider(tr("Reverb"), {}, 0, 1, 0.2f, false);
    body->addWidget(m_instLevel);
    body->addWidget(m_instPan);
    body->addWidget(m_reverb);

    m_metSound = new Button(QString(), this);
    m_metSound->setIcon(Icon::Metronome);
    m_metSound->setKind(Button::Kind::Filled);
    m_metSound->setToolTipAndName(tr("Choose Metronome Sound"));
    m_metSound->onClick([this] { showMetronomeSoundChooser(); });
    m_metSound->setEnabled(false);
    column->addWidget(strip(tr("Metronome"), content, body, m_metSound));
    m_metLevel = slider(tr("Level"), db, mixer::kMinDb, mixer::kMaxDb, 0, true);
    m_metPan = slider(tr("Pan"), {}, 0, 1, 0.5f, false);
    body->addWidget(m_metLevel);
    body->addWidget(m_metPan);

    m_monitor = new Button(QString(), this);
    m_monitor->setIcon(Icon::Headphones);
    m_monitor->setToolTipAndName(tr("Monitor the microphone in the headphones"));
    m_monitor->setCheckable(true);
    // The new state is the opposite of the setting, not of the button's own check mark;
    // updateState then sets mark and text from the setting, so the two can't drift apart.
    m_monitor->onClick([this] {
        setMonitoring(!m_config.inputmon_enabled);
        updateState();
    });
    column->addWidget(strip(tr("Input Monitor"), content, body, m_monitor));
    m_monLevel = slider(tr("Level"), db, mixer::kMinDb, mixer::kMaxDb, 0, true);
    m_monPan = slider(tr("Pan"), {}, 0, 1, 0.5f, false);
    body->addWidget(m_monLevel);
    body->addWidget(m_monPan);

    column->addWidget(strip(QString(), content, body));
    m_playback = slider(tr("File Playback Level"), db, mixer::kMinDb, mixer::kMaxDb, 0, true);
    body->addWidget(m_playback);
    // The machine's volume, as its volume keys set it; the percentage is the sound server's.
    m_system = slider(tr("System Volume"), tr("%"), 0, 100, 100, false);
    // Undoes what slider() chose for a control without dB: the volume shows as a whole number
    // instead of a bare line, and the default of 100 is switched off for double taps and for the
    // magnet. integerSnap stays off, so fractions of a percent remain possible.
    m_system->lineMode = false;
    m_system->hideValue = false;
    m_system->integerDisplay = true;
    m_system->doubleTapDefault = false;
    m_system->magneticDefault = false;
    body->addWidget(m_system);
    column->addStretch();
    // The slider counts in percent and the setter in fractions: 45 becomes 0.45.
    connect(m_system, &QuilSlider::valueChanged, this, [this](float percent) { setSystemVolume(percent / 100.0f); });
    // Runs in addition to pressed(), which slider() has connected to the same signal; this flag
    // concerns the volume slider alone.
    connect(m_system, &QuilSlider::touchDown, this, [this] { m_systemHeld = true; });
    // The flag has to fall first: while it is set, showSystemVolume leaves the slider where it is.
    connect(m_system, &QuilSlider::touchUpInside, this, [this] {
        m_systemHeld = false;
        showSystemVolume();  // where the server put it
    });
    if (m_systemVolume)
        connect(m_systemVolume, &SystemVolume::systemVolumeChanged, this, &MixerPanel::showSystemVolume);

    connect(m_instLevel, &QuilSlider::valueChanged, this, &MixerPanel::setInstrumentLevel);
    connect(m_metLevel, &QuilSlider::valueChanged, this, &MixerPanel::setMetronomeLevel);
    connect(m_monLevel, &QuilSlider::valueChanged, this, &MixerPanel::setMonitorLevel);
    connect(m_instPan, &QuilSlider::valueChanged, this, &MixerPanel::setInstrumentPan);
    connect(m_metPan, &QuilSlider::valueChanged, this, &MixerPanel::setMetronomePan);
    connect(m_monPan, &QuilSlider::valueChanged, this, &MixerPanel::setMonitorPan);
    connect(m_reverb, &QuilSlider::valueChanged, this, &MixerPanel::setReverbSend);
    connect(m_playback, &QuilSlider::valueChanged, this, &MixerPanel::setPlaybackLevel);
    // Needs the controls made above, as it writes to each of them.
    updateState();
}

// `db` picks between two styles: a level with a whole-number readout and a dB scale, or a plain
// line without a value for pan and reverb. The caller still has to place the slider in a layout
// and connect valueChanged; only the hold signals are wired here.
QuilSlider* MixerPanel::slider(const QString& label, const QString& units, float lo, float hi, float def, bool db) {
    auto* s = new QuilSlider(this);
    s->setMinimumValue(lo);
    s->setMaximumValue(hi);
    s->setLabel(label);
    s->setUnits(units);
    s->defaultValue = def;
    s->doubleTapDefault = true;
    s->magneticDefault = true;
    s->integerDisplay = db;
    s->integerSnap = db;
    s->lineMode = !db;
    s->hideValue = !db;
    if (db) {
        s->setDbScale(true, 6);
        s->forceMinRange = false;  // silence shows as -90 dB, below the scale
    }
    connect(s, &QuilSlider::touchDown, this, &MixerPanel::pressed);
    connect(s, &QuilSlider::touchUpInside, this, &MixerPanel::released);
    return s;
}

double MixerPanel::now() const { return m_clock.now(); }

// m_changed is cleared here and not in released(), so changedSincePress still tells about the last
// hold after the finger has lifted.
void MixerPanel::pressed() {
    m_pressed = true;
    m_changed = false;
    m_pressTime = now();
}

void MixerPanel::released() {
    m_pressed = false;
    m_pressTime = 0;
}

// Clearing m_pressed is enough, since isControlActive asks for it before the other two. hideEvent
// calls this so that a control hidden under the finger doesn't keep the page waiting.
void MixerPanel::reset() { m_pressed = false; }

void MixerPanel::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    reset();
}

// A control pressed at 10.0 s and held still counts from just after 11.0 s; if a setter marks a
// change at 10.2 s, it counts from then on. A short tap that changes nothing never does.
bool MixerPanel::isControlActive() const {
    return m_pressed && (m_changed || now() - m_pressTime > kActiveHoldSeconds);
}

// A value equal to the setting is neither written nor counted as a change, so setting a level
// again doesn't make the panel active.
void MixerPanel::setInstrumentLevel(float db) {
    if (same(db, m_config.instrument_volume)) return;
    m_config.instrument_volume.set(db);
    m_changed = true;
}

void MixerPanel::setMetronomeLevel(float db) {
    // This setting holds linear gain while the slider works in dB, so the comparison is made after
    // conversion: -40 dB, the slider's lower end, is stored as 0.01 and not as silence.
    const float gain = mixer::gainFromDb(db);
    if (same(gain, m_config.metro_gain)) return;
    m_config.metro_gain.set(gain);
    m_changed = true;
}

void MixerPanel::setMonitorLevel(float db) {
    if (same(db, m_config.inputmon_level)) return;
    m_config.inputmon_level.set(db);
    m_changed = true;
}

// The pans are written without a comparison, so even a repeated value counts as a change.
void MixerPanel::setInstrumentPan(float pan) {
    m_config.instrument_pan.set(pan);
    m_changed = true;
}

void MixerPanel::setMetronomePan(float pan) {
    m_config.metro_pan.set(pan);
    m_changed = true;
}

void MixerPanel::setMonitorPan(float pan) {
    m_config.inputmon_pan.set(pan);
    m_changed = true;
}

void MixerPanel::setReverbSend(float send) { m_config.reverb_send.set(send); }

void MixerPanel::setPlaybackLevel(float db) {
    m_config.fileplayback_level.set(db);
    m_changed = true;
}

void MixerPanel::setMonitoring(bool on) { m_config.inputmon_enabled.set(on); }

void MixerPanel::setSystemVolume(float volume) {
    // Values outside the range are clamped, 1.2 to 1.0. The change counts only when the sound
    // server accepts it.
    if (!m_systemVolume || !m_systemVolume->setSystemVolume(std::clamp(double(volume), 0.0, 1.0))) return;
    m_changed = true;
}

void MixerPanel::showSystemVolume() {
    const std::optional<double> volume = m_systemVolume ? m_systemVolume->systemVolume() : std::nullopt;
    m_system->setEnabled(volume.has_value());
    m_system->setToolTip(volume ? QString() : tr("No sound server: the system volume is not available"));
    // Rounds to a tenth of a percent: 0.4567 becomes 457 / 10 = 45.7. Without a volume the slider
    // is disabled and keeps its last position.
    if (volume && !m_systemHeld) m_system->setValue(float(std::round(*volume * 1000.0) / 10.0));
}

void MixerPanel::setMetronomeSoundChooser(ChooserOpener open) {
    m_openMetronomeSounds = std::move(open);
    m_metSound->setEnabled(bool(m_openMetronomeSounds));
}

// Works as a toggle: a call while the chooser is open closes it. One that is already on its way
// out doesn't count as open, so a new one takes its place. The QPointer turns null when a chooser
// is deleted, so a stale one is never asked.
void MixerPanel::showMetronomeSoundChooser() {
    if (m_metronomeChooser && !m_metronomeChooser->isDismissing()) {
        m_metronomeChooser->dismiss();
        return;
    }
    if (!m_openMetronomeSounds) return;
    m_metronomeChooser = m_openMetronomeSounds(m_metSound);
    // The button names the sound: it follows the choice when the chooser goes.
    if (m_metronomeChooser) connect(m_metronomeChooser, &Presentation::dismissed, this, &MixerPanel::updateState);
}

void MixerPanel::showInstrumentChooser() {
    // The callback holds a bare pointer to the panel, so it must not run after the panel is gone.
    if (m_instrumentChoice.open) m_instrumentChoice.open(m_instrument, [this] { updateState(); });
}

void MixerPanel::updateState() {
    const OVConfig& config = m_config;
    m_instrument->setText(m_instrumentChoice.name ? m_instrumentChoice.name() : QString());
    m_instLevel->setValue(config.instrument_volume);
    m_reverb->setValue(config.reverb_send);
    m_instPan->setValue(config.instrument_pan);
    const std::string& click = m_metronome.loadedClickSet(0);
    m_metSound->setText(click.empty() ? tr("Click Sound") : QString::fromStdString(click));
    // A gain of 0.5 shows as about -6 dB; a gain of 0 shows as -90 dB, far below the slider's -40.
    m_metLevel->setValue(mixer::dbFromGain(config.metro_gain));
    m_metPan->setValue(config.metro_pan);
    m_monPan->setValue(config.inputmon_pan);
    m_monLevel->setValue(config.inputmon_level);
    m_monitor->setChecked(config.inputmon_enabled);
    m_monitor->setText(config.inputmon_enabled ? tr("Monitoring On") : tr("Monitoring Off"));
    m_playback->setValue(config.fileplayback_level);
    showSystemVolume();
}

}  // namespace ov::ui
