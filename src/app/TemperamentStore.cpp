/*
 * Keeps the catalogue's current temperament, the stored choice in custom_temperament and the
 * tuning in agreement. A change goes to the catalogue first, then to the setting where the choice
 * itself changes, and then m_tuning.keyChanged() makes the tuning follow. Changes to the user's
 * list end with edited(), which reports that there is something to save. The catalogue's current
 * temperament and the stored choice can differ while showTemperament() is in use, so code here
 * checks them separately.
 */
#include "app/TemperamentStore.h"

#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

#include <algorithm>
#include <system_error>

namespace ov {

namespace {
constexpr int kShortNameLength = 4;
}

TemperamentStore::TemperamentStore(OVConfig& config, QuilAudio::QuilUtility& catalogue, TuningController& tuning)
    : m_config(config), m_catalogue(catalogue), m_tuning(tuning) {}

// The current temperament is restored even when reading fails, so the tuning always gets its
// update; the result still reports the failure.
bool TemperamentStore::load(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    bool ok = true;
    if (std::filesystem::exists(file, ec)) ok = m_catalogue.loadUserTemperaments(file, false, error);
    restoreCurrent();
    return ok;
}

bool TemperamentStore::save(const std::filesystem::path& file, std::string* error) const {
    return m_catalogue.storeUserTemperaments(file, error);
}

void TemperamentStore::restoreCurrent() {
    // An unknown stored name is replaced in the configuration too, not just in the catalogue.
    if (!m_catalogue.setTemperament(m_config.custom_temperament.get())) currentRemoved();
    m_tuning.keyChanged();
}

void TemperamentStore::showTemperament(const std::string& name) {
    if (m_catalogue.getTemperament() != name) m_catalogue.setTemperament(name);
    m_tuning.keyChanged();
}

// The catalogue is asked first, so an unknown name leaves the setting and key as they were. A
// negative anchor means no tied note: 9 moves the key to 9, 0 moves it to 0, -1 leaves it.
bool TemperamentStore::choose(const std::string& name) {
    if (!m_catalogue.setTemperament(name)) return false;
    m_config.custom_temperament.set(name);
    const int anchor = m_catalogue.getTemperamentDefaultAnchor();
    if (anchor >= 0) m_config.key_note.set(static_cast<float>(anchor));
    m_tuning.keyChanged();
    return true;
}

bool TemperamentStore::isUser(std::string_view name) const { return m_catalogue.getUserTemperament(name) != nullptr; }

// Doesn't retune; each caller follows it with keyChanged(). With an empty catalogue the stored
// choice stays.
void TemperamentStore::currentRemoved() {
    const std::vector<std::string> factory = m_catalogue.getTemperaments();
    if (factory.empty()) return;
    m_catalogue.setTemperament(factory.front());
    m_config.custom_temperament.set(factory.front());
}

void TemperamentStore::remove(const std::string& name) {
    if (!m_catalogue.removeUserTemperament(name)) return;
    if (name == m_config.custom_temperament && !isUser(name)) currentRemoved();
    m_tuning.keyChanged();
    edited();
}

// The names are taken before the removal, as afterwards a removed user temperament couldn't be
// told from a factory one, which must stay chosen. An unchanged list size means nothing was
// removed, and then nobody is told.
void TemperamentStore::removeAt(std::vector<int> positions) {
    const std::vector<std::string> before = m_catalogue.getUserTemperaments();
    m_catalogue.removeUserTemperaments(std::move(positions));
    if (m_catalogue.getUserTemperaments().size() == before.size()) return;
    const bool hadCurrent = std::find(before.begin(), before.end(), m_config.custom_temperament) != before.end();
    if (hadCurrent && !isUser(m_config.custom_temperament.get())) currentRemoved();
    m_tuning.keyChanged();
    edited();
}

// With "Just" and "Just (2)" taken, "Just" becomes "Just (3)". Passing "Just" as `own` as well
// returns it unchanged. Only user temperaments are checked.
std::string TemperamentStore::uniqueName(std::string_view wanted, std::string_view own) const {
    const std::string base = wanted.empty() ? std::string(kDefaultName) : std::string(wanted);
    auto taken = [&](const std::string& n) { return n != own && isUser(n); };
    if (!taken(base)) return base;
    for (int k = 2;; ++k) {
        std::string candidate = base + " (" + std::to_string(k) + ")";
        if (!taken(candidate)) return candidate;
    }
}

std::string TemperamentStore::prefixCharacters(const std::string& text, int count) {
    size_t i = 0;
    for (int n = 0; i < text.size() && n < count; ++n) {
        ++i;
        // UTF-8 continuation bytes have the form 10xxxxxx and stay with their lead byte: one
        // character of "éa" is two bytes.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

std::string TemperamentStore::store(const std::string& original, const std::string& name, const std::string& shortname,
                                    const std::vector<float>& intervals) {
    // An original that is no longer a user temperament is treated as new, so its name isn't exempt
    // from the uniqueness check.
    const bool renaming = !original.empty() && isUser(original);
    const std::string finalName = uniqueName(name, renaming ? std::string_view(original) : std::string_view());
    const std::string finalShort = shortname.empty() ? prefixCharacters(finalName, kShortNameLength) : shortname;

    if (!renaming || finalName == original) {
        m_catalogue.addUserTemperament(finalName, finalShort, intervals);
    } else {
        // The catalogue replaces by name only: the list is laid down again with the entry renamed where it stood.
        std::vector<QuilAudio::PitchTemperament> list = m_catalogue.userTemperaments();
        std::vector<int> all(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            all[i] = static_cast<int>(i);
        // `list` is a copy, so it outlives the emptying of the catalogue. Adding the entries back
        // in order keeps each position.
        m_catalogue.removeUserTemperaments(all);
        for (const auto& t : list) {
            if (t.name == original)
                m_catalogue.addUserTemperament(finalName, finalShort, intervals);
            else
                m_catalogue.addUserTemperament(t.name, t.shortname, {t.intervals.begin(), t.intervals.end()});
        }
        // The choice and the catalogue's current temperament are tested apart, since a page may be
        // showing one that wasn't chosen.
        if (m_config.custom_temperament == original) m_config.custom_temperament.set(finalName);
        if (m_catalogue.getTemperament() == original) m_catalogue.setTemperament(finalName);
    }
    if (m_config.custom_temperament == finalName) m_tuning.keyChanged();
    edited();
    return finalName;
}

bool TemperamentStore::exportUser(const std::vector<int>& positions, const std::filesystem::path& file,
                                  std::string* error) const {
    return m_catalogue.exportUserTemperaments(positions, file, error);
}

}  // namespace ov
