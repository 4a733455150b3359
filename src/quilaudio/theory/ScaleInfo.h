#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {
class XmlNode;
}

namespace QuilAudio {

/// One scale (or chord) of the scale library: its degrees in cents above the root, going up and coming down.
///
/// The ascending list holds the root (0) first and the period last (1200 for scales that repeat at the octave),
/// so a scale of n degrees has n + 1 entries. The descending list has the same length and counts cents below the
/// top: 0 first and the period last. A scale without a descending form of its own derives it from the ascending
/// list as D[j] = A[n - 1] - A[n - 1 - j].
///
/// A chord is a scale of 3 to 5 entries (root, inner notes, octave): root, third, fifth and octave is a triad.
///
/// What a stored exercise (or any other owner of a copy) keeps of a scale is `m_name`, `m_ascending`,
/// `m_descending` and `m_ownDescending`: `writeScaleAttributes` and `readScaleAttributes` put them on an XML
/// element exactly as the library's scale files do, the lists in the text form of `centsListText`.
///
/// A value type: copy, assign and compare freely; any thread may use its own copy.
struct ScaleInfo {
    std::string m_name;
    /// "" for the application's own scales without a category, "User" for user scales without one.
    std::string m_category;
    /// Free text (the description line of a Scala file, for example); may be empty.
    std::string m_description;
    std::vector<float> m_ascending;
    std::vector<float> m_descending;
    /// The descending list was given with the scale rather than derived from the ascending one.
    bool m_ownDescending = false;
    /// The scale comes from the user's own scale folder, not from the application.
    bool m_isUser = false;

    /// Entries of the ascending list (degrees + 1), 0 for an empty scale.
    int size() const { return static_cast<int>(m_ascending.size()); }
    /// Degrees per period: entries - 1, 0 for an empty scale.
    int numDegrees() const { return m_ascending.empty() ? 0 : size() - 1; }
    /// The period in cents: the last ascending entry, 0 for an empty scale.
    float period() const { return m_ascending.empty() ? 0.0f : m_ascending.back(); }
    bool empty() const { return m_ascending.empty(); }
    /// A scale of 3 to 5 entries, which the drone assistant may sound as a chord.
    bool isChord() const { return size() >= 3 && size() <= 5; }

    /// Sets the ascending list and, unless the scale has a descending form of its own, derives the descending
    /// one. False (and nothing changed) unless the list starts at 0, rises strictly and ends above 0, and every
    /// value is finite.
    bool setAscending(std::vector<float> cents);
    /// Sets a descending list of its own (same length as the ascending list, 0 first, rising strictly, last
    /// entry equal to the period). An empty list returns to the derived form. False and nothing changed
    /// otherwise.
    bool setDescending(std::vector<float> cents);
    /// Rebuilds the derived descending list from the ascending one and clears `m_ownDescending`.
    void deriveDescending();

    /// The note of this scale built on `root` (a pitch class in semitones) nearest to `note` (both fractional
    /// note numbers): root + whole periods + the nearest step. Ties go to the higher step. An empty scale, or
    /// one whose period is not above 0, gives `note` back unchanged.
    float nearestScaleNote(float root, float note) const;

    /// Ascending cents of a scale from pitch classes above the root (semitones, folded into 0..11; the root and
    /// duplicates are added or dropped as needed, the octave closes the list).
    static ScaleInfo fromSemitones(std::string name, const std::vector<int>& semitones, std::string category = {});

    /// The scale that stands in when the library is empty: "Major" (0 200 400 500 700 900 1100 1200).
    static const ScaleInfo& defaultScale();

    bool operator==(const ScaleInfo&) const = default;
};

/// The text form of a list of cents: the values separated by single spaces, in the C locale, with no more
/// decimals than needed (up to 4), e.g. "0 200 386.3137 1200".
std::string centsListText(const std::vector<float>& cents);
/// Reads the text form (spaces, tabs, new lines or commas between values; C locale). Nothing when any item is
/// not a finite number.
std::optional<std::vector<float>> parseCentsList(std::string_view text);

/// Sets the attributes `name`, `category` and `description` (when not empty), `ascending` and, for a scale with a
/// descending form of its own, `descending` on an element.
void writeScaleAttributes(const ScaleInfo& scale, ov::XmlNode& element);
/// Reads those attributes into `scale`. A scale that has no name or whose lists are not valid is refused: false,
/// `error` says why, and `scale` is unchanged. `m_isUser` is left as it was.
bool readScaleAttributes(const ov::XmlNode& element, ScaleInfo& scale, std::string* error = nullptr);

}  // namespace QuilAudio
