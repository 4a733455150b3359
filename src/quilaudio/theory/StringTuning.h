#pragma once

#include <string>
#include <vector>

namespace QuilAudio {

/// Gauge classes of a string, as the string pads draw them.
enum StringGauge : int {
    kGaugePlain = 3,          ///< plain steel (high guitar strings, banjo, mandolin, ukulele)
    kGaugeWoundMid = 5,       ///< wound, middle guitar strings
    kGaugeWoundLow = 6,       ///< wound, low guitar strings
    kGaugeBassRoundMid = 8,   ///< round-wound bass, upper strings
    kGaugeBassRoundLow = 10,  ///< round-wound bass, lower strings
    kGaugeViolin = 13,        ///< violin and viola
    kGaugeCello = 15,         ///< cello
    kGaugeDoubleBassHigh = 17,
    kGaugeDoubleBassLow = 19,
};

/// One tuning of a stringed instrument: a note per string, low to high as the player counts them from the
/// thickest string, optionally divided into named segments (courses of a many-stringed instrument). A value type.
struct StringTuning {
    std::string name;
    /// "Orchestral" for the orchestral strings; may be empty.
    std::string category;
    std::vector<float> notes;
    std::vector<int> gauges;
    std::vector<int> segmentSizes;
    std::vector<std::string> segmentNames;

    int getNumNotes() const { return static_cast<int>(notes.size()); }
    /// Note number of string i; 0 out of range.
    float getNote(int i) const { return i >= 0 && i < getNumNotes() ? notes[static_cast<size_t>(i)] : 0.0f; }
    /// 0 when the tuning is not divided.
    int getNumSegments() const { return static_cast<int>(segmentSizes.size()); }
    int getSegmentSize(int i) const;
    int getItemStartForSegment(int i) const;
    std::string getSegmentName(int i) const;
    /// Gauge class of string i; 3 when unknown.
    int getStringSize(int i) const;
};

/// One group of the catalogue (an instrument): its name, its category and its tunings, the usual one first.
struct StringTuningGroup {
    std::string name;
    std::string category;
    std::vector<StringTuning> tunings;
};

/// The factory string tunings: orchestral strings, guitar, bass, ukulele, banjo and mandolin with their usual
/// alternative tunings. Built once; any thread.
const std::vector<StringTuningGroup>& stringTuningCatalogue();

}  // namespace QuilAudio
