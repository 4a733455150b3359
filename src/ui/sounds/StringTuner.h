#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace QuilAudio {
struct StringTuning;
}
namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Button;
class NoteInput;
class StringSurface;
class ArrayChoiceTableViewController;

namespace tunings {
inline constexpr const char* kOrchestral = "Orchestral";
inline constexpr const char* kOrchestralTemperament = "Stretched Perfect 5ths";
/// "Category - Name", or the name alone for a tuning without a category.
QString title(const QuilAudio::StringTuning& tuning);
/// A grouped list of the catalogue's tunings, the selected one checked; a choice stores the group and item,
/// closes the list and calls `done`.
ArrayChoiceTableViewController* makeChooser(TunerAppDelegate& app, std::function<void()> done);
}  // namespace tunings

/// The string tuner's play area: the strings of the selected tuning with the button that names the tuning and
/// opens the chooser. While it is shown, an orchestral tuning brings the stretched temperament once per selection
/// and any other brings back the temperament chosen in the settings; hiding it brings that back too. Main thread
/// only.
class StringTuner : public QWidget {
    Q_OBJECT
public:
    explicit StringTuner(TunerAppDelegate& app, QWidget* parent = nullptr);
    ~StringTuner() override;

    StringSurface& surface() const { return *m_surface; }
    NoteInput& input() const { return *m_input; }
    Button& tuningButton() const { return *m_button; }
    /// Fills the strings from the selected tuning (nothing when it does not exist) and, while shown, sets the
    /// temperament.
    void updateStrings();
    /// A new selection was made: its temperament switch applies again.
    void tuningChosen();
    void showChooser();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void restoreTemperament();

    TunerAppDelegate& m_app;
    std::unique_ptr<NoteInput> m_input;
    StringSurface* m_surface;
    Button* m_button;
    bool m_orchestralSwitchDone = false;
};

}  // namespace ov::ui
