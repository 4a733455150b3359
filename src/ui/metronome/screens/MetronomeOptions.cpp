/*
 * Builds the options form and the tempo-sync page pushed from it. The rows hold no values of their
 * own: they read the current preset group, the configuration, the controller or the sync session
 * through callbacks, and changes are written straight back. Group changes pass through editGroup
 * with a kind that says which part is touched. The number of peers can change without a click, so
 * LinkPage polls it between its appearance and disappearance.
 */
#include "ui/metronome/screens/MetronomeOptions.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/LinkSync.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/CountInEditor.h"
#include "ui/metronome/screens/MetronomeSoundChooser.h"
#include "ui/metronome/screens/TransportItem.h"

#include <QCoreApplication>

namespace ov::ui {

namespace {
constexpr double kLinkRefreshSeconds = 1.0;
}  // namespace

QString linkStateText(bool enabled, std::size_t peers) {
    // A free function has no tr of its own, so the translation context is named by hand.
    auto tr = [](const char* s) { return QCoreApplication::translate("MetronomeOptions", s); };
    // Peers count only while enabled: (true, 2) reads Connected, (true, 0) Enabled and (false, 2)
    // Off.
    if (enabled && peers > 0) return tr("Connected");
    return enabled ? tr("Enabled") : tr("Off");
}

MetronomeOptions::MetronomeOptions(const MetronomeContext& context, TempoSync tempoSync, QWidget* parent)
    : FormScreen(parent), m_context(context), m_tempoSync(std::move(tempoSync)), m_config(context.config) {
    setTitle(tr("Metronome Options"));
    // Screens pushed from here can edit the same group, so the rows are built again on return.
    setRebuildOnAppear(true);
}

void MetronomeOptions::viewWillAppear() {
    FormScreen::viewWillAppear();
    showMetronomeTransport(*this, m_context.controller);
}

QString MetronomeOptions::soundDetail() const {
    const MetronomePresetGroup& g = m_context.groups.currentGroup();
    const QString clicks = QString::fromStdString(m_context.controller.loadedClickSet(0));
    const QString voice = tr(g.countIn.sampleset_name.c_str());
    // metro_count_only has no effect here while metro_use_count is off. With both on, the voice
    // stands alone; with only metro_use_count on, both names are shown.
    if (!g.metro_use_count) return clicks;
    if (g.metro_count_only) return tr("%1 Voice").arg(voice);
    return tr("%1 + %2 Voice").arg(clicks, voice);
}

void MetronomeOptions::chooseCountInType(int row) {
    MetronomeGroupDocument& groups = m_context.groups;
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::CountIn,
                     [row](MetronomePresetGroup& g) { g.countin_type = countInTypeForRow(row); });
    if (m_form) m_form->rebuild();
}

