/*
 * Shows a tuner read-out that two repeating timers keep up to date while the page is visible;
 * showing the page starts them and hiding it drops them. The fast one reads the tuner into the
 * labels and the target, then refreshes the visible plots, two of which share one analysis frame.
 * The slow one brings the labels and plot options back in line with the settings. A third timer
 * runs only while the metronome's flash is wanted, and updateViews is what starts it. Layout
 * depends on which plots are hidden, so visibility is set before the read-out is placed.
 */
#include "ui/analysis/ExternalDisplayPage.h"

#include "app/SessionState.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/analysis/plots/PartialsPlot.h"
#include "ui/analysis/plots/SpectrumPlot.h"
#include "ui/common/NoteReading.h"
#include "ui/common/plot/LiveWaveView.h"
#include "ui/controls/PitchTargetView.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {
namespace {

// Sizes at the smallest resolution, 720 points wide; the page scales them with its width.
constexpr double kBaseWidth = 720.0;
// Upper limits on the points the plots are asked to draw; setMaxPoints receives them once, in the
// constructor.
constexpr int kSpectrumPoints = 448;
constexpr int kWaveformPoints = 512;
// The target's band size when it sits small in the read-out's row; layoutPlots switches to the
// larger value below when no plot is shown and the target takes their place.
constexpr float kTabletBand = 2.0f;
constexpr float kLargeTargetBand = 6.0f;
// The beat's flash is a tint across the top of the page; a bar start's is blue.
const QColor kBeatFlashColor = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f);
const QColor kBarFlashColor = QColor::fromRgbF(0.35f, 0.6f, 1.0f, 0.9f);

