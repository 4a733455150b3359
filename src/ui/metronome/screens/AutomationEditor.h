#pragma once

#include <functional>

#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov {
class OVConfig;
struct MetroPreset;
}  // namespace ov

namespace ov::ui {

class Form;
class FormSection;
enum class TempoChangeKind;

/// The areas of the automation screen, in the order of its sections.
enum class AutomationArea { TempoChange, BarSilence, BeatSilence, TimeLimit };

/// The metronome's automation: a tempo change (a step every few bars or seconds, or a ramp from a start to an end
/// tempo), bar silencing, random beat silencing and a time limit, with a toolbar that switches each area. It edits
/// the automation preset of the metronome in use and rebuilds the metronome after each change. Main thread only.
class AutomationEditor : public FormScreen {
    Q_OBJECT
public:
    explicit AutomationEditor(const MetronomeContext& context, QWidget* parent = nullptr);
    /// Scrolls the area's section to the top (after the rebuild a change asked for).
    void scrollToArea(AutomationArea area);

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    const MetroPreset& preset() const;
    void build(Form& form) override;
    // The form's sections, one an area, in order.
    void buildTempoChange(Form& form, const QString& barsWord);
    void buildBarSilencing(Form& form);
    void buildBeatSilencing(Form& form);
    void buildTimeLimit(Form& form, const QString& barsWord);
    /// The tempo (or the two of a ramp, or the step) of a tempo change.
    void addTempoRows(FormSection& tempo, TempoChangeKind kind);
    /// What a step or ramp is spread over: bars (beats on the basic metronome) or a time.
    void addTempoSpanRows(FormSection& tempo, TempoChangeKind kind, const QString& barsWord);
    /// The bounds a stepping tempo stays within.
    void addTempoLimitRows(FormSection& tempo);
    void formChanged() override;
    /// Every change goes through the set lists' document, which has the metronome follow it; `rebuild` lays the
    /// form out again (a switch shows or hides rows).
    void edit(bool rebuild, const std::function<void(MetroPreset&)>& change);
    void updateToolbar();

    MetronomeContext m_context;
    OVConfig& m_config;
};

}  // namespace ov::ui
