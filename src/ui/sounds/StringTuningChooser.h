#pragma once

#include "ui/kit/ListView.h"

#include <functional>

namespace ov {
class OVConfig;
}

namespace ov::ui {

/// The first of the string-tuning chooser's two screens, "String Tunings": one row for each group of the
/// catalogue's tunings, the selected group standing out with the name of the selected tuning. A row leads on to
/// the group's tunings, pushed onto the same navigation stack. Main thread only.
class StringTuningGroupList : public ListView {
    Q_OBJECT
public:
    /// `chosen` runs after a tuning has been chosen on the second screen (and stored).
    StringTuningGroupList(OVConfig& config, std::function<void()> chosen, QWidget* parent = nullptr);
    /// Reads the groups and the selection again (each time the list comes on screen).
    void reload();

protected:
    void viewWillAppear() override;

private:
    OVConfig& m_config;
    std::function<void()> m_chosen;
};

/// The tunings of one group, each with the notes of its strings, the selected one checked. A choice is stored at
/// once, then `chosen` runs. Shown for the selected tuning's own group, it scrolls that tuning into the middle.
/// Main thread only.
class StringTuningItemList : public ListView {
    Q_OBJECT
public:
    StringTuningItemList(OVConfig& config, int group, std::function<void()> chosen, QWidget* parent = nullptr);
    int group() const { return m_group; }
    void reload();

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    OVConfig& m_config;
    int m_group;
    std::function<void()> m_chosen;
};

}  // namespace ov::ui
