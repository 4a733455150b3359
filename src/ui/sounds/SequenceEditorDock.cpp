#include "ui/sounds/SequenceEditorDock.h"

#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"

#include <algorithm>
#include <utility>

namespace ov::ui {

namespace {
constexpr int kEditorGap = metrics::kGrid * 3;  ///< between the open editor and the surface: room for its arrow
}  // namespace

SequenceEditorDock::SequenceEditorDock(Page page) : QObject(page.page), m_page(std::move(page)) {}

void SequenceEditorDock::open() {
    if (m_open) return;
    ViewController* editor = m_page.make ? m_page.make() : nullptr;
    if (!editor) return;
    editor->setLeftItems({BarItem::textButton(tr("Done"), [editor] { editor->dismiss(); })});
    auto* nav = new NavigationController(editor);
    m_side = sideNow();
    nav->setPreferredContentSize(editorSize());
    m_open = true;  // the surface makes room before the editor points at it
    m_page.relayout();
    QWidget* shown = m_page.surface();
    PopoverOptions options;
    options.anchor = shown;
    options.anchorRect = m_side == Side::Top ? QRect(0, 0, shown->width(), 1) : QRect(0, 0, 1, shown->height());
    options.arrows = m_side == Side::Top ? PopoverArrow::Down : PopoverArrow::Right;
    options.passThrough = m_page.usable();
    m_editor = Presentation::popover(nav, options);
    if (!m_editor) {
        m_open = false;
        m_page.relayout();
        return;
    }
    connect(m_editor, &Presentation::dismissed, this, [this, shown = m_editor] {
        if (m_editor != shown) return;  // one that closed to open again on another side
        m_open = false;
        m_page.relayout();
    });
}

QRect SequenceEditorDock::surfaceRoom(QRect room, int right) {
    if (m_open && m_editor && sideNow() != m_side) {
        // The window turned: the editor opens again on the side that now suits it.
        m_turn = uiScheduler().callAfter(0, [this] {
            if (!m_editor || sideNow() == m_side) return;
            QPointer<Presentation> old = std::exchange(m_editor, nullptr);
            m_open = false;
            old->dismiss(false);
            open();
        });
    }
    if (!m_open) return room;
    // The open editor covers the page's top or left; the surface keeps what is beyond it, where it plays.
    const QSize editor = editorSize();
    const int margin = m_page.margin;
    if (m_side == Side::Top) {
        room.setTop(std::max(room.top(), margin / 2 + editor.height() + kEditorGap));
    } else {
        // Beside it the surface runs to the page's right edge, over the buttons there, which give way.
        room.setLeft(std::max(room.left(), margin + editor.width() + kEditorGap));
        room.setRight(right);
    }
    if (m_editor && m_editor->content()) m_editor->content()->setPreferredContentSize(editor);
    return room;
}

void SequenceEditorDock::surfacePlaced() {
    if (m_editor) m_editor->relayout();
}

SequenceEditorDock::Side SequenceEditorDock::sideNow() const {
    const QWidget* w = m_page.page->window();
    return w->width() > w->height() && w->height() < m_page.lowPage ? Side::Left : Side::Top;
}

QSize SequenceEditorDock::editorSize() const {
    constexpr int kLeast = 280, kWidest = 1000;
    const QWidget* page = m_page.page;
    const int margin = m_page.margin;
    if (m_side == Side::Left)
        return {std::clamp(page->width() * 3 / 5, kLeast, kWidest), std::max(kLeast, page->height() - 2 * margin)};
    // A narrow editor wraps its tools onto more lines: it takes half the height, a wide one somewhat less.
    const bool compact = sizeClassFor(page->window()->size()) == SizeClass::Compact;
    const int tall = compact ? page->height() / 2 : page->height() * 9 / 20;
    return {std::min(page->width() - 2 * margin, kWidest), std::clamp(tall, kLeast, compact ? 460 : 420)};
}

}  // namespace ov::ui
