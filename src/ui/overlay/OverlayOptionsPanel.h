#pragma once

#include "ui/kit/FormScreen.h"

namespace ov {
class OVConfig;
}  // namespace ov

namespace ov::ui {

/// The overlay's options, in a popover from its strip: PDF pages two up, turned vertically or horizontally, and
/// whether the strip dims itself. Each row writes its setting; the overlay follows the settings at once.
class OverlayOptionsPanel : public FormScreen {
    Q_OBJECT
public:
    explicit OverlayOptionsPanel(OVConfig& config, QWidget* parent = nullptr);

protected:
    void build(Form& form) override;

private:
    OVConfig& m_config;
};

}  // namespace ov::ui
