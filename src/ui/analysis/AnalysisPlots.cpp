/*
 * Builds the card that shows one analysis plot at a time and keeps its controls, plots and
 * geometry in step with the settings. The constructor creates the lasting widgets; after that
 * show() swaps the visible plot, the update methods copy settings into the widgets, tick() feeds
 * what is visible and layOut() places everything. The switches change options through
 * TimePlotOptions and then call a hook, which leaves the refresh to the owner, so a hook may
 * re-enter this class. The two time plots exist when the page parts supply a factory for them, so
 * code here checks them for null before use.
 */
#include "ui/analysis/AnalysisPlots.h"

#include "app/transport/PlotTransport.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/PlotTransportRow.h"
#include "ui/analysis/plots/IntervalTrainer.h"
#include "ui/analysis/plots/PartialsPlot.h"
#include "ui/analysis/plots/SpectrumPlot.h"
#include "ui/common/ButtonRow.h"
#include "ui/common/NoteReading.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/controls/PinchBar.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Theme.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

constexpr int kGrid = metrics::kGrid;
constexpr int kPlotBarHeight = 52;  ///< the chooser and the switches above the plot
constexpr int kTimeSpanHeight = 44;
constexpr int kChooserNarrowest = 168;  ///< still shows "Waveform/Pitch" beside its arrow
/// The partials shown: fewer in a narrow window, where 16 columns would be too thin to name.
constexpr int kPartialsWide = 16, kPartialsNarrow = 12;
/// The time span's bar runs over 4 to 2048 samples a peak.
constexpr int kFewestSamplesPerPeak = 4, kSamplesPerPeakSpan = 2044;
constexpr double kDefaultRate = 48000;  ///< Hz of the peaks until the plot has drawn some

// The values index both m_toggles and the specs table in buildPlotBar(), so all of them must keep
// one order, and kToggleCount must equal the number of entries.
enum Toggle { WaveToggle, TimbreToggle, RaceToggle, BeatToggle, PitchLineToggle, ClefToggle, StaffColourToggle };

// This is also the order of the chooser's rows. show() hides plots by walking the list, so a type
// left out could neither be chosen there nor be hidden when another plot comes up.
constexpr std::array kPlotTypes{PlotType::Waveform, PlotType::Spectrum, PlotType::Partials, PlotType::NoteStaff,
                                PlotType::Intervals};

// Null is accepted. The test uses isHidden(), the widget's own flag, because isVisible() is also
// false while a parent is hidden and would then report a change that is not one.
void setShown(QWidget* w, bool shown) {
    if (w && w->isHidden() == shown) w->setVisible(shown);
}

}  // namespace

// The services are kept by reference and must outlive this object, as must `player`. The card goes
// first because it is the parent of all that follows, and Qt deletes those children with it. This
// object is itself a child of `page`.
AnalysisPlots::AnalysisPlots(const AnalysisServices& services, const AnalysisPageParts& parts, ToneWheelPlayer& player,
                             QWidget* page, Hooks hooks)
    : QObject(page), m_services(services), m_config(services.config), m_hooks(std::move(hooks)) {
    m_card = new Card(page);
    buildPlotBar();
    buildTimeSpan();
    PlotTransportRow::Hooks transportHooks;
    transportHooks.played = [this] { m_hooks.transportChanged(); };
    // The time plots do not exist yet at this point. The lambda reads the members when it runs, so
    // it finds them later; it redraws at once instead of waiting for the next tick().
    transportHooks.located = [this] {
        for (StaffPitchPlot* plot : {m_waveform, m_staff})
            if (plot && plot->isVisible()) plot->updateData();
    };
    m_transportRow = new PlotTransportRow(m_services.plotTransport, std::move(transportHooks), m_card);
    buildFrequencyPlots();
    // The factory is called twice, because the trace and the staff are separate widgets that
    // differ in pitch mode. Without a factory both pointers stay null and available() turns false
    // for their types.
    if (parts.pitchPlot) {
        m_waveform = parts.pitchPlot(m_card);
        m_waveform->setPitchMode(StaffPitchPlot::PitchMode::Trace);
        m_staff = parts.pitchPlot(m_card);
        m_staff->setPitchMode(StaffPitchPlot::PitchMode::Staff);
    }
    // This has to follow the creation of the time plots, since it connects to their signals and
    // skips null ones.
    buildTimePlots(player);
    buildQuietLabel();
}

