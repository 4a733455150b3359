#pragma once

#include "ui/kit/ViewController.h"

namespace ov::ui {

/// The metronome as another page shows it, sliding down over the page: the page puts it into its metronome panel,
/// and it starts and stops following the engine as it is shown and hidden. Main thread only.
class MetronomePanel : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;
    /// A control of the panel is held; the page's own pulls wait.
    virtual bool isControlActive() const = 0;
    /// The panel has come fully into view.
    virtual void didShow() = 0;
};

}  // namespace ov::ui
