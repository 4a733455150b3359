/*
 * Shows one page at its own full size and owns it; the page can be left unmade until the container
 * is first shown.
 */
#include "ui/shell/PageContainer.h"

#include <utility>

namespace ov::ui {

PageContainer::PageContainer(QWidget* parent) : ViewController(parent) {}

void PageContainer::setPage(ViewController* page, std::function<bool()> canStopTuner) {
    // Without this case the delete below would destroy the very page being set.
    if (m_page == page) {
        m_canStopTuner = std::move(canStopTuner);
        return;
    }
    delete m_page.data();
    m_page = page;
    m_canStopTuner = std::move(canStopTuner);
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
    }
}

void PageContainer::setPageMaker(std::function<void()> make) { m_make = std::move(make); }

void PageContainer::makePage() const {
    if (!m_make) return;
    // Taken first: the maker puts its page in through setPage, which may ask for the page again.
    const std::function<void()> make = std::move(m_make);
    // A moved-from std::function has no guaranteed state; clearing it makes sure the maker runs
    // only once.
    m_make = nullptr;
    make();
}

void PageContainer::showEvent(QShowEvent* e) {
    makePage();
    ViewController::showEvent(e);
}

void PageContainer::resizeEvent(QResizeEvent*) {
    if (m_page) m_page->setGeometry(rect());
}

}  // namespace ov::ui
