#pragma once

#include "ui/kit/ViewController.h"

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Form;

/// A metronome screen that is one form: `build` lays it out, every change is saved, it is built again each time it
/// appears, and its bar carries the metronome's start and stop. Main thread only.
class MetronomeFormScreen : public ViewController {
    Q_OBJECT
public:
    Form* form() const { return m_form; }

protected:
    MetronomeFormScreen(TunerAppDelegate& app, QWidget* parent);
    virtual void build(Form& form) = 0;
    /// The start/stop in the bar was used.
    virtual void transportChanged() {}
    void viewDidLoad() override;
    void viewWillAppear() override;

    TunerAppDelegate& m_app;
    Form* m_form = nullptr;

private:
    void updateBarItems();
};

}  // namespace ov::ui
