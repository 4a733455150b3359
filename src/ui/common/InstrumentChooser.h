#pragma once

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace QuilAudio {
class PatchConfigManager;
}
class QWidget;

namespace ov {
class InstrumentLoader;
class OVConfig;
class ToneVoices;
struct SessionState;
}  // namespace ov

namespace ov::ui {

class Alert;
class ListView;

namespace instruments {

/// The chooser's sections: "Keyboard", "Woodwind", "Brass", "Strings", then "Other", which holds only the silent
/// choice. Each lists its patches in name order.
struct Section {
    std::string category;
    std::vector<std::string> patches;
};
std::vector<Section> sections(const QuilAudio::PatchConfigManager& patches);
inline constexpr const char* kSilentPatch = "Saw Wave";  ///< the patch a silent instrument keeps as its settings

/// What choosing an instrument works with: the choice is stored in `config` (for the surface in use, or for all
/// as `session` says), loaded by `loader`, and `voices` fall quiet when the instrument does. All outlive whatever is
/// made from them.
struct InstrumentParts {
    OVConfig& config;
    const SessionState& session;
    InstrumentLoader& loader;
    ToneVoices& voices;
};

/// Stores a chosen patch as the instrument of the surface in use: the string tuner's, the keyboard's, or the
/// tone generator's (the others follow unless each page keeps its own, `SessionState::perPageInstrument`).
void storeChoice(OVConfig& config, const SessionState& session, const std::string& patch);

/// Chooses a patch: stores it, loads it, and takes its transposition when automatic transposition is on.
void choose(const InstrumentParts& in, const std::string& patch);
/// Chooses a patch as `choose` does; the first time the patch chosen carries a transposition, it also offers, over
/// `over`, to take each instrument's transposition from now on. The offer is made once, whatever the answer; it
/// is returned, null when none was made.
Alert* chooseOffering(const InstrumentParts& in, const std::string& patch, QWidget* over);
/// The built-in instrument falls silent (notes still go to MIDI out).
void chooseSilent(const InstrumentParts& in);

/// Whether the built-in instrument is silent: no sample set loaded, the renderer silenced, or no patch.
bool isSilent(const InstrumentParts& in);
/// The instrument as the pages and the mixer name it: the patch's name, or "Silent (MIDI Out)".
QString shownName(const InstrumentParts& in);

/// A list of the instruments, the loaded one (or the silent choice) checked; a choice closes it and then calls `done`
/// (unless it brought the automatic transposition offer, which the list stays open behind).
ListView* makeChooser(const InstrumentParts& in, std::function<void()> done);

/// The quick picker: the factory instruments in their order and silence, each loaded as it is chosen while the
/// list stays open (a first transposing instrument brings its offer over `over`'s window); each choice calls
/// `changed`. Cancel brings back the instrument, silence and transposition it found, then calls `cancelled`.
ListView* makePicker(const InstrumentParts& in, QWidget* over, std::function<void()> changed,
                     std::function<void()> cancelled);

}  // namespace instruments

}  // namespace ov::ui
