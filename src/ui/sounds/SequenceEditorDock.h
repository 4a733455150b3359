#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

#include "base/Scheduler.h"

class QWidget;

namespace ov::ui {

class Presentation;
class ViewController;

/// The drone-sequence editor docked on the sounds page. Its notes are entered by playing, so the play surface
/// stays in sight and playable: the editor stands over the page's top (on a low, wide window its left), pointing
/// at the surface, which takes the rest of the page while the editor is open. A window turned while it is open
/// opens it again on the side that now suits. Main thread only.
class SequenceEditorDock : public QObject {
public:
    enum class Side { Top, Left };

    struct Page {
        QWidget* page = nullptr;                           ///< whose window and size decide the side and the size
        int margin = 0;                                    ///< the page's margin
        int lowPage = 0;                                   ///< a wide page lower than this takes the editor at its left
        std::function<ViewController*()> make;             ///< the editor, or null when there is none
        std::function<QWidget*()> surface;                 ///< the play surface shown, which the editor points at
        std::function<QList<QPointer<QWidget>>()> usable;  ///< what stays usable beside the open editor
        std::function<void()> relayout;                    ///< the page lays out its parts again
    };

    explicit SequenceEditorDock(Page page);

    /// Opens the editor, unless it is open.
    void open();
    bool isOpen() const { return m_open; }
    /// Open at the page's left, where the buttons at that side give way.
    bool besideLeft() const { return m_open && m_side == Side::Left; }
    /// The play surface's room with the open editor's taken out, `right` being the page's right edge; turns the
    /// editor to the side that suits the window first.
    QRect surfaceRoom(QRect room, int right);
    /// The open editor lets presses through to where the surface now is.
    void surfacePlaced();

private:
    Side sideNow() const;
    /// The size the open editor takes, and where, for this window.
    QSize editorSize() const;

    Page m_page;
    bool m_open = false;
    QPointer<Presentation> m_editor;
    TimerHandle m_turn;
    Side m_side{};
};

}  // namespace ov::ui
