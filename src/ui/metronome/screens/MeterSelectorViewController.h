#pragma once

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"

#include <functional>

namespace ov::ui {

class ListView;
class SegmentedControl;
class Button;
class FitLabel;

/// The chosen meter: a catalogue code (0 when the numbers name none) with its top and bottom numbers.
struct MeterChoice {
    int code = 0;
    int top = 0;
    int bottom = 0;
};

/// The code that a top and bottom number make in the catalogue: 0 when the bottom is none of 2, 4, 8, 16 or the
/// top lies outside 1 .. 16. Pure.
int meterCodeForNumbers(int top, int bottom);

/// The time-signature chooser: three lists of named meters (quarter and half, eighth, grouped eighth and
/// sixteenth), or a list of top numbers beside a list of bottom numbers. Every choice is reported; the host applies
/// it and decides whether to close. Main thread only.
class MeterSelectorViewController : public ViewController {
    Q_OBJECT
public:
    explicit MeterSelectorViewController(QWidget* parent = nullptr);

    MeterChoice choice() const { return m_choice; }
    bool meterListMode() const { return m_listMode; }
    bool dismissOnSelect() const { return m_dismissOnSelect; }
    void setMeterListMode(bool on);
    void setDismissOnSelect(bool on) { m_dismissOnSelect = on; }
    void setShowDismissToggle(bool on);

    void updateWithMeterCode(int code);
    void updateWithTop(int top, int bottom);
    void updateSelections(bool scroll = false);

    static constexpr int kPreferredWidth = 460;
    int preferredHeight() const;

    /// A choice in a list: the meter, and whether the host may close (a bottom number keeps it open).
    std::function<void(MeterChoice, bool shouldDismiss)> onMeterChanged;
    std::function<void(bool listMode)> onModeChanged;
    std::function<void(bool dismissOnSelect)> onDismissOnSelectChanged;

    /// The lists, for the host's tests: 0..2 meter lists, 3 top, 4 bottom.
    ListView* list(int i) const { return m_lists[i]; }
    SegmentedControl* modeControl() const { return m_mode; }
    Button* dismissToggle() const { return m_dismissToggle; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateState();
    void chooseMeter(int code);
    void chooseTop(int top);
    void chooseBottom(int bottom);
    void layoutLists();

    MeterChoice m_choice;
    bool m_listMode = true, m_dismissOnSelect = true, m_showDismissToggle = false;
    ListView* m_lists[5] = {};  ///< each row's id is its meter code, top or bottom number
    SegmentedControl* m_mode = nullptr;
    Button* m_dismissToggle = nullptr;
    FitLabel* m_info = nullptr;
    FitLabel* m_slash = nullptr;
    TimerHandle m_hintTimer;
};

}  // namespace ov::ui
