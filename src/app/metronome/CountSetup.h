#pragma once

#include <functional>
#include <memory>
#include <string>

namespace QuilAudio {
class Metronome;
class VoiceSampleSet;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
struct SessionState;
struct MetroCountIn;
struct MetroMeterMapInfo;

/// Finds a voice by name and hands it to the second argument on the main thread, at once or once it has loaded
/// (null: no such voice loads).
using VoiceLookup =
    std::function<void(const std::string&, std::function<void(std::shared_ptr<const QuilAudio::VoiceSampleSet>)>)>;

/// How much a count-in's beats are scaled for the meter's note value and the count-in's unit.
double countInScaleFactor(const MetroCountIn& countIn, const MetroMeterMapInfo& entry);

/// The count-in and the spoken count of the working values and the current group: their lists, options and
/// levels, and the voices that speak them, loaded only once something would speak. Main thread only.
class CountSetup {
public:
    CountSetup(QuilAudio::Metronome& metronome, OVConfig& config, const SessionState& session, VoiceLookup voices);

    /// The count-in lists and options of the current settings and group.
    void configureCountIn();
    /// The spoken count of the current settings and group. Counting switched on while running begins at the next
    /// bar.
    void configureCount();

    /// The voices the current group names; they load once the engine's settings say a word anywhere.
    void setGroupVoices(std::string countVoice, std::string cueWords);
    /// Loads the group's voices once the engine's settings say a word anywhere (a count-in, the spoken count or a
    /// set list item); until then they take no memory. A voice loaded stays: the audio thread may hold it. A voice
    /// already asked for is not asked for again while it loads.
    void loadVoicesIfSpoken();
    /// Asks for the counting voice, or the cue words that go with it: the metronome takes it once it has loaded,
    /// and a word due before then is skipped. A voice that does not load leaves the one in use.
    void loadCountVoice(const std::string& name);
    void loadCueWords(const std::string& name);

    /// The count-in voice's level in dB (−90 and below is silent), at once.
    void setCountInLevel(float db);
    /// The spoken count's level in dB (−90 and below is silent), at once.
    void setCountLevel(float db);

private:
    QuilAudio::Metronome& m_metronome;
    OVConfig& m_config;
    const SessionState& m_session;
    VoiceLookup m_voices;
    bool m_counting = false;
    std::string m_loadedCountVoice, m_loadedCueWords;
    // The voices asked for last (loading, or in); a voice that arrives after another was asked for is dropped.
    std::string m_askedCountVoice, m_askedCueWords;
    // The current group's voices, loaded only once something would speak: they are large and most runs only click.
    std::string m_groupCountVoice, m_groupCueWords;
    // Voices arrive later, on the main thread: they check that the set-up is still there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace ov