// A plain coloured rectangle that serves as a flash. Its colour is fixed, and a beat is shown by
// changing the widget's opacity, so it can stay shown at opacity 0 between beats.
class Sheet : public QWidget {
public:
    Sheet(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The sheet fills its whole rectangle at full strength; how much is seen comes from the
    // opacity set from outside.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

/// The in-tune face.
class Smiley : public QWidget {
public:
    explicit Smiley(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setColor(QColor color) {
        m_color = std::move(color);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintIcon(p, Icon::FaceSmile, QRectF(rect()), m_color);
    }

private:
    QColor m_color = Qt::green;
};

// The parent owns the label. Ignoring the mouse here matters for each label, since the page as a
// whole takes no input.
QLabel* makeLabel(QWidget* parent, Qt::Alignment align) {
    auto* l = new QLabel(parent);
    l->setAlignment(align);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// WindowText is the palette role a QLabel draws its text with. The palette is copied, changed and
// set back, so the label's other colours stay as they are.
void setTextColor(QLabel* label, QColor color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

// m_config is bound through m_services, not through the parameter, which has been moved from by
// then. This relies on m_services being declared before m_config in the class.
ExternalDisplayPage::ExternalDisplayPage(ExternalDisplayServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_config(m_services.config) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Tells Qt not to clear the background before painting, which holds only as long as paintEvent
    // covers the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);

    m_spectrum = new SpectrumPlot(this);
    // Both analysis plots point at the same m_frame. timerCallback fills it once a tick, before
    // either of them updates.
    m_spectrum->setFrame(&m_frame);
    m_spectrum->setMaxPoints(kSpectrumPoints);
    m_partials = new PartialsPlot(this);
    m_partials->setFrame(&m_frame);
    m_waveform = new LiveWaveView(m_services.plotSource, m_services.plotTransport, m_config, m_services.theory, this);
    m_waveform->setMaxPoints(kWaveformPoints);
    // The scale a drag gives is kept where the page reads it back, so the next refresh doesn't undo it.
    connect(m_waveform, &LiveWaveView::boxScaleChanged, this,
            [this](float scale) { m_services.session.waveformBoxScale.set(scale); });
    m_spectrum->setHintsShown(false);
    m_partials->setHintsShown(false);
    m_waveform->setHintsShown(false);
    // The plots begin explicitly hidden, so showing the page doesn't bring them up by itself;
    // layoutPlots shows those the settings ask for.
    for (QWidget* plot :
         {static_cast<QWidget*>(m_spectrum), static_cast<QWidget*>(m_partials), static_cast<QWidget*>(m_waveform)}) {
        plot->setAttribute(Qt::WA_TransparentForMouseEvents);
        plot->hide();
    }

    m_info = new QWidget(this);
    m_noteName = makeLabel(m_info, Qt::AlignRight | Qt::AlignVCenter);
    m_accidental = makeLabel(m_info, Qt::AlignLeft | Qt::AlignTop);
    m_octave = makeLabel(m_info, Qt::AlignLeft | Qt::AlignBottom);
    m_cents = makeLabel(m_info, Qt::AlignCenter);
    m_hz = makeLabel(m_info, Qt::AlignRight | Qt::AlignVCenter);
    m_reference = makeLabel(m_info, Qt::AlignRight | Qt::AlignVCenter);
    m_temperament = makeLabel(m_info, Qt::AlignRight | Qt::AlignVCenter);
    m_equalCents = makeLabel(m_info, Qt::AlignRight | Qt::AlignVCenter);
    m_transpose = makeLabel(m_info, Qt::AlignRight | Qt::AlignVCenter);
    m_playback = makeLabel(m_info, Qt::AlignLeft | Qt::AlignVCenter);
    m_playback->setText(tr("Analyzing Playback"));
    m_transpose->hide();
    m_equalCents->hide();
    m_playback->hide();
    m_smiley = new Smiley(m_info);
    // The face is kept out of sight by its opacity rather than by hide(), so that
    // updateNoteDisplay can fade it in.
    setOpacity(m_smiley, 0.0);

    // The target starts in the read-out but may move: layoutPlots makes it a child of the page
    // itself when no plot is shown.
    m_target = new PitchTargetView(m_info);
    m_target->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_target->setBandsize(kTabletBand);
    m_target->setLargeScreen(true);

    m_flash = new Sheet(kBeatFlashColor, this);
    m_barFlash = new Sheet(kBarFlashColor, this);
    hideFlashes();

    m_beat.reset();
    applyColors();
    setLabelAlpha(kDimmedAlpha);
}

ExternalDisplayPage::~ExternalDisplayPage() = default;

// ---- show and hide: the page's own, since nothing else tells it that it appears -------------------------------

void ExternalDisplayPage::showEvent(QShowEvent*) { startUpdating(); }
void ExternalDisplayPage::hideEvent(QHideEvent*) { stopUpdating(); }

// Called on each show. The timers live in handles, and updating() reports the state of the screen
// timer's handle.
void ExternalDisplayPage::startUpdating() {
    m_screenTimer = uiScheduler().callEvery(kScreenInterval, [this] { timerCallback(); });
    m_miscTimer = uiScheduler().callEvery(kMiscInterval, [this] {
        updateMisc();
        updateButtons();
    });
    // Run directly as well, so the labels are right at once and don't depend on when the first 2 s
    // tick comes.
    updateButtons();
    updateMisc();
    // Forces updateViews to lay the plots out even if their visibility already matches the
    // settings.
    m_plotsLaidOut = false;
    updateViews();
}

// Empty handles replace the running ones, which ends the ticks. The metronome is stopped too, so
// no half-faded flash is left when the page is shown again.
void ExternalDisplayPage::stopUpdating() {
    m_screenTimer = {};
    m_miscTimer = {};
    stopMetroTimer();
}

// ---- settings ---------------------------------------------------------------------------------------------------

void ExternalDisplayPage::setLightTheme(bool light) {
    if (light == m_light) return;
    m_light = light;
    applyColors();
}

QColor ExternalDisplayPage::textColor() const {
    return m_light ? QColor(Qt::black) : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.9f);
}

QColor ExternalDisplayPage::inTuneColor() const {
    return m_light ? QColor::fromRgbF(0.0f, 0.7f, 0.1f) : QColor::fromRgbF(0.0f, 1.0f, 0.2f);
}

// Sets the base colours first and the opacity last: setTextColor replaces the whole colour, its
// alpha included, so without the closing setLabelAlpha a dimmed read-out would jump to full
// strength.
void ExternalDisplayPage::applyColors() {
    for (QLabel* l : {m_hz, m_reference, m_equalCents, m_transpose, m_temperament, m_playback})
        setTextColor(l, textColor());
    const QColor note = m_inTune ? inTuneColor() : textColor();
    for (QLabel* l : {m_noteName, m_accidental, m_octave, m_cents})
        setTextColor(l, note);
    static_cast<Smiley*>(m_smiley)->setColor(inTuneColor());
    m_spectrum->setLightTheme(m_light);
    m_partials->setLightTheme(m_light);
    m_waveform->setLightTheme(m_light);
    setLabelAlpha(m_labelAlpha);
    update();
}

// Dims only the labels that depend on a heard note; reference, transposition, temperament and the
// playback notice keep their full colour.
void ExternalDisplayPage::setLabelAlpha(double alpha) {
    m_labelAlpha = alpha;
    for (QLabel* l : {m_noteName, m_accidental, m_octave, m_cents, m_hz, m_equalCents}) {
        QColor c = l->palette().color(QPalette::WindowText);
        // The alpha is worked out from the theme's colour, not from the label's present one, so
        // repeated calls don't add up. Dark theme text has alpha 0.9, so dimming by 0.5 gives 0.45
        // however often it is done.
        c.setAlphaF(float(alpha * (l == m_noteName || l == m_accidental || l == m_octave || l == m_cents
                                       ? (m_inTune ? inTuneColor() : textColor()).alphaF()
                                       : textColor().alphaF())));
        setTextColor(l, c);
    }
}

void ExternalDisplayPage::updateButtons() {
    const OVConfig& c = m_config;
    m_waveform->setAutoBoxScale(c.auto_box);
    m_waveform->setBoxScale(m_services.session.waveformBoxScale.get());
    m_waveform->setUseStaffNote(c.plot_pitch_new);
    // The skill level is kept per instrument family: voice and strings have their own setting, and
    // any other family uses the general one. Waveform and target get the same value, so they judge
    // a note alike.
    const InstrumentFamily family = c.damp_mode;
    const SkillLevel skill = family == InstrumentFamily::Voice     ? c.skill_mode_voice.get()
                             : family == InstrumentFamily::Strings ? c.skill_mode_string.get()
                                                                   : c.skill_mode.get();
    m_waveform->setSkillMode(int(skill));
    m_target->setSkillMode(int(skill));
    m_waveform->updateState();
    // One decimal is always shown, so a reference of 440 reads "440.0 Hz".
    m_reference->setText(QStringLiteral("%1: %2 Hz").arg(tr("Ref")).arg(double(c.reference_freq), 4, 'f', 1));
    const int transpose = c.transposenote;
    if (transpose != 0) {
        m_transpose->setText(QStringLiteral("%1: %2").arg(
            tr("Transpose"), QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(transpose, true))));
        m_transpose->show();
    } else {
        m_transpose->hide();
    }
    if (c.use_custom_temperament) {
        m_equalCents->show();
        // The key is rounded to a whole note and shown as the player names it, less the
        // transposition: a key_note of 62 with a transposition of 2 is named as note 60.
        m_temperament->setText(
            QStringLiteral("%1 (%2)").arg(QString::fromStdString(m_services.theory.getTemperamentShortName()),
                                          QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(
                                              int(std::lround(c.key_note)) - transpose, true))));
    } else {
        m_temperament->setText(tr("Equal"));
        m_equalCents->hide();
    }
    PartialsPlot::Naming naming;
    naming.transposition = playedNoteTransposition(c);
    // Without a custom temperament `temper` stays empty. With one, the function reads key_note at
    // each call, so a changed key counts without setting the naming again. It captures the page,
    // which is the plot's parent.
    if (c.use_custom_temperament)
        naming.temper = [this](float n) { return m_services.theory.applyTemperament(n, m_config.key_note); };
    m_partials->setNaming(std::move(naming));
    // Two of the labels may just have appeared or gone, which moves the lines below them.
    layoutInfo();
}

void ExternalDisplayPage::updateMisc() {
    // The hook may be empty, so it is tested before it is called; without it the notice stays
    // hidden.
    m_playback->setVisible(m_config.analyze_playback && m_services.analyzingPlayback && m_services.analyzingPlayback());
}

// The timers don't call this, so a changed plot setting or a newly started metronome shows only
// once it is called.
void ExternalDisplayPage::updateViews() {
    m_spectrum->updateGrid();
    m_partials->updateGrid();
    const bool w = m_config.external_video_waveform_shown;
    const bool s = m_config.external_video_spectrum_shown;
    const bool p = m_config.show_partials_plot;
    // isHidden() tells whether a plot itself was hidden, whatever the state of the page;
    // isVisible() would be false for each plot while the page is hidden. Spectrum and partials
    // share one place: with both s and p set the partials show, with s alone the spectrum.
    const bool matches =
        !m_waveform->isHidden() == w && !m_spectrum->isHidden() == (s && !p) && !m_partials->isHidden() == (s && p);
    if (!matches || !m_plotsLaidOut) layoutPlots();
    // A running timer is left alone, because beginMetroTimer resets m_beat and would lose track of
    // the beats already followed.
    if (metronomeWanted()) {
        if (!m_metroTimer.active()) beginMetroTimer();
    } else if (m_metroTimer.active()) {
        stopMetroTimer();
    }
}

// ---- layout -----------------------------------------------------------------------------------------------------

QRect ExternalDisplayPage::plotArea() const {
    // The read-out takes the top 42% and the plots the rest. A page of 1440 by 810 gives k = 2,
    // top = 340 and margin = 20, so the area is 1400 by 450. The height is held at 0 or more for a
    // page too low for its margin.
    const double k = width() / kBaseWidth;
    const int top = int(std::round(height() * 0.42));
    const int margin = int(std::round(10 * k));
    return QRect(margin, top, width() - 2 * margin, std::max(0, height() - top - margin));
}

void ExternalDisplayPage::resizeEvent(QResizeEvent*) {
    // The read-out comes first, since layoutPlots sizes the small target by the height of m_info.
    layoutInfo();
    layoutPlots();
    const int band = std::max(6, int(std::round(height() * 0.025)));
    m_flash->setGeometry(0, 0, width(), band);
    m_barFlash->setGeometry(0, 0, width(), band);
}

void ExternalDisplayPage::layoutPlots() {
    m_plotsLaidOut = true;
    const bool w = m_config.external_video_waveform_shown;
    const bool s = m_config.external_video_spectrum_shown;
    const bool p = m_config.show_partials_plot;
    const QRect area = plotArea();
    // Half the gap is taken from each plot in whole pixels: an area 450 high has a gap of 9, so
    // both halves are 221 high with 8 pixels between them.
    const int gap = int(std::round(area.height() * 0.02));
    const QRect upper(area.left(), area.top(), area.width(), area.height() / 2 - gap / 2);
    const QRect lower(area.left(), area.top() + area.height() / 2 + gap / 2, area.width(),
                      area.height() - area.height() / 2 - gap / 2);
    m_waveform->setVisible(w);
    if (w) m_waveform->setGeometry(s ? lower : area);
    for (QWidget* plot : {static_cast<QWidget*>(m_spectrum), static_cast<QWidget*>(m_partials)})
        plot->setGeometry(w ? upper : area);
    m_spectrum->setVisible(s && !p);
    m_partials->setVisible(s && p);
    const double k = width() / kBaseWidth;
    if (w || s) {
        // Small, in the read-out's row.
        m_target->setParent(m_info);
        // The side is 100 units, less when the read-out is lower than 112 units. With k = 2 a
        // read-out 340 high gives 200, and one 168 high gives 200 * 168 / 224 = 150.
        const int side = int(std::round(100 * k * std::min(1.0, m_info->height() / (112 * k))));
        m_target->setGeometry(int(std::round(156 * k)), int(std::round(6 * k)), side, side);
        m_target->setBandsize(kTabletBand);
    } else {
        // Large, in the plots' place.
        m_target->setParent(this);
        // The largest square that fits the area, centred across it.
        const int side = std::min(area.height(), area.width());
        m_target->setGeometry(area.left() + (area.width() - side) / 2, area.top(), side, side);
        m_target->setBandsize(kLargeTargetBand);
    }
    // Qt hides a widget when its parent changes, so the target has to be shown again after a move.
    m_target->show();
    m_target->raise();
    // Placed again because the note's size and position depend on the plots' visibility, which was
    // only just set.
    layoutInfo();
    // Raised after the target, which may now be their sibling on the page, so that the flashes
    // stay on top.
    m_flash->raise();
    m_barFlash->raise();
}

void ExternalDisplayPage::layoutInfo() {
    const double k = width() / kBaseWidth;
    const QRect area = plotArea();
    m_info->setGeometry(0, 0, width(), area.top());
    const int h = m_info->height();
    const int pad = int(std::round(14 * k));
    // With any plot shown the note stands small at the left edge, beside the small target; with
    // none it is larger and near the middle.
    const bool small = !m_waveform->isHidden() || !m_spectrum->isHidden() || !m_partials->isHidden();
    // The note: its name large, the accidental raised and the octave lowered at its right; the cents under it.
    const int nameH = int(h * 0.62);
    const int noteW = int(std::round(small ? 150 * k : 250 * k));
    // With k = 2 on a page 1440 wide, the large note is 500 wide and starts at 470 - 120 = 350.
    // The shift leaves room at the right for the face.
    const int noteX = small ? 0 : (width() - noteW) / 2 - int(60 * k);
    m_noteName->setFont(Theme::font(FontRole::Hero, nameH * 0.85, QFont::DemiBold));
    m_noteName->setGeometry(noteX, pad / 2, int(noteW * 0.62), nameH);
    const int sideX = noteX + int(noteW * 0.62) + int(2 * k);
    m_accidental->setFont(Theme::font(FontRole::Music, nameH * 0.42));
    m_accidental->setGeometry(sideX, pad / 2 + int(nameH * 0.05), int(noteW * 0.4), nameH / 2);
    m_octave->setFont(Theme::font(FontRole::Hero, nameH * 0.32, QFont::DemiBold));
    m_octave->setGeometry(sideX, pad / 2 + nameH / 2, int(noteW * 0.4), nameH / 2 - int(nameH * 0.05));
    m_cents->setFont(Theme::font(FontRole::Hero, h * 0.2, QFont::DemiBold));
    m_cents->setGeometry(noteX, pad / 2 + nameH, noteW, h - nameH - pad);
    const int face = int(h * 0.3);
    // Beside the small target, which starts at 156 units and is at most 100 wide, the face starts
    // at 262 and leaves a gap of 6.
    m_smiley->setGeometry(small ? int(std::round(156 * k)) + int(std::round(106 * k)) : noteX + noteW + int(20 * k),
                          pad, face, face);
    // The settings at the right, one a line.
    const int lineH = std::max(12, int(h * 0.14));
    const int colW = int(width() * 0.34);
    const int colX = width() - colW - pad;
    int y = pad / 2;
    for (QLabel* l : {m_hz, m_reference, m_temperament, m_equalCents, m_transpose}) {
        l->setFont(
            Theme::font(FontRole::Body, lineH * (l == m_hz ? 0.9 : 0.62), l == m_hz ? QFont::DemiBold : QFont::Normal));
        const int lh = l == m_hz ? int(lineH * 1.3) : lineH;
        l->setGeometry(colX, y, colW, lh);
        // Only a hidden equal-cents or transposition label gives up its line. With h = 340 and k =
        // 2 the lines start at 14, 75 and 122, and the transposition is at 169, or at 216 when the
        // equal cents are shown.
        if (!l->isHidden() || l == m_hz || l == m_reference || l == m_temperament) y += lh;
    }
    m_playback->setFont(Theme::font(FontRole::Caption, lineH * 0.55));
    m_playback->setGeometry(colX, h - lineH - pad / 2, colW, lineH);
}

void ExternalDisplayPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), m_light ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::black));
}

