/*
 * Listens to the settings that the pages draw from and turns a change into a call to the view
 * target, the icon target or both. The constructor sets up all the watches, which are then kept in
 * m_watches.
 */
#include "app/DisplayApplier.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

namespace ov {

DisplayApplier::DisplayApplier(OVConfig& c, Targets targets) : m_targets(std::move(targets)) {
    // The callbacks hold this object's address and look up the target when they run, so the object
    // must stay where it was built while its watches live. An empty target is skipped.
    const auto views = [this] {
        if (m_targets.viewStatesChanged) m_targets.viewStatesChanged();
    };
    const auto icons = [this] {
        if (m_targets.pageIconsChanged) m_targets.pageIconsChanged();
    };
    m_watches.emplace_back(
        [&c, views] {
            // The configuration is held by reference here, so it has to outlive this watch.
            QuilAudio::QuilUtility::setNotationType(static_cast<int>(c.notation_type.get()));
            views();
        },
        c.notation_type);
    m_watches.emplace_back(views, c.notation_type_name, c.reference_freq, c.lock_temperament_to_aref,
                           c.use_custom_temperament, c.custom_temperament, c.key_note, c.key_note_sharp,
                           c.key_note_minor, c.transposenote, c.transposeoctave, c.damp_mode, c.wind_damp_mode,
                           c.string_damp_mode, c.voice_damp_mode, c.skill_mode, c.skill_mode_string, c.skill_mode_voice,
                           c.scale_name, c.analyze_playback);
    // What the settings page switches on and off in the pages' displays.
    m_watches.emplace_back(views, c.show_cents_display, c.show_notename_display, c.show_tuner_wheel,
                           c.show_percent_intune, c.show_time_streaks, c.show_smile, c.show_smile_explosion,
                           c.show_thinking, c.doc_overlay_button_shown, c.doc_overlay_enabled);
    // A tuner page on screen switches between its faces at once.
    m_watches.emplace_back(
        [icons, views] {
            icons();
            views();
        },
        c.tuning_page_type);
    m_watches.emplace_back(icons, c.tone_play_type);
}

}  // namespace ov
