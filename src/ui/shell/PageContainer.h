#pragma once

#include "ui/kit/ViewController.h"

#include <functional>

namespace ov::ui {

/// The place of one main page under its tab. A page plugs in with setPage and then fills the container; the
/// container forwards nothing else, so a page stays an ordinary view controller. Main thread only.
class PageContainer : public ViewController {
    Q_OBJECT
public:
    explicit PageContainer(QWidget* parent = nullptr);
    /// Puts `page` in (the container takes it; a previous page is deleted). `canStopTuner` answers whether the page
    /// can do without the pitch detector while shown; unset means it can.
    void setPage(ViewController* page, std::function<bool()> canStopTuner = {});
    /// A page made only once it is needed: when the container is first shown or its page asked for, or when
    /// makePage() is called (the shell makes the pages it left for later once the window's first frame is up).
    /// `make` puts the page in with setPage.
    void setPageMaker(std::function<void()> make);
    /// Makes the page now if it was left for later.
    void makePage() const;
    ViewController* page() const {
        makePage();
        return m_page;
    }
    bool canStopTuner() const { return !m_canStopTuner || m_canStopTuner(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    mutable std::function<void()> m_make;
    QPointer<ViewController> m_page;
    std::function<bool()> m_canStopTuner;
};

}  // namespace ov::ui