// ---- building --------------------------------------------------------------------------------------------------

void AnalysisPlots::buildPlotBar() {
    m_chooser = new Button(m_card);
    m_chooser->setToolTipAndName(tr("Plot"));
    m_chooser->setIcon(Icon::DropDown);
    m_chooser->onClick([this] { showChooser(); });
    m_toggleRow = new ButtonRow(ButtonRow::Direction::Row, m_card);
    struct ToggleSpec {
        const char* text;
        const char* tip;
    };
    // QT_TR_NOOP only marks the texts for translation. The table is static and filled once, so the
    // translating is left to tr() in the loop below.
    static const std::array<ToggleSpec, kToggleCount> specs{{
        {QT_TR_NOOP("Wave"), QT_TR_NOOP("Show the waveform")},
        {QT_TR_NOOP("Tone"), QT_TR_NOOP("Show the tone colour")},
        {QT_TR_NOOP("Race"), QT_TR_NOOP("Race-track layout")},
        {QT_TR_NOOP("Beats"), QT_TR_NOOP("Show the metronome's beats")},
        {QT_TR_NOOP("Pitch"), QT_TR_NOOP("Pitch line and layers")},
        {QT_TR_NOOP("Clef"), QT_TR_NOOP("Clef of the staff")},
        {QT_TR_NOOP("Light"), QT_TR_NOOP("Staff colours: light or dark")},
    }};
    for (int i = 0; i < kToggleCount; ++i) {
        const ToggleSpec& spec = specs[std::size_t(i)];
        m_toggles[std::size_t(i)] = m_toggleRow->addValue(tr(spec.text), tr(spec.tip), [this, i] { toggleClicked(i); });
        // The pitch and clef switches open menus and have no on or off state of their own, so they
        // are not checkable.
        if (i != PitchLineToggle && i != ClefToggle) m_toggles[std::size_t(i)]->setCheckable(true);
    }
}

void AnalysisPlots::buildTimeSpan() {
    m_timeSpan = new PinchBar(m_card);
    m_timeSpan->setLabel(tr("Time Span"));
    m_timeSpan->setActivateButtonTitle(tr("Time Span"));
    m_timeSpan->setUnits(tr("s"));
    m_timeSpan->setMinimumValue(0);
    m_timeSpan->setMaximumValue(100);
    m_timeSpan->setSpan(0.05f);
    m_timeSpan->setExponential(2);
    // It lies along the bottom of the plot card: the name, a handle over the track, and the span in seconds.
    m_timeSpan->setOrientation(Qt::Horizontal);
    m_timeSpan->lineMode = true;
    m_timeSpan->integerDisplay = false;
    m_timeSpan->pinchEnabled = false;
    m_timeSpan->alwaysShrink = true;
    m_timeSpan->bgColor = colors::grey(0.2);
    connect(m_timeSpan, &PinchBar::valueChanged, this, [this](float v) {
        // The bar's value is a percentage of the span above the floor. A value of 0 gives 4
        // samples a peak, 50 gives 1022 + 4 = 1026, and 100 gives 2044 + 4 = 2048.
        // updateTimeSpan() holds the inverse, so the two must change together.
        const int n = std::max(int(std::trunc(v * 0.01 * kSamplesPerPeakSpan)), 0) + kFewestSamplesPerPeak;
        m_config.waveform_decimation.set(float(n));
    });
    // The vertical scale's switch ends the same line: the time span sets the plot's width, this its height.
    m_autoBoxButton = new Button(tr("Auto"), m_card);
    m_autoBoxButton->setKind(Button::Kind::Filled);
    m_autoBoxButton->setToolTipAndName(tr("Automatic vertical scale of the pitch plot"));
    m_autoBoxButton->setCheckable(true);
    m_autoBoxButton->onClick([this] {
        // The options object is a temporary, so the toggle lasts only by reaching the settings
        // behind it. The hook comes afterwards so that a refresh reads the new value.
        shownPlotOptions().toggleAutoBox();
        m_hooks.optionsChanged();
    });
}

