#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QuilAudio {

/// One entry of the sample-set index: what a set is called, what it is for and where its folder lies.
struct SampleSetInfo {
    std::string name;
    std::string category;           ///< "Instrument", "Metronome", "MetronomeCount", "MetronomeWords"
    std::filesystem::path folder;   ///< the set's ".vrel" folder
    std::filesystem::path archive;  ///< a zip archive the folder is unpacked from when missing; empty when none
};

/// One sample in memory, ready for interpolation: kPad frames of silence before the first frame, and after the
/// last as many frames again (for a looping sample, the continuation of the loop).
struct Sample {
    static constexpr int kPad = 32;

    std::string name;
    int bank = 0;
    double rootNote = 60.0;  ///< measured MIDI pitch of the recording
    int lowNote = 0, highNote = 127;
    std::int64_t frames = 0;      ///< frames of sound (loop end for a looping sample)
    std::int64_t loopStart = -1;  ///< -1: plays once
    std::int64_t onset = 0;       ///< frames from the start to the instant that falls on the beat
    double sampleRate = 48000.0;
    float gain = 1.0f;
    int chokeGroup = 0;  ///< a note on a sample of a group cuts off the group's other notes; 0 for none
    std::vector<float> data;

    bool loops() const { return loopStart >= 0 && loopStart < frames; }
    /// Frame 0; valid indexes run from -kPad to frames + kPad - 1.
    const float* frame0() const { return data.data() + kPad; }
};

/// A loaded sample set: immutable once loaded, so it may be shared by the control and audio threads.
class SampleSet {
public:
    std::string name;
    std::string category;
    bool looping = false;   ///< declared by the description
    bool discrete = false;  ///< samples are picked by name or index, not by note
    std::vector<Sample> samples;
    std::map<int, int> midiNoteMap;  ///< incoming note -> note to play; empty when the set has none
    /// Humanising: each note starts up to this many seconds late and up to this many decibels softer, at random.
    double humanizeSeconds = 0.0;
    double humanizeDb = 0.0;

    bool hasSamples() const { return !samples.empty(); }
    /// True when the set has samples and its first sample loops.
    bool isLooping() const { return hasSamples() && samples.front().loops(); }

    /// The sample that serves a (fractional) note: the one whose range holds it, else the nearest root. Null
    /// only for an empty set. Any thread.
    const Sample* sampleForNote(double note) const noexcept;
    /// The sample of that name and bank, or null. Any thread.
    const Sample* find(std::string_view sampleName, int bank = 0) const noexcept;

    /// Reads the set's description and audio from its folder. Returns null and sets `error` when the
    /// description is missing or unreadable or a sample file is missing, corrupt or empty. Control or loader
    /// thread only.
    static std::shared_ptr<const SampleSet> load(const SampleSetInfo& info, std::string& error);
};

/// Reads one audio file as mono float (channels mixed). False with `error` on any fault. Loader thread.
bool readAudioFile(const std::filesystem::path& path, std::vector<float>& frames, double& sampleRate,
                   std::string& error);

}  // namespace QuilAudio