// ---- the screen tick --------------------------------------------------------------------------------------------

void ExternalDisplayPage::timerCallback() {
    updateNoteDisplay();
    const bool spectrum = m_spectrum->isVisible(), partials = m_partials->isVisible();
    // The frame is read once for whichever plot is visible and not at all when neither is, so the
    // tuner's analysis isn't fetched for nothing.
    if (spectrum || partials) {
        readAnalysisFrame(m_services.tuner, int(m_config.damp_mode.get()), m_frame);
        if (spectrum) m_spectrum->updateData();
        if (partials) m_partials->updateData();
    }
    if (m_waveform->isVisible()) m_waveform->updateData();
}

void ExternalDisplayPage::updateNoteDisplay() {
    const QuilAudio::TunerState state = m_services.tuner.state();
    NoteReadingSettings settings = noteReadingSettings(m_config, m_services.session);
    // Overrides whatever the settings gave, for this display only: `settings` is a local copy.
    settings.strictSteady = false;
    const NoteReading r = readNote(state, settings, &m_services.theory);
    // Unless all three hold, the texts stay as they are and are only dimmed, so the last note can
    // still be read after it ends.
    if (r.hasNote && r.steady && r.sounding) {
        m_noteName->setText(r.name);
        m_accidental->setText(r.accidental);
        m_octave->setText(octaveText(r.note));
        m_hz->setText(frequencyText(r.hz));
        m_cents->setText(centsText(r.cents, r.tenths));
        if (r.hasEqualCents) m_equalCents->setText(equalCentsText(r.equalCents, r.tenths));
        // Recolouring touches each label and plot, so it is done only when the state flips, not on
        // each tick.
        if (m_inTune != r.inTune) {
            m_inTune = r.inTune;
            applyColors();
        }
        // The exact comparison works because only 1.0 and kDimmedAlpha are ever stored here. The
        // target leaves its idle state in the same step.
        if (m_labelAlpha != 1.0) {
            setLabelAlpha(1.0);
            m_target->setIdle(false);
        }
        if (r.inTune) {
            // The face needs the narrower withinSmile to appear, but stays until the note is no
            // longer in tune, so it doesn't flicker at the edge. Once at its full opacity it isn't
            // faded again.
            if (r.withinSmile && opacityOf(m_smiley) != kSmileyAlpha) fade(m_smiley, kSmileyAlpha);
        } else {
            setOpacity(m_smiley, 0.0);
        }
        m_target->setConsistency(float(r.consistency));
        m_target->setNote(r.note);
        m_target->setOffsetCents(float(r.cents));
        if (m_waveform->isVisible()) m_waveform->setConsistency(float(r.consistency));
    } else {
        if (m_labelAlpha != kDimmedAlpha) setLabelAlpha(kDimmedAlpha);
        // The face can only have appeared while m_inTune was set, so it needs hiding only here.
        if (m_inTune) {
            m_inTune = false;
            applyColors();
            setOpacity(m_smiley, 0.0);
        }
        m_target->setIdle(true);
    }
}

