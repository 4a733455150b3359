/*
 * Loads a sample set from its folder into memory and looks samples up in it. SampleSet::load reads
 * the XML description, and for each sample entry decodes the audio to mono with readAudioFile,
 * bounds the numbers, applies the loop and lets pad build the final buffer. A bad file name or
 * unreadable audio file fails the whole set, with the reason in error. The lookups are linear
 * searches that return pointers into the set.
 */
#include "quilaudio/sampler/SampleSet.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "base/FileIO.h"
#include "base/XmlDocument.h"

namespace QuilAudio {

namespace {

// The limit is 28,800,000 frames whatever the file's rate, so at 96000 Hz it is reached after five
// minutes.
constexpr std::int64_t kMaxSampleFrames = std::int64_t{48000} * 600;  // ten minutes: larger is not a sample
constexpr const char* kDescriptionFile = "SampleSet.xml";
constexpr double kMaxHumanizeSeconds = 0.05;
constexpr double kMaxHumanizeDb = 12.0;

/// Lays out the sample for interpolation: silence before, and after the end either silence or the loop unrolled.
void pad(Sample& s, const std::vector<float>& frames) {
    // Frame 0 lies at index kPad, so reads of up to kPad frames before the start or past the end
    // stay inside the buffer. s.frames must already be final and no larger than the decoded audio.
    s.data.assign(static_cast<std::size_t>(s.frames + 2 * Sample::kPad), 0.0f);
    std::copy(frames.begin(), frames.begin() + s.frames, s.data.begin() + Sample::kPad);
    if (s.loops()) {
        const std::int64_t length = s.frames - s.loopStart;
        // The modulo covers loops shorter than the pad: with loopStart 100 and 103 frames, the pad
        // holds frames 100, 101, 102, 100 and so on. The length is above 0 because load accepts
        // only loops whose end lies after their start.
        for (std::int64_t i = 0; i < Sample::kPad; ++i)
            s.data[static_cast<std::size_t>(Sample::kPad + s.frames + i)] =
                frames[static_cast<std::size_t>(s.loopStart + i % length)];
    }
}

}  // namespace

bool readAudioFile(const std::filesystem::path& path, std::vector<float>& frames, double& sampleRate,
                   std::string& error) {
    if (path.extension() == ".esf") {
        // Enciphered samples come with sets made elsewhere; their cipher is not ours to read.
        error = "cannot read " + path.string() + ": enciphered samples are not supported";
        return false;
    }
    std::string why;
    const int fd = ov::openRegularFile(path, &why);
    if (fd < 0) {
        error = "cannot read " + path.string() + ": " + why;
        return false;
    }
    SF_INFO info{};
    // SF_TRUE hands the descriptor to libsndfile: sf_close closes it as well, so fd must not be
    // closed again after that.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file) {
        error = "cannot read " + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    // These values come from the file's header and set the size of the allocation below, so they
    // are checked before it.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0 || info.frames > kMaxSampleFrames) {
        sf_close(file);
        error = "no usable audio in " + path.string();
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    // The count is in frames, not single values, and may be smaller than the header promised; the
    // output is sized by what was really read.
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (got <= 0) {
        error = "no audio read from " + path.string();
        return false;
    }
    frames.assign(static_cast<std::size_t>(got), 0.0f);
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0.0f;
        // Channels are averaged, not summed: 0.5 and 0.1 give 0.3, so a stereo file gets no louder
        // than its channels.
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[static_cast<std::size_t>(i * info.channels + c)];
        const float v = sum / static_cast<float>(info.channels);
        // A corrupt file must not carry NaN or huge values into the mix.
        frames[static_cast<std::size_t>(i)] = std::isfinite(v) ? std::clamp(v, -4.0f, 4.0f) : 0.0f;
    }
    sampleRate = info.samplerate;
    return true;
}

// The first sample whose range holds the rounded note wins, so the order in the description
// settles overlaps. If none does, the root nearest to the unrounded note is taken, the earlier one
// on a tie: for note 64 and roots 54 and 78 the distances are 10 and 14, so 54 is chosen. Null is
// returned only for an empty set.
const Sample* SampleSet::sampleForNote(double note) const noexcept {
    if (samples.empty()) return nullptr;
    const double rounded = std::round(note);
    const Sample* nearest = &samples.front();
    for (const Sample& s : samples) {
        if (rounded >= s.lowNote && rounded <= s.highNote) return &s;
        if (std::fabs(s.rootNote - note) < std::fabs(nearest->rootNote - note)) nearest = &s;
    }
    return nearest;
}

