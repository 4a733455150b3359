#pragma once

#include "ui/kit/ViewController.h"
#include "ui/metronome/MetronomeContext.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <vector>

class QLabel;

namespace ov {
struct MetronomePresetGroup;
}

namespace ov::ui {

class ListView;
class NavigationController;

/// What the list of set lists asks of the program around it.
struct PresetGroupsServices {
    /// The editor of one set list, pushed over the list (null: a tap on the current row does nothing).
    std::function<ViewController*(int group)> groupEditor;
    /// Hands an exported file (one set list, or the archive of several) to the user at `anchor`.
    std::function<void(QWidget* anchor, const std::filesystem::path& file)> offerExport;
    /// The folder exports are written into: single files in its "metgroups" folder, the archive directly in it.
    std::filesystem::path caches;
};

/// The list of every set list: one row each, the current one marked. A tap on another row makes it current; a tap
/// on the current row opens its editor. The toolbar adds a set list (one preset that holds what the metronome plays
/// now, with the current list's count-in and sounds), copies the current one, starts and stops the metronome, and
/// enters edit mode (delete, reorder; rows also move by dragging). "Select" enters select mode, in which rows are
/// ticked in the order tapped, and the ticked set lists are exported (one file, or an archive of several), combined
/// into a new one in that order, or deleted. The last set list is never deleted. Embedded beside a set-list editor,
/// the list has no close item and opens nothing: it reports the set list it made current. Every change goes through
/// the set lists' document; held drones stop as the current set list changes. Main thread only.
class PresetGroupsList : public ViewController {
    Q_OBJECT
public:
    PresetGroupsList(const MetronomeContext& context, PresetGroupsServices services, bool embedded = false,
                     QWidget* parent = nullptr);

    ListView* list() const { return m_list; }
    bool selectMode() const { return m_selectMode; }
    /// The ticked rows in the order they were ticked.
    const std::vector<int>& selection() const { return m_selection; }
    QString infoText() const;

    // The commands, as the toolbar and the rows reach them.
    void tapRow(int row);
    void addGroup();
    void duplicateGroup();
    /// False, with nothing changed, with fewer than two set lists.
    bool deleteGroupAtRow(int row);
    void setSelectMode(bool on);
    /// Ticks every row (`all`) or none.
    void selectAll(bool all);
    void deleteSelected();
    void combineSelected();
    /// Writes the ticked set lists and offers the result; a failure or an omission is reported.
    void exportSelected();
    /// Opens the editor of `group` over the list at once (as the strip's "Edit Current Group" does).
    void openGroup(int group);

signals:
    /// The list made `group` current.
    void groupChosen(int group);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void updateBars();
    /// The count of the selection has room in the toolbar beside its buttons (the checkmarks tell it too).
    bool infoFits() const;
    void makeCurrent(int group);
    void confirm(const QString& action, std::function<void()> run, bool destructive);
    void alert(const QString& title, const QString& message);

    MetronomeContext m_context;
    PresetGroupsServices m_services;
    bool m_embedded;
    bool m_selectMode = false;
    bool m_allTicked = false;
    bool m_infoFitted = false;
    std::vector<int> m_selection;
    ListView* m_list = nullptr;
    QPointer<QLabel> m_info;
};

/// The list of set lists beside the editor of the one it makes current, for regular windows. With `groupsFirst` the
/// list shows beside the editor from a width of 1024 and over it below; without, it is hidden until the groups
/// button shows it. The editor comes from `services.groupEditor`. "Done" closes the whole.
class PresetGroupsSplit : public ViewController {
    Q_OBJECT
public:
    PresetGroupsSplit(const MetronomeContext& context, PresetGroupsServices services, bool groupsFirst,
                      QWidget* parent = nullptr);

    PresetGroupsList* groups() const { return m_groups; }
    /// The editor shown (of the current set list).
    ViewController* editor() const { return m_editor; }
    bool groupsShown() const { return m_groupsShown; }
    bool groupsOverlay() const;
    void setGroupsShown(bool shown);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showGroup(int group);
    void layoutColumns();

    MetronomeContext m_context;
    PresetGroupsServices m_services;
    PresetGroupsList* m_groups;
    NavigationController* m_groupsNav;
    NavigationController* m_editorNav = nullptr;
    ViewController* m_editor = nullptr;
    bool m_groupsFirst;
    bool m_groupsShown;
};

}  // namespace ov::ui
