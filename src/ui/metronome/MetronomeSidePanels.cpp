#include "ui/metronome/MetronomeSidePanels.h"

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/PanelHooks.h"
#include "ui/kit/Button.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/MetronomePageLook.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ov::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ov::ui::MetronomePage", text); }

/// The recorder side bar: its title and close button; the recorder's controls come with the recorder panel.
QWidget* makeRecorderSidebar(QWidget* page, SidePanels& panels) {
    using metronomelook::kGap;
    auto* panel = new QWidget(page);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(2 * kGap, kGap, kGap, kGap);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(tr("Recorder"), panel);
    title->setFont(Theme::font(FontRole::Title));
    Theme::setTextColor(title, colors::kText);
    auto* close = new Button(Icon::Close, tr("Close the recorder"), panel);
    close->onClick([&panels] { panels.closeSidebar(); });
    head->addWidget(title);
    head->addStretch();
    head->addWidget(close);
    col->addLayout(head);
    col->addStretch();
    return panel;
}

}  // namespace

SidePanels* makeMetronomeSidePanels(QWidget* page, TunerAppDelegate& app, MixerPanel* mixer,
                                    SidePanels::Hooks pageHooks) {
    SidePanels::Options options;
    options.metronome = false;  // this is the metronome
    options.mixer = mixer != nullptr;
    SidePanels::Hooks hooks = std::move(pageHooks);
    hookApplication(hooks, app);
    hookMixer(hooks, [mixer] { return mixer; });
    auto* panels = new SidePanels(page, app.globals().config, options, std::move(hooks));
    if (mixer) panels->setMixerContent(mixer);
    panels->setRecorderContent(makeRecorderSidebar(page, *panels));
    return panels;
}

}  // namespace ov::ui