// Name and bank must both match, and the first of several duplicates is returned. The pointer
// belongs to the set and is valid only as long as the set lives.
const Sample* SampleSet::find(std::string_view sampleName, int bank) const noexcept {
    for (const Sample& s : samples)
        if (s.bank == bank && s.name == sampleName) return &s;
    return nullptr;
}

std::shared_ptr<const SampleSet> SampleSet::load(const SampleSetInfo& info, std::string& error) {
    ov::XmlDocument doc;
    if (!doc.loadFile(info.folder / kDescriptionFile)) {
        error = "cannot read the description of sample set " + info.name + ": " + doc.error();
        return nullptr;
    }
    const ov::XmlNode* root = doc.rootNamed("SampleSet");
    if (!root) {
        error = "sample set " + info.name + ": not a sample-set description";
        return nullptr;
    }
    auto set = std::make_shared<SampleSet>();
    set->name = info.name;
    set->category = root->getString("category", info.category);
    set->looping = root->getBool("looping", false);
    set->discrete = root->getBool("discrete", false);
    // The finite check comes first because std::clamp would let NaN through. A humanize_time of
    // 0.2 is cut to 0.05, and a negative one becomes 0.
    const auto bounded = [](double v, double hi) { return std::isfinite(v) ? std::clamp(v, 0.0, hi) : 0.0; };
    set->humanizeSeconds = bounded(root->getDouble("humanize_time", 0.0), kMaxHumanizeSeconds);
    set->humanizeDb = bounded(root->getDouble("humanize_level", 0.0), kMaxHumanizeDb);
    for (const ov::XmlNode* node : root->findChildren("Sample")) {
        Sample s;
        s.name = node->getString("name");
        const std::string file = node->getString("file");
        // A file name must stay inside the set's folder.
        if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
            file == "." || file == "..") {
            error = "sample set " + info.name + ": bad sample file name \"" + file + "\"";
            return nullptr;
        }
        std::vector<float> frames;
        // readAudioFile has already filled in error here, and on success it writes the rate
        // straight into the sample.
        if (!readAudioFile(info.folder / file, frames, s.sampleRate, error)) return nullptr;
        s.bank = node->getInt("bank", 0);
        s.rootNote = node->getDouble("root", 60.0);
        if (!std::isfinite(s.rootNote)) s.rootNote = 60.0;
        s.lowNote = node->getInt("low", 0);
        s.highNote = node->getInt("high", 127);
        const double gain = node->getDouble("gain", 1.0);
        s.gain = std::isfinite(gain) ? static_cast<float>(std::clamp(gain, 0.0, 16.0)) : 1.0f;
        s.frames = static_cast<std::int64_t>(frames.size());
        const std::int64_t loopEnd = node->getInt64("loop_end", -1);
        const std::int64_t loopStart = node->getInt64("loop_start", -1);
        // A loop is taken only if it lies wholly inside the decoded audio; otherwise the sample
        // keeps its full length and its default loopStart.
        if (loopStart >= 0 && loopEnd > loopStart && loopEnd <= s.frames) {
            s.loopStart = loopStart;
            // The loop's end becomes the sample's end: with 1000 frames and a loop from 200 to
            // 800, frames 800 to 999 are dropped. The onset limit and pad below rely on this
            // shortened length.
            s.frames = loopEnd;
        }
        s.onset = std::clamp<std::int64_t>(node->getInt64("onset", 0), 0, s.frames);
        s.chokeGroup = std::max(0, node->getInt("choke", 0));
        pad(s, frames);
        set->samples.push_back(std::move(s));
    }
    for (const ov::XmlNode* map : root->findChildren("MidiNoteMap"))
        for (const ov::XmlNode* m : map->findChildren("Map"))
            set->midiNoteMap[m->getInt("in", 0)] = m->getInt("out", 0);
    return set;
}

}  // namespace QuilAudio
