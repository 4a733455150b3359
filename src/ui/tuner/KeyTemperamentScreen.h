#pragma once

#include <filesystem>

#include "model/ConfigEnums.h"
#include "ui/kit/FormScreen.h"

namespace ov {
class OVConfig;
class TemperamentStore;
}  // namespace ov

namespace ov::ui {

class Form;
class KeyEditCell;

/// The key's pitch class as the player reads it: the stored key less the transposition, in 0..11.
int shownKeyPitchClass(const OVConfig& config);
/// The stored key for a pitch class the player chose: transposition added, in 0..11.
int storedKeyFor(const OVConfig& config, int shownPitchClass);
/// The convention that follows a change of the key's accidental: the sharp or flat form within the families that
/// have both (English, fixed do, French, the two Japanese); every other convention stays.
NotationType notationForAccidental(NotationType type, bool sharp);

/// The key centre, the temperament, the reference A and the note names. Pushes the temperament list and the
/// note-naming screen. Each change is stored and applied to both detectors (and the reference) at once.
class KeyTemperamentScreen : public FormScreen {
    Q_OBJECT
public:
    /// The temperament list it opens offers exports in `exportFolder`.
    KeyTemperamentScreen(OVConfig& config, TemperamentStore& temperaments, std::filesystem::path exportFolder,
                         QWidget* parent = nullptr);
    KeyEditCell* keyCell() const { return m_keyCell; }

    /// As the controls do.
    void chooseKey(int shownPitchClass);
    void chooseAccidental(bool sharp);
    void chooseTemperamentOn(bool on);

protected:
    void viewWillAppear() override;

private:
    void build(Form& form) override;
    void updateNotation();
    OVConfig& m_config;
    TemperamentStore& m_temperaments;
    std::filesystem::path m_exportFolder;
    KeyEditCell* m_keyCell = nullptr;
};

}  // namespace ov::ui
