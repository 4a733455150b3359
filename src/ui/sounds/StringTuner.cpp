#include "ui/sounds/StringTuner.h"

#include <QCoreApplication>
#include <cmath>

#include "app/InstrumentLoader.h"
#include "app/TemperamentStore.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteInput.h"
#include "ui/common/NoteReading.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PlayTouches.h"
#include "ui/kit/Button.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/StringSurface.h"
#include "ui/sounds/StringTuningChooser.h"

namespace ov::ui {

namespace {
constexpr int kButtonWidth = 240;  ///< the tuning's name, at least
constexpr int kReadoutHeight = 96;
constexpr int kRegularReadoutHeight = 136;
constexpr int kLowHeight = 420;  ///< lower, the note heard goes beside the tuning's button
constexpr double kTickSeconds = 0.05;
}  // namespace

namespace tunings {

QString title(const QuilAudio::StringTuning& tuning) {
    const QString name = QString::fromStdString(tuning.name);
    return tuning.category.empty() ? name
                                   : QStringLiteral("%1 - %2").arg(QString::fromStdString(tuning.category), name);
}

QString stringNotes(const QuilAudio::StringTuning& tuning) {
    QString out;
    if (tuning.getNumSegments() > 0) return out;
    for (int i = 0; i < tuning.getNumNotes(); ++i)
        out +=
            QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(int(std::lround(tuning.getNote(i))), true)) +
            QStringLiteral("  ");
    return out;
}

}  // namespace tunings

