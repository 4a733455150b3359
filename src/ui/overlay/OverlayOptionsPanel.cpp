/*
 * Fills a settings form whose rows work directly on the config's values, so the panel keeps no
 * state of its own.
 */
#include "ui/overlay/OverlayOptionsPanel.h"

#include "model/OVConfig.h"
#include "ui/kit/Form.h"

namespace ov::ui {

OverlayOptionsPanel::OverlayOptionsPanel(OVConfig& config, QWidget* parent) : FormScreen(parent), m_config(config) {
    setTitle(tr("Overlay Options"));
    setContentSizeOnLoad(QSize(340, 360));
}

void OverlayOptionsPanel::build(Form& form) {
    OVConfig& c = m_config;
    FormSection& pages = form.section(tr("PDF Pages"));
    pages.toggle(tr("Two Pages Side by Side"), c.doc_overlay_2up);
    // Segment 1 stands for true and 0 for false; `[&c]` refers to the config itself, which must
    // outlive the form.
    pages.segments(
        tr("Turn"), {tr("Vertically"), tr("Horizontally")},
        Binding<int>([&c] { return c.doc_overlay_horiz ? 1 : 0; }, [&c](int i) { c.doc_overlay_horiz.set(i == 1); }));
    pages.footer(tr("Two pages side by side in a window wider than tall."));
    form.section(tr("Controls")).toggle(tr("Dim When Idle"), c.doc_overlay_autohide);
}

}  // namespace ov::ui
