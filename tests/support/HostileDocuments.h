#pragma once

// Seeded makers of documents that no one should trust: set lists, exercise groups and exercises in the program's
// own formats, MusicXML-like scores and PDFs, each damaged, cut short, of huge counts, of values of the wrong type,
// not finite or negative, deeply nested, in odd encodings, or with names that hold path separators. The same seed
// gives the same documents, so a run that breaks can be made again.

#include <cstdint>
#include <random>
#include <string>

namespace ov::test {

class HostileDocuments {
public:
    explicit HostileDocuments(std::uint32_t seed) : m_rng(seed) {}

    /// An exported set list (root `MetroPresetGroup`).
    std::string setList();
    /// An exported exercise group (root `DroneSequencePresetGroup`).
    std::string exerciseGroup();
    /// An exported exercise (root `DroneSequencePreset`).
    std::string exercise();
    /// A score of the MusicXML kind, or something that claims to be one.
    std::string musicXml();
    /// A PDF, or something that starts like one.
    std::string pdf();

    /// A number as text, mostly one that a field can't hold: not finite, negative, huge, subnormal, of the wrong
    /// type, or with something after it.
    std::string number();
    /// A name with path separators, climbing, control characters, no bytes at all, or thousands of them.
    std::string name();

    std::mt19937& rng() { return m_rng; }

private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_rng); }
    bool chance(int percent) { return pick(0, 99) < percent; }
    /// A count of records: mostly small, sometimes in the thousands.
    int count();
    /// ` key="value"` with a hostile value, or a plausible one.
    std::string attribute(const char* key, int from, int to);
    std::string exerciseElement(const char* element);
    std::string metroPreset();
    /// What a document's text becomes on its way: kept, cut short, bytes flipped, nested deeply, re-encoded.
    std::string damage(std::string text);
    static std::string pdfDocument(const std::string& mediaBox, int pages, int claimedPages, const std::string& extra);

    std::mt19937 m_rng;
};

}  // namespace ov::test
