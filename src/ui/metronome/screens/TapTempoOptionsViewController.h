#pragma once

#include "ui/kit/ViewController.h"

#include <functional>

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Form;

/// The tap tempo's options: how many taps are averaged and whether every tap applies, the consistency ring and
/// the measure-only lock, and the automation's random beat silencing that trains the same steadiness.
/// Main thread only.
class TapTempoOptionsViewController : public ViewController {
    Q_OBJECT
public:
    /// `locked` reads and writes the page's measure-only switch (it is not stored).
    TapTempoOptionsViewController(TunerAppDelegate& app, std::function<bool()> locked,
                                  std::function<void(bool)> setLocked, QWidget* parent = nullptr);
    Form* form() const { return m_form; }

protected:
    void viewWillAppear() override;

private:
    void reconfigure();
    TunerAppDelegate& m_app;
    Form* m_form;
};

}  // namespace ov::ui