// ---- the metronome's flash --------------------------------------------------------------------------------------

bool ExternalDisplayPage::metronomeWanted() const {
    // The hook is tested before it is called, and the order keeps a hidden page from asking the
    // metronome.
    return isVisible() && m_config.external_video_metro && m_services.metronome && m_services.metronome().running;
}

void ExternalDisplayPage::beginMetroTimer() {
    // Starts from a clean state: no pending hide, both sheets at opacity 0 and no beat remembered.
    stopMetroTimer();
    m_flash->show();
    m_barFlash->show();
    m_metroTimer = uiScheduler().callEvery(kMetroInterval, [this] { updateVisualMetro(); });
}

// Dropping m_hideTimer as well keeps a hide left over from the last flash from cutting into a
// later run.
void ExternalDisplayPage::stopMetroTimer() {
    m_metroTimer = {};
    m_hideTimer = {};
    hideFlashes();
    m_beat.reset();
}

void ExternalDisplayPage::hideFlashes() {
    setOpacity(m_flash, 0.0);
    setOpacity(m_barFlash, 0.0);
}

void ExternalDisplayPage::updateVisualMetro() {
    if (!m_config.external_video_metro || !m_services.metronome) return;
    const QuilAudio::MetronomeDisplayState d = m_services.metronome();
    // The run has ended, so the timer ends itself; the next run needs updateViews to start it.
    if (!d.running) {
        stopMetroTimer();
        return;
    }
    // Without a latency hook the sound is taken to be heard with no delay.
    VisualMetronomeInput in =
        visualMetronomeInput(d, m_config, m_services.outputLatency ? m_services.outputLatency() : 0.0,
                             uiScheduler().now(), kMetroInterval / 2);
    // This display flashes every beat heard, bar starts fully, with no bar-only choice.
    in.visualBeat = true;
    in.visualBar = false;
    in.tripletGrouping = false;
    in.barAlpha = 1.0f;
    in.fadeBeats = 0.75;
    const VisualFlash f = m_beat.tick(in);
    // Most ticks may bring no new beat; leaving here lets a fade or a pending hide go on
    // undisturbed.
    if (f.view == VisualFlash::View::None) return;
    setOpacity(f.view == VisualFlash::View::Bar ? m_barFlash : m_flash, f.alpha);
    // A hide still pending from the previous beat would otherwise blank this one early.
    m_hideTimer = {};
    if (f.fade) {
        // Both sheets go out, not just the one lit now, since the other may still show the beat
        // before.
        fade(m_flash, 0.0, f.afterSeconds);
        fade(m_barFlash, 0.0, f.afterSeconds);
    } else {
        m_hideTimer = uiScheduler().callAfter(f.afterSeconds, [this] { hideFlashes(); });
    }
}

}  // namespace ov::ui
