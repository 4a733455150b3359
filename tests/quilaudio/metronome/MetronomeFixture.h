#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "quilaudio/metronome/Metronome.h"

namespace QuilAudio::test {

/// One-sample clicks whose heights tell the sounds apart.
inline constexpr float kBarLevel = 1.0f;
inline constexpr float kBeatLevel = 0.5f;
inline constexpr float kSubdivLevel = 0.25f;
inline constexpr float kAccentLevel = 0.75f;

inline std::shared_ptr<const ClickSampleSet> impulseClicks(float scale = 1.0f) {
    auto set = std::make_shared<ClickSampleSet>();
    set->name = "impulses";
    set->sounds[ClickSampleSet::Bar].frames = {kBarLevel * scale};
    set->sounds[ClickSampleSet::Beat].frames = {kBeatLevel * scale};
    set->sounds[ClickSampleSet::Subdiv].frames = {kSubdivLevel * scale};
    set->sounds[ClickSampleSet::Accent].frames = {kAccentLevel * scale};
    return set;
}

/// Installs a whole set list, as the controller does: the item count first, then the items.
/// An item of `bars` bars of `beats` beats at `tempo`, its downbeat accented, with no polyrhythm.
inline MetronomeSequenceItem simpleItem(double tempo, int beats, int bars) {
    MetronomeSequenceItem it;
    it.mTempo = tempo;
    MetronomeBeatLayer l;
    l.beatsPerBar = beats;
    l.barCount = bars;
    l.accentBeats = {0};
    it.mLayers = {l};
    it.mPolyLayers = {MetronomeBeatLayer{}};
    return it;
}

inline void setItems(Metronome& m, const std::vector<MetronomeSequenceItem>& items) {
    m.setSequenceItemCount(int(items.size()));
    m.setSequenceItems(0, items);
}

struct Onset {
    std::int64_t frame;
    float level;
};

/// Renders a metronome in blocks whose sizes cycle through `sizes`, and collects the frames where sound starts.
class ClickRecorder {
public:
    ClickRecorder(Metronome& m, double sampleRate, std::vector<int> sizes = {256})
        : m_metronome(m), m_rate(sampleRate), m_sizes(std::move(sizes)) {}

    /// Host time of frame 0.
    double startHost = 100.0;
    bool sawNonFinite = false;

    std::vector<Onset> run(std::int64_t frames) {
        std::vector<Onset> out;
        std::vector<float> l(8192), r(8192);
        while (m_frame < frames + m_base) {
            const int n = int(std::min<std::int64_t>(m_sizes[m_next++ % m_sizes.size()], frames + m_base - m_frame));
            std::fill_n(l.begin(), n, 0.0f);
            std::fill_n(r.begin(), n, 0.0f);
            m_metronome.render(l.data(), r.data(), n, {m_rate, startHost + double(m_frame) / m_rate});
            for (int i = 0; i < n; ++i) {
                if (!std::isfinite(l[i]) || !std::isfinite(r[i])) sawNonFinite = true;
                if (l[i] != 0.0f) out.push_back({m_frame + i, l[i]});
            }
            m_frame += n;
        }
        m_base = m_frame;
        return out;
    }
    std::int64_t frame() const { return m_frame; }
    double hostAt(std::int64_t frame) const { return startHost + double(frame) / m_rate; }

private:
    Metronome& m_metronome;
    double m_rate;
    std::vector<int> m_sizes;
    std::size_t m_next = 0;
    std::int64_t m_frame = 0;
    std::int64_t m_base = 0;
};

}  // namespace QuilAudio::test