void AnalysisPlots::buildFrequencyPlots() {
    m_spectrum = new SpectrumPlot(m_card);
    // Both frequency plots keep a pointer to the one m_frame, which tick() fills before it asks
    // them to update.
    m_spectrum->setFrame(&m_frame);
    m_partials = new PartialsPlot(m_card);
    m_partials->setFrame(&m_frame);
    for (PlotSurface* plot : {static_cast<PlotSurface*>(m_spectrum), static_cast<PlotSurface*>(m_partials)})
        connect(plot, &PlotSurface::expandedChanged, this, [this, plot](bool on) { plotExpanded(plot, on); });
    IntervalTrainer::Hooks trainerHooks;
    trainerHooks.setNoteRecording = m_services.setNoteRecording;
    trainerHooks.clearNotes = m_services.clearNotes;
    // The key is read on each call, so a later change of key_note applies without building the
    // trainer again.
    trainerHooks.temper = [this](float n) { return m_services.theory.applyTemperament(n, m_config.key_note); };
    m_trainer = new IntervalTrainer(m_config, m_services.tuner, m_services.voices, trainerHooks, m_card);
}

void AnalysisPlots::buildTimePlots(ToneWheelPlayer& player) {
    for (StaffPitchPlot* plot : {m_waveform, m_staff}) {
        if (!plot) continue;
        connect(plot, &StaffPitchPlot::expandedChanged, this, [this, plot](bool on) { plotExpanded(plot, on); });
        // A frozen history can be played: the transport row comes with it.
        connect(plot, &StaffPitchPlot::frozenChanged, this, [this] { m_hooks.transportChanged(); });
        // A long press (a right click) on the note column plays the note heard, as the note name does.
        connect(plot, &StaffPitchPlot::noteColumnPressed, this, [&player] { player.detectedNotePressBegan(); });
        // The press and release handlers hold `player` by reference. Their context object is this
        // one, so the connections end with it, not with the player.
        connect(plot, &StaffPitchPlot::noteColumnReleased, this, [&player] { player.detectedNotePressEnded(); });
    }
    // The time plots mark the note that a press on the name (or on their note column) holds.
    connect(&player, &ToneWheelPlayer::changed, this, [this, &player] {
        // The pressed test comes first: sustained() counts only while a note is pressed, and
        // without a press the mark is None whatever it returns.
        const auto held = !player.detectedNotePressed() ? StaffPitchPlot::NoteHeld::None
                          : player.sustained()          ? StaffPitchPlot::NoteHeld::Sustained
                                                        : StaffPitchPlot::NoteHeld::Held;
        for (StaffPitchPlot* plot : {m_waveform, m_staff})
            if (plot) plot->setNoteHeldMode(held);
    });
}

void AnalysisPlots::buildQuietLabel() {
    m_quietLabel = new QLabel(tr("Quiet, please: measuring the background noise"), m_card);
    m_quietLabel->setAlignment(Qt::AlignCenter);
    m_quietLabel->setWordWrap(true);
    m_quietLabel->setFont(Theme::font(FontRole::Title));
    m_quietLabel->setAutoFillBackground(true);
    QPalette qp = m_quietLabel->palette();
    qp.setColor(QPalette::Window, colors::grey(0.0, 0.75));
    qp.setColor(QPalette::WindowText, colors::kText);
    m_quietLabel->setPalette(qp);
    m_quietLabel->hide();
}

