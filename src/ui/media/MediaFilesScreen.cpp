#include "ui/media/MediaFilesScreen.h"

#include "ui/kit/Theme.h"
#include "ui/media/RecordingsBrowser.h"
#include "ui/media/TakeEditor.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kListRowsKept = 3;       ///< rows of the list that stay in sight under the editor on a compact window
constexpr int kLeastSideBySide = 560;  ///< below this width the list and the editor stand one above the other
}  // namespace

MediaFilesScreen::MediaFilesScreen(RecordingsBrowser* browser, TakeEditor* editor, QWidget* parent)
    : ViewController(parent), m_browser(browser), m_editor(editor) {
    setTitle(tr("My Media Files"));
    setPreferredContentSize(QSize(760, 640));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_browser->setParent(this);
    // The editor scrolls where the window is too short for all of it.
    m_editorArea = new QScrollArea(this);
    m_editorArea->setFrameShape(QFrame::NoFrame);
    m_editorArea->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    m_editorArea->setWidgetResizable(true);
    m_editorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editorArea->viewport()->setAutoFillBackground(false);
    m_editorArea->setWidget(m_editor);
    m_editor->installEventFilter(this);  // a take loaded or unloaded changes how tall the editor would be
    arrange(false);
    setToolbarItems(m_browser->toolbarItems());
    // The list's sort item, once: whoever presents the screen may put its Done item beside it.
    setRightItems(m_browser->rightItems());
    connect(m_browser, &ViewController::barItemsChanged, this, [this] { setToolbarItems(m_browser->toolbarItems()); });
    connect(m_editor, &TakeEditor::trimmed, m_browser, [this] { m_browser->refreshState(); });
}

void MediaFilesScreen::transportChanged() {
    m_browser->transportChanged();
    m_editor->refresh();
}

void MediaFilesScreen::traitsChanged(SizeClass sizeClass) {
    m_compact = sizeClass == SizeClass::Compact;
    arrange(stackedFits());
}

void MediaFilesScreen::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    arrange(stackedFits());
    fitEditor();
}

bool MediaFilesScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::LayoutRequest) fitEditor();
    return ViewController::eventFilter(watched, event);
}

bool MediaFilesScreen::stackedFits() const {
    // An upright compact window, or a screen too narrow for both side by side (a popover squeezed beside a panel).
    return (m_compact && height() > width()) || (width() > 0 && width() < kLeastSideBySide);
}

void MediaFilesScreen::arrange(bool stacked) {
    // A compact, upright window: the editor above the list; else the list on the left, the editor beside it.
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_layout->count() == 2 && m_layout->direction() == direction) return;
    m_stacked = stacked;
    m_layout->removeWidget(m_browser);
    m_layout->removeWidget(m_editorArea);
    m_layout->setDirection(direction);
    if (stacked) {
        m_layout->addWidget(m_editorArea, 0);
        m_layout->addWidget(m_browser, 1);
    } else {
        m_layout->addWidget(m_browser, 4);
        m_layout->addWidget(m_editorArea, 5);
    }
    fitEditor();
}

void MediaFilesScreen::fitEditor() {
    if (!m_stacked) {
        m_editorArea->setMinimumHeight(0);
        m_editorArea->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    const int width = m_editorArea->viewport()->width();
    const int whole =
        m_editor->hasHeightForWidth() && width > 0 ? m_editor->heightForWidth(width) : m_editor->sizeHint().height();
    const int room = std::max(0, height() - kListRowsKept * metrics::kRowHeight);
    const int tall = std::min(whole, room);
    if (m_editorArea->minimumHeight() != tall || m_editorArea->maximumHeight() != tall)
        m_editorArea->setFixedHeight(tall);
}

}  // namespace ov::ui
