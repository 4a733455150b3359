#pragma once

#include <QPointer>

#include "ui/exercises/ExerciseGroupsContext.h"
#include "ui/kit/ViewController.h"

namespace ov::ui {

class ExerciseGroupScreen;
class ListView;
class SelectMode;

/// Every exercise group, the current one marked: a tap makes a group current and opens it; groups are added
/// (holding a copy of the stand-alone exercise), the current one copied, moved (dragged, or Alt+Up/Down) and
/// deleted (at least one stays), and in select mode exported, combined into a new group or deleted together. Its
/// back title on the group it opens reads "Collections". Every change goes through the groups' document. Main
/// thread only.
class ExerciseGroupsScreen : public ViewController {
    Q_OBJECT
public:
    explicit ExerciseGroupsScreen(ExerciseGroupsContext context, QWidget* parent = nullptr);
    ~ExerciseGroupsScreen() override;

    ListView* groups() const { return m_list; }
    SelectMode* selectMode() const { return m_select; }

    /// Opens a group's screen on the navigation stack this list is on.
    ExerciseGroupScreen* openGroup(int group, bool animated = true);
    void addGroup();
    void copyCurrentGroup();
    void setSelecting(bool on);
    void exportSelected();
    void combineSelected();
    void deleteSelected();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void reload();
    void updateBars();

    ExerciseGroupsContext m_context;
    ListView* m_list = nullptr;
    SelectMode* m_select = nullptr;
    bool m_editing = false;
};

/// The size the exercise screens ask of a popover.
extern const QSize kExerciseScreensSize;

/// The exercise groups as their openers show them: the list in a navigation stack, opened straight on the current
/// group's screen, for the caller to present (it takes ownership).
ViewController* makeExerciseGroupsStack(const ExerciseGroupsContext& context);
/// One group's screen in a navigation stack of its own, for the caller to present (it takes ownership).
ViewController* makeExerciseGroupStack(const ExerciseGroupsContext& context, int group);

}  // namespace ov::ui