// ---- the plot shown --------------------------------------------------------------------------------------------

QWidget* AnalysisPlots::plotWidget(PlotType type) const {
    // Waveform and NoteStaff return null when no time plots were made, and available() is built on
    // that.
    switch (type) {
        case PlotType::Waveform:
            return m_waveform;
        case PlotType::Spectrum:
            return m_spectrum;
        case PlotType::Partials:
            return m_partials;
        case PlotType::NoteStaff:
            return m_staff;
        case PlotType::Intervals:
            return m_trainer;
    }
    // Reached only by a value outside the enumerators, which is treated as the spectrum.
    return m_spectrum;
}

// Falls back before anything else happens, so m_shownType names a plot that exists. Asking for
// NoteStaff without time plots, for example, stores and shows Spectrum.
void AnalysisPlots::show(PlotType type) {
    const PlotType shown = available(type) ? type : PlotType::Spectrum;
    // An expanded plot must give the page back before another replaces it; showing the same plot
    // again leaves it expanded.
    if (m_expandedPlot && plotWidget(shown) != m_expandedPlot) {
        if (auto* s = qobject_cast<PlotSurface*>(m_expandedPlot)) s->setExpanded(false);
        // Collapsing the plot above can run plotExpanded(), which clears m_expandedPlot.
        // qobject_cast then gets null and returns null, so this line does nothing.
        if (auto* s = qobject_cast<StaffPitchPlot*>(m_expandedPlot)) s->setExpanded(false);
        m_expandedPlot = nullptr;
    }
    m_shownType = shown;
    QWidget* incoming = plotWidget(shown);
    // The incoming plot is left out of the hiding, so showing the current plot again does not hide
    // it first.
    for (PlotType t : kPlotTypes)
        if (QWidget* w = plotWidget(t); w && w != incoming) w->hide();
    if (incoming) {
        incoming->show();
        fadeIn(incoming, 0.3);
    }
    if (shown == PlotType::Intervals) m_trainer->updateStuff(true);
    // The setting is written on every call, so leaving the partials plot clears it as well.
    m_config.show_partials_plot.set(shown == PlotType::Partials);
}

void AnalysisPlots::showChooser() {
    auto* menu = new DropdownMenu;
    for (PlotType t : kPlotTypes) {
        DropdownMenu::Item item;
        item.text = plotTitle(t);
        item.icon = plotIcon(t);
        item.checked = t == m_shownType;
        item.enabled = available(t);
        // A choice only informs the owner. The plot changes when the owner calls show(), so
        // m_shownType keeps its old value until then.
        item.handler = [this, t] { m_hooks.choose(t); };
        menu->addItem(std::move(item));
    }
    menu->popup(m_chooser);
}

void AnalysisPlots::plotExpanded(QWidget* plot, bool expanded) {
    // The pointer is set before the hook runs, because expandedPlot() and the partials count in
    // layOut() depend on it.
    m_expandedPlot = expanded ? plot : nullptr;
    m_chooser->setVisible(!expanded);
    m_hooks.expandedChanged(expanded);
}

// ---- options ---------------------------------------------------------------------------------------------------

TimePlotOptions AnalysisPlots::shownPlotOptions() const {
    // The flag selects the staff's options over the waveform plot's. Any type other than
    // NoteStaff, the frequency plots included, gets the waveform plot's.
    return TimePlotOptions(m_config, m_shownType == PlotType::NoteStaff);
}

