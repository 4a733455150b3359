#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QuilAudio {
class QuilUtility;
}

namespace ov {

class OVConfig;
class TuningController;

/// The user's temperaments and the choice of the alternate temperament, kept in step with the configuration
/// (`custom_temperament`, `key_note`) and the tuning: whatever changes the current temperament retunes both
/// detectors and works out the reference again. Names of user temperaments are unique; nothing is ever stored over
/// another temperament. Main thread only.
class TemperamentStore {
public:
    static constexpr const char* kFileName = ".temperaments.plist";
    /// The name a temperament saved without one gets.
    static constexpr const char* kDefaultName = "User Temperament";

    TemperamentStore(OVConfig& config, QuilAudio::QuilUtility& catalogue, TuningController& tuning);

    QuilAudio::QuilUtility& catalogue() const { return m_catalogue; }

    /// Told after the user temperaments were added to, edited or removed from (they are to be saved, and the
    /// pages show them again).
    void setEditedHandler(std::function<void()> handler) { m_edited = std::move(handler); }

    /// Reads the user temperaments (a missing file is an empty list) and makes `custom_temperament` current.
    bool load(const std::filesystem::path& file, std::string* error = nullptr);
    bool save(const std::filesystem::path& file, std::string* error = nullptr) const;
    /// Makes `custom_temperament` current, or the first factory temperament when no temperament has that name.
    void restoreCurrent();

    /// Makes a temperament current and the alternate one: a temperament tied to a note moves the key there.
    /// False and nothing changed for an unknown name. The alternate temperament is not switched on.
    bool choose(const std::string& name);

    /// A page shows a tuning of its own (the string tuner's orchestral temperament), or gives the stored one back:
    /// `name` becomes the catalogue's current temperament without touching the stored choice, and the detectors,
    /// the drones and a reference held at A follow it (also when it was current already).
    void showTemperament(const std::string& name);

    /// Removes user temperaments; when the alternate temperament goes, the first factory one takes its place.
    void remove(const std::string& name);
    void removeAt(std::vector<int> positions);

    /// `wanted` (or the default name when it is empty) when no other user temperament bears it, else the first
    /// free of "wanted (2)", "wanted (3)", ... `own` is the temperament being renamed, whose name doesn't count.
    std::string uniqueName(std::string_view wanted, std::string_view own = {}) const;

    /// Stores an edited temperament. `original` names the user temperament it was opened as (it is renamed in
    /// place, and the setting follows), or is empty for a new one or a copy (added under a free name). An empty
    /// short name becomes the name's first four characters. Returns the name it is stored under.
    std::string store(const std::string& original, const std::string& name, const std::string& shortname,
                      const std::vector<float>& intervals);

    /// Writes the user temperaments at those positions as a JSON document. False, with `error`, when nothing
    /// could be written.
    bool exportUser(const std::vector<int>& positions, const std::filesystem::path& file,
                    std::string* error = nullptr) const;

    /// The first `count` characters of a UTF-8 text (whole characters, not bytes).
    static std::string prefixCharacters(const std::string& text, int count);

private:
    bool isUser(std::string_view name) const;
    void currentRemoved();
    void edited() const {
        if (m_edited) m_edited();
    }

    OVConfig& m_config;
    QuilAudio::QuilUtility& m_catalogue;
    TuningController& m_tuning;
    std::function<void()> m_edited;
};

}  // namespace ov
