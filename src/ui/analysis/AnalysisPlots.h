#pragma once

#include <QObject>

#include <array>
#include <functional>

#include "model/ConfigEnums.h"
#include "ui/analysis/AnalysisServices.h"
#include "ui/analysis/TimePlotOptions.h"
#include "ui/analysis/plots/AnalysisFrame.h"

class QLabel;
class QSize;

namespace ov::ui {

class Button;
class ButtonRow;
class IntervalTrainer;
class PartialsPlot;
class PinchBar;
class PlotTransportRow;
class SpectrumPlot;
class StaffPitchPlot;
class ToneWheelPlayer;
struct NoteReading;

/// The analysis page's plot card: one plot of five (pitch over time, spectrum, partials, note staff, interval
/// trainer) with its chooser, the time plots' layer switches, the time span and vertical scale along the bottom,
/// the transport row while a take or the frozen history can play, and the request for quiet while the noise
/// filter measures. The frequency plots draw from one copy of what the detector published. Main thread only.
class AnalysisPlots : public QObject {
    Q_OBJECT
public:
    static constexpr int kToggleCount = 7;

    struct Hooks {
        std::function<void(PlotType)> choose;       ///< a plot chosen in the chooser
        std::function<void()> optionsChanged;       ///< a switch or a menu changed a plot's options
        std::function<void(bool)> expandedChanged;  ///< a plot took the whole page, or gave it back
        std::function<void()> transportChanged;     ///< a plot froze or resumed, or playback started or paused
        std::function<void()> relayout;             ///< the card's contents need another arrangement
    };

    /// The card and its contents, in `page`. `player` is the tone wheel's, whose held note the time plots mark.
    AnalysisPlots(const AnalysisServices& services, const AnalysisPageParts& parts, ToneWheelPlayer& player,
                  QWidget* page, Hooks hooks);

    /// The plot to show, without storing the choice. A type whose plot is missing shows the spectrum instead.
    void show(PlotType type);
    PlotType shownType() const { return m_shownType; }
    QWidget* plotWidget(PlotType type) const;
    bool available(PlotType type) const { return plotWidget(type) != nullptr; }
    /// The plot that takes the whole page, or null.
    QWidget* expandedPlot() const { return m_expandedPlot; }
    void showChooser();

    /// The chooser's title, the switches, the time span and the time plots' layers, from the settings.
    void updateControls();
    void updateTimeSpan();
    /// The spectrum's and the partials' options, from the settings.
    void updateFrequencyPlots();
    /// The transport row and the time plots follow the transport.
    void followTransport(bool recording);
    void showPosition() const;
    /// One display tick: the plots shown read what is new.
    void tick(const NoteReading& reading);
    /// The card's contents at its size.
    void layOut(const QSize& card, bool compact, bool narrow);
    /// A regular window's race track.
    void setTablet(bool tablet);
    /// The request for quiet over the plot, while the noise filter measures the background.
    void showQuietRequest(bool shown);

    QWidget* card() const { return m_card; }
    SpectrumPlot* spectrum() const { return m_spectrum; }
    PartialsPlot* partials() const { return m_partials; }
    IntervalTrainer* trainer() const { return m_trainer; }
    StaffPitchPlot* waveform() const { return m_waveform; }
    Button* chooserButton() const { return m_chooser; }
    Button* toggle(int i) const { return m_toggles[std::size_t(i)]; }
    PinchBar* timeSpan() const { return m_timeSpan; }
    Button* autoBoxButton() const { return m_autoBoxButton; }
    PlotTransportRow* transportRow() const { return m_transportRow; }
    bool transportShown() const { return m_transportShown; }
    QLabel* quietLabel() const { return m_quietLabel; }
    const AnalysisFrame& frame() const { return m_frame; }

private:
    void buildPlotBar();
    void buildTimeSpan();
    void buildFrequencyPlots();
    void buildTimePlots(ToneWheelPlayer& player);
    void buildQuietLabel();
    /// The switches of the time plot shown.
    TimePlotOptions shownPlotOptions() const;
    /// A click on one of the time plots' switches.
    void toggleClicked(int toggle);
    void showPlotOptions(QWidget* anchor);
    void showClefChooser(QWidget* anchor);
    void plotExpanded(QWidget* plot, bool expanded);
    /// The time plots take the layer and size settings.
    void updatePitchPlots();
    /// The chooser and the switches; returns the height they take at the card's top.
    int layOutPlotBar(int cardWidth, bool compact, bool narrow);
    bool pitchShown() const { return m_shownType == PlotType::Waveform || m_shownType == PlotType::NoteStaff; }

    const AnalysisServices& m_services;
    OVConfig& m_config;
    Hooks m_hooks;

    QWidget* m_card = nullptr;
    Button* m_chooser = nullptr;
    ButtonRow* m_toggleRow = nullptr;
    std::array<Button*, kToggleCount> m_toggles{};
    PinchBar* m_timeSpan = nullptr;
    Button* m_autoBoxButton = nullptr;
    PlotTransportRow* m_transportRow = nullptr;
    bool m_transportShown = false;
    bool m_updatingPlots = false;  ///< the transport is being passed on to the time plots
    QLabel* m_quietLabel = nullptr;
    SpectrumPlot* m_spectrum = nullptr;
    PartialsPlot* m_partials = nullptr;
    IntervalTrainer* m_trainer = nullptr;
    StaffPitchPlot* m_waveform = nullptr;
    StaffPitchPlot* m_staff = nullptr;
    QWidget* m_expandedPlot = nullptr;
    PlotType m_shownType = PlotType::Spectrum;
    AnalysisFrame m_frame;
};

}  // namespace ov::ui
