#pragma once

#include "base/Scheduler.h"
#include "model/Tempo.h"
#include "ui/controls/QuilButton.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/TapTempo.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

namespace ov::ui {

struct MetronomeControls;

/// The metronome page's tempo: the field and its master tempo button, plus and minus (a press steps by one, a
/// hold by tens ever faster or opens the wheel or the slider, a right click offers the choice between them),
/// and tap tempo with its readout. While a preset sequence of linked presets plays, they change the presets'
/// tempo adjustment instead. Main thread only.
class TempoControls : public QObject {
    Q_OBJECT
public:
    TempoControls(const MetronomeContext& context, MetronomeControls& controls, QWidget* page);
    ~TempoControls() override;

    /// After a change that the rest of the page shows (a held button let go, a typed tempo).
    std::function<void()> onChanged;
    /// The tap readout came up and needs its place.
    std::function<void()> onReadoutShown;

    /// Shows `tempo` in the field, or the adjusted tempo with the master tempo button while linked presets play.
    void showTempo(double tempo);
    /// The field's font size at the layout's size; a longer text shrinks to fit the field.
    void setFontSize(int pixels);
    /// One step of plus (+1) or minus (−1), as from the keyboard.
    void step(double step);
    void tap();
    /// The tap tempo's "measure only" switch (not stored; off at every start).
    void setTapLocked(bool on) { m_tapLocked = on; }
    void hideTapReadout();
    /// The tap readout goes a while after the last tap (at once without its ring).
    void hideTapReadoutIfDue(double now);
    /// Hides the wheel, the slider and the choice between them.
    void hidePopups();
    /// Plus or minus is held.
    bool isHeld() const { return m_heldButton != nullptr; }

    void showTapTempoOptions();
    void showMasterTempoAdjust();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool linkedSequenceMode() const;
    bool presetOwnsTempo() const;
    double basePercent() const;
    void fitFont();
    void setTempo(Tempo tempo);
    void setMasterPercent(double percent);
    void committed(double typed);
    void repeat();
    void pressed(QuilButton* button);
    void released(QuilButton* button);
    void longPressBegan();
    void longPressMoved(QPointF at);
    void longPressEnded();
    void showPopup(QPointF at);
    void hidePopup(bool keepChoice);
    void showChoice(bool show);
    void choiceChanged(int mode);

    MetronomeContext m_context;
    OVConfig& m_config;
    MetronomeController& m_controller;
    const QuilAudio::Metronome& m_metronome;
    const Clock& m_clock;
    MetronomeControls& m_ui;
    QWidget* m_page;
    int m_wheelDelta = 0;  ///< wheel turning not yet a whole notch

    int m_fontSize = 96;
    double m_step = 0, m_stepInterval = 0.4;
    bool m_stepCancelled = false, m_longPressing = false;
    QPointer<QuilButton> m_heldButton;
    QPointF m_pressPos;
    TimerHandle m_firstRepeat, m_fastRepeat;
    TapTempo m_tapTempo;
    bool m_tapLocked = false;
    double m_lastTapTime = -1e9;
};

}  // namespace ov::ui
