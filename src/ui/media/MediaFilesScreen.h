#pragma once

#include "ui/kit/ViewController.h"

class QBoxLayout;
class QScrollArea;

namespace ov::ui {

class RecordingsBrowser;
class TakeEditor;

/// "My Media Files": the recordings list and the loaded take's editor side by side on a regular window (the list
/// on the left), the editor above the list on a compact one. The list's toolbar is this screen's toolbar. Both
/// follow the transport; a trim's new take shows in the list at once.
class MediaFilesScreen : public ViewController {
    Q_OBJECT
public:
    /// Takes both as children.
    MediaFilesScreen(RecordingsBrowser* browser, TakeEditor* editor, QWidget* parent = nullptr);

    RecordingsBrowser* browser() const { return m_browser; }
    TakeEditor* editor() const { return m_editor; }

public slots:
    void transportChanged();

protected:
    void traitsChanged(SizeClass sizeClass) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Whether the editor stands above the list.
    bool stackedFits() const;
    void arrange(bool stacked);
    /// Stacked, the editor is as tall as all of it while the list keeps a few rows; it scrolls only when the window
    /// is too short for that.
    void fitEditor();
    bool eventFilter(QObject* watched, QEvent* event) override;

    RecordingsBrowser* m_browser;
    TakeEditor* m_editor;
    QBoxLayout* m_layout = nullptr;
    QScrollArea* m_editorArea = nullptr;
    bool m_compact = false;
    bool m_stacked = false;
};

}  // namespace ov::ui
