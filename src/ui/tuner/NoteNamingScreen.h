#pragma once

#include "model/ConfigEnums.h"
#include "ui/kit/FormScreen.h"

#include <optional>
#include <span>

namespace ov {
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Form;

/// One convention the screen offers: its group, its name (the English key of the translation) and its code.
struct NotationChoice {
    const char* group;
    const char* title;
    NotationType code;
};

/// The conventions offered, grouped, in screen order. Codes 3, 7, 8, 9, 12 and 23 are not offered.
std::span<const NotationChoice> notationChoices();

/// The accidental a convention prefers: true for the (♯) forms, false for the (♭) forms, none for the others.
std::optional<bool> sharpPreferenceFor(NotationType code);

/// Stores a convention (code, name as shown, and the key's accidental where the convention prefers one) and makes
/// it the one every note name uses. Main thread.
void chooseNotation(OVConfig& config, NotationType code, const QString& shownTitle);

/// The choice of note-naming convention. Choosing a row stores it, refreshes the pages and closes the screen
/// (back to whichever screen pushed it). Opened from the key and temperament screen, the transposition picker
/// and the settings page.
class NoteNamingScreen : public FormScreen {
    Q_OBJECT
public:
    explicit NoteNamingScreen(OVConfig& config, QWidget* parent = nullptr);

private:
    void build(Form& form) override;
    void chosen();
    OVConfig& m_config;
};

}  // namespace ov::ui
