#pragma once

#include "ui/kit/ViewController.h"
#include "ui/metronome/MetronomePage.h"

namespace ov::ui {

/// The metronome as the tab or as the slide-down panel of another page: a normal and a basic page, of which the
/// one the configuration's basic-metronome switch asks for is shown. Main thread only.
class MetronomePages : public ViewController {
    Q_OBJECT
public:
    /// Share of the host page's height that the slide-down panel takes.
    static constexpr double kPanelHeightShare = 0.45;

    MetronomePages(const MetronomePageContext& context, MetronomePage::Role role, QWidget* parent = nullptr,
                   const MetronomePage::MixerFactory& mixer = {}, const MetronomePage::RecorderFactory& recorder = {});

    MetronomePage* normalPage() const { return m_normal; }
    MetronomePage* basicPage() const { return m_basic; }
    MetronomePage* current() const;
    /// Shows the page that the configuration asks for.
    void chooseVariant();
    bool canStopTuner() const { return current()->canStopTuner(); }
    bool isControlActive() const { return current()->isControlActive(); }

    /// For the panel's host: it slid in (or out).
    void activate() { current()->activate(true); }
    void deactivate() { current()->deactivate(true); }
    void didShow() { current()->didShow(); }

protected:
    void viewWillAppear() override { chooseVariant(); }
    void resizeEvent(QResizeEvent*) override;

private:
    const OVConfig& m_config;
    MetronomePage* m_normal;
    MetronomePage* m_basic;
};

}  // namespace ov::ui