void AnalysisPlots::toggleClicked(int toggle) {
    TimePlotOptions options = shownPlotOptions();
    switch (toggle) {
        case WaveToggle:
            options.toggleWave();
            break;
        case TimbreToggle:
            options.toggleTone();
            break;
        case RaceToggle:
            options.toggleRaceTrack();
            break;
        case BeatToggle:
            options.toggleBeats();
            break;
        case PitchLineToggle:
            // This case only opens a menu; the entry picked there makes the change and calls
            // optionsChanged itself.
            showPlotOptions(m_toggles[PitchLineToggle]);
            break;
        case ClefToggle:
            showClefChooser(m_toggles[ClefToggle]);
            break;
        case StaffColourToggle:
            options.toggleStaffColours();
            break;
    }
    m_hooks.optionsChanged();
}

void AnalysisPlots::showPlotOptions(QWidget* anchor) {
    const bool staff = m_shownType == PlotType::NoteStaff;
    const TimePlotOptions options = shownPlotOptions();
    auto* menu = new DropdownMenu;
    // Each choice acts on the plot the menu was opened for.
    auto add = [&](const QString& text, bool checked, std::function<void(TimePlotOptions&)> fn) {
        // `fn` and `options` are captured by value because the handler can run after this function
        // has returned and its locals are gone.
        menu->addItem(
            text,
            [this, fn, options] {
                // The captured options are const inside the lambda, so the choice is applied to a
                // copy.
                TimePlotOptions chosen = options;
                fn(chosen);
                m_hooks.optionsChanged();
            },
            checked);
    };
    // The staff has no pitch line to size, so these four entries belong to the waveform plot. The
    // size entries are checked only while the line is on, which keeps them from being checked
    // together with "No Pitch".
    if (!staff) {
        add(tr("No Pitch"), !options.pitchLine(), [](TimePlotOptions& o) { o.hidePitchLine(); });
        const std::array<QString, 3> sizes{tr("Normal Pitch Line"), tr("Tall Pitch Line"), tr("Pitch Bar")};
        for (int i = 0; i < 3; ++i) {
            // The loop index is cast straight to the enum, so `sizes` must list its texts in the
            // order of PitchPlotSize, starting from 0.
            const auto size = static_cast<PitchPlotSize>(i);
            add(sizes[std::size_t(i)], options.pitchLine() && options.pitchSize() == size,
                [size](TimePlotOptions& o) { o.showPitchLine(size); });
        }
    }
    add(tr("Show Waveform"), options.wave(), [](TimePlotOptions& o) { o.toggleWave(); });
    add(tr("Show Tone"), options.tone(), [](TimePlotOptions& o) { o.toggleTone(); });
    add(tr("Show Beats"), options.beats(), [](TimePlotOptions& o) { o.toggleBeats(); });
    menu->popup(anchor);
}

void AnalysisPlots::showClefChooser(QWidget* anchor) {
    auto* menu = new DropdownMenu;
    // The position in this list is cast to StaffClef and compared with the stored clef, so the
    // order must match the enum's values.
    const std::array<QString, 5> names{tr("Grand"), tr("Treble"), tr("Bass"), tr("Alto"), tr("Tenor")};
    for (int i = 0; i < 5; ++i)
        menu->addItem(
            names[std::size_t(i)],
            [this, i] {
                shownPlotOptions().setClef(static_cast<StaffClef>(i));
                m_hooks.optionsChanged();
            },
            int(m_config.clef_mode.get()) == i);
    menu->popup(anchor);
}

// Copies settings into widgets and can be called repeatedly. It reads m_shownType, so after a
// change of plot it has to run after show().
void AnalysisPlots::updateControls() {
    const PlotType type = m_shownType;
    m_chooser->setText(plotTitle(type));
    const bool pitch = pitchShown();
    const bool staff = type == PlotType::NoteStaff;
    setShown(m_toggleRow, pitch);
    const TimePlotOptions options = shownPlotOptions();
    m_toggles[WaveToggle]->setChecked(options.wave());
    m_toggles[TimbreToggle]->setChecked(options.tone());
    m_toggles[RaceToggle]->setChecked(options.raceTrack());
    m_toggles[BeatToggle]->setChecked(options.beats());
    m_toggles[StaffColourToggle]->setChecked(options.lightStaff());
    // The race-track switch belongs to the waveform plot, the clef and colour switches to the
    // staff. They are hidden one by one inside a row that both plots share.
    setShown(m_toggles[RaceToggle], !staff);
    setShown(m_toggles[ClefToggle], staff);
    setShown(m_toggles[StaffColourToggle], staff);
    m_toggles[ClefToggle]->setText(clefTitle(m_config.clef_mode));
    updateTimeSpan();

    m_partials->setShowOnsets(m_config.show_onsets);
    updatePitchPlots();
}

