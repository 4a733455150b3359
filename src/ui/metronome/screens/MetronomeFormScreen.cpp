/*
 * Sets up the form in viewDidLoad, not in the constructor, as its builder calls the pure virtual
 * build.
 */
#include "ui/metronome/screens/MetronomeFormScreen.h"

#include "app/TunerAppDelegate.h"
#include "ui/kit/Form.h"
#include "ui/metronome/screens/TransportItem.h"

#include <QVBoxLayout>

namespace ov::ui {

MetronomeFormScreen::MetronomeFormScreen(TunerAppDelegate& app, QWidget* parent) : ViewController(parent), m_app(app) {}

void MetronomeFormScreen::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new Form(this);
    layout->addWidget(m_form);
    m_form->setBuilder([this](Form& f) { build(f); });
    m_form->onChange([this] { m_app.settingsChanged(); });
    updateBarItems();
}

void MetronomeFormScreen::viewWillAppear() {
    updateBarItems();
    // m_form is null until viewDidLoad has run.
    if (m_form) m_form->rebuild();
}

void MetronomeFormScreen::updateBarItems() {
    // The item is made anew after each use, before the subclass hears of it.
    setRightItems({metronomeTransportItem(m_app, [this] {
        updateBarItems();
        transportChanged();
    })});
}

}  // namespace ov::ui