StringTuner::StringTuner(StringTunerServices services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_input(std::make_unique<NoteInput>(services.config, services.voices, services.clock,
                                          NoteInput::patchRange(services.instruments.currentPatch()),
                                          ToneVoices::kManualSlots)) {
    auto loops = [&renderer = services.renderer] {
        const auto set = renderer.sampleSet(0);
        return set && set->isLooping();
    };
    // A page of its own over the tuner page: nothing of the target shows through it.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::kPage);
    setPalette(p);
    m_surface = new StringSurface(*m_input, loops, this);
    m_button = new Button(QString(), this);
    m_button->setToolTipAndName(tr("String Tuning"));
    m_button->setKind(Button::Kind::Filled);
    m_button->onClick([this] { showChooser(); });
    // Back to the target tuner of the tuner page.
    m_target = new Button(Icon::Target, tr("Target tuner"), this);
    m_target->onClick([this] { m_services.config.tuning_page_type.set(TuningPageType::Target); });
    m_readout = new NoteReadout(this);
    m_readout->setCompact(true);
    NoteReadout::Options options;
    options.showInterval = false;
    m_readout->setOptions(options);
    m_readout->setToolTip(tr("Hold to hear the note last played"));
    // Holding the read-out plays the note last heard at its own pitch, so the ear can compare.
    auto* replay = new PlayTouches(m_readout);
    replay->handler = [this](const QList<PlayTouches::Touch>& touches) {
        for (const auto& t : touches) {
            if (t.phase == PlayTouches::Phase::Began)
                m_surface->tunerBarPressBegan(m_lastStableNote);
            else if (t.phase == PlayTouches::Phase::Ended || t.phase == PlayTouches::Phase::Cancelled)
                m_surface->tunerBarPressEnded();
        }
    };
    updateStrings();
}

StringTuner::~StringTuner() {
    if (m_input) m_input->stopAll();
}

void StringTuner::resizeEvent(QResizeEvent*) {
    // Clear of the metronome panel's handle at the top and of the side panels' handles at the edges.
    const int margin = metrics::kGrid * 3;
    const int buttonWidth = std::min(width() - 2 * margin, std::max(m_button->sizeHint().width(), kButtonWidth));
    m_button->setGeometry((width() - buttonWidth) / 2, margin, buttonWidth, metrics::kTouch);
    m_target->setGeometry(width() - margin - metrics::kTouch, margin, metrics::kTouch, metrics::kTouch);
    // The note heard is the largest text of the page: the hero size on a regular window.
    const bool compact = sizeClassFor(window()->size()) == SizeClass::Compact;
    m_readout->setCompact(compact);
    const int readoutHeight = compact ? kReadoutHeight : kRegularReadoutHeight;
    int top = 0;
    if (height() < kLowHeight) {
        // A low page keeps its height for the strings: the tuning's button at the left, the note beside it.
        m_button->move(margin, margin);
        const int left = m_button->geometry().right() + 1 + metrics::kGrid;
        m_readout->setGeometry(left, margin, std::max(0, m_target->x() - metrics::kGrid - left), readoutHeight);
        top = margin + readoutHeight + metrics::kGrid;
    } else {
        m_readout->setGeometry(margin, margin + metrics::kTouch + metrics::kGrid, std::max(0, width() - 2 * margin),
                               readoutHeight);
        top = margin + metrics::kTouch + readoutHeight + 2 * metrics::kGrid;
    }
    m_surface->setGeometry(margin, top, std::max(0, width() - 2 * margin), std::max(0, height() - top - margin));
}

void StringTuner::showEvent(QShowEvent*) {
    updateStrings();  // and the tuning's temperament
    m_tick = uiScheduler().callEvery(kTickSeconds, [this] { tick(); });
}

void StringTuner::hideEvent(QHideEvent*) {
    m_tick.reset();
    m_input->stopAll();
    m_surface->cancelTouches();
    // The temperament an orchestral tuning brought is the string tuner's own: the other pages get the settings'
    // back. Showing again doesn't bring it back; choosing the tuning again does.
    const std::string& chosen = m_services.config.custom_temperament;
    const std::string shown = m_services.theory.getTemperament();
    if (!shown.empty() && shown != chosen) m_services.temperaments.showTemperament(chosen);
}

void StringTuner::tick() {
    // The strings sound at concert pitch and are tuned by the strings' statistic.
    const OVConfig& config = m_services.config;
    NoteReadingSettings settings = noteReadingSettings(config, m_services.session);
    settings.family = InstrumentFamily::Strings;
    settings.skill = config.skill_mode_string;
    settings.transpose = 0;
    const NoteReading reading = readNote(m_services.tuner.state(), settings, &m_services.theory);
    m_readout->setReading(reading);
    if (reading.hasNote && reading.steady && reading.stableNote > 0) m_lastStableNote = float(reading.stableNote);
    const float far = OVConfig::near_cents[size_t(InstrumentFamily::Strings)][size_t(settings.skill)];
    m_surface->showHeardNote(reading.hasNote && reading.sounding ? float(reading.stableNote) : 0.0f, reading.inTune,
                             far);
}

void StringTuner::updateStrings() {
    OVConfig& config = m_services.config;
    const QuilAudio::StringTuning* t =
        QuilAudio::QuilUtility::getStringTuningByGroup(config.selected_tuning_group, config.selected_tuning_group_item);
    if (!t) return;
    m_surface->setTuning(config.selected_tuning_group, config.selected_tuning_group_item);
    m_button->setText(tunings::title(*t));
    if (width() > 0) resizeEvent(nullptr);  // the name's width
    m_button->setAccessibleDescription(m_button->text());
    // The temperament follows the tuning only while the string tuner is on screen.
    if (!isVisible()) return;
    // The detectors, the drones and a reference held at A follow the temperament shown.
    std::string temperament = config.custom_temperament;
    if (t->category == tunings::kOrchestral) {
        temperament = m_orchestralSwitchDone ? m_services.theory.getTemperament() : tunings::kOrchestralTemperament;
        m_orchestralSwitchDone = true;
    }
    m_services.temperaments.showTemperament(temperament);
}

void StringTuner::tuningChosen() {
    m_orchestralSwitchDone = false;
    updateStrings();
}

void StringTuner::showChooser() {
    if (Presentation* open = chooser()) {
        open->dismiss();
        return;
    }
    m_input->stopAll();
    m_surface->segmentChanged();  // sustained strings and their re-strike end too
    auto* groups = new StringTuningGroupList(m_services.config, [this] {
        if (Presentation* open = chooser()) open->dismiss();
    });
    auto* stack = new NavigationController(groups);
    if (sizeClassFor(window()->size()) == SizeClass::Regular) {
        PopoverOptions options;
        options.anchor = m_button;
        m_chooser = Presentation::popover(stack, options);
    } else {
        groups->setLeftItems({BarItem::textButton(tr("Done"), [this] {
            if (Presentation* open = chooser()) open->dismiss();
        })});
        m_chooser = Presentation::fullScreen(stack, this);
    }
    // Closed by a choice, by Done or by a tap beside it: the selection in force is taken over.
    connect(m_chooser, &Presentation::dismissed, this, [this] { tuningChosen(); });
}

}  // namespace ov::ui
