#pragma once

#include <filesystem>

#include "ui/kit/ViewController.h"

#include <functional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ov {
class OVConfig;
class TemperamentStore;
}  // namespace ov

namespace ov::ui {

class Button;
class TemperamentEditorScreen;

/// The temperaments: the user's own ("Custom") above the factory ones ("Defaults"), the alternate temperament
/// marked. A row chooses; its info button opens the editor (read-only for a factory temperament); the toolbar adds
/// one or enters editing, where user rows can be deleted. In select mode several user temperaments are chosen at
/// once to be exported to a file or deleted.
class TemperamentListScreen : public ViewController {
    Q_OBJECT
public:
    /// Asks where to export: calls `chosen` with a path, or not at all when the user cancels.
    using FileChooser =
        std::function<void(QWidget* over, const QString& suggested, std::function<void(const QString&)> chosen)>;

    /// Exports are offered in `exportFolder`.
    TemperamentListScreen(OVConfig& config, TemperamentStore& temperaments, std::filesystem::path exportFolder,
                          QWidget* parent = nullptr);
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    enum class Section { User, Factory };
    int rowCount(Section section) const;
    /// A row's widget (for tests, and to anchor menus), or null.
    QWidget* row(Section section, int index) const;
    /// Whether a row shows the mark (the alternate temperament, or the selection in select mode).
    bool isMarked(Section section, int index) const;
    bool isSelecting() const { return m_selecting; }
    bool isEditing() const { return m_editing; }
    const std::vector<int>& selection() const { return m_selection; }

    // As the controls do.
    void activate(Section section, int index);
    void openDetails(Section section, int index);
    void deleteUser(int index);
    void setSelecting(bool on);
    void setEditing(bool on);
    void selectAll(bool all);
    /// The trash button: asks, then deletes the selection.
    void confirmDeleteSelected();
    void deleteSelected();
    void exportSelected();
    void addNew();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void reload();
    void updateBars();
    void writeExport(const QString& path);
    void pushEditor(TemperamentEditorScreen* editor);
    OVConfig& m_config;
    TemperamentStore& m_temperaments;
    std::filesystem::path m_exportFolder;
    std::vector<std::string> m_factory, m_user;
    std::vector<int> m_selection;
    bool m_selecting = false, m_editing = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QList<QWidget*> m_userRows, m_factoryRows;
    FileChooser m_chooseFile;
};

}  // namespace ov::ui