// The beats, skill and timbre limit are common to both plots, while each has its own tone colour
// setting. Each plot gets its settings first and updateState() last, so that the update sees all
// of them.
void AnalysisPlots::updatePitchPlots() {
    const SkillLevel skill = m_config.skillFor(m_config.damp_mode);
    if (m_waveform) {
        m_waveform->setPlotPitch(m_config.plot_pitch_new);
        m_waveform->setPitchPlotSize(m_config.pitch_plot_size);
        m_waveform->setShowTimbre(m_config.plot_timbre_wave);
        m_waveform->setShowBeats(m_config.plot_beats);
        m_waveform->setRaceTrackMode(m_config.plot_racetrack);
        m_waveform->setSkillMode(skill);
        m_waveform->setTimbreLimit(m_config.timbre_limit);
        m_waveform->updateState();
    }
    if (m_staff) {
        m_staff->setShowTimbre(m_config.plot_timbre_staff);
        m_staff->setShowBeats(m_config.plot_beats);
        m_staff->setLightTheme(m_config.staff_color_mode != 0);
        m_staff->setSkillMode(skill);
        m_staff->setTimbreLimit(m_config.timbre_limit);
        m_staff->updateState();
    }
}

void AnalysisPlots::updateFrequencyPlots() {
    m_spectrum->setFilled(m_config.filled_spectral_plot_new);
    // The upper end is at least 100 Hz, so the range stays ordered whatever the tuner reports: a
    // maximum of 0 gives 25 to 100 Hz.
    m_spectrum->setFrequencyRange(25.0, std::max(100.0, double(m_services.tuner.maxFrequency())));
    m_partials->setTimbreLimit(m_config.timbre_limit);
    PartialsPlot::Naming naming;
    naming.transposition = playedNoteTransposition(m_config);
    // Without a custom temperament `temper` stays an empty function.
    if (m_config.use_custom_temperament)
        naming.temper = [this](float n) { return m_services.theory.applyTemperament(n, m_config.key_note); };
    m_partials->setNaming(std::move(naming));
    m_spectrum->updateGrid();
}

void AnalysisPlots::updateTimeSpan() {
    // The bar reads the seconds that the plot's width covers: its bins of n samples each at the peaks' rate. A
    // frozen history has a span of its own, and the bar gives way to the transport.
    PlotTransport* transport = m_services.plotTransport;
    setShown(m_timeSpan, pitchShown() && !(transport && transport->isHistoryFrozen()));
    // Only the waveform plot scales its pitch box; the staff has its lines.
    const bool wasShown = !m_autoBoxButton->isHidden();
    // The owner is asked for a new layout only when the button's hidden flag really changed,
    // because layOut() gives a hidden button no width. The check also keeps a layout that leads
    // back here from repeating itself.
    setShown(m_autoBoxButton, m_shownType == PlotType::Waveform);
    m_autoBoxButton->setChecked(shownPlotOptions().autoBox());
    if (wasShown != !m_autoBoxButton->isHidden()) m_hooks.relayout();
    // The floor of 4 keeps the bar's value from going below 0.
    const int n = int(std::max(m_config.waveform_decimation.get(), float(kFewestSamplesPerPeak)));
    const double rate = m_waveform && m_waveform->liveSampleRate() > 0 ? m_waveform->liveSampleRate() : kDefaultRate;
    const int bins = m_waveform ? m_waveform->plotBins() : 0;
    // Value times scale comes to (n - 4) * bins / rate. With 1000 bins at 48000 Hz, n = 1026 gives
    // a value of 50 and a scale of about 0.426, which reads as 21.3 s. The waveform plot supplies
    // bins and rate for the staff too; without it the scale is 0.
    m_timeSpan->valueScale = float(bins / rate * kSamplesPerPeakSpan / 100.0);
    m_timeSpan->setValue(float(n - kFewestSamplesPerPeak) / kSamplesPerPeakSpan * 100.0f);
}

