#include "ui/media/MediaFilesScreen.h"

#include "ui/kit/Theme.h"
#include "ui/media/RecordingsBrowser.h"
#include "ui/media/TakeEditor.h"

#include <QBoxLayout>

namespace ov::ui {

MediaFilesScreen::MediaFilesScreen(RecordingsBrowser* browser, TakeEditor* editor, QWidget* parent)
    : ViewController(parent), m_browser(browser), m_editor(editor) {
    setTitle(tr("My Media Files"));
    setPreferredContentSize(QSize(760, 640));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_browser->setParent(this);
    m_editor->setParent(this);
    m_layout->addWidget(m_browser, 4);
    m_layout->addWidget(m_editor, 5);
    setToolbarItems(m_browser->toolbarItems());
    connect(m_browser, &ViewController::barItemsChanged, this, [this] { setToolbarItems(m_browser->toolbarItems()); });
    connect(m_editor, &TakeEditor::trimmed, m_browser, [this] { m_browser->refreshState(); });
}

void MediaFilesScreen::transportChanged() {
    m_browser->transportChanged();
    m_editor->refresh();
}

void MediaFilesScreen::traitsChanged(SizeClass sizeClass) {
    // Compact: the editor stands above the list.
    const bool compact = sizeClass == SizeClass::Compact;
    m_layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->removeWidget(m_browser);
    m_layout->removeWidget(m_editor);
    if (compact) {
        m_layout->addWidget(m_editor, 0);
        m_layout->addWidget(m_browser, 1);
    } else {
        m_layout->addWidget(m_browser, 4);
        m_layout->addWidget(m_editor, 5);
    }
}

}  // namespace ov::ui
