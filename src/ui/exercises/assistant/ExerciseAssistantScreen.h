#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "base/Scheduler.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/PageContext.h"
#include "ui/exercises/assistant/LipSlurMenus.h"
#include "ui/exercises/assistant/NoteLengthList.h"
#include "ui/kit/ViewController.h"

class QLabel;
class QWidget;

namespace QuilAudio {
class ScaleManager;
}

namespace ov {
class ExerciseAssistant;
class MeterSubdivInfo;
class OVConfig;
class MetronomeGroupDocument;
}  // namespace ov

namespace ov::ui {

class Button;
class ListView;
class NumberField;
class QuilButton;
class Screens;
class SegmentedControl;
class Stepper;

/// What the assistant's screen works with; all of it outlives the screen. Main thread only.
struct ExerciseAssistantServices {
    ExerciseAssistant& assistant;
    OVConfig& config;
    const MetronomeGroupDocument& groups;
    const QuilAudio::ScaleManager& scales;
    Screens* screens = nullptr;
    /// The exercise groups on the assistant's exercise; `loaded` hears of each exercise loaded from them.
    std::function<ViewController*(std::function<void()> loaded)> makePresets;
    /// The count-in settings of the current set list, in a popover at `anchor`; may be empty.
    std::function<void(QWidget* anchor)> showCountInOptions;
    Notice metronomeChanged;  ///< the metronome started or stopped, or what it plays changed
    Notice playedNotesChanged;
    /// The metronome's catalogue of rhythms, which the note lengths of 100 and more come from; may be missing.
    const MeterSubdivInfo* meters = nullptr;
};

/// The octave label's words for a range: the octaves-list names for the tonic, fourth and fifth, "½" for half an
/// octave, else the number.
QString octaveRangeText(int octaves);
/// The pattern button's title: the pattern and its options.
QString patternTitle(int pattern, bool returnToRoot, bool doubleRoot, bool galamian);

/// The exercise assistant of the sounds page: a band that always shows (manual or automatic, the exercise's kind,
/// its scale or interval, presets), and in the middle either the automatic exercise's controls (START, pattern,
/// range, note length, octaves, tempo, loop, count-in, clicks) or the manual tone's (Down, Up, Sustain, Key
/// Follows, Chord, Drones Follow). The set not shown is hidden, so it takes no click and no tab stop. Up and
/// Down arrows step the manual tone; Space starts and stops the exercise or the tone. Main thread only.
class ExerciseAssistantScreen : public ViewController {
    Q_OBJECT
public:
    explicit ExerciseAssistantScreen(ExerciseAssistantServices services, QWidget* parent = nullptr);
    ~ExerciseAssistantScreen() override;

    /// Shows every setting again.
    void updateState();

    /// The controls of each set, for the tests and the screen reader's order.
    const std::vector<QWidget*>& automaticControls() const { return m_autoSet; }
    const std::vector<QWidget*>& manualControls() const { return m_manualSet; }
    QuilButton* startButton() const { return m_start; }
    QuilButton* sustainButton() const { return m_sustain; }
    QuilButton* upButton() const { return m_up; }
    QuilButton* downButton() const { return m_down; }
    QuilButton* rhythmButton() const { return m_rhythm; }
    QuilButton* optionsButton() const { return m_transpose; }
    QuilButton* scaleButton() const { return m_scale; }
    QLabel* scaleLabel() const { return m_scaleLabel; }
    SegmentedControl* modeSwitch() const { return m_autoManual; }

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;
    void traitsChanged(SizeClass) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    /// The regular form, and the compact window's upright and wide ones.
    enum class Form { Regular, Portrait, Landscape };

    void build();
    void layoutFor(SizeClass size);
    void fitToLayout(SizeClass size);
    /// Shows the automatic or the manual set, cross-fading once the screen is up.
    void showSet(bool automatic);
    Form formFor(SizeClass size) const;
    void showModeMenu();
    void showScaleChooser();
    /// A long press on the scale button.
    void scaleButtonHeld();
    void showIntervalGrid();
    void showPatternMenu();
    void showOctavesMenu();
    void showPresets();
    void showExerciseOptions();
    void showScore();

    ExerciseAssistantServices m_s;
    SegmentedControl* m_autoManual = nullptr;
    QuilButton *m_mode = nullptr, *m_scale = nullptr, *m_restart = nullptr, *m_presets = nullptr,
               *m_transpose = nullptr, *m_score = nullptr;
    QLabel* m_scaleLabel = nullptr;
    QWidget* m_middle = nullptr;
    std::optional<bool> m_shownAutomatic;  ///< the set shown, or none yet
    QWidget* m_band = nullptr;
    QLabel* m_modeCaption = nullptr;
    Form m_form = Form::Regular;
    QWidget *m_autoPage = nullptr, *m_manualPage = nullptr;
    QuilButton *m_start = nullptr, *m_pattern = nullptr, *m_octaveButton = nullptr, *m_rhythm = nullptr,
               *m_loop = nullptr, *m_countIn = nullptr, *m_clicks = nullptr;
    Stepper* m_octaves = nullptr;
    QLabel *m_octaveCaption = nullptr, *m_tempoCaption = nullptr, *m_bpm = nullptr;
    NumberField* m_tempo = nullptr;
    QuilButton *m_down = nullptr, *m_up = nullptr, *m_sustain = nullptr, *m_keyFollows = nullptr, *m_chord = nullptr;
    std::vector<QWidget*> m_autoSet, m_manualSet;
    OptionPopover m_options;
    NoteLengthList* m_lengths = nullptr;
    LipSlurMenus* m_lipSlurs = nullptr;
    bool m_firstAppear = true;
    bool m_showingHint = false;  ///< the scale label tells of the long press
    TimerHandle m_hintTimer;
};

}  // namespace ov::ui
