#pragma once

#include <functional>

#include "ui/kit/FormScreen.h"

namespace ov {
class OVConfig;
}

namespace ov::ui {

/// How exercises are engraved: accidentals, staff spacing and height, clef and slurs for every score, and the
/// page set-up of exported pages (size, orientation, margins, staff height, and whether the score screen shows the
/// exported page). Every row writes its setting at once; when the screen goes away after a change, `changed` runs
/// once (the score screen engraves again). Main thread only.
class ScoreOptionsScreen : public FormScreen {
    Q_OBJECT
public:
    ScoreOptionsScreen(OVConfig& config, std::function<void()> changed, QWidget* parent = nullptr);
    /// The title of a page-size code: "US Letter", "A4" …, "Unknown" for a code not offered.
    static QString pageSizeTitle(int code);
    /// The "Page Size" row's detail: the title, or "Custom: W x H".
    static QString pageSizeDetail(const OVConfig& config);

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    void build(Form& form) override;
    void formChanged() override { m_changed = true; }
    OVConfig& m_config;
    std::function<void()> m_onChange;
    bool m_changed = false;
    bool m_showingPageSize = false;
};

/// The paper size of exported pages: seven standard sizes or a custom width and height (each at least 0.125 inch).
/// `changed` runs after every change.
class ScorePageSizeScreen : public FormScreen {
    Q_OBJECT
public:
    ScorePageSizeScreen(OVConfig& config, std::function<void()> changed, QWidget* parent = nullptr);
    /// The codes offered, in their order (0: custom).
    static constexpr int kCodes[] = {1, 2, 3, 104, 105, 106, 205, 0};

private:
    void build(Form& form) override;
    void formChanged() override;
    OVConfig& m_config;
    std::function<void()> m_onChange;
};

}  // namespace ov::ui
