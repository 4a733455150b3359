#pragma once

#include "model/Meter.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/RhythmMenu.h"
#include "ui/metronome/screens/MeterSelectorViewController.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace QuilAudio {
class Metronome;
}

namespace ov {
class OVConfig;
struct SessionState;
template <class T>
class Setting;
class MetronomeController;
class MeterSubdivInfo;
}  // namespace ov

namespace ov::ui {

struct MetronomeControls;

/// The metronome page's meter and subdivision: the normal page's meter and subdivision menus with their
/// rhythm pictures, the meter selector, the polyrhythm button's picture, and the basic page's subdivision
/// buttons. Main thread only.
class RhythmChoosers : public QObject {
    Q_OBJECT
public:
    RhythmChoosers(const MetronomeContext& context, MetronomeControls& controls, QWidget* page, bool basic,
                   bool topLevel);
    ~RhythmChoosers() override;

    /// After a choice, which the rest of the page shows.
    std::function<void()> onChanged;
    /// Asked before a menu opens: true refuses the edit (a preset sequence plays; the page then says so at
    /// `anchor`).
    std::function<bool(QWidget* anchor)> refuseEdit;

    void showMeterMenu();
    void showSubdivMenu();
    void showMeterSelector();
    /// The basic page's subdivision button `index`.
    void chooseBasicSubdivision(int index);
    /// The buttons show the configuration's meter and subdivision.
    void update();
    void dismissMenu();

    RhythmMenu* openMenu() const { return m_menu; }
    MeterSelectorViewController* meterSelector() const { return m_selector; }

private:
    QString meterTitle() const;
    std::vector<int> subdivCodes() const;
    void chooseMeterRow(int row);
    void chooseSubdivRow(int row);
    /// Sets the meter, and tells when that changed the tempo too.
    void setMeter(Meter meter, int noteBase, bool keepMasks);
    static constexpr double kTempoChangeTipSeconds = 4.0;
    void presentMenu(RhythmMenu* menu, QWidget* anchor, Setting<bool>& autoHide, std::function<void(int)> chosen);
    void applySelectorMeter(int code, int top, int bottom);
    void updateSubdivButtons();
    bool refused(QWidget* anchor) const { return refuseEdit && refuseEdit(anchor); }

    OVConfig& m_config;
    SessionState& m_session;
    MetronomeController& m_controller;
    const QuilAudio::Metronome& m_metronome;
    const MeterSubdivInfo& m_info;
    MetronomeControls& m_ui;
    QWidget* m_page;
    const bool m_basic, m_topLevel;
    int m_subdivRow = 0, m_meterRow = 0;
    QPointer<RhythmMenu> m_menu;
    QPointer<MeterSelectorViewController> m_selector;
};

}  // namespace ov::ui
