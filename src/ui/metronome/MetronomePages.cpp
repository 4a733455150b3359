/*
 * Builds both variants up front and switches between them by visibility, so each keeps its widget
 * state while hidden. The configuration switch is read afresh on each call of current(), and no
 * copy of the choice is kept here.
 */
#include "ui/metronome/MetronomePages.h"

#include "model/OVConfig.h"

namespace ov::ui {

MetronomePages::MetronomePages(const MetronomePageContext& context, MetronomePage::Role role, QWidget* parent,
                               const MetronomePage::MixerFactory& mixer, const MetronomePage::RecorderFactory& recorder)
    : ViewController(parent),
      m_config(context.metronome.config),
      m_normal(new MetronomePage(context, MetronomePage::Variant::Normal, role, this, mixer, recorder)),
      m_basic(new MetronomePage(context, MetronomePage::Variant::Basic, role, this, mixer, recorder)) {
    setTitle(tr("Metronome"));
    // An explicitly hidden child stays hidden when its parent is shown, so neither page appears
    // until chooseVariant() picks one.
    m_normal->hide();
    m_basic->hide();
    for (MetronomePage* p : {m_normal, m_basic})
        connect(p, &MetronomePage::variantSwitched, this, &MetronomePages::chooseVariant);
}

MetronomePage* MetronomePages::current() const { return m_config.use_basic_met ? m_basic : m_normal; }

void MetronomePages::chooseVariant() {
    // When a page's variantSwitched leads here, the setting must already hold the new choice,
    // since the signal carries no argument.
    MetronomePage* shown = current();
    MetronomePage* other = shown == m_normal ? m_basic : m_normal;
    shown->setGeometry(rect());
    // Hiding first means the two pages never show on top of each other.
    other->hide();
    shown->show();
    shown->updateState();
}

void MetronomePages::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    m_normal->setGeometry(rect());
    m_basic->setGeometry(rect());
}

}  // namespace ov::ui
