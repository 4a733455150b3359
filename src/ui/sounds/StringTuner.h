#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "base/Scheduler.h"
#include "ui/kit/Presentation.h"

namespace QuilAudio {
class AudioTuner;
class QuilUtility;
class SimpleSampleRenderer;
struct StringTuning;
}  // namespace QuilAudio
namespace ov {
class Clock;
class InstrumentLoader;
class OVConfig;
struct SessionState;
class ToneVoices;
class TemperamentStore;
}  // namespace ov

namespace ov::ui {

class Button;
class NoteInput;
class NoteReadout;
class StringSurface;

namespace tunings {
inline constexpr const char* kOrchestral = "Orchestral";
inline constexpr const char* kOrchestralTemperament = "Stretched Perfect 5ths";
/// "Category - Name", or the name alone for a tuning without a category.
QString title(const QuilAudio::StringTuning& tuning);
/// The notes of the strings in string order, each name followed by two blanks ("E  A  D  G  "); empty for a
/// tuning in segments, whose strings are not single notes.
QString stringNotes(const QuilAudio::StringTuning& tuning);
}  // namespace tunings

/// What the string tuner reads and asks of the application; all of it outlives the tuner.
struct StringTunerServices {
    OVConfig& config;
    /// The run-time state the pages share (the effective reference).
    const SessionState& session;
    ToneVoices& voices;
    const Clock& clock;
    /// The instrument in use (the strings' range) and its sample set (whether a held string keeps sounding).
    const InstrumentLoader& instruments;
    const QuilAudio::SimpleSampleRenderer& renderer;
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    /// Takes the temperament a tuning brings, and gives the stored one back.
    TemperamentStore& temperaments;
};

/// The string tuner's page: the strings of the selected tuning, the button that names the tuning and opens the
/// chooser, and the note heard, which lights the nearest string (holding it replays that note). While it is on
/// screen it reads the detector 20 times a second, and an orchestral tuning brings the stretched temperament once
/// per selection and showing; any other tuning, and hiding the page, bring back the temperament chosen in the
/// settings. Main thread only.
class StringTuner : public QWidget {
    Q_OBJECT
public:
    explicit StringTuner(StringTunerServices services, QWidget* parent = nullptr);
    ~StringTuner() override;

    StringSurface& surface() const { return *m_surface; }
    NoteInput& input() const { return *m_input; }
    Button& tuningButton() const { return *m_button; }
    /// Fills the strings from the selected tuning (nothing when it does not exist) and sets the temperament.
    void updateStrings();
    /// A new selection was made: its temperament switch applies again.
    void tuningChosen();
    /// Opens the tuning chooser (its groups, then a group's tunings) at the tuning button: in a popover on a
    /// regular-size window, else over the whole window with a Done button. A second press closes it. However it
    /// closes, the selection then in force is taken over.
    void showChooser();
    /// The chooser while it is open (not closing), else null.
    Presentation* chooser() const { return m_chooser && !m_chooser->isDismissing() ? m_chooser.data() : nullptr; }
    Button& targetTunerButton() const { return *m_target; }
    /// One step of the live display.
    void tick();
    NoteReadout& readout() const { return *m_readout; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    StringTunerServices m_services;
    std::unique_ptr<NoteInput> m_input;
    StringSurface* m_surface;
    Button* m_button;
    Button* m_target;
    NoteReadout* m_readout;
    TimerHandle m_tick;
    QPointer<Presentation> m_chooser;
    float m_lastStableNote = 0;
    bool m_orchestralSwitchDone = false;
};

}  // namespace ov::ui