void MetronomeOptions::build(Form& form) {
    // Looks the group up on every call, so a binding made now still follows a later change of the
    // current group. The written return type keeps the result a reference; without it each read
    // would copy the whole group.
    auto group = [this]() -> const MetronomePresetGroup& {
        return m_context.groups.group(m_context.groups.currentGroupIndex());
    };
    // The bindings below capture `edit` and `group` by value because they are used after build has
    // returned.
    auto edit = [this](GroupEditKind kind, const std::function<void(MetronomePresetGroup&)>& change) {
        m_context.groups.editGroup(m_context.groups.currentGroupIndex(), kind, change);
    };

    auto& sounds = form.section(tr("Sounds"));
    sounds.push(
        tr("Metronome Sound"), [this] { return new MetronomeSoundChooser(m_context, false); },
        [this] { return soundDetail(); });
    sounds.toggle(tr("Subdivision Uses Beat Sound"),
                  Binding<bool>([group] { return group().subdiv_beat_sound; },
                                [this, edit](bool on) {
                                    edit(GroupEditKind::Options,
                                         [on](MetronomePresetGroup& g) { g.subdiv_beat_sound = on; });
                                    m_config.subdiv_beat_sound.set(on);
                                }));
    sounds.toggle(tr("Use Single Accent Sound"),
                  Binding<bool>([group] { return group().secondary_accent_primary; },
                                [edit](bool on) {
                                    edit(GroupEditKind::Options,
                                         [on](MetronomePresetGroup& g) { g.secondary_accent_primary = on; });
                                }));

    auto& countIn = form.section(tr("Count-In"));
    countIn.toggle(tr("Count-In"), Binding<bool>([group] { return group().do_countin; },
                                                 [edit](bool on) {
                                                     edit(GroupEditKind::CountIn,
                                                          [on](MetronomePresetGroup& g) { g.do_countin = on; });
                                                 }));
    countIn
        .menu(tr("Plays"), countInTypeTexts(),
              Binding<int>([group] { return countInMenuRow(group().countin_type); },
                           [this](int row) { chooseCountInType(row); }),
              {.tooltip = tr("When the count-in plays"), .unchosenText = countInTypeText(CountInType::None)})
        .enabledWhen([group] { return group().do_countin; });
    // The index is read when the editor is made, not when the form is built, so it is the one in
    // force at that moment, or -1 for the basic metronome.
    countIn.push(
        tr("Length"),
        [this] { return new CountInEditor(m_context, m_config.use_basic_met ? -1 : m_config.current_met_group); },
        [group] { return countInLengthText(group().countIn); });
    countIn.toggle(tr("Show Visual Count-In"), m_config.show_visual_countin);

    auto& tempo = form.section(tr("Tempo"));
    tempo.toggle(tr("Presets Change Tempo"), m_config.restore_preset_tempo);
    // The segments stand for 0 to 2; the clamp keeps any other number from being cast to a mode
    // without a segment.
    tempo.segments(tr("Tempo Pop-Up"), {tr("Buttons"), tr("Wheel"), tr("Slider")},
                   Binding<int>([this] { return int(m_config.tempo_popup_mode.get()); },
                                [this](int i) { m_config.tempo_popup_mode.set(TempoPopupMode(std::clamp(i, 0, 2))); }));
    tempo.toggle(tr("Simple Met uses own settings"), m_config.basic_keeps_state);

    form.section()
        .toggle(tr("Change on Next Measure"), m_config.quantize_metro_changes)
        .footer(tr("Enable for changes to meter, subdivisions, and tempo to occur on the next measure boundary."));

    form.section()
        .push(
            tr("Link"), [this] { return new LinkPage(m_tempoSync); },
            [this] {
                // A null session reads as Off with no peers.
                const QuilAudio::LinkSync* link = m_tempoSync.session();
                return linkStateText(link && link->isEnabled(), link ? link->numPeers() : 0);
            })
        .footer(tr("Provides metronome tempo syncing across participating devices on a WiFi network."));

    form.section()
        .toggle(tr("Pulse Mode"), m_config.bodybeat_metro)
        .footer(tr("Enables different feel for accents and subdivisions when a body-worn pulse device is "
                   "connected to the output."));
}

// ---- the tempo-sync page ----

LinkPage::LinkPage(TempoSync tempoSync, QWidget* parent) : FormScreen(parent), m_tempoSync(std::move(tempoSync)) {
    setTitle(tr("Link"));
}

// Each build makes a new label, so m_peers is replaced and showPeers fills it at once.
void LinkPage::build(Form& form) {
    form.section()
        .toggle(tr("Link"), Binding<bool>(
                                [this] {
                                    const QuilAudio::LinkSync* link = m_tempoSync.session();
                                    return link && link->isEnabled();
                                },
                                [this](bool on) { m_tempoSync.setEnabled(on); }))
        .footer(tr("Devices on the same network that join the session share the tempo."));
    m_peers = new FitLabel;
    m_peers->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_peers->setSizingText(tr("%1 peers").arg(88));
    form.section().widget(m_peers, tr("Devices"));
    showPeers();
}

// Does nothing before the first build, when there is no label. A disabled session counts as 0
// peers whatever it reports; 1 has its own wording, and 0 reads as "0 peers".
void LinkPage::showPeers() {
    if (!m_peers) return;
    const QuilAudio::LinkSync* link = m_tempoSync.session();
    const std::size_t peers = link && link->isEnabled() ? link->numPeers() : 0;
    m_peers->setText(peers == 1 ? tr("1 peer") : tr("%1 peers").arg(peers));
}

// Fills the page at once, then keeps it current by timer: refreshing the form covers a session
// switched on or off elsewhere, and showPeers renews the count, which is plain label text and not
// a binding.
void LinkPage::viewWillAppear() {
    FormScreen::viewWillAppear();
    showPeers();
    m_refresh = uiScheduler().callEvery(kLinkRefreshSeconds, [this] {
        if (m_form) m_form->refresh();
        showPeers();
    });
}

// Dropping the handle ends the polling, whose callback uses this page; viewWillAppear starts it
// again.
void LinkPage::viewWillDisappear() { m_refresh.reset(); }

}  // namespace ov::ui