// ---- transport and tick ----------------------------------------------------------------------------------------

void AnalysisPlots::followTransport(bool recording) {
    const bool shown = m_transportRow->follow(recording);
    if (shown != m_transportShown) {
        // The new state is stored before the hook is called, because layOut() reads
        // m_transportShown to divide the bottom line.
        m_transportShown = shown;
        setShown(m_transportRow, shown);
        if (shown) m_transportRow->raise();
        m_hooks.relayout();
    }
    // The plots follow the transport; a plot that freezes or resumes on the way calls back here, which must not
    // start them over.
    if (!m_updatingPlots) {
        // A nested call still brings the transport row up to date and skips only this loop over
        // the plots.
        m_updatingPlots = true;
        for (StaffPitchPlot* plot : {m_waveform, m_staff})
            if (plot) plot->updateState();
        m_updatingPlots = false;
    }
    m_transportRow->showPosition(true);
}

void AnalysisPlots::showPosition() const { m_transportRow->showPosition(); }

// Hidden plots are passed over, so only the plot on screen costs anything per tick.
void AnalysisPlots::tick(const NoteReading& reading) {
    if (m_spectrum->isVisible() || m_partials->isVisible()) {
        // One read serves both frequency plots, and it must come before their updateData(), which
        // draws from m_frame.
        readAnalysisFrame(m_services.tuner, int(m_config.damp_mode.get()), m_frame);
        if (m_spectrum->isVisible()) m_spectrum->updateData();
        if (m_partials->isVisible()) m_partials->updateData();
    }
    for (StaffPitchPlot* plot : {m_waveform, m_staff})
        if (plot && plot->isVisible()) {
            // An unsteady reading passes nothing on, so the plot keeps the consistency of the last
            // steady one.
            if (reading.steady) plot->setConsistency(float(reading.consistency));
            plot->updateData();
        }
    if (m_trainer->isVisible()) m_trainer->updateStuff(false);
}

void AnalysisPlots::setTablet(bool tablet) {
    if (m_waveform) m_waveform->setRaceTrackTablet(tablet);
}

void AnalysisPlots::showQuietRequest(bool shown) {
    m_quietLabel->setVisible(shown);
    // followTransport() may have raised the transport row since, so the label is brought to the
    // front again.
    if (shown) m_quietLabel->raise();
}

// ---- layout ----------------------------------------------------------------------------------------------------

