#pragma once

#include "base/Scheduler.h"
#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov {
class MixAdjusters;
class OVConfig;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;
class Form;
class FormSection;

/// The polyrhythm editor: a second click layer B against the main layer A, either a meter polyrhythm (B's own
/// beats in A's bar, its own pads and a mix) or a subdivision polyrhythm (B's own subdivision and mix), and the
/// beat unit of the main meter. Every edit rebuilds the playing metronome; while it runs with a meter polyrhythm
/// the sounding pad of each layer lights. Main thread only.
class PolyrhythmEditor : public FormScreen {
    Q_OBJECT
public:
    /// `mix` previews the layers' mix while its slider is dragged.
    PolyrhythmEditor(const MetronomeContext& context, MixAdjusters& mix, QWidget* parent = nullptr);

    BeatToggleGrid* mainGrid() const { return m_mainGrid; }
    BeatToggleGrid* polyGrid() const { return m_polyGrid; }
    /// Lights the pads for the heard position now, as the timer does.
    void updateGridState();

protected:
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void build(Form& form) override;
    /// The meter polyrhythm's switch and, while it is on, how layer B is set, the mix and both layers' beats.
    void buildMeterPolyrhythm(Form& form);
    void addBeatCountRows(FormSection& meter);
    void addMeterRows(FormSection& meter);
    void addBeatGrids(Form& form);
    /// The subdivision polyrhythm's switch and, while it is on, both layers' subdivisions and the mix.
    void buildSubdivisionPolyrhythm(Form& form);
    void changed();
    void configureGrid(BeatToggleGrid* grid, bool poly);
    void togglePad(BeatToggleGrid* grid, int pad);
    QWidget* mixRow(bool beats);
    QWidget* menuButton(const QString& text, const QString& tooltip, std::function<void(QWidget*)> open);
    void showMeterMenu(QWidget* anchor, bool poly);
    void showSubdivisionMenu(QWidget* anchor, bool poly);
    void showBeatUnitMenu(QWidget* anchor);
    void openSoundChooser(bool poly);
    void updateTimer();

    MetronomeContext m_context;
    MixAdjusters& m_mix;
    OVConfig& m_config;
    BeatToggleGrid* m_mainGrid = nullptr;
    BeatToggleGrid* m_polyGrid = nullptr;
    TimerHandle m_gridTimer;
    int m_litMain = -1, m_litPoly = -1;
};

}  // namespace ov::ui
