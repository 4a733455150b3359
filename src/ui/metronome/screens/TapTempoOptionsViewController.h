#pragma once

#include "ui/kit/FormScreen.h"
#include "ui/metronome/MetronomeContext.h"

#include <functional>

namespace ov::ui {

class Form;

/// The tap tempo's options: how many taps are averaged and whether every tap applies, the consistency ring and
/// the measure-only lock, and the automation's random beat silencing that trains the same steadiness.
/// Main thread only.
class TapTempoOptionsViewController : public FormScreen {
    Q_OBJECT
public:
    /// `locked` reads and writes the page's measure-only switch (it is not stored).
    TapTempoOptionsViewController(const MetronomeContext& context, std::function<bool()> locked,
                                  std::function<void(bool)> setLocked, QWidget* parent = nullptr);

private:
    void build(Form& form) override;
    MetronomeContext m_context;
    std::function<bool()> m_locked;
    std::function<void(bool)> m_setLocked;
};

}  // namespace ov::ui