void AnalysisPlots::layOut(const QSize& card, bool compact, bool narrow) {
    const int barHeight = layOutPlotBar(card.width(), compact, narrow);
    // The bottom line takes space only when a time plot or the transport row needs it; otherwise
    // the plot reaches down to the margin.
    const int spanHeight = pitchShown() || m_transportShown ? kTimeSpanHeight + kGrid : 0;
    const QRect plotRect(kGrid / 2, barHeight, card.width() - kGrid,
                         card.height() - barHeight - spanHeight - kGrid / 2);
    // Hidden plots get the same rectangle, so show() can swap plots without a new layout.
    for (QWidget* w :
         {static_cast<QWidget*>(m_spectrum), static_cast<QWidget*>(m_partials), static_cast<QWidget*>(m_trainer),
          static_cast<QWidget*>(m_waveform), static_cast<QWidget*>(m_staff)})
        if (w) w->setGeometry(plotRect);
    // The bottom line: the transport row on the left while a take is loaded, the time span over the rest.
    const int inner = card.width() - 2 * kGrid;
    const int bottomY = card.height() - kTimeSpanHeight - kGrid;
    const int transportWidth = m_transportShown ? std::min(PlotTransportRow::kWidth, inner) : 0;
    m_transportRow->setGeometry(kGrid, bottomY, transportWidth, kTimeSpanHeight);
    const int spanLeft = kGrid + (transportWidth > 0 ? transportWidth + kGrid : 0);
    const int autoWidth = m_autoBoxButton->isHidden() ? 0 : m_autoBoxButton->sizeHint().width();
    // The button keeps the right end and the time span gets what is left. With a grid of 8, a card
    // 816 wide has an inner width of 800; a button of 60 then starts at 748 and the span ends at
    // 740.
    const int spanRight = kGrid + inner - (autoWidth > 0 ? autoWidth + kGrid : 0);
    // The minimum of 1 keeps the width positive when the transport row and the button use up the
    // line.
    m_timeSpan->setGeometry(spanLeft, bottomY, std::max(1, spanRight - spanLeft), kTimeSpanHeight);
    m_autoBoxButton->setGeometry(kGrid + inner - autoWidth, bottomY, autoWidth, kTimeSpanHeight);
    // The label covers the middle of the plot: a plot of 600 by 300 gives a label of 400 by 100.
    m_quietLabel->setGeometry(
        plotRect.adjusted(plotRect.width() / 6, plotRect.height() / 3, -plotRect.width() / 6, -plotRect.height() / 3));
    m_quietLabel->raise();
    // An expanded plot has the whole page, so it shows 16 partials even in a narrow window.
    m_partials->setNumPartials(narrow && !m_expandedPlot ? kPartialsNarrow : kPartialsWide);
}

int AnalysisPlots::layOutPlotBar(int cardWidth, bool compact, bool narrow) {
    // The chooser at the left; the time plots' switches beside it, or in a row of their own under it.
    const bool pitch = pitchShown();
    const int inner = cardWidth - 2 * kGrid;
    // The chooser takes at most half the inner width and gives way to the switches down to 168.
    // With an inner width of 600, a grid of 8 and switches 400 wide, 240 would leave only 352, so
    // the chooser shrinks to 192 and the switches get exactly 400.
    int chooserWidth = std::min(compact ? 200 : 240, inner / 2);
    // A low window keeps the switches beside a narrower chooser rather than in a row of their own.
    if (pitch && !narrow && inner - chooserWidth - kGrid < m_toggleRow->naturalWidth())
        chooserWidth = std::max(kChooserNarrowest, inner - kGrid - m_toggleRow->naturalWidth());
    int barHeight = kPlotBarHeight;
    int toggleWidth = inner - chooserWidth - kGrid;
    int toggleHeight = pitch ? m_toggleRow->heightForWidth(std::max(1, toggleWidth)) : 0;
    // A height over 48 means that the switches do not fit on the chooser's line. They then move
    // below it and are measured again, since the full width can change how they wrap.
    if (pitch && (toggleHeight > 48 || narrow)) {
        toggleHeight = m_toggleRow->heightForWidth(inner);
        m_toggleRow->setGeometry(kGrid, kGrid + 48, inner, toggleHeight);
        // This equals the lower edge of the switches, kGrid + 48 + toggleHeight, so the plot
        // starts right under them.
        barHeight = 48 + toggleHeight + kGrid;
    } else {
        m_toggleRow->setGeometry(cardWidth - kGrid - toggleWidth, kGrid, toggleWidth, std::max(toggleHeight, 44));
    }
    m_chooser->setGeometry(kGrid, kGrid, chooserWidth, 44);
    return barHeight;
}

}  // namespace ov::ui
