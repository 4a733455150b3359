#include "ui/shell/PageContainer.h"

namespace ov::ui {

PageContainer::PageContainer(QWidget* parent) : ViewController(parent) {}

void PageContainer::setPage(ViewController* page, std::function<bool()> canStopTuner) {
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

void PageContainer::resizeEvent(QResizeEvent*) {
    if (m_page) m_page->setGeometry(rect());
}

}  // namespace ov::ui
