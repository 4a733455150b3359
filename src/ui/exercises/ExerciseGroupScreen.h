#pragma once

#include <QPointer>

#include "ui/exercises/ExerciseGroupsContext.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/ListView.h"

namespace ov {
struct DroneSequencePresetGroup;
}

namespace ov::ui {

class ListView;
class SelectMode;

/// One exercise group and the working exercise: a tap on an exercise loads it (only from the current exercise
/// group; a tap on the one loaded and unchanged closes the screen), the working exercise is saved under a new name
/// or over the exercise of that name, and exercises are renamed (in edit mode, or from a row's menu), copied,
/// moved (dragged, or Alt+Up/Down), deleted (at least one stays) and, in select mode, exported or deleted
/// together. The score button shows the working exercise engraved. Every change goes through the groups'
/// document. Main thread only.
class ExerciseGroupScreen : public FormScreen {
    Q_OBJECT
public:
    ExerciseGroupScreen(ExerciseGroupsContext context, int group, QWidget* parent = nullptr);
    ~ExerciseGroupScreen() override;

    int groupIndex() const { return m_group; }
    ListView* exercises() const { return m_list; }
    SelectMode* selectMode() const { return m_select; }

    /// Asks for a name and saves the working exercise under it (asking before it replaces one of that name).
    void saveAsNew();
    void saveAsNamed(const QString& name);
    void showScore();
    void setSelecting(bool on);
    void toggleEditing();
    void exportSelected();
    void deleteSelected();
    void renameExercise(int row);

signals:
    /// An exercise was loaded into the working exercise.
    void exerciseLoaded(int exercise, int group);

protected:
    void build(Form& form) override;
    void viewWillAppear() override;

private:
    const DroneSequencePresetGroup& group() const;
    void tapped(int row);
    void reload();
    void updateToolbar();

    ExerciseGroupsContext m_context;
    int m_group;
    QPointer<ListView> m_list;
    SelectMode* m_select = nullptr;
};

}  // namespace ov::ui
